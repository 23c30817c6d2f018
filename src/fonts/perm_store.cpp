// The permanent store: the permanent info table kept whole in "perm_font.tbl", one file per
// permanent object beside it, and the reload of both at power-up. Every file is written under a
// temporary name, synced and then renamed, so an interrupted write leaves the previous file as it
// was; an object's file is complete before the table that names it is written, and a table entry
// is reused only once the table file has it free, so a run cut short anywhere leaves the store as
// it was before or after the change (files no table names are removed at the next power-up);
// every file read back is checked (sizes, types, counts, code ranges) before it is used.
#include "fonts/perm_store.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <initializer_list>

#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/startup.hpp"
#include "pcl/hc_input.hpp"

namespace {

using FontImage = PermStoreState::FontImage;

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
        bytes[8 * n] = PermStore.pub_PermInfoTablePtr[n].type;
        Put_U32(bytes.data() + 8 * n + 4, PermStore.pub_PermInfoTablePtr[n].object);
    }
    return bytes;
}

// Writes the table file; once it is written, it is what the file holds.
bool WriteTable() {
    if (!PermStore.pub_PermInfoTablePtr) return false;
    const std::vector<U8> bytes = TableBytes();
    if (!perm_WriteFile(perm_Path(kPitFileName), bytes.data(), bytes.size())) return false;
    for (U32 n = 0; n < kPitEntries; ++n) PermStore.perm_StoredTypes[n] = PermStore.pub_PermInfoTablePtr[n].type;
    return true;
}

PitEntry* NewTable() {
    auto* table = static_cast<PitEntry*>(rq_TryMAlloc(S32(kPitFileBytes)));
    if (table) std::memset(static_cast<void*>(table), 0, kPitFileBytes);
    PermStore.g_ownTable = table;
    return table;
}

