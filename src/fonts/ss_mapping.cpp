/*
 * Turns symbol-set values into glyph codes, and glyph codes of one protocol into those of another.
 * fi_select_symbol_set fills one of two code maps from the master tables, the user slot or a
 * downloaded record, and fi_CodeMap hands out the one left current. fmCheckSymbolSetDir instead
 * returns a map in place, from a downloaded record or the font ROM. fi_set_cset loads the user
 * slot that a later fi_select_symbol_set reads, calling fi_CharCodeXLate for codes that are not
 * Unicode. They share the SsMapping state, which ss_InitTables resets.
 */
#include "fonts/ss_mapping.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "pcl/hc_input.hpp"

namespace {

// ISO 7-bit variants by symbol-set value.
constexpr std::array<U8, 212> kIsoSel = [] {
    std::array<U8, 212> t{};
    const U8 pairs[][2] = {{4, 13},  {5, 20},  {6, 11},  {7, 18},  {9, 7},    {11, 6},  {19, 5},
                           {21, 3},  {36, 14}, {37, 2},  {38, 15}, {39, 10},  {51, 19}, {75, 12},
                           {83, 9},  {85, 1},  {115, 4}, {147, 8}, {179, 16}, {211, 17}};
    for (const auto& p : pairs) t[p[0]] = p[1];
    return t;
}();

// Values whose map the directory holds under another value (applied once).
constexpr U16 kAliases[][2] = {
    {458, 309}, {18540, 309}, {621, 277}, {460, 309}, {298, 341}, {620, 341}, {206, 14}, {853, 341},
    {302, 14},  {334, 14},    {278, 180}, {342, 341}, {114, 341}, {437, 341}, {497, 180}, {264, 629},
    {8, 629},   {47, 180},    {15, 180},  {398, 180}, {391, 180}, {366, 180}, {310, 341}, {374, 341}};

// One pass is enough because no target in the table is itself a source: 458 gives 309, and 309 has
// no entry of its own.
U16 Alias(U16 value) {
    for (const auto& a : kAliases)
        if (a[0] == value) return a[1];
    return value;
}

const MasterSymbolSet* Masters() {
    return SsMapping.gMasterSymbolSets ? SsMapping.gMasterSymbolSets : gMasternewSymbolSets_oldArabic;
}
constexpr int kUserSlotRecord = 1;

// The user exception list, whole.
U8* UserList(U32 address) { return ar_Ptr(address, kUserExceptBytes); }

// The user exception list as every power-up leaves it: each code maps to itself, with no glyph.
// Made once and copied: entering its 65536 entries one by one at every power-up cost more than
// many a short job.
const U8* PlainUserList() {
    struct PlainList {
        U8 bytes[kUserExceptBytes];
        PlainList() {
            for (U32 c = 0; c < kUserExceptEntries; ++c) {
                Put_U32(bytes + 6 * c, c);
                Put_U16(bytes + 6 * c + 4, 0);
            }
        }
    };
    static const PlainList list;
    return list.bytes;
}

// A map of the directory when all of it lies inside the ROM image.
const U8* DirectoryMap(U32 offset) {
    // Summed in 64 bits so that an offset running past the 32-bit address space is caught instead
    // of wrapping to a low address.
    const U64 address = U64(SsMapping.fi_SymDirAddress) + offset;
    if (address > 0xFFFFFFFFu || !hc_InFontRom(U32(address), 6)) return nullptr;
    const U8* head = ar_Ptr(U32(address), 6);
    const U32 first = ss_MapFirst(head), last = ss_MapLast(head);
    const U32 codes = last >= first ? last - first + 1 : 0;
    // The head is checked first because the map's length comes from it: codes 32 to 127 make 96
    // codes, so 6 + 192 = 198 bytes must lie in the ROM. With last below first the map is its head
    // alone.
    if (!hc_InFontRom(U32(address), 6 + 2 * codes)) return nullptr;
    return ar_Ptr(U32(address), 6 + 2 * codes);
}

// Bisects 6-byte records of value, offset high word and offset low word, so the records have to be
// in ascending order of value. The offset counts from the start of the directory. The indices are
// signed because high becomes -1 when the value lies below the first record.
const U8* SearchDirectory(U16 value) {
    if (SsMapping.fi_SymDirAddress == 0 || SsMapping.fi_SymDirCount == 0) return nullptr;
    int low = 0, high = SsMapping.fi_SymDirCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const U8* record = ar_Ptr(SsMapping.fi_SymDirAddress + 6 * U32(middle), 6);
        const U16 v = Get_U16(record);
        if (value < v)
            high = middle - 1;
        else if (value > v)
            low = middle + 1;
        else
            return DirectoryMap(U32(Get_U16(record + 2)) << 16 | Get_U16(record + 4));
    }
    return nullptr;
}

