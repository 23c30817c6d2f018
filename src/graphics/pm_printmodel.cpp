/*
 * Keeps the current pattern selection and supplies the tiles that paint it. Selection commands
 * pass through pm_CmdSelCurPtn_Sub and pm_TurnPattern, which leave an id already turned for the
 * page in McVar.patternId; pm_PatternTile later changes an id into a tile address. The resident
 * tiles are made once from the 16-row sources, then copied into a table for each page. That table
 * hangs on the scantblptr chain, which goes to the page record before pm_StartTables begins a new
 * one. Tiles merged with a colour live in linked lists between two sentinel records, and
 * CurHatchPtnInfo holds the last one made or found.
 */
#include "graphics/pm_printmodel.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "band/dl_displist.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/page_control.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pm_userpattern.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_cursor.hpp"

// The row order is the id order that the lookups count on: shades 0 to 6, hatches 7 to 12, then
// solid black and white. In a shade both bytes of a row are equal, so it repeats every 8 source
// pixels, while a hatch needs the full 16.
const U16 PM_PtnAry[kResidentPatterns][16] = {
    // clang-format off
    {0x8080, 0, 0, 0, 0, 0, 0, 0, 0x0808, 0, 0, 0, 0, 0, 0, 0},                                // Shade1To2
    {0x8080, 0, 0, 0, 0x0808, 0, 0, 0, 0x8080, 0, 0, 0, 0x0808, 0, 0, 0},                      // Shade3To10
    {0xC0C0, 0xC0C0, 0, 0, 0x0C0C, 0x0C0C, 0, 0, 0xC0C0, 0xC0C0, 0, 0, 0x0C0C, 0x0C0C, 0, 0},  // Shade11To20
    {0xC1C1, 0xC1C1, 0x8080, 0x0808, 0x1C1C, 0x1C1C, 0x0808, 0x8080,
     0xC1C1, 0xC1C1, 0x8080, 0x0808, 0x1C1C, 0x1C1C, 0x0808, 0x8080},                          // Shade21To35
    {0xC1C1, 0xEBEB, 0xC1C1, 0x8888, 0x1C1C, 0xBEBE, 0x1C1C, 0x8888,
     0xC1C1, 0xEBEB, 0xC1C1, 0x8888, 0x1C1C, 0xBEBE, 0x1C1C, 0x8888},                          // Shade36To55
    {0xE3E3, 0xE3E3, 0xE3E3, 0xDDDD, 0x3E3E, 0x3E3E, 0x3E3E, 0xDDDD,
     0xE3E3, 0xE3E3, 0xE3E3, 0xDDDD, 0x3E3E, 0x3E3E, 0x3E3E, 0xDDDD},                          // Shade56To80
    {0xF7F7, 0xE3E3, 0xF7F7, 0xFFFF, 0x7F7F, 0x3E3E, 0x7F7F, 0xFFFF,
     0xF7F7, 0xE3E3, 0xF7F7, 0xFFFF, 0x7F7F, 0x3E3E, 0x7F7F, 0xFFFF},                          // Shade81To99
    {0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0, 0},                                // CrossHatch1
    {0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180,
     0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180},                          // CrossHatch2
    {0x8003, 0x0007, 0x000E, 0x001C, 0x0038, 0x0070, 0x00E0, 0x01C0,
     0x0380, 0x0700, 0x0E00, 0x1C00, 0x3800, 0x7000, 0xE000, 0xC001},                          // CrossHatch3
    {0xC001, 0xE000, 0x7000, 0x3800, 0x1C00, 0x0E00, 0x0700, 0x0380,
     0x01C0, 0x00E0, 0x0070, 0x0038, 0x001C, 0x000E, 0x0007, 0x8003},                          // CrossHatch4
    {0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0xFFFF,
     0xFFFF, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180},                          // CrossHatch5
    {0xC003, 0xE007, 0x700E, 0x381C, 0x1C38, 0x0E70, 0x07E0, 0x03C0,
     0x03C0, 0x07E0, 0x0E70, 0x1C38, 0x381C, 0x700E, 0xE007, 0xC003},                          // CrossHatch6
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},                          // BlackPtn
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                                          // WhitePtn
    // clang-format on
};

// An odd quarter turn exchanges horizontal lines (7) with vertical ones (8), and one diagonal (9)
// with the other (10). Shades and the two crossed hatches map to themselves.
const U16 PM__LandPtnCvAry[kLastHatchPattern + 1] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 10, 9, 11, 12};