// Frees the table when it is the one allocated here (a table handed in by a caller stays theirs).
void FreeTable() {
    if (PermStore.pub_PermInfoTablePtr == PermStore.g_ownTable) rq_MFree(PermStore.g_ownTable);
    PermStore.g_ownTable = nullptr;
    PermStore.pub_PermInfoTablePtr = nullptr;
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

// ---- Font files ----
//
// A font file is a chain of blocks, each a u32 length word (4 + the block's bytes, little
// endian) and the bytes. The first block is the font: its 84-byte entry, then its FontDesc (the
// header, the header's data and the slot table). The entry is written field by field at the
// offsets it has in memory, with every link (descriptor, cache, base, list links, dummy link,
// twin) written as 0: none has a meaning in a later run. A slot word is written as 0 (empty),
// 0xFFFFFFFF (deleted) or 1 (a character follows). Then one block per character, in slot order.

constexpr U32 kEntryBytes = sizeof(FontTabEntry);
constexpr U32 kSlotEmpty = 0, kSlotDeleted = 0xFFFFFFFF, kSlotPresent = 1;
constexpr U32 kBitmapDesc = 68, kIfDesc = 80, kUbDesc = 88, kTtDesc = 84;
constexpr U32 kBitmapCharHead = 14, kScalableCharHead = 8;
constexpr U8 kClassContour = 3, kClassTrueType = 15;  // scalable record classes (byte 3)
constexpr U32 kMaxFontFileBytes = 64u << 20;
constexpr U16 kFontKinds = kFontBitmap | kFontBitmapRes | kFontIfBound | kFontIfUnbound | kFontTrueType;
constexpr U16 kNotStored = kFontResident | kFontDummy | kFontRotated | kFontStorage | kFontPfr;
constexpr U16 kSetKnownKind = 0x2000;

bool Present(U32 slot) { return slot != kSlotEmpty && slot != kSlotDeleted; }

// The bytes of a block from the font allocator (its header holds 4 + the byte count).
U32 BlockBytes(const void* block) { return Get_U32(static_cast<const U8*>(block) - 4) - 4; }

// The slot table of a soft font's FontDesc: where it starts, its slots, and the FontDesc's size
// that the header's fields promise; false when they do not make a table.
struct SlotTable {
    U32 at = 0;
    U32 count = 0;
    U64 descBytes = 0;
};
bool FontSlots(U16 flags, const U8* desc, U64 available, SlotTable* t) {
    const auto need = [&](U64 bytes) { return bytes <= available; };
    if (!(flags & kFontScalable)) {
        if (!need(kBitmapDesc)) return false;
        const U16 first = Get_U16(desc + fh::kFirstCode), last = Get_U16(desc + fh::kLastCode);
        if (last < first) return false;
        *t = {kBitmapDesc, U32(last - first + 1), 0};
        t->descBytes = kBitmapDesc + 4ull * t->count;
        return true;
    }
    U64 at = 0, tail = 0;
    U32 count = 0;
    if (flags & kFontTrueType) {
        if (!need(kTtDesc)) return false;
        const U32 last = Get_U16(desc + fh::kLastCode);
        at = kTtDesc + U64(Get_U32(desc + 80));
        count = desc[fh::kFormat] == 16 ? 2 * last + 1 : last + 1;
        tail = 2ull * count + 2;
    } else if (flags & kFontIfUnbound) {
        if (!need(kUbDesc)) return false;
        at = kUbDesc + U64(Get_U16(desc + 86));
        count = Get_U16(desc + fh::kLastCode) + 1u;
        tail = 2ull * count;
    } else if (flags & kFontIfBound) {
        if (!need(kIfDesc)) return false;
        at = kIfDesc + U64(Get_U16(desc + 78));
        count = Get_U16(desc + fh::kLastCode) + 1u;
    } else {
        return false;
    }
    if (at > 0xFFFFFFFFu) return false;
    *t = {U32(at), count, at + 4ull * count + tail};
    return true;
}

// The entry's fields at their offsets; links, the search mark and the unique id (drawn anew at
// reload) are left 0.
void EncodeEntry(const FontTabEntry& e, U8* out) {
    std::memset(out, 0, kEntryBytes);
    Put_U16(out + 0, e.sel.symbolSet);
    out[2] = e.sel.spacing;
    out[3] = e.sel.orientation;
    Put_U16(out + 4, e.sel.pitch);
    Put_U16(out + 6, e.sel.height);
    Put_U16(out + 8, e.sel.style);
    out[10] = U8(e.sel.strokeWeight);
    out[11] = e.sel.typefaceLow;
    out[12] = e.sel.typefaceHigh;
    Put_U32(out + 16, e.sel.width);
    Put_U32(out + 20, e.sel.height100k);
    Put_U32(out + 24, e.sel.cpi);
    Put_U16(out + 30, U16(e.fontId));
    Put_U16(out + 36, e.flags);
    Put_U32(out + 68, e.complement[0]);
    Put_U32(out + 72, e.complement[1]);
}

void DecodeEntry(const U8* in, FontTabEntry* e) {
    std::memset(static_cast<void*>(e), 0, kEntryBytes);
    e->sel.symbolSet = Get_U16(in + 0);
    e->sel.spacing = in[2];
    e->sel.orientation = in[3];
    e->sel.pitch = Get_U16(in + 4);
    e->sel.height = Get_U16(in + 6);
    e->sel.style = Get_U16(in + 8);
    e->sel.strokeWeight = S8(in[10]);
    e->sel.typefaceLow = in[11];
    e->sel.typefaceHigh = in[12];
    e->sel.width = Get_U32(in + 16);
    e->sel.height100k = Get_U32(in + 20);
    e->sel.cpi = Get_U32(in + 24);
    e->fontId = S16(Get_U16(in + 30));
    e->flags = Get_U16(in + 36);
    e->complement[0] = Get_U32(in + 68);
    e->complement[1] = Get_U32(in + 72);
}

S32 EntryOf(U8 type, U32 object) {
    if (!PermStore.pub_PermInfoTablePtr || !object) return -1;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (PermStore.pub_PermInfoTablePtr[n].type == type &&
            PermStore.pub_PermInfoTablePtr[n].object == object)
            return S32(n);
    return -1;
}

void AppendBlock(std::vector<U8>* bytes, const U8* block, U32 length) {
    const size_t at = bytes->size();
    bytes->resize(at + 4 + length);
    Put_U32(bytes->data() + at, 4 + length);
    std::memcpy(bytes->data() + at + 4, block, length);
}

// Writes the font file made so far; it is forgotten either way. A file larger than the reload
// accepts is not written: the next power-up would refuse it as damaged.
bool WriteFontImage() {
    bool written = false;
    if (PermStore.g_image.entry >= 0 && PermStore.g_image.bytes.size() > kMaxFontFileBytes)
        std::fprintf(stderr, "PCL5e : permanent font of %zu bytes is larger than the store keeps; it is not kept\n",
                     PermStore.g_image.bytes.size());
    else if (PermStore.g_image.entry >= 0)
        written = perm_WriteFile(ObjectFile(U32(PermStore.g_image.entry), ".fnt"), PermStore.g_image.bytes.data(), PermStore.g_image.bytes.size());
    PermStore.g_image = {};
    return written;
}

// The slots of a stored font (it is one of the soft kinds: its table was checked when it was
// made or loaded).
U32* SlotsOf(const FontTabEntry* font, SlotTable* t) {
    const U8* desc = ar_Ptr(font->descriptor, kBitmapDesc);
    if (!FontSlots(font->flags, desc, ~0ull, t)) return nullptr;
    return ar_Ptr<U32>(font->descriptor + t->at, size_t(t->count) * 4);
}

// The bytes a character record holds: a bitmap record its head and raster, a scalable one the
// block it was given.
U32 CharBytes(const FontTabEntry* font, const U8* record) {
    if (fi_IsBitmap(font))
        return kBitmapCharHead + U32(Get_U16(record + 10)) * ((Get_U16(record + 8) + 7u) / 8);
    return BlockBytes(record);
}

void AppendSlot(const FontTabEntry* font, U32 index) {
    SlotTable t;
    const U32* slots = SlotsOf(font, &t);
    if (!slots || index >= t.count || !Present(slots[index])) return;
    const U8* record = ar_Ptr(slots[index], kBitmapCharHead);
    KcCall_SetCharPermBlk(fi_Addr(font), slots[index], CharBytes(font, record));
}

// The data size of a scalable record as it is held in memory and in the file: a complete
// TrueType record has it in host order (turned when its last byte arrived), every other record
// as the download sent it, big-endian.
U32 ScalableDataSize(const U8* record) {
    if (record[3] == kClassTrueType) return Get_U16(record + 4);
    return U32(record[4]) << 8 | record[5];
}

// A character block read back: its sizes must hold what its head promises. Share counts and
// page stamps of the earlier run are cleared; a record that was still waiting for continuation
// blocks can never be completed now and is marked invalid.
bool SoundChar(const FontTabEntry* font, U8* record, U32 length) {
    if (fi_IsBitmap(font)) {
        if (length < kBitmapCharHead) return false;
        const U32 width = Get_U16(record + 8), height = Get_U16(record + 10);
        if (width < 1 || width > 16384 || height < 1 || height > 16384) return false;
        if (kBitmapCharHead + height * ((width + 7) / 8) > length) return false;
        Put_U32(record, 0);
        return true;
    }
    if (length < kScalableCharHead) return false;
    const U8 cls = record[3];
    const U32 size = ScalableDataSize(record);
    if ((cls == kClassContour || cls == kClassTrueType) && size + 4 > length) return false;
    if (cls == 4 && 6u * record[6] + 6 > length) return false;
    if (cls == 0xFE) record[3] = 0xFF;
    Put_U16(record, 0);
    return true;
}

// Frees a font read back and the characters of its first `count` slots.
void FreeLoadedFont(FontTabEntry* font, U32* slots, U32 count) {
    for (U32 i = 0; i < count; ++i)
        if (Present(slots[i])) rq_MFree(ar_Ptr<U8>(slots[i], 1));
    rq_MFree(font);
}

// A font file read back: the font block with a sound soft-font entry and slot table, then a
// sound block for every slot marked present, and nothing after them.
FontTabEntry* LoadFont(U32 entry) {
    std::vector<U8> bytes;
    const std::string path = ObjectFile(entry, ".fnt");
    if (!ReadFile(path, &bytes, kMaxFontFileBytes)) return nullptr;
    const auto damaged = [&]() -> FontTabEntry* {
        std::fprintf(stderr, "PCL5e : permanent font file %s is damaged; it is skipped\n", path.c_str());
        return nullptr;
    };
    if (bytes.size() < 4 + kEntryBytes || bytes.size() > kMaxFontFileBytes) return damaged();
    const U32 length = Get_U32(bytes.data());
    if (length < 4 + kEntryBytes || length > bytes.size()) return damaged();
    const U8* block = bytes.data() + 4;
    const U16 flags = Get_U16(block + 36);
    const U16 kinds = flags & kFontKinds;
    if (!(flags & kFontDownOrCopy) || (flags & kNotStored) || kinds == 0 || (kinds & (kinds - 1)) != 0)
        return damaged();
    SlotTable t;
    const U32 descBytes = length - 4 - kEntryBytes;
    if (!FontSlots(flags, block + kEntryBytes, descBytes, &t) || t.descBytes != descBytes) return damaged();

    auto* font = static_cast<FontTabEntry*>(rq_TryMAlloc(S32(length - 4)));
    if (!font) return nullptr;
    DecodeEntry(block, font);
    U8* desc = reinterpret_cast<U8*>(font + 1);
    std::memcpy(desc, block + kEntryBytes, descBytes);
    font->descriptor = ar_Addr(desc);
    font->flags = U16(font->flags | kFontPermanent);
    U32* slots = reinterpret_cast<U32*>(desc + t.at);
    for (U32 i = 0; i < t.count; ++i)
        if (slots[i] != kSlotDeleted && slots[i] != kSlotPresent) slots[i] = kSlotEmpty;
    size_t at = length;
    for (U32 i = 0; i < t.count; ++i) {
        if (slots[i] != kSlotPresent) continue;
        slots[i] = kSlotEmpty;
        const U32 n = at + 4 <= bytes.size() ? Get_U32(bytes.data() + at) : 0;
        if (n < 4 || n - 4 > bytes.size() - at - 4) return FreeLoadedFont(font, slots, i), damaged();
        auto* record = static_cast<U8*>(rq_TryMAlloc(S32(n - 4)));
        if (!record) return FreeLoadedFont(font, slots, i), nullptr;
        std::memcpy(record, bytes.data() + at + 4, n - 4);
        if (!SoundChar(font, record, n - 4)) {
            rq_MFree(record);
            return FreeLoadedFont(font, slots, i), damaged();
        }
        slots[i] = ar_Addr(record);
        at += n;
    }
    if (at != bytes.size()) return FreeLoadedFont(font, slots, t.count), damaged();
    return font;
}

// A reloaded font takes its place in the font table, under a new unique id, with a dummy symbol
// set when its set is not known.
void InsertLoadedFont(FontTabEntry* font) {
    font->uniqueId = fi_NewUniqueId();
    font->cache = 0;
    const U8* desc = ar_Ptr(font->descriptor, kBitmapDesc);
    if (!fmCheckSymbolSetDir(kSetKnownKind, font->sel.symbolSet)) {
        FlFormats.defType = desc[fh::kFontType];
        FlFormats.defSymbolSet = font->sel.symbolSet;
        FlFormats.defFirst = Get_U16(desc + fh::kFirstCode);
        FlFormats.defLast = Get_U16(desc + fh::kLastCode);
        fl_MakeDummySymbolSet();
    }
    fi_IncSoftCount(&font->sel.symbolSet);
    fi_InsertFont(font);
}

bool AnyUsed() {
    for (U32 n = 0; n < kPitEntries; ++n)
        if (Used(PermStore.pub_PermInfoTablePtr[n])) return true;
    return false;
}

// Takes the first entry that is free both in memory and in the table file for the object, without
// writing the table; -1 when none is free or there is no memory for the table.
S32 RecordEntry(U8 type, U32 object) {
    if (!PermStore.pub_PermInfoTablePtr) PermStore.pub_PermInfoTablePtr = NewTable();
    if (!PermStore.pub_PermInfoTablePtr || !object) return -1;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& entry = PermStore.pub_PermInfoTablePtr[n];
        if (entry.type != 0 || PermStore.perm_StoredTypes[n] != 0) continue;
        entry = {type, {}, object};
        return S32(n);
    }
    if (!AnyUsed()) FreeTable();
    return -1;
}

