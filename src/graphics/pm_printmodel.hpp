// The print model: the current pattern, source and pattern transparency, ROP3 and pixel placement,
// the resident shading and cross-hatch tiles, and the ROP3 that display-list orders use.
#pragma once
#include "base/geometry.hpp"
#include "base/types.hpp"

// A pattern tile description: the current foreground tile, the current shading or hatch tile and
// the entries of the two tile caches.
struct HatchPtnInfo {
    U32 width;       // pixels
    U32 height;      // rows
    U32 colorIndex;  // palette index
    U32 color;       // grey level in the low byte
    U32 next;        // next entry (arena address)
    U32 data;        // tile data (arena address)
    U16 mono;        // 1 when made in palette mode 0
    U16 patternId;
};
static_assert(sizeof(HatchPtnInfo) == 28);

// The resident patterns: ids 0 to 14, each a 16 x 16 source doubled into a 32 x 32 tile.
inline constexpr U16 kResidentPatterns = 15;
inline constexpr U16 kLastHatchPattern = 12;  // ids up to here turn with the page
inline constexpr U32 kResidentTileSide = 32;
inline constexpr U32 kResidentTileBytes = 128;       // 1 bit a pixel (display list)
inline constexpr U32 kResidentGreyTileBytes = 1024;  // 1 grey byte a pixel (object list)
// `PM_PtnAry`: the sources, rows top first, first byte in the high half, 1 black.
extern const U16 PM_PtnAry[kResidentPatterns][16];
// `PM__LandPtnCvAry`: a hatch id on a page turned by an odd quarter turn.
extern const U16 PM__LandPtnCvAry[kLastHatchPattern + 1];

struct PmPrintmodelState {
    // The foreground and hatch tile caches: head and tail sentinel records of each list.
    void* pPtnHead = nullptr;
    void* pPtnTail = nullptr;
    void* pPtnHatchHead = nullptr;
    void* pPtnHatchTail = nullptr;
    // The page's chain of page tables (resident tiles, raster work tables): handed to the page at
    // its end, freed with it (arena address, 0 none).
    U32 scantblptr = 0;

    U8 SelectPattern = 0;    // 4 after ESC * v 4 T, 0 after any other accepted selection
    U8 pm_SetPtnRef = 0;     // 0 patterns turn with print direction and orientation, 1 orientation only
    CrpPoint prp__CAP = {};  // pattern reference point: CAP x, CAP y less the top margin (units)

    // The current page's resident-tile table (arena address of its 15 tile addresses, 0 none) and the
    // addresses of its tiles.
    U32 DRAM_PM_PtnAry = 0;
    U32 DRAM_Shade1To2 = 0, DRAM_Shade3To10 = 0, DRAM_Shade11To20 = 0, DRAM_Shade21To35 = 0;
    U32 DRAM_CrossHatch5 = 0, DRAM_CrossHatch6 = 0, DRAM_BlackPtn = 0, DRAM_WhitePtn = 0;
    // The shading or cross-hatch tile made (or found) last: 32 x 32 grey bytes in the fill's grey on
    // object-list pages, the foreground tile merged with the pattern on the display list.
    HatchPtnInfo CurHatchPtnInfo = {};

    // Module-private
    U32 DRAM_Shade36To55 = 0, DRAM_Shade56To80 = 0, DRAM_Shade81To99 = 0;
    U32 DRAM_CrossHatch1 = 0, DRAM_CrossHatch2 = 0, DRAM_CrossHatch3 = 0, DRAM_CrossHatch4 = 0;

    U32 g_tableGeneration = 0;  // arena of the current resident-tile table
    U32 g_tileBytes = 0;        // its tile size
};
inline constinit PmPrintmodelState PmPrintmodel;

// Power-up and ESC E: transparency modes 0, pattern solid black, no area fill id, reference
// point at the origin; temporary user patterns are deleted.
void pm_Initial();
// An overlay's start: the same, user patterns kept.
void pm_McReset();
// Power-up and every page end: the page's resident-tile table, a copy of the previous page's
// tiles. Without memory the page has no table (and the aliases are 0); a fill asks again.
void InitDramPatternArry();
// Writes the resident tiles into the current table: 1-bit tiles, or grey ones for the object
// list. Nothing without a table.
void pm_BuildResidentTiles(bool grey);
// The resident tile of an id (0 to 14), 0 when the page has no table.
U32 pm_ResidentTile(U16 id);