namespace {

constexpr U16 kDefaultRop3 = 252;
constexpr U16 kDefaultHpglRop3 = 234;
// Two zero bytes follow the block count, which puts the two addresses at offsets 4 and 8 and makes
// the total 12.
constexpr U32 kTableHeader = 12;  // u16 blocks, u32 data address, u32 previous table
// The 15 tile addresses fill the first 60 bytes of the table data; the tile pixels follow them.
constexpr U32 kTileAddresses = kResidentPatterns * 4;
constexpr U32 kSelectUser = 4;

// `wrCon_150`: a byte with every bit doubled, the byte's left half in the high byte.
constexpr std::array<U16, 256> wrCon_150 = [] {
    // Bit k moves to bits 2k and 2k + 1. For example 0x81 has bits 0 and 7 set, giving 0x0003 and
    // 0xC000, together 0xC003.
    std::array<U16, 256> t{};
    for (U32 b = 0; b < 256; ++b)
        for (U32 k = 0; k < 8; ++k)
            if (b & (1u << k)) t[b] = U16(t[b] | (3u << (2 * k)));
    return t;
}();

// Indexed by pattern id, so the order must match the rows of PM_PtnAry; a swapped pair would make
// an alias point at another pattern's tile.
U32* const kTileAliases[kResidentPatterns] = {
    &PmPrintmodel.DRAM_Shade1To2,   &PmPrintmodel.DRAM_Shade3To10,  &PmPrintmodel.DRAM_Shade11To20,
    &PmPrintmodel.DRAM_Shade21To35, &PmPrintmodel.DRAM_Shade36To55, &PmPrintmodel.DRAM_Shade56To80,
    &PmPrintmodel.DRAM_Shade81To99, &PmPrintmodel.DRAM_CrossHatch1, &PmPrintmodel.DRAM_CrossHatch2,
    &PmPrintmodel.DRAM_CrossHatch3, &PmPrintmodel.DRAM_CrossHatch4, &PmPrintmodel.DRAM_CrossHatch5,
    &PmPrintmodel.DRAM_CrossHatch6, &PmPrintmodel.DRAM_BlackPtn,    &PmPrintmodel.DRAM_WhitePtn,
};

// The tile format follows the page path at the moment of the call, so a table remembers the size
// it was built with in g_tileBytes.
U32 TileBytes() { return Uev_ObjectList() ? kResidentGreyTileBytes : kResidentTileBytes; }

// Rounds size plus header up to 64-byte blocks. The 1-bit resident table needs 60 + 15 x 128 =
// 1980 bytes, so (1980 + 75) / 64 gives 32 blocks. The sum is taken in 64 bits so that a size near
// the top of U32 cannot wrap to a small count.
U32 TableBlocks(U32 size) { return (U64(size) + kTableHeader + 63) / 64; }

// A page table from blocks the caller got; chained in front of `scantblptr`.
U32 ChainTable(void* block, U32 blocks) {
    U8* header = static_cast<U8*>(block);
    const U32 address = ar_Addr(block);
    Put_U16(header, U16(blocks));
    Put_U16(header + 2, 0);
    Put_U32(header + 4, address + kTableHeader);
    // The old chain head is saved in the new header before scantblptr is overwritten; otherwise
    // the earlier tables of the page would drop off the chain.
    Put_U32(header + 8, PmPrintmodel.scantblptr);
    PmPrintmodel.scantblptr = address;
    return address + kTableHeader;
}

// Clears addresses but frees nothing: the table's block stays on the chain it was linked into and
// is released with that chain.
void ForgetTable() {
    PmPrintmodel.DRAM_PM_PtnAry = 0;
    for (U32* alias : kTileAliases) *alias = 0;
}

void ResetPatternState() {
    McVar.areaFillId = 0;
    McVar.srcTransparency = McVar.ptnTransparency = 0;
    // Black can be stored without pm_TurnPattern because a turn does not change it.
    McVar.patternId = kPatternBlack;
    PmPrintmodel.pm_SetPtnRef = 0;
    PmPrintmodel.prp__CAP = {};
}

}  // namespace

// ---- Resident tiles ---------------------------------------------------------------------------

U32 get_table(U32 size) {
    const U32 blocks = TableBlocks(size);
    // The header stores the count in 16 bits, so a larger table is refused rather than recorded
    // with a truncated count.
    if (blocks > 0xFFFF) return 0;
    void* block = mm_ReqBlk(blocks);
    return block ? ChainTable(block, blocks) : 0;
}

// oldSize must be the size the table was requested with, because the old block count is worked out
// from it and not read from the header. With kept 100 and oldSize 1000 the counts are 2 and 16, so
// 14 blocks are released starting 128 bytes into the table. The data address stays valid.
void release_table(U32 data, U32 kept, U32 oldSize) {
    if (!data) return;
    const U32 table = data - kTableHeader;
    const U32 keep = TableBlocks(kept), had = TableBlocks(oldSize);
    // Both sizes may round to the same number of blocks, and then there is nothing to give back.
    if (keep >= had) return;
    mm_RlsBlk(ar_Ptr(table + keep * 64, size_t(had - keep) * 64), had - keep);
    Put_U16(ar_Ptr(table, 2), U16(keep));
}

