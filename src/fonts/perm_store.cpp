// The permanent store: the permanent info table kept whole in "perm_font.tbl", one file per
// permanent object beside it, and the reload of both at power-up. Every file is written under a
// temporary name and then renamed, so an interrupted write leaves the previous file as it was;
// every file read back is checked (sizes, types, counts, code ranges) before it is used.
#include "fonts/perm_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/types.hpp"
#include "fonts/rq_alloc.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/startup.hpp"
#include "pcl/mc_macro.hpp"

namespace {

constexpr U32 kMaxSymbolSetBytes = 8 + 6 + 2 * 65536;  // a record with a map of every code
constexpr U32 kSymbolSetHead = sizeof(SoftSymbolSet) + 6;

bool ReadFile(const std::string& path, std::vector<U8>* bytes, size_t limit) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    U8 chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes->size() <= limit)
        bytes->insert(bytes->end(), chunk, chunk + n);
    const bool failed = std::ferror(file);
    std::fclose(file);
    return !failed;
}

bool Used(const PitEntry& e) { return e.type != 0 && e.object != 0; }

// The table file: each entry as its type byte, three zero bytes and the object word (little
// endian); only zero and non-zero mean anything in a word read back.
std::vector<U8> TableBytes() {
    std::vector<U8> bytes(kPitFileBytes, 0);
    for (U32 n = 0; n < kPitEntries; ++n) {
        bytes[8 * n] = pub_PermInfoTablePtr[n].type;
        Put_U32(bytes.data() + 8 * n + 4, pub_PermInfoTablePtr[n].object);
    }
    return bytes;
}

void WriteTable() {
    if (!pub_PermInfoTablePtr) return;
    const std::vector<U8> bytes = TableBytes();
    perm_WriteFile(perm_Path(kPitFileName), bytes.data(), bytes.size());
}

PitEntry* g_ownTable = nullptr;  // the table this module allocated

PitEntry* NewTable() {
    auto* table = static_cast<PitEntry*>(rq_TryMAlloc(S32(kPitFileBytes)));
    if (table) std::memset(static_cast<void*>(table), 0, kPitFileBytes);
    g_ownTable = table;
    return table;
}

// Frees the table when it is the one allocated here (a table handed in by a caller stays theirs).
void FreeTable() {
    if (pub_PermInfoTablePtr == g_ownTable) rq_MFree(g_ownTable);
    g_ownTable = nullptr;
    pub_PermInfoTablePtr = nullptr;
}

std::string ObjectFile(U32 entry, const char* suffix) { return perm_Path(std::to_string(entry) + suffix); }

// The byte size of a soft symbol-set record: its head and a map of codes from first to last.
U32 SymbolSetBytes(const SoftSymbolSet* set) {
    const U8* map = reinterpret_cast<const U8*>(set + 1);
    return kSymbolSetHead + 2 * (U32(ss_MapLast(map)) - ss_MapFirst(map) + 1);
}

// A symbol-set file: one block, its length word 4 + the record's size, the record a sound head and
// a map whose code range fills the rest exactly.
SoftSymbolSet* LoadSymbolSet(U32 entry) {
    std::vector<U8> bytes;
    const std::string path = ObjectFile(entry, ".sbl");
    if (!ReadFile(path, &bytes, kMaxSymbolSetBytes + 4)) return nullptr;
    const bool sound = [&] {
        if (bytes.size() < 4 + kSymbolSetHead || bytes.size() > 4 + kMaxSymbolSetBytes) return false;
        if (Get_U32(bytes.data()) != bytes.size()) return false;
        const U8* map = bytes.data() + 4 + sizeof(SoftSymbolSet);
        if (ss_MapLast(map) < ss_MapFirst(map)) return false;
        return kSymbolSetHead + 2 * (U32(ss_MapLast(map)) - ss_MapFirst(map) + 1) == bytes.size() - 4;
    }();
    if (!sound) {
        std::fprintf(stderr, "PCL5e : permanent symbol set file %s is damaged; it is skipped\n", path.c_str());
        return nullptr;
    }
    auto* set = static_cast<SoftSymbolSet*>(rq_TryMAlloc(S32(bytes.size() - 4)));
    if (!set) return nullptr;
    std::memcpy(static_cast<void*>(set), bytes.data() + 4, bytes.size() - 4);
    set->next = 0;
    return set;
}

// Reloads the objects of the entries; a missing or damaged file drops its entry with a notice.
bool ReloadObjects() {
    bool dropped = false;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& e = pub_PermInfoTablePtr[n];
        if (!Used(e)) {
            e = {};
            continue;
        }
        switch (e.type) {
            case kPitSymbolSet:
                if (SoftSymbolSet* set = LoadSymbolSet(n)) {
                    e.object = ar_Addr(set);
                    continue;
                }
                std::fprintf(stderr, "PCL5e :Permanent Symbol File is not opened\n");
                break;
            case kPitMacro:
                e.object = 0;
                if (mc_GetPerm2Macro(n)) continue;
                std::fprintf(stderr, "PCL5e :Permanent Macro File is not opened\n");
                break;
            case kPitFont:
                // Soft fonts come back with the font downloads; until then the entry keeps its
                // place and its file.
                e.object = kPitNotLoaded;
                continue;
            default:
                break;
        }
        e = {};
        dropped = true;
    }
    return dropped;
}

