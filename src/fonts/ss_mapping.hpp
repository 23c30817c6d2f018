// Symbol sets and character-code mapping: the code map of a symbol-set value (downloaded sets
// first, then the font ROM's directory through a fixed list of aliases), the 72 master symbol
// sets that fill the scalable-font code map, the user slot for maps that are no master set, the
// character-complement test, the ISO 7-bit variants, and the translation of glyph codes between
// the code protocols through the master glyph-code table.
//
// Symbol-set values are number x 32 + letter - 64 (8U is 277). 0 marks a face bound to no set,
// 56 (1X) a face whose sets are decided by its complement.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/ss_tables.hpp"

inline constexpr U16 kSymbolSetRoman8 = 277;
inline constexpr U16 kSymbolSetUnbound = 0;
inline constexpr U16 kSymbolSetByComplement = 56;
inline constexpr U16 kNoGlyph = 0xFFFF;

// A code map (SymbolSetMap) as bytes: head {u8 code system, u8 type, u16 first, u16 last}, then
// one u16 glyph code per character code. Maps lie in the font ROM or in downloaded records, at
// any even or odd address, so they are read through these.
inline U8 ss_MapSystem(const U8* map) { return map[0]; }
inline U8 ss_MapType(const U8* map) { return map[1]; }
inline U16 ss_MapFirst(const U8* map) { return Get_U16(map + 2); }
inline U16 ss_MapLast(const U8* map) { return Get_U16(map + 4); }
inline U16 ss_MapCode(const U8* map, U32 index) { return Get_U16(map + 6 + 2 * index); }
inline constexpr U8 kMapSystemMsl = 1;

// A downloaded symbol-set record: value, kind word, the next record (arena address, 0 none),
// then the set's code map, which ends the record.
struct SoftSymbolSet {
    U16 value;
    U16 kind;  // kSoftSetDummy marks a dummy set
    U32 next;
};
static_assert(sizeof(SoftSymbolSet) == 8);
inline constexpr U16 kSoftSetDummy = 0x0600;
inline constexpr U16 kSoftSetKeepUser = 0x0400;
inline constexpr U16 kSoftSetPermanent = 0x0200;
inline U8* ss_SoftSetMap(SoftSymbolSet* set) { return reinterpret_cast<U8*>(set + 1); }

inline constexpr U32 kUserExceptEntries = 65536;
inline constexpr U32 kUserExceptBytes = kUserExceptEntries * 6;

// The user slot: the value of the map it holds (-1 none) and its exception list.
struct UserSymbolSetSlot {
    S16 value;
    U32 exceptions;  // arena address of the exception list
};

inline constexpr U32 kCodeMapSize = 65536;  // codes of the glyph map

struct SsMappingState {
    // The master symbol-set table in force, chosen by the default typeface (and by typeface commands).
    const MasterSymbolSet* gMasterSymbolSets = nullptr;
    // The user exception list: one 6-byte {u32 code, u16 glyph} entry per character code (arena
    // address, 0 none).
    U32 UserexceptionList = 0;
    UserSymbolSetSlot UserSymbolSets = {-1, 0};
    // 1 while the code map was last filled from the user slot for a set without kind bit 0x0400.
    U8 UserSymbol = 0;

    // Downloaded symbol sets, from the first (arena address, 0 none).
    U32 fi_FirstSoftSym = 0;
    // Set by fmCheckSymbolSetDir: the map came from a downloaded set (cleared by its consumers), and
    // that set is a dummy set.
    U8 softFlag = 0;
    U8 dummy_symbol = 0;

    // The font ROM's symbol-set directory: its first record and the number of records (0 none).
    U32 fi_SymDirAddress = 0;
    U16 fi_SymDirCount = 0;
    // The Roman-8 map of the directory, nullptr when the ROM has none.
    const U8* fm_R8Map = nullptr;

    // The working copy of the glyph-code table, re-sorted in place by the column the last translation
    // searched (`gCurrentSort`, 255 before the first sort).
    GlyphCodeRow gMasterGlyphCodes[kGlyphNumElements] = {};
    U8 gCurrentSort = 255;

    // Module-private
    // The master set whose codes a map holds, and what decided that it won over the user slot and
    // the other masters: selecting it again with none of them changed leaves the map as it is.
    struct MasterInMap {
        bool valid = false;
        U16 value = 0;
        const MasterSymbolSet* masters = nullptr;
        UserSymbolSetSlot user = {-1, 0};
        U32 generation = 0;
    };
    // A code map and what it holds. Entries outside [low, high) hold kNoGlyph, so that filling it
    // again clears only what its last set wrote (most sets write 256 codes). At power-up a map
    // holds zeros throughout.
    struct CodeMap {
        U16 codes[kCodeMapSize] = {};
        U32 low = 0, high = kCodeMapSize;
        MasterInMap inMap;
    };
    // Two maps, the current one and the one before it: a document that switches between two sets
    // thousands of times (a manual's text and its symbols) fills each once. A new map is filled
    // over the older one.
    CodeMap g_maps[2];
    U8 g_current = 0;
};
inline constinit SsMappingState SsMapping;

// The ISO 7-bit variant that text substitutes into a Roman-8 font for a symbol-set value below
// 212; 0 none.
U8 fmIsoSelTab(U16 symbolSet);

// The code map of a symbol-set value, or nullptr (the kind is not consulted).
const U8* fmCheckSymbolSetDir(U16 kind, U16 value);
// The downloaded symbol-set record of that value, or nullptr.
SoftSymbolSet* fm_GetSymbolId(U16 value);
// Appends a downloaded record to the list (its next link is cleared).
void fm_AppendSymbolSetEntry(SoftSymbolSet* record);

// The scalable-font code map: 65536 glyph codes, one per character code, 0xFFFF none.
U16* fi_CodeMap();
// Fills the code map for a symbol set; 1 on success, 0 when the value or its base is missing.
U8 fi_select_symbol_set(U16 value);
// Loads a map that is no master set into the user slot; 0 for a master value (2 .. 71), else 1.
U8 fi_set_cset(U16 value, const U8* codes, U16 protocol, U16 first, U16 last);
// 1 when a face with this complement can serve the symbol set.
U8 ms_check_ssd(U32 complement0, U32 complement1, U16 value);
// Translates one glyph code between code protocols; 1 on success.
U8 fi_CharCodeXLate(U16 in, U16* out, U16 from, U16 to);
// Sorts the working glyph-code table by a protocol's column.
void GlyphTableSort(U16 protocol);
// Bisection of the sorted column; 1 with the row index on a hit.
U8 BinarySearchGlyphTable(U16* index, U16 code, U16 protocol);
inline constexpr U16 GlyphNumElements() { return kGlyphNumElements; }
inline constexpr U16 NumSymSets() { return kNumSymSets; }

// Power-up: the exception list is allocated when absent; the end of the job frees it.
void Alloc_UserExceptList();
void Free_UserExceptList();
// Power-up of the tables: the working glyph-code table copied, the user exception list set to
// {code, 0}, no downloaded set, no directory.
void ss_InitTables();
// The code maps filled while the arena was of generation `filledIn` count as filled in the arena
// in use: for an in-process harness that put back the state of an earlier job's ROM scan, whose
// user exception list lies at the same address with the same content.
void ss_AdoptMaps(U32 filledIn);