void InitDramPatternArry() {
    const U32 tileBytes = TileBytes();
    // The last table's pixels can be reused only if its address belongs to the current arena and
    // its tiles have the size needed now. Any other case builds the tiles from the process-wide
    // images.
    const bool copy = PmPrintmodel.DRAM_PM_PtnAry && PmPrintmodel.g_tableGeneration == ar_Generation() &&
                      PmPrintmodel.g_tileBytes == tileBytes;
    // Taken before ForgetTable clears the field it comes from.
    const U32 previous = copy ? PmPrintmodel.DRAM_PM_PtnAry : 0;
    // The page end and power-up ask without ejecting: there is no page to eject.
    const U32 size = kTileAddresses + kResidentPatterns * tileBytes;
    const U32 blocks = TableBlocks(size);
    void* block = mm_TryReqBlk(blocks);
    // The aliases are cleared even when the request failed, so that none keeps pointing into a
    // table of an earlier page. pm_PatternTile sees the zero and tries again.
    ForgetTable();
    if (!block) return;
    const U32 data = ChainTable(block, blocks);
    U8* table = ar_Ptr(data, size);
    for (U16 id = 0; id < kResidentPatterns; ++id) {
        // Each tile address is kept twice, in the table itself and in the alias. With 128-byte
        // tiles, id 2 lies at data + 60 + 256.
        const U32 tile = data + kTileAddresses + id * tileBytes;
        Put_U32(table + 4 * id, tile);
        *kTileAliases[id] = tile;
    }
    // These three fields must be set before pm_BuildResidentTiles runs, since it returns at once
    // without a table or with a different tile size.
    PmPrintmodel.DRAM_PM_PtnAry = data;
    PmPrintmodel.g_tableGeneration = ar_Generation();
    PmPrintmodel.g_tileBytes = tileBytes;
    // Just the pixels are copied. The address list in front of them was written above for the new
    // table, and the old one would point back into the previous table.
    if (previous)
        std::memcpy(table + kTileAddresses, ar_Ptr(previous + kTileAddresses, kResidentPatterns * tileBytes),
                    kResidentPatterns * tileBytes);
    else
        pm_BuildResidentTiles(tileBytes == kResidentGreyTileBytes);
}

namespace {

// The resident tiles in both forms, made from the sources once for the process (they depend on
// nothing else) and copied into every page table.
struct ResidentTileImages {
    // A 1-bit tile has 32 rows of 4 bytes; a grey tile has 32 rows of 32 bytes.
    U8 mono[kResidentPatterns][kResidentTileBytes] = {};
    U8 grey[kResidentPatterns][kResidentGreyTileBytes] = {};
};

ResidentTileImages MakeResidentTileImages() {
    ResidentTileImages images{};
    for (U16 id = 0; id < kResidentPatterns; ++id)
        for (U32 r = 0; r < 16; ++r) {
            const U16 row = PM_PtnAry[id][r];
            // Each source byte becomes 16 pixels, so a row fills 32 bits with the leftmost pixel
            // on top. Row 0x8080 gives 0xC000C000: pixels 0, 1, 16 and 17 are black.
            const U32 doubled = (U32(wrCon_150[row >> 8]) << 16) | wrCon_150[row & 0xFF];
            // Writing the row twice doubles the height as well: source row 3 lands on tile rows 6
            // and 7.
            for (U32 copy = 0; copy < 2; ++copy) {
                const U32 y = 2 * r + copy;
                // The word is stored high byte first, whatever the byte order of the processor, so
                // that the first byte holds the leftmost pixels.
                for (U32 k = 0; k < 4; ++k) images.mono[id][y * 4 + k] = U8(doubled >> (24 - 8 * k));
                for (U32 x = 0; x < kResidentTileSide; ++x)
                    images.grey[id][y * kResidentTileSide + x] = (doubled >> (31 - x)) & 1 ? 0 : 255;
            }
        }
    return images;
}

}  // namespace

// A request for the other format is ignored, because the copy length comes from the table and
// would not fit the chosen images.
void pm_BuildResidentTiles(bool grey) {
    if (!PmPrintmodel.DRAM_PM_PtnAry ||
        PmPrintmodel.g_tileBytes != (grey ? kResidentGreyTileBytes : kResidentTileBytes))
        return;
    // A function-local static: made on the first call that gets past the guard, then shared by
    // later pages and jobs.
    static const ResidentTileImages images = MakeResidentTileImages();
    for (U16 id = 0; id < kResidentPatterns; ++id)
        std::memcpy(ar_Ptr(*kTileAliases[id], PmPrintmodel.g_tileBytes),
                    grey ? images.grey[id] : images.mono[id], PmPrintmodel.g_tileBytes);
}

// The caller must know which format the table has, as the address alone does not tell a 1-bit tile
// from a grey one.
U32 pm_ResidentTile(U16 id) {
    if (id >= kResidentPatterns || !PmPrintmodel.DRAM_PM_PtnAry) return 0;
    return *kTileAliases[id];
}