SsMappingState::CodeMap& CurrentMap() { return SsMapping.g_maps[SsMapping.g_current]; }

// The older map becomes the current one, cleared, for a new set to be written into it.
void StartCodeMap() {
    // Flipping the index leaves the map that was current intact as the older one, to which
    // MasterInAMap can return.
    SsMapping.g_current ^= 1;
    SsMappingState::CodeMap& m = CurrentMap();
    m.inMap.valid = false;
    if (m.low < m.high) std::fill(m.codes + m.low, m.codes + m.high, kNoGlyph);
    // An empty range, low above high, lets the min and max in MapCode take the first code written
    // as both ends: code 65 gives [65, 66).
    m.low = kCodeMapSize;
    m.high = 0;
}

// The caller keeps code below kCodeMapSize: WritePairs tests it and the user-slot loop masks it to
// 16 bits. Each write has to widen [low, high), as StartCodeMap clears no more than that range.
void MapCode(U32 code, U16 glyph) {
    SsMappingState::CodeMap& m = CurrentMap();
    m.codes[code] = glyph;
    m.low = std::min(m.low, code);
    m.high = std::max(m.high, code + 1);
}

void WritePairs(const SymbolSetPair* pairs) {
    for (const SymbolSetPair* p = pairs; p && p->glyph != 0; ++p)
        if (p->code < kCodeMapSize) MapCode(p->code, p->glyph);
}

bool SameMasterIn(const SsMappingState::CodeMap& m, U16 value, const MasterSymbolSet* masters) {
    return m.inMap.valid && m.inMap.value == value && m.inMap.masters == masters &&
           m.inMap.user.value == SsMapping.UserSymbolSets.value &&
           m.inMap.user.exceptions == SsMapping.UserSymbolSets.exceptions && m.inMap.generation == ar_Generation();
}

// The map of the master set is current already, or is the older map, which becomes current.
bool MasterInAMap(U16 value, const MasterSymbolSet* masters) {
    if (SameMasterIn(CurrentMap(), value, masters)) return true;
    if (!SameMasterIn(SsMapping.g_maps[SsMapping.g_current ^ 1], value, masters)) return false;
    SsMapping.g_current ^= 1;
    return true;
}

U16 Column(const GlyphCodeRow& row, U8 protocol) {
    switch (protocol) {
        case kProtoUnicode: return row.unicode;
        case kProtoMsl: return row.msl;
        default: return row.bcid;
    }
}

}  // namespace

U8 fmIsoSelTab(U16 symbolSet) { return symbolSet < kIsoSel.size() ? kIsoSel[symbolSet] : 0; }

SoftSymbolSet* fm_GetSymbolId(U16 value) {
    // The first record with the value wins, so of two with the same value the one appended earlier
    // is found.
    for (U32 a = SsMapping.fi_FirstSoftSym; a != 0;) {
        SoftSymbolSet* set = ar_Ptr<SoftSymbolSet>(a);
        if (set->value == value) return set;
        a = set->next;
    }
    return nullptr;
}

void fm_AppendSymbolSetEntry(SoftSymbolSet* record) {
    record->next = 0;
    if (SsMapping.fi_FirstSoftSym == 0) {
        SsMapping.fi_FirstSoftSym = ar_Addr(record);
        return;
    }
    SoftSymbolSet* last = ar_Ptr<SoftSymbolSet>(SsMapping.fi_FirstSoftSym);
    while (last->next != 0) last = ar_Ptr<SoftSymbolSet>(last->next);
    last->next = ar_Addr(record);
}

const U8* fmCheckSymbolSetDir(U16, U16 value) {
    SsMapping.dummy_symbol = 0;
    if (SoftSymbolSet* set = fm_GetSymbolId(value)) {
        SsMapping.dummy_symbol = set->kind == kSoftSetDummy ? 1 : 0;
        SsMapping.softFlag = 1;
        return ss_SoftSetMap(set);
    }
    // Downloaded records are matched by the value as given; the alias applies to the ROM directory
    // alone, where 8 is looked up as 629.
    return SearchDirectory(Alias(value));
}

U16* fi_CodeMap() { return CurrentMap().codes; }