// An entry whose object's file or table could not be written is given up: the table file still
// holds what it held.
void ForgetEntry(S32 n) {
    PermStore.pub_PermInfoTablePtr[n] = {};
    if (!AnyUsed()) FreeTable();
}

// Records the object with its file: the file is written (and synced) first, the table that names
// it after; 1 when both were written.
U8 RecordWithFile(U8 type, U32 object, const auto& writeFile) {
    const S32 n = RecordEntry(type, object);
    if (n < 0) return 0;
    if (!writeFile() || !WriteTable()) {
        ForgetEntry(n);
        return 0;
    }
    return 1;
}

// Reloads the objects of the entries; a missing or damaged file drops its entry with a notice.
bool ReloadObjects() {
    bool dropped = false;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& e = PermStore.pub_PermInfoTablePtr[n];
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
                if (PermStore.perm_MacroCalls.loadMacro(n)) continue;
                std::fprintf(stderr, "PCL5e :Permanent Macro File is not opened\n");
                break;
            case kPitFont:
                if (FontTabEntry* font = LoadFont(n)) {
                    e.object = fi_Addr(font);
                    continue;
                }
                std::fprintf(stderr, "PCL5e :Permanent Font File is not opened\n");
                break;
            default:
                break;
        }
        e = {};
        dropped = true;
    }
    return dropped;
}