// Tries the sources in order: the user pattern, the foreground colour's tile for black, then the
// resident table. The address can still be 0 when the table cannot be built, so callers have to
// check it.
PatternTile pm_PatternTile(U16 id) {
    if (id == kPatternUser) {
        if (UserDefPtn* r = pm_ActiveUserPattern(); r && !r->activeTile)
            pm_TurnPattern(kPatternUser);  // a download replaced the active pattern
        // The record is looked up again because the turn above may have left it without a tile.
        if (const UserDefPtn* r = pm_ActiveUserPattern(); r && r->activeTile)
            return {r->activeTile, r->tileWidth, r->tileHeight};
        // Changing the id here, ahead of the black test, lets a lost user pattern take the
        // foreground colour's tile like ordinary black.
        id = kPatternBlack;  // the pattern went: black, as fills do
    }
    if (id == kPatternBlack)
        if (const U32 tile = color_ForegroundTile())
            return {tile, U16(ColorCommands.CurPtnInfo.width), U16(ColorCommands.CurPtnInfo.height)};
    if (!PmPrintmodel.DRAM_PM_PtnAry) InitDramPatternArry();  // the page had no memory for its tiles
    return {pm_ResidentTile(id < kResidentPatterns ? id : kPatternBlack), kResidentTileSide,
            kResidentTileSide};
}

// ---- Resets -----------------------------------------------------------------------------------

void pm_Initial() {
    ResetPatternState();
    pm_DelTempPattern();
}

void pm_McReset() { ResetPatternState(); }

void InitROP3() {
    McVar.rop3 = kDefaultRop3;
    McVar.hpglRop3 = kDefaultHpglRop3;
    McVar.pixelPlacement = 0;
}

// Source transparency comes from the print environment, but pattern transparency comes from the
// caller, which can therefore paint with a mode other than the current one.
U8 pm_DisplayListRop(U32 patternTransparency) {
    return ConvertCmykRop3(U8(McVar.rop3), McVar.srcTransparency, patternTransparency);
}

// ---- Tile caches ------------------------------------------------------------------------------

void AddPattern(U16, void* head, const HatchPtnInfo* record) {
    auto* copy = static_cast<HatchPtnInfo*>(MAlloc(sizeof(HatchPtnInfo)));
    if (!copy || !head) return MFree(copy);
    auto* h = static_cast<HatchPtnInfo*>(head);
    *copy = *record;
    // The link copied from the caller's record is replaced, so its next field need not be set.
    // Entries go in at the front, newest first.
    copy->next = h->next;
    h->next = ar_Addr(copy);
}

// A tile the page may paint goes with it, its entry's block becoming the release list's entry.
void DeleteAllPtn(void* head, void* tail, bool pageMayPaint) {
    if (!head || !tail) return;
    auto* h = static_cast<HatchPtnInfo*>(head);
    const U32 end = ar_Addr(tail);
    for (U32 a = h->next; a && a != end;) {
        auto* e = ar_Ptr<HatchPtnInfo>(a);
        // The link is read first, because the entry's memory is freed or given another use below.
        a = e->next;
        U32 entryBlocks = 0;
        U8* entry = MBlocks(e, &entryBlocks);
        // An entry can serve as a release record when it occupies exactly one block. The block
        // start and count come from MBlocks, as the release works on whole blocks and not on the
        // allocated addresses.
        if (e->data && pageMayPaint && entryBlocks == 1) {
            U32 tileBlocks = 0;
            const U8* tile = MBlocks(ar_Ptr(e->data, 1), &tileBlocks);
            pm_ReleaseWithPage(ar_Addr(entry), ar_Addr(tile), tileBlocks);
            // Both blocks now belong to the release list, so the frees below must be skipped.
            continue;
        }
        if (e->data) MFree(ar_Ptr(e->data, 1));
        MFree(e);
    }
    h->next = end;
}

void InitPattern() {
    for (auto [head, tail] : {std::pair{&PmPrintmodel.pPtnHead, &PmPrintmodel.pPtnTail},
                              std::pair{&PmPrintmodel.pPtnHatchHead, &PmPrintmodel.pPtnHatchTail}}) {
        // The entries go before the sentinels, since the walk starts at the head and ends at the
        // tail's address.
        DeleteAllPtn(*head, *tail, true);
        MFree(*head);
        MFree(*tail);
        *head = *tail = nullptr;
        auto* h = static_cast<HatchPtnInfo*>(MAlloc(sizeof(HatchPtnInfo)));
        auto* t = static_cast<HatchPtnInfo*>(MAlloc(sizeof(HatchPtnInfo)));
        // If either sentinel is missing, the list stays with both pointers null. HatchCache can
        // then make the hatch list on demand.
        if (!h || !t) {
            MFree(h);
            MFree(t);
            continue;
        }
        *h = {};
        *t = {};
        // The tail links to itself; walks compare with the tail's address before following its
        // link.
        t->next = ar_Addr(t);
        h->next = ar_Addr(t);
        *head = h;
        *tail = t;
    }
}