// Records are tried in table order, so record 0 beats the user slot and the user slot beats the
// masters after it. Downloaded sets are looked at when none of these serves the value. UserSymbol
// can become 1 on the user path alone.
U8 fi_select_symbol_set(U16 value) {
    SsMapping.UserSymbol = 0;
    const MasterSymbolSet* masters = Masters();
    for (int i = 0; i < kNumSymSets; ++i) {
        if (i == kUserSlotRecord) {
            if (SsMapping.UserSymbolSets.value < 0 || U16(SsMapping.UserSymbolSets.value) != value ||
                SsMapping.UserSymbolSets.exceptions == 0)
                continue;
            // inMap stays invalid on this path, so selecting the user slot again reads the list
            // again: fi_set_cset can change the glyphs while value and address stay the same.
            StartCodeMap();
            const SoftSymbolSet* set = fm_GetSymbolId(value);
            SsMapping.UserSymbol = set && (set->kind & kSoftSetKeepUser) ? 0 : 1;
            const U8* list = UserList(SsMapping.UserSymbolSets.exceptions);
            for (U32 e = 0; e < kUserExceptEntries; ++e)
                MapCode(Get_U32(list + 6 * e) & 0xFFFF, Get_U16(list + 6 * e + 4));
            return 1;
        }
        if (masters[i].value != S16(value)) continue;
        // Tested before StartCodeMap, which would wipe the older map and with it the copy that
        // could be reused.
        if (MasterInAMap(value, masters)) return 1;
        StartCodeMap();
        if (masters[i].base != -1) {
            const MasterSymbolSet* base = nullptr;
            for (int k = 0; k < kNumSymSets && !base; ++k)
                if (k != kUserSlotRecord && masters[k].value == masters[i].base) base = &masters[k];
            if (!base) return 0;
            // The base goes in first, so that a pair of the set itself replaces the base's glyph
            // for the same code.
            WritePairs(base->pairs);
        }
        WritePairs(masters[i].pairs);
        CurrentMap().inMap = {true, value, masters, SsMapping.UserSymbolSets, ar_Generation()};
        return 1;
    }
    SoftSymbolSet* set = fm_GetSymbolId(value);
    if (!set) return 0;
    StartCodeMap();
    const U8* map = ss_SoftSetMap(set);
    const U32 first = ss_MapFirst(map), last = ss_MapLast(map);
    if (last >= first) {
        SsMappingState::CodeMap& m = CurrentMap();
        const U32 count = std::min(last - first + 1, kCodeMapSize);
        for (U32 i = 0; i < count; ++i) m.codes[i] = ss_MapCode(map, i);
        m.low = 0;
        m.high = std::max(m.high, count);
    }
    return 1;
}

U8 fi_set_cset(U16 value, const U8* codes, U16 protocol, U16 first, U16 last) {
    const MasterSymbolSet* masters = Masters();
    for (int i = kUserSlotRecord + 1; i < kNumSymSets; ++i)
        if (masters[i].value == S16(value)) return 0;
    SsMapping.UserSymbolSets.exceptions = SsMapping.UserexceptionList;
    if (SsMapping.UserexceptionList != 0) {
        U8* list = UserList(SsMapping.UserexceptionList);
        // Codes outside first to last are to have no glyph, so the previous map's glyphs are
        // overwritten before the new ones go in. The code word of each entry stays as it is.
        for (U32 c = 0; c < kUserExceptEntries; ++c) Put_U16(list + 6 * c + 4, kNoGlyph);
        // c is 32 bits wide so that the loop ends when last is 65535; codes[0] belongs to first.
        for (U32 c = first; c <= last; ++c) {
            U16 glyph = Get_U16(codes + 2 * (c - first));
            if (protocol != kProtoUnicode && !fi_CharCodeXLate(glyph, &glyph, protocol, kProtoCharId))
                glyph = kNoGlyph;
            Put_U16(list + 6 * c + 4, glyph);
        }
    }
    SsMapping.UserSymbolSets.value = S16(value);
    return 1;
}

U8 ms_check_ssd(U32 complement0, U32 complement1, U16 value) {
    const MasterSymbolSet* masters = Masters();
    for (int i = 0; i < kNumSymSets; ++i) {
        if (i == kUserSlotRecord) {
            // The user slot requires nothing of a complement.
            if (SsMapping.UserSymbolSets.value >= 0 && U16(SsMapping.UserSymbolSets.value) == value &&
                !SsMapping.dummy_symbol)
                return 1;
            continue;
        }
        if (masters[i].value != S16(value)) continue;
        // Bit 0 of the second complement word picks the mask. The test passes when no bit of the
        // mask is set in the complement: mask 5 with complement 2 gives 5 and passes, with
        // complement 4 it gives 1 and fails.
        const U32* m = (complement1 & 1) ? masters[i].maskSet : masters[i].maskClear;
        return (m[0] & ~complement0) == m[0] && (m[1] & ~complement1) == m[1] ? 1 : 0;
    }
    return 0;
}