// The entry an object file name belongs to: "N.fnt", "N.sbl" or "N.mco" with N below 512, and
// the type its suffix stands for; -1 for any other name.
S32 ObjectFileEntry(const std::string& name, U8* type) {
    static constexpr struct {
        const char* suffix;
        U8 type;
    } kSuffixes[] = {{".fnt", kPitFont}, {".sbl", kPitSymbolSet}, {".mco", kPitMacro}};
    for (const auto& s : kSuffixes) {
        const size_t digits = name.size() - std::min(name.size(), std::strlen(s.suffix));
        if (digits == 0 || digits > 3 || name.compare(digits, std::string::npos, s.suffix) != 0) continue;
        U32 n = 0;
        for (size_t i = 0; i < digits; ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            n = n * 10 + U32(name[i] - '0');
        }
        if (n >= kPitEntries || (digits > 1 && name[0] == '0')) return -1;
        *type = s.type;
        return S32(n);
    }
    return -1;
}

// Removes from the store folder the temporary files of writes cut short and the object files
// that the table file does not name (with their type): left by a write cut short before the
// table named it, or by an object deleted since.
void RemoveOrphans() {
    std::error_code error;
    std::vector<std::string> doomed;
    for (const auto& item : std::filesystem::directory_iterator(Startup.uba_tmp_dir, error)) {
        const std::string name = item.path().filename().string();
        U8 type = 0;
        const bool temporary = name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0;
        const std::string base = temporary ? name.substr(0, name.size() - 4) : name;
        const S32 n = ObjectFileEntry(base, &type);
        if (temporary ? (n >= 0 || base == kPitFileName) : (n >= 0 && PermStore.perm_StoredTypes[n] != type))
            doomed.push_back(name);
    }
    for (const std::string& name : doomed) PermStore.perm_FileCalls.unlink(perm_Path(name).c_str());
}

}  // namespace