// ---- ROP3 -------------------------------------------------------------------------------------

U8 get_ROP3_for_image() {
    const U32 c = U8(McVar.rop3);
    U32 r = c;
    // Equal nibbles (a multiple of 17) mean the result does not depend on the pattern, so there is
    // nothing to fold. Otherwise bits 4 and 5, pattern 1 with source 0, become "destination".
    if (McVar.ptnTransparency == 0 && c % 17 != 0) r = (c & 0xCF) | 0x20;
    // The same test for the source compares the source-1 bits with the source-0 bits moved up by
    // two. It looks at c, not r, so the pattern step cannot influence the decision.
    if (McVar.srcTransparency == 0 && (c & 0xCC) != (c & 0x33) * 4) r = (r & 0x33) | 0x88;
    return U8(r);
}

U8 GetCurrentROP3() { return U8(McVar.rop3); }
U8 GetSelectPattern() { return PmPrintmodel.SelectPattern; }

// ---- Pattern selection ------------------------------------------------------------------------

U16 pm_GetShadePtn(U16* id, U16 percent) {
    // The bounds must ascend, as the first one not below the percentage wins: 15 passes 2 and 10,
    // stops at 20 and gives id 2. Above 100 nothing matches.
    static constexpr struct {
        U16 upTo, id;
    } kShades[] = {{2, 0}, {10, 1}, {20, 2}, {35, 3}, {55, 4}, {80, 5}, {99, 6}, {100, kPatternBlack}};
    // Zero needs its own test, or it would match the first range.
    if (percent == 0) return 0;
    for (const auto& s : kShades)
        if (percent <= s.upTo) {
            *id = s.id;
            return 1;
        }
    return 0;
}

U16 pm_GetXHatchPtn(U16* id, U16 number) {
    if (number < 1 || number > 6) return 0;
    *id = U16(6 + number);
    return 1;
}

U32 pm_PatternTurn() {
    const U32 orientation = McVar.orientation;
    // Both values count quarter turns and the mask wraps the sum: orientation 3 with print
    // direction 2 gives 5, which is turn 1.
    return (PmPrintmodel.pm_SetPtnRef ? orientation : orientation + McVar.printDirection) & 3;
}

// For a user pattern the id comes back unchanged and the work is a side effect: the record's tile
// is made for the turn, grey on object-list pages and 1-bit otherwise.
U16 pm_TurnPattern(U16 id) {
    const U32 q = pm_PatternTurn();
    if (id == kPatternUser) {
        UserDefPtn* record = pm_ActiveUserPattern();
        if (!record) return id;
        if (Uev_ObjectList()) {
            DegreeGrey_pattern(record, q);
            return id;
        }
        static constexpr U16 (*kTurns[4])(UserDefPtn*) = {Degree0_pattern, Degree90_pattern,
                                                          Degree180_pattern, Degree270_pattern};
        kTurns[q](record);
        return id;
    }
    // A half turn needs no swap, because the hatch lines look the same upside down.
    if ((q & 1) && id <= kLastHatchPattern) return PM__LandPtnCvAry[id];
    return id;
}

// The area fill id must have been set beforehand, since the lookups read it here. Kind 2 with fill
// id 15, for instance, selects shade id 2. The turn is applied once, at selection, so patternId
// holds the turned id.
void pm_CmdSelCurPtn_Sub(U32 kind) {
    U16 id = McVar.patternId;
    bool found;
    switch (kind) {
        case 0: id = kPatternBlack, found = true; break;
        case 1: id = kPatternWhite, found = true; break;
        case 2: found = pm_GetShadePtn(&id, McVar.areaFillId); break;
        case 3: found = pm_GetXHatchPtn(&id, McVar.areaFillId); break;
        case kSelectUser: found = pm_GetUserDefPtn(&id, McVar.areaFillId); break;
        default: return;
    }
    // Recorded for each of the five kinds, even when the lookup finds nothing; patternId then
    // keeps its earlier value.
    PmPrintmodel.SelectPattern = kind == kSelectUser ? kSelectUser : 0;
    if (found) McVar.patternId = pm_TurnPattern(id);
}

// ---- Commands ---------------------------------------------------------------------------------

void pm_CmdAreaFillId() { McVar.areaFillId = PaValue.pi__ValField.integer; }

void pm_CmdSelCurPtn() { pm_CmdSelCurPtn_Sub(PaValue.pi__ValField.integer); }