void GlyphTableSort(U16 protocol) {
    SsMapping.gCurrentSort = U8(protocol);
    // Straight insertion that puts a moved row in front of the run of rows whose key is greater
    // than or equal to it; with repeated codes the row a search hits depends on this order.
    GlyphCodeRow* rows = SsMapping.gMasterGlyphCodes;
    for (int i = 1; i < kGlyphNumElements; ++i) {
        const U16 key = Column(rows[i], U8(protocol));
        // A row equal to its neighbour stays put, while a smaller one goes in front of its equals:
        // keys 4, 7, 4 end as the third row, the first, the second.
        if (key >= Column(rows[i - 1], U8(protocol))) continue;
        int j = i;
        while (j > 0 && Column(rows[j - 1], U8(protocol)) >= key) --j;
        const GlyphCodeRow lifted = rows[i];
        std::memmove(&rows[j + 1], &rows[j], sizeof(GlyphCodeRow) * size_t(i - j));
        rows[j] = lifted;
    }
}

U8 BinarySearchGlyphTable(U16* index, U16 code, U16 protocol) {
    int low = 0, high = kGlyphNumElements - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const U16 key = Column(SsMapping.gMasterGlyphCodes[middle], U8(protocol));
        if (code < key)
            high = middle - 1;
        else if (code > key)
            low = middle + 1;
        else {
            *index = U16(middle);
            return 1;
        }
    }
    return 0;
}

// The input is taken by value, so out may point to the same variable, as in fi_set_cset. A failed
// translation leaves *out alone. The search needs the table sorted by the source column, and a run
// of calls from one protocol sorts it once.
U8 fi_CharCodeXLate(U16 in, U16* out, U16 from, U16 to) {
    if (from < kProtoCharId) return 0;
    if (from == to || from == kProtoPass) {
        *out = in;
        return 1;
    }
    // Protocols without a column of the table translate nothing.
    if (from > kProtoMsl || to < kProtoCharId || to > kProtoMsl) return 0;
    if (SsMapping.gCurrentSort != from) GlyphTableSort(from);
    U16 row = 0;
    if (!BinarySearchGlyphTable(&row, in, from)) return 0;
    *out = Column(SsMapping.gMasterGlyphCodes[row], U8(to));
    return 1;
}

void Alloc_UserExceptList() {
    if (SsMapping.UserexceptionList != 0) return;
    void* list = MAlloc(kUserExceptBytes);
    if (!list) return;
    std::memset(list, 0, kUserExceptBytes);
    SsMapping.UserexceptionList = ar_Addr(list);
}

void Free_UserExceptList() {
    if (SsMapping.UserexceptionList == 0) return;
    MFree(ar_Ptr(SsMapping.UserexceptionList, kUserExceptBytes));
    SsMapping.UserexceptionList = 0;
    SsMapping.UserSymbolSets = {-1, 0};
}

void ss_InitTables() {
    SsMapping.softFlag = SsMapping.dummy_symbol = 0;
    SsMapping.gCurrentSort = 255;
    // A fresh copy also brings back the original row order, which decides how rows with equal
    // codes lie after a sort.
    std::copy(std::begin(CgMasterGlyphCodes), std::end(CgMasterGlyphCodes), SsMapping.gMasterGlyphCodes);
    if (SsMapping.UserexceptionList != 0)
        std::memcpy(UserList(SsMapping.UserexceptionList), PlainUserList(), kUserExceptBytes);
    SsMapping.UserSymbolSets = {-1, SsMapping.UserexceptionList};
    SsMapping.UserSymbol = 0;
    SsMapping.fi_FirstSoftSym = 0;
    SsMapping.fi_SymDirAddress = 0;
    SsMapping.fi_SymDirCount = 0;
    SsMapping.fm_R8Map = nullptr;
}

void ss_AdoptMaps(U32 filledIn) {
    for (SsMappingState::CodeMap& map : SsMapping.g_maps)
        if (map.inMap.valid && map.inMap.generation == filledIn) map.inMap.generation = ar_Generation();
}

namespace {

// Power-up: the user exception list made anew, after the paper mode, before the font ROM is scanned.
void ss_PowerUp() {
    // Zeroed first because Alloc_UserExceptList returns at once when an address is there, and
    // would then take no new block.
    SsMapping.UserexceptionList = 0;
    Alloc_UserExceptList();
}
constexpr S32 kRankPowerUp = 1200;

// The job's end: the user exception list is freed last of the job's memory.
constexpr S32 kRankJobEnd = 700;

}  // namespace

const ModuleHooks kHooks("ss_mapping", {
    FRESH_HOOK(SsMapping),
    // The master glyph table copied from its constants.
    HOOK(kFresh, kFreshSetUp, ss_InitTables),
    HOOK(kPowerUp, kRankPowerUp, ss_PowerUp),
    HOOK(kJobEnd, kRankJobEnd, Free_UserExceptList),
});