bool AnyUsed() {
    for (U32 n = 0; n < kPitEntries; ++n)
        if (Used(pub_PermInfoTablePtr[n])) return true;
    return false;
}

}  // namespace

// ---- Files ----

std::string perm_Path(const std::string& name) { return std::string(uba_tmp_dir) + name; }

bool perm_WriteFile(const std::string& path, const U8* bytes, size_t size) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool complete = done == size;
    if (::close(fd) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// ---- The table ----

U8 fc_MakePIT(U8 type, U32 object) {
    if (!pub_PermInfoTablePtr) pub_PermInfoTablePtr = NewTable();
    if (!pub_PermInfoTablePtr || !object) return 0;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& entry = pub_PermInfoTablePtr[n];
        if (entry.type != 0) continue;
        entry = {type, {}, object};
        WriteTable();
        return 1;
    }
    return 0;
}

void fc_DeletePIT(U8 type, U32 object) {
    // No table: nothing is recorded, so nothing is removed (dummy symbol sets carry the
    // permanent mark without an entry).
    if (!pub_PermInfoTablePtr) return;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& entry = pub_PermInfoTablePtr[n];
        if (entry.type != type || entry.object != object) continue;
        entry = {};
        WriteTable();
        if (!AnyUsed()) FreeTable();
        return;
    }
}

U8 KcCall_IsNotFontPermBlk(U32 object) {
    if (!pub_PermInfoTablePtr || !object) return 0;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (pub_PermInfoTablePtr[n].type && pub_PermInfoTablePtr[n].object == object) return 1;
    return 0;
}

U8 fc_CheckPermSymbol(U32 symbolSet) {
    if (!pub_PermInfoTablePtr || !symbolSet) return 0;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (pub_PermInfoTablePtr[n].type == kPitSymbolSet && pub_PermInfoTablePtr[n].object == symbolSet) return 1;
    return 0;
}

U8 fc_CheckPermFont(U32 font) {
    if (!pub_PermInfoTablePtr || !font) return 0;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (pub_PermInfoTablePtr[n].type == kPitFont && pub_PermInfoTablePtr[n].object == font) return 1;
    return 0;
}

void fc_SetPermSymset(U32 symbolSet) {
    if (!symbolSet || !fc_MakePIT(kPitSymbolSet, symbolSet)) return;
    for (U32 n = 0; n < kPitEntries; ++n) {
        if (pub_PermInfoTablePtr[n].type != kPitSymbolSet || pub_PermInfoTablePtr[n].object != symbolSet) continue;
        const SoftSymbolSet* set = ar_Ptr<SoftSymbolSet>(symbolSet, kSymbolSetHead);
        const U32 size = SymbolSetBytes(set);
        std::vector<U8> bytes(4 + size);
        Put_U32(bytes.data(), 4 + size);
        std::memcpy(bytes.data() + 4, ar_Ptr<U8>(symbolSet, size), size);
        perm_WriteFile(ObjectFile(n, ".sbl"), bytes.data(), bytes.size());
        return;
    }
}

PitEntry* KcCall_GetFontPITptr() {
    if (pub_PermInfoTablePtr) return pub_PermInfoTablePtr;
    std::vector<U8> bytes;
    const std::string path = perm_Path(kPitFileName);
    if (!ReadFile(path, &bytes, kPitFileBytes) || bytes.empty()) return nullptr;
    if (bytes.size() != kPitFileBytes) {
        std::fprintf(stderr, "PCL5e : permanent table %s is damaged; nothing is reloaded\n", path.c_str());
        return nullptr;
    }
    PitEntry* table = NewTable();
    if (!table) return nullptr;
    for (U32 n = 0; n < kPitEntries; ++n) {
        const U8* e = bytes.data() + 8 * n;
        const U32 object = Get_U32(e + 4);
        if (e[0] >= kPitFont && e[0] <= kPitMacro && object) table[n] = {e[0], {}, object};
    }
    pub_PermInfoTablePtr = table;
    return table;
}

// ---- Power-up ----

void perm_initial() {
    // A power-up starts from the store's files.
    pub_PermInfoTablePtr = g_ownTable = nullptr;
    if (!KcCall_GetFontPITptr()) return;
    if (ReloadObjects()) WriteTable();
    if (!AnyUsed()) return FreeTable();
    for (U32 n = 0; n < kPitEntries; ++n) {
        const PitEntry& e = pub_PermInfoTablePtr[n];
        if (!e.object || e.object == kPitNotLoaded) continue;
        if (e.type == kPitSymbolSet) fm_AppendSymbolSetEntry(ar_Ptr<SoftSymbolSet>(e.object));
        if (e.type == kPitMacro) mcInsMacro(ar_Ptr<McBlock>(e.object));
    }
}

void Fmu_initial() {}