void pm_CmdSetPtnRef() {
    const U16 mode = PaValue.pi__ValField.integer;
    // An invalid mode leaves the reference point alone too, not just the mode.
    if (mode > 1) return;
    PmPrintmodel.pm_SetPtnRef = U8(mode);
    // The y is stored relative to the top margin, so a reader must add the margin back to get the
    // cursor's own coordinate.
    PmPrintmodel.prp__CAP = {CrpCursor.crp__CAP.x, CrpCursor.crp__CAP.y - McVar.topMargin};
}

void pm_CmdSrcTransparency() {
    if (PaValue.pi__ValField.integer <= 1) McVar.srcTransparency = PaValue.pi__ValField.integer;
}

void pm_CmdPtnTransparency() {
    if (PaValue.pi__ValField.integer <= 1) McVar.ptnTransparency = PaValue.pi__ValField.integer;
}

void pm_CmdROP3() {
    // The ROP stays fixed while raster data is being received; the command is dropped, not
    // deferred.
    if (McVar.rasterActive) return;
    McVar.rop3 = U8(PaValue.pi__ValField.integer);
    // Run after the store, so that handlers reading McVar.rop3 see the new value.
    hk_Run(HookEvent::kRopChange);
}

void pm_CmdPixelPlace() {
    // Unlike the transparency commands, which ignore a value above 1, this one falls back to 0.
    McVar.pixelPlacement = PaValue.pi__ValField.integer > 1 ? 0 : PaValue.pi__ValField.integer;
}

// ---- Shading and cross-hatch tiles -------------------------------------------------------------

void MergeGrayPattern(U8* tile, const U8* source, U32 colour, U32 count) {
    if (!tile || !source) return;
    const U8 grey = U8(colour);
    // Grey 255 and 0 give the same bytes as the loop would; they are shortcuts.
    if (grey == 0xFF) return void(std::memset(tile, 0xFF, count));
    if (grey == 0) return void(std::memcpy(tile, source, count));
    for (U32 i = 0; i < count; ++i) tile[i] = U8(grey | source[i]);
}

// The tile needs room for 4 x count bytes unless the colour is white, which fills 3 x count. The
// colour's low byte is ignored, and its upper bytes are taken from the lower to the higher:
// 0x10203000 turns a black pixel into FE 30 20 10.
void MergeRGBPattern(U8* tile, const U8* source, U32 colour, U32 count) {
    if (!tile || !source) return;
    if ((colour & 0xFFFFFF00u) == 0xFFFFFF00u) return void(std::memset(tile, 0xFF, size_t(count) * 3));
    for (U32 i = 0; i < count; ++i) {
        tile[4 * i] = 0xFE;
        for (U32 c = 1; c <= 3; ++c) tile[4 * i + c] = U8(U8(colour >> (8 * c)) | source[i]);
    }
}

namespace {

constexpr U32 kPatternSide = 32, kPatternRowBytes = 4;

HatchPtnInfo* Entry(U32 address) { return ar_Ptr<HatchPtnInfo>(address); }

// The cached display-list tile of a colour and pattern id becomes CurHatchPtnInfo; false when
// there is none.
bool FindCached(U32 colorIndex, U32 color, U16 mono, U16 id) {
    if (!PmPrintmodel.pPtnHatchHead || !PmPrintmodel.pPtnHatchTail) return false;
    const U32 tail = ar_Addr(PmPrintmodel.pPtnHatchTail);
    for (U32 a = static_cast<HatchPtnInfo*>(PmPrintmodel.pPtnHatchHead)->next; a && a != tail;
         a = Entry(a)->next) {
        const HatchPtnInfo& e = *Entry(a);
        if (e.colorIndex == colorIndex && e.color == color && e.mono == mono && e.patternId == id) {
            PmPrintmodel.CurHatchPtnInfo = e;
            return true;
        }
    }
    return false;
}

// The cache's two sentinel records, made on first use (the job's end frees them).
bool HatchCache() {
    if (PmPrintmodel.pPtnHatchHead && PmPrintmodel.pPtnHatchTail) return true;
    if (PmPrintmodel.pPtnHatchHead || PmPrintmodel.pPtnHatchTail) return false;
    const U32 head = RGBR_MAlloc(sizeof(HatchPtnInfo)), tail = RGBR_MAlloc(sizeof(HatchPtnInfo));
    if (!head || !tail) {
        RGBR_MFree(head);
        RGBR_MFree(tail);
        return false;
    }
    *Entry(head) = {};
    *Entry(tail) = {};
    Entry(head)->next = tail;
    PmPrintmodel.pPtnHatchHead = Entry(head);
    PmPrintmodel.pPtnHatchTail = Entry(tail);
    return true;
}

}  // namespace