// A 1-bit tile of the display-list path: arena address (0 none), width and height.
struct PatternTile {
    U32 address;
    U16 width, height;
};
// The tile that paints a pattern id on the display-list path, for rectangles, text and raster
// alike: the active user pattern's tile (black when it has gone); for black in a colour mode with
// a palette, the foreground colour's dither tile; otherwise the resident tile (black for ids past
// them).
PatternTile pm_PatternTile(U16 id);
// Power-up and ESC E: ROP3 252, HP-GL/2 ROP3 234, pixel placement 0.
void InitROP3();
// The display-list ROP of the print environment: its ROP3 with its source transparency and the
// given pattern transparency folded in.
U8 pm_DisplayListRop(U32 patternTransparency);
// The tile caches: a copy of the record put right after the head (nothing without memory); every
// entry between the sentinels freed with its tile, the tile with the page being built when that
// page may still paint it; both caches emptied and their sentinels made anew (their tiles go with
// the page).
void AddPattern(U16 id, void* head, const HatchPtnInfo* record);
void DeleteAllPtn(void* head, void* tail, bool pageMayPaint);
void InitPattern();

inline constexpr U32 kHatchTileSide = 32;

// Leaves in CurHatchPtnInfo the grey tile of pattern id 0 to 12 in the colour's grey, made once per
// colour index, colour, palette mode and id and kept in the job's tile cache (pPtnHatchHead ..
// pPtnHatchTail). Without memory CurHatchPtnInfo stays as it was.
void SetRGBHatchPtn(U32 colourIndex, U32 colour, U32 patternId);
// A tile from a resident tile and a colour: grey g (the colour's low byte) 255 gives white, 0 the
// resident tile, any other g ORed into each byte (black pixels take g, white ones stay).
void MergeGrayPattern(U8* tile, const U8* source, U32 colour, U32 count);
// The colour-page form: 3 x count bytes of 255 for white, else count pixels 0xFE, R | s, G | s, B | s.
void MergeRGBPattern(U8* tile, const U8* source, U32 colour, U32 count);
// CurHatchPtnInfo becomes the foreground tile combined with the print-model pattern `id` (0 to
// 13), made once per colour index, colour, mono flag and id and kept for the job.
void SetHatchPtn(U32 colorIndex, U32 color, U16 id);
// The 32 x 32 print-model pattern repeated over a tile of the given size (rows of (width + 7) / 8
// bytes) at `out`.
void GetHatchPtn(U8* out, U16 id, U32 width, U32 height);
void ExpandPatternImage(U8* out, const U8* pattern, U32 width, U32 height);
// out := out AND tile over `bytes` bytes (a pixel stays black where both are black).
void MergePattern(U8* out, const U8* tile, U32 bytes);

// The ROP3 (PCL sense) of an image with the transparency modes folded in.
U8 get_ROP3_for_image();
U8 GetCurrentROP3();
U8 GetSelectPattern();

// Shading of a percentage (1 to 100) and cross-hatch of a number (1 to 6): 1 and the id, else 0
// and *id untouched.
U16 pm_GetShadePtn(U16* id, U16 percent);
U16 pm_GetXHatchPtn(U16* id, U16 number);
// Selects the current pattern: kind 0 black, 1 white, 2 shading, 3 cross-hatch, 4 user pattern of
// the area fill id; other kinds and failed lookups change nothing.
void pm_CmdSelCurPtn_Sub(U32 kind);
// The quarter turn that patterns follow (pattern reference mode applied), and a selected id
// turned for it: hatches swapped on odd turns, the user pattern's tile made for the turn.
U32 pm_PatternTurn();
U16 pm_TurnPattern(U16 id);

// A page table of `size` bytes chained to `scantblptr`: the address of its data, 0 without memory.
U32 get_table(U32 size);
// Shrinks a page table to the blocks holding its first `kept` bytes.
void release_table(U32 data, U32 kept, U32 oldSize);

void pm_CmdAreaFillId();       // ESC * c # G
void pm_CmdSetPtnRef();        // ESC * p # R
void pm_CmdSrcTransparency();  // ESC * v # N
void pm_CmdPtnTransparency();  // ESC * v # O
void pm_CmdSelCurPtn();        // ESC * v # T
void pm_CmdROP3();             // ESC * l # O
void pm_CmdPixelPlace();       // ESC * l # R