// ---- Files ----

std::string perm_Path(const std::string& name) { return std::string(Startup.uba_tmp_dir) + name; }

PermFileCalls perm_SystemFileCalls() {
    return {
        [](const char* path, int flags, unsigned mode) { return ::open(path, flags, mode_t(mode)); },
        [](int fd, const void* bytes, size_t size) { return long(::write(fd, bytes, size)); },
        ::fsync,
        ::close,
        ::rename,
        ::unlink,
    };
}


bool perm_WriteFile(const std::string& path, const U8* bytes, size_t size) {
    const PermFileCalls& fs = PermStore.perm_FileCalls;
    const std::string temporary = path + ".new";
    const int fd = fs.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const long n = fs.write(fd, bytes + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // Synced before the rename, so that the name never stands for a file whose bytes are not yet
    // on the disk (and a table written after it never names such a file).
    const bool complete = done == size && fs.fsync(fd) == 0;
    if (fs.close(fd) != 0 || !complete || fs.rename(temporary.c_str(), path.c_str()) != 0) {
        fs.unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder (best effort: the new name is in place).
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ---- The table ----

U8 fc_MakePIT(U8 type, U32 object, bool (*writeFile)(U32 object)) {
    return RecordWithFile(type, object, [&] { return !writeFile || writeFile(object); });
}

void fc_DeletePIT(U8 type, U32 object) {
    // No table: nothing is recorded, so nothing is removed (dummy symbol sets carry the
    // permanent mark without an entry).
    if (!PermStore.pub_PermInfoTablePtr) return;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& entry = PermStore.pub_PermInfoTablePtr[n];
        if (entry.type != type || entry.object != object) continue;
        // When the table cannot be written, its file still names the object: the next power-up
        // brings it back (the store as it was before the delete), and its entry stays taken.
        entry = {};
        WriteTable();
        if (!AnyUsed()) FreeTable();
        return;
    }
}

U8 KcCall_IsNotFontPermBlk(U32 object) {
    if (!PermStore.pub_PermInfoTablePtr || !object) return 0;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (PermStore.pub_PermInfoTablePtr[n].type && PermStore.pub_PermInfoTablePtr[n].object == object)
            return 1;
    return 0;
}

U8 fc_CheckPermSymbol(U32 symbolSet) {
    if (!PermStore.pub_PermInfoTablePtr || !symbolSet) return 0;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (PermStore.pub_PermInfoTablePtr[n].type == kPitSymbolSet &&
            PermStore.pub_PermInfoTablePtr[n].object == symbolSet)
            return 1;
    return 0;
}

U8 fc_CheckPermFont(U32 font) {
    if (!PermStore.pub_PermInfoTablePtr || !font) return 0;
    for (U32 n = 0; n < kPitEntries; ++n)
        if (PermStore.pub_PermInfoTablePtr[n].type == kPitFont &&
            PermStore.pub_PermInfoTablePtr[n].object == font)
            return 1;
    return 0;
}

// The object's file is written before the table names it: a run cut short in between leaves
// a file no table entry lists, which the next power-up removes.
void fc_SetPermSymset(U32 symbolSet) {
    RecordWithFile(kPitSymbolSet, symbolSet, [&] {
        return KcCall_SetSymbolSetPermBlk(symbolSet, SymbolSetBytes(ar_Ptr<SoftSymbolSet>(symbolSet, kSymbolSetHead)));
    });
}

bool KcCall_SetSymbolSetPermBlk(U32 object, U32 length) {
    const S32 n = EntryOf(kPitSymbolSet, object);
    if (n < 0) return false;
    std::vector<U8> bytes;
    AppendBlock(&bytes, ar_Ptr<U8>(object, length), length);
    return perm_WriteFile(ObjectFile(U32(n), ".sbl"), bytes.data(), bytes.size());
}

void fc_SetPermFont(FontTabEntry* font) {
    // Only a font whose FontDesc lies behind its entry, in its own block, is one block to store.
    if (!font || (fi_Has(font, kFontCopy) && font->base != 0)) return;
    if (font->descriptor != fi_Addr(font) + kEntryBytes || fi_Has(font, kNotStored)) return;
    SlotTable t;
    if (!SlotsOf(font, &t) || kEntryBytes + t.descBytes > BlockBytes(font)) return;
    RecordWithFile(kPitFont, fi_Addr(font),
                   [&] { return fi_IsBitmap(font) ? fc_SetBitmapFont2Perm(font) : fc_SetScalableFont2Perm(font); });
}

bool fc_SetBitmapFont2Perm(const FontTabEntry* font) {
    SlotTable t;
    if (!SlotsOf(font, &t)) return false;
    KcCall_SetFontPermBlk(fi_Addr(font), U32(kEntryBytes + t.descBytes));
    const U16 first = Get_U16(ar_Ptr(font->descriptor, kBitmapDesc) + fh::kFirstCode);
    for (U32 i = 0; i < t.count && KcCall_IsNotFontPermBlk(fi_Addr(font)); ++i) fc_SetBitmapChar2Perm(font, U16(first + i));
    return WriteFontImage();
}

bool fc_SetScalableFont2Perm(const FontTabEntry* font) {
    SlotTable t;
    if (!SlotsOf(font, &t)) return false;
    KcCall_SetFontPermBlk(fi_Addr(font), U32(kEntryBytes + t.descBytes));
    for (U32 i = 0; i < t.count && KcCall_IsNotFontPermBlk(fi_Addr(font)); ++i) {
        if (fi_Has(font, kFontTrueType))
            fc_SetTTScalableChar2Perm(font, i);
        else if (fi_Has(font, kFontIfUnbound))
            fc_SetUBScalableChar2Perm(font, i);
        else
            fc_SetScalableBChar2Perm(font, U16(i));
    }
    return WriteFontImage();
}

void fc_SetBitmapChar2Perm(const FontTabEntry* font, U16 code) {
    const U16 first = Get_U16(ar_Ptr(font->descriptor, kBitmapDesc) + fh::kFirstCode);
    if (code >= first) AppendSlot(font, U32(code - first));
}
void fc_SetScalableBChar2Perm(const FontTabEntry* font, U16 code) { AppendSlot(font, code); }
void fc_SetUBScalableChar2Perm(const FontTabEntry* font, U32 slot) { AppendSlot(font, slot); }
void fc_SetTTScalableChar2Perm(const FontTabEntry* font, U32 slot) { AppendSlot(font, slot); }

void KcCall_SetFontPermBlk(U32 object, U32 length) {
    PermStore.g_image = {};
    const S32 n = EntryOf(kPitFont, object);
    if (n < 0 || length < kEntryBytes) return;
    const FontTabEntry* font = fi_Entry(object);
    const U8* source = ar_Ptr<U8>(object, length);
    std::vector<U8> block(length);
    EncodeEntry(*font, block.data());
    std::memcpy(block.data() + kEntryBytes, source + kEntryBytes, length - kEntryBytes);
    SlotTable t;
    if (FontSlots(font->flags, block.data() + kEntryBytes, length - kEntryBytes, &t)) {
        U8* slots = block.data() + kEntryBytes + t.at;
        for (U32 i = 0; i < t.count; ++i) {
            const U32 word = Get_U32(slots + 4 * i);
            Put_U32(slots + 4 * i, Present(word) ? kSlotPresent : word);
        }
    }
    PermStore.g_image = {n, object, {}};
    AppendBlock(&PermStore.g_image.bytes, block.data(), length);
}

void KcCall_SetCharPermBlk(U32 font, U32 record, U32 length) {
    if (PermStore.g_image.entry < 0 || PermStore.g_image.font != font || !record) return;
    AppendBlock(&PermStore.g_image.bytes, ar_Ptr<U8>(record, length), length);
}

PitEntry* KcCall_GetFontPITptr() {
    if (PermStore.pub_PermInfoTablePtr) return PermStore.pub_PermInfoTablePtr;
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
    PermStore.pub_PermInfoTablePtr = table;
    return table;
}

// ---- Power-up ----

void perm_initial() {
    // A power-up starts from the store's files.
    PermStore.pub_PermInfoTablePtr = PermStore.g_ownTable = nullptr;
    std::fill(std::begin(PermStore.perm_StoredTypes), std::end(PermStore.perm_StoredTypes), U8(0));
    std::error_code error;
    const bool present = std::filesystem::exists(perm_Path(kPitFileName), error) || error;
    if (!KcCall_GetFontPITptr()) {
        // No table file: no object file is named. A table file that is there but cannot be used
        // leaves the folder as it is.
        if (!present) RemoveOrphans();
        return;
    }
    for (U32 n = 0; n < kPitEntries; ++n) PermStore.perm_StoredTypes[n] = PermStore.pub_PermInfoTablePtr[n].type;
    if (ReloadObjects()) WriteTable();
    RemoveOrphans();
    if (!AnyUsed()) return FreeTable();
    for (U32 n = 0; n < kPitEntries; ++n) {
        const PitEntry& e = PermStore.pub_PermInfoTablePtr[n];
        if (!e.object) continue;
        if (e.type == kPitFont) InsertLoadedFont(fi_Entry(e.object));
        if (e.type == kPitSymbolSet) fm_AppendSymbolSetEntry(ar_Ptr<SoftSymbolSet>(e.object));
        if (e.type == kPitMacro) PermStore.perm_MacroCalls.insertMacro(e.object);
    }
}

// ---- The resource store ----

namespace {

constexpr const char* kFmuIndex = "FMU.dat";
constexpr U32 kFmuHeader136 = 32, kFmuRecord136 = 136, kFmuHeader140 = 36, kFmuRecord140 = 140;
constexpr U32 kFmuNameBytes = 60;
constexpr U32 kFmuPclFile = 1;
constexpr U32 kMaxFmuIndexBytes = 1u << 20;
constexpr U32 kMaxFmuEntries = 4096;
constexpr U32 kMaxFmuFileBytes = 64u << 20;

U32 Swap32(U32 v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
void SwapWord(U8* p) { Put_U32(p, Swap32(Get_U32(p))); }
void SwapHalf(U8* p) { std::swap(p[0], p[1]); }

void* OpenStoreFile(const char* name) {
    void* handle = nullptr;
    if (KcCall(KcNewFs::Fopen, name, 1, &handle) != 1) return nullptr;
    return handle;
}

// Reads a whole open file of `size` bytes; false on a short read.
bool ReadStoreFile(void* handle, U8* into, U32 size) {
    U32 reported = 0;
    const KcArg n = KcCall(KcNewFs::Fread, handle, into, size, &reported);
    return n == KcArg(size);
}

// The name of a record: NUL-terminated within its 60 bytes, a plain file name of the store.
bool RecordName(const U8* field, std::string* name) {
    const void* end = std::memchr(field, 0, kFmuNameBytes);
    if (!end) return false;
    name->assign(reinterpret_cast<const char*>(field), static_cast<const U8*>(end) - field);
    return !name->empty() && name->find('/') == std::string::npos && name->find("..") == std::string::npos;
}

}  // namespace

void SWAPTFMUAllInfo(U8* header) {
    for (U32 at = 0; at <= 28; at += 4) SwapWord(header + at);
}

void SWAPTFMUMsgInfo(U8* record) {
    for (U32 at : {64u, 68u, 72u}) SwapWord(record + at);
    SwapHalf(record + 76);
    SwapHalf(record + 78);
}

void fc_MakeNewFMUPIT(U32 type, void* handle, const char* name, U32 size) {
    if (type != kFmuPclFile || !handle || size == 0) return;
    if (!PermStore.pub_FMUInfoTablePtr) {
        const U32 entries = std::max<U32>(PermStore.ulMaxFMUList, 1);
        PermStore.pub_FMUInfoTablePtr =
            static_cast<FmuTableEntry*>(rq_TryMAlloc(S32(entries * sizeof(FmuTableEntry))));
        if (!PermStore.pub_FMUInfoTablePtr) return;
        std::memset(static_cast<void*>(PermStore.pub_FMUInfoTablePtr), 0, entries * sizeof(FmuTableEntry));
        PermStore.ulMaxFMUList = entries;
    }
    if (size > kMaxFmuFileBytes) {
        std::fprintf(stderr, "PCL5e : resource file %s is too large; it is skipped\n", name);
        return;
    }
    auto* buffer = static_cast<U8*>(rq_TryMAlloc(S32(size)));
    if (!buffer) {
        std::fprintf(stderr, "PCL5e : no memory for resource file %s; it is skipped\n", name);
        return;
    }
    struct Release {
        U8* buffer;
        ~Release() {
            rq_MFree(buffer);
            HcInput.pubOutBufferParseData = nullptr;
            HcInput.outBufferSize = 0;
        }
    } release{buffer};
    if (!ReadStoreFile(handle, buffer, size)) {
        std::fprintf(stderr, "PCL5e : resource file %s could not be read whole; it is skipped\n", name);
        return;
    }
    PermStore.pub_FMUInfoTablePtr[0].bytesRead = size;
    HcInput.pubOutBufferParseData = buffer;
    HcInput.outBufferSize = size;
    try {
        PermStore.perm_MacroCalls.play();
    } catch (const FmuHandleStartJump&) {
        // The file is used up.
    }
}

void Fmu_initial() {
    PermStore.ulMaxFMUList = 0;
    PermStore.pub_FMUInfoTablePtr = nullptr;  // the last job's, in its arena
    U32 volume = 0;
    KcCall(KcNewFs::GetVolume, &volume);
    void* index = OpenStoreFile(kFmuIndex);
    if (!index) return;
    U32 size = 0;
    std::vector<U8> bytes;
    const bool sized = KcCall(KcNewFs::FileSize, index, &size) == 1 && size != 0;
    if (sized && size <= kMaxFmuIndexBytes) {
        bytes.resize(size);
        if (!ReadStoreFile(index, bytes.data(), size)) {
            std::fprintf(stderr, "PCL5e : resource index %s could not be read whole; nothing is replayed\n", kFmuIndex);
            bytes.clear();
        }
    } else if (sized) {
        std::fprintf(stderr, "PCL5e : resource index %s is too large; nothing is replayed\n", kFmuIndex);
    }
    KcCall(KcNewFs::Fclose, index);

    const bool wide = PermStore.ubFMUVersion != 0;
    const U32 head = wide ? kFmuHeader140 : kFmuHeader136, record = wide ? kFmuRecord140 : kFmuRecord136;
    if (bytes.size() < head) return;
    if (wide) SWAPTFMUAllInfo(bytes.data());
    U32 count = Get_U32(bytes.data() + (wide ? 8 : 4));
    const U32 highest = Get_U32(bytes.data() + (wide ? 16 : 12));
    const U32 held = U32((bytes.size() - head) / record);
    if (count > held) {
        std::fprintf(stderr, "PCL5e : resource index %s lists %u files but holds %u; the rest is ignored\n", kFmuIndex,
                     count, held);
        count = held;
    }
    PermStore.ulMaxFMUList = highest < kMaxFmuEntries ? highest + 1 : kMaxFmuEntries;
    for (U32 i = 0; i < count; ++i) {
        U8* r = bytes.data() + head + size_t(i) * record;
        if (wide) SWAPTFMUMsgInfo(r);
        if (Get_U32(r + (wide ? 72 : 68)) != kFmuPclFile) continue;
        std::string name;
        if (!RecordName(r + (wide ? 4 : 0), &name)) {
            std::fprintf(stderr, "PCL5e : resource index %s: file name of record %u refused\n", kFmuIndex, i);
            continue;
        }
        void* file = OpenStoreFile(name.c_str());
        if (!file) break;  // the replay ends here; the files before stay replayed
        U32 fileSize = 0;
        if (KcCall(KcNewFs::FileSize, file, &fileSize) == 1) {
            try {
                fc_MakeNewFMUPIT(kFmuPclFile, file, name.c_str(), fileSize);
            } catch (...) {
                KcCall(KcNewFs::Fclose, file);
                throw;
            }
        }
        KcCall(KcNewFs::Fclose, file);
    }
}

namespace {

// The job's end: the store's table in memory goes, after the fonts, symbol sets and macros it
// names have given back theirs; the next job's power-up reads it from its file again.
constexpr S32 kRankJobEnd = 950;

}  // namespace

const ModuleHooks kHooks("perm_store", {
    FRESH_HOOK(PermStore),
    HOOK(kJobEnd, kRankJobEnd, FreeTable),
});