void SetRGBHatchPtn(U32 colourIndex, U32 colour, U32 patternId) {
    const U8 mode = ColorCommands.ColorInfo.paletteMode;
    // The flag is 1 for palette mode 0 alone; the test on mode keeps 1 - mode from going below
    // zero.
    const U16 mono = mode <= 1 ? U16(1 - mode) : 0;
    if (!HatchCache()) return;
    auto* head = static_cast<HatchPtnInfo*>(PmPrintmodel.pPtnHatchHead);
    const U32 tail = ar_Addr(PmPrintmodel.pPtnHatchTail);
    for (U32 at = head->next; at != 0 && at != tail; at = Entry(at)->next) {
        const HatchPtnInfo& e = *Entry(at);
        if (e.colorIndex == colourIndex && e.color == colour && e.mono == mono && e.patternId == patternId) {
            PmPrintmodel.CurHatchPtnInfo = e;
            return;
        }
    }
    const U32 source = pm_ResidentTile(U16(patternId));
    // Tested after the search, so a tile already cached can be used even when the page has no
    // resident table.
    if (patternId > kLastHatchPattern || !source) return;
    const U32 bytes = kHatchTileSide * kHatchTileSide;
    // Tile and entry are both obtained before CurHatchPtnInfo is touched, so a failed request
    // leaves the previous tile current.
    const U32 tile = RGBR_MAlloc(bytes), entry = RGBR_MAlloc(sizeof(HatchPtnInfo));
    if (!tile || !entry) {
        RGBR_MFree(tile);
        RGBR_MFree(entry);
        return;
    }
    // Filed under the index asked for, so that the same fill finds it again.
    PmPrintmodel.CurHatchPtnInfo = {kHatchTileSide, kHatchTileSide, colourIndex,   colour, 0,
                                    tile,           mono,           U16(patternId)};
    // Source and result are both 1024 grey bytes, which requires a resident table built for the
    // object list.
    MergeGrayPattern(ar_Ptr(tile, bytes), ar_Ptr(source, bytes), colour, bytes);
    // A page eject during the requests may have freed nothing of the cache: it lives for the job.
    head = static_cast<HatchPtnInfo*>(PmPrintmodel.pPtnHatchHead);
    *Entry(entry) = PmPrintmodel.CurHatchPtnInfo;
    // The link is set after the whole record was copied, as that copy carries a next of 0.
    Entry(entry)->next = head->next;
    head->next = entry;
}

// Repeats the pattern by whole bytes, wrapping every 4 bytes across and 32 rows down. A width of
// 40 gives a pitch of 5, and the fifth byte of a row is the pattern's first again.
void ExpandPatternImage(U8* out, const U8* pattern, U32 width, U32 height) {
    const U32 pitch = (width + 7) / 8;
    for (U32 y = 0; y < std::min(height, kPatternSide); ++y)
        for (U32 x = 0; x < pitch; ++x) out[y * pitch + x] = pattern[y * kPatternRowBytes + x % kPatternRowBytes];
    // Later rows are copied from rows already expanded, row 33 from row 1, so the first loop must
    // have finished.
    for (U32 y = kPatternSide; y < height; ++y) std::memcpy(out + y * pitch, out + (y % kPatternSide) * pitch, pitch);
}

void GetHatchPtn(U8* out, U16 id, U32 width, U32 height) {
    const U32 tile = pm_ResidentTile(id);
    const size_t bytes = size_t((width + 7) / 8) * height;
    if (!tile) {
        // Without a resident table the result is all white, as a set bit is black.
        std::memset(out, 0, bytes);
        return;
    }
    // The tile is read as 128 bytes of 1-bit data, the display-list form.
    ExpandPatternImage(out, ar_Ptr(tile, kResidentTileBytes), width, height);
}

void MergePattern(U8* out, const U8* tile, U32 bytes) {
    if (!out || !tile) return;
    for (U32 i = 0; i < bytes; ++i) out[i] &= tile[i];
}

void SetHatchPtn(U32 colorIndex, U32 color, U16 id) {
    const U16 mono = ColorCommands.ColorInfo.paletteMode == 0 ? 1 : 0;
    if (FindCached(colorIndex, color, mono, id)) return;
    const U32 w = ColorCommands.CurPtnInfo.width, h = ColorCommands.CurPtnInfo.height;
    const U32 bytes = w * h / 8;
    // With no foreground tile size there is nothing to make, and CurHatchPtnInfo stays as it was.
    if (bytes == 0) return;
    U8* data = static_cast<U8*>(MAlloc(bytes));
    // Scratch for this call, freed at the end; the tile in data is the one CurHatchPtnInfo refers
    // to.
    U8* expanded = static_cast<U8*>(MAlloc(bytes));
    if (!data || !expanded) {
        MFree(data);
        MFree(expanded);
        return;
    }
    PmPrintmodel.CurHatchPtnInfo = {w, h, colorIndex, color, 0, ar_Addr(data), mono, id};
    GetHatchPtn(expanded, id, w, h);
    // Without a foreground tile the foreground is plain black: the pattern itself.
    std::memcpy(data, expanded, bytes);
    // The AND leaves black just where the hatch and the foreground's dither are both black.
    if (ColorCommands.CurPtnInfo.data)
        MergePattern(data, ar_Ptr(ColorCommands.CurPtnInfo.data, bytes), bytes);
    if (PmPrintmodel.pPtnHatchHead) AddPattern(id, PmPrintmodel.pPtnHatchHead, &PmPrintmodel.CurHatchPtnInfo);
    MFree(expanded);
}

// An overlay starts from the print model's defaults before anything else is reset. ESC E resets
// the print model after the cursor, before the fonts, and the ROP after the spool, before HP-GL/2.
constexpr S32 kRankOverlay = 100;
constexpr S32 kRankReset = 200;
constexpr S32 kRankResetRop = 1000;

namespace {

// kPageRecord: the page takes the scanline tables with it.
void pm_RecordTables(const HookArgs& args) { args.pageRecord->dl.scanlineTables = PmPrintmodel.scantblptr; }

// kPageLists: the next page starts its own tables, the resident patterns' first.
void pm_StartTables() {
    // The finished page took the chain in pm_RecordTables, which must therefore run first.
    // DRAM_PM_PtnAry is left set on purpose here: InitDramPatternArry copies the old page's tiles
    // through it.
    PmPrintmodel.scantblptr = 0;
    InitDramPatternArry();
}

// kPageRecord rank: after graphics/prb_blocks and pm_userpattern, before color_commands.
// kPageLists rank: after the user patterns forgot theirs.
constexpr S32 kRankRecordTables = 300;
constexpr S32 kRankStartTables = 400;

// Power-up ranks: the pattern array after the paper table, before the margins; the print model
// after the cursor, before the dither; its pattern lists forgotten after the palettes, before the
// colour features; the ROP after the job's page counter, before the band store's thresholds.
constexpr S32 kRankPowerUpPatterns = 500;
constexpr S32 kRankPowerUp = 1700;
constexpr S32 kRankPowerUpPatternLists = 3000;
constexpr S32 kRankPowerUpRop = 4000;

// Power-up: the job's pattern lists are empty (the job end frees them).
void pm_PowerUpPatternLists() {
    // The pointers are dropped without freeing, which is correct only because the job's end has
    // already released the lists.
    PmPrintmodel.pPtnHead = PmPrintmodel.pPtnTail = PmPrintmodel.pPtnHatchHead = PmPrintmodel.pPtnHatchTail =
        nullptr;
}

// Frees a pattern list whose head and tail are both set.
void FreePatternList(void*& head, void*& tail) {
    if (!head || !tail) return;
    // No page is left to paint these tiles, so they are freed at once instead of joining a page's
    // release list.
    DeleteAllPtn(head, tail, false);
    MFree(head);
    MFree(tail);
    // Null pointers make a second call harmless and let HatchCache start a new list in the next
    // job.
    head = tail = nullptr;
}

// The job's end: the user and hatch pattern lists are freed, after band memory, before the glyph
// cache.
void pm_ReleasePatternLists() {
    FreePatternList(PmPrintmodel.pPtnHead, PmPrintmodel.pPtnTail);
    FreePatternList(PmPrintmodel.pPtnHatchHead, PmPrintmodel.pPtnHatchTail);
}
constexpr S32 kRankJobEnd = 300;

// The job's end: the tables of the page never printed, the resident patterns' first, go with the
// pattern lists (the next job's power-up builds them again).
void pm_ReleaseTables() {
    rgp_TableRls(PmPrintmodel.scantblptr, nullptr);
    PmPrintmodel.scantblptr = 0;
    // Must accompany the release: a remaining table address would let the next InitDramPatternArry
    // copy from freed blocks.
    ForgetTable();
}
constexpr S32 kRankJobEndTables = 310;

}  // namespace

// Lower ranks run first within an event. An overlay resets the pattern state but leaves the ROP
// alone, as InitROP3 is hooked to power-up and reset.
const ModuleHooks kHooks("pm_printmodel", {
    FRESH_HOOK(PmPrintmodel),
    HOOK(kOverlay, kRankOverlay, pm_McReset),
    HOOK(kReset, kRankReset, pm_Initial),
    HOOK(kReset, kRankResetRop, InitROP3),
    {HookEvent::kPageRecord, kRankRecordTables, "pm_RecordTables", pm_RecordTables},
    HOOK(kPageLists, kRankStartTables, pm_StartTables),
    HOOK(kPowerUp, kRankPowerUpPatterns, InitDramPatternArry),
    HOOK(kPowerUp, kRankPowerUp, pm_Initial),
    HOOK(kPowerUp, kRankPowerUpPatternLists, pm_PowerUpPatternLists),
    HOOK(kPowerUp, kRankPowerUpRop, InitROP3),
    HOOK(kJobEnd, kRankJobEnd, pm_ReleasePatternLists),
    HOOK(kJobEnd, kRankJobEndTables, pm_ReleaseTables),
});
