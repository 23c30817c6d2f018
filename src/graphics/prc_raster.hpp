// Raster graphics: its commands and state. Raster start works out where the raster lands on the
// physical page, the paint direction its rows are laid in, which bytes of every row and which rows
// fall on the page, and how the cursor moves per row; the row decoder and the block writer work
// from these values.
//
// Positions are 600-dpi device dots; the cursor is in 1/7200 inch (12 units a dot). The raster
// frame of a paint direction has x along the row and y along the row advance; the row advance is
// +y, +x, -y, -x on the physical page for directions 0 to 3.
#pragma once
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "pcl/crp_cursor.hpp"

// The raster size record (also written by the colour destination sizes and the scaler's users).
struct RasterInfo {
    U32 srcWidth;    // pixels a row (ESC * r # S)
    U32 srcHeight;   // rows (ESC * r # T)
    U32 destWidth;   // dots, 0 when not given (ESC * t # H)
    U32 destHeight;  // dots, 0 when not given (ESC * t # V)
    U32 rowsDone;    // source rows described to the scaler
    U16 startAtCap;  // 1: the raster starts at the cursor's x
    U16 scaleMode;   // 1: scaled to the destination size
};
static_assert(sizeof(RasterInfo) == 24);

inline constexpr U16 kRasterSizeNotGiven = 65535;
inline constexpr S16 kWholeRowOff = 32767;  // prcLOutNBytes: no byte of a row is on the page
inline constexpr S16 kRowCountLimit = 32767;

struct RasterDestination {
    S32 x, y;
    U16 firstStrip;
};
struct PrcRasterState {
    RasterInfo stRasterInfo = {};

    // 1 once raster rows were transferred since raster graphics started.
    U8 u8IsTxferRaster = 0;
    // 1 while raster rows buffered during a macro's playback may still be pending.
    U8 macro_raster_exist = 0;

    U32 prb_PaintDir = 0;   // quarter turn from the physical page to the raster frame
    U16 prcWdLayOnRpY = 0;  // 1: rows run along the logical page's y (presentation 3 across the feed)
    S16 prcLOutNBytes = 0;  // whole source bytes before the page edge (kWholeRowOff: all)
    U8 prcLMask = 255;      // keeps the visible bits of the first kept byte
    S16 prcInNBytes = 0;    // source bytes a row that fall on the page
    U8 prcRMask = 255;      // keeps the visible bits of the last kept byte
    S16 prcTopRow = 0, prcBotRow = 0;  // rows from prcTopRow up to (not including) prcBotRow land
    S32 prcCurPaX = 0, prcCurPaY = 0;  // physical position of the next row's first kept byte
    S32 prcPaDx = 0, prcPaDy = 0;      // its step per row
    S16 prcCurRowCnt = 0;              // rows since raster start, saturating
    S32 prcRpXDx = 0, prcRpYDy = 0;    // cursor step per row, 1/7200 inch
    RasterDestination RasterDestCoord = {};

    // Module-private
    S16 prcRaPaX = 0, prcRaPaY = 0;      // physical start point
    S32 prcRaPixWd = 0, prcRaPixHt = 0;  // extent along the row and across the rows, dots
    S32 prcEndRasX = 0, prcEndRasY = 0;
    U16 prcNormClpRectX = 0, prcNormClpRectY = 0, prcNormClpRectWd = 0, prcNormClpRectHt = 0;
};
inline constinit PrcRasterState PrcRaster;

// Power-up and ESC E: raster off, sizes not given, presentation 3, 75 dpi, no compression.
void prc_Initial();
// Macros: the raster state of the overlay's environment, and the raster end position again
// after a call or the overlay restored the print environment.
void prc_McReset();
void prc_McRestore();
// Power-up: the per-page raster block state.
void prb_Initial();
// The page set-up changed: the raster page extents follow.
void prb_SetPage();
// Macros: the raster state of the overlay's environment, and the raster end position again
// after a call or the overlay restored the print environment.
void prc_McReset();
void prc_McRestore();
// Paints the raster rows still pending (nothing when none are).
void prb_Paint();
// Page release callbacks: the stored raster blocks of one band, and of the whole page.
void prb_BlkRasterRls_band(void* pageControlBlock, U32 band);
void prb_BlkRasterRls(void* pageControlBlock);
// The raster area set-up of a raster start (also the implicit start of a first row).
void prcEnterRasterMode();
// The skipped-rows rectangle at row position (x, y), w along the row and h across, turned to the
// page and clipped to the printable area: 1 with the prcNormClpRect fields set, 0 when empty.
S16 prcNormClpRect(S32 x, S32 y, S32 w, S32 h);
// The scale factor (600 / resolution) of the current raster (asked for every row: inline).
inline constexpr U32 kRasterDefaultScale = 8;  // 75 dpi
inline U32 prc_Scale() {
    const U32 s = McVar.rasterScale;
    return s >= 1 && s <= 8 ? s : kRasterDefaultScale;
}
// The cursor moved by one row of the raster: 1 when it lay inside the logical page (every row:
// inline).
inline S16 prc_MoveCapOneRow() {
    return crp_PrcChkMoveCap(PrcRaster.prcRpXDx, PrcRaster.prcRpYDy, PrcRaster.prcWdLayOnRpY ? 0 : 1);
}

void prc_CmdRasCompress();         // ESC * b # M
void prc_CmdTxferRasterData();     // ESC * b # W
void prc_CmdRasterYOffset();       // ESC * b # Y, ESC * r # Y
void prc_CmdStartRaster();         // ESC * r # A
void prc_CmdEndRaster();           // ESC * r # B, and the parser's implicit end
void prc_CmdRasPresent();          // ESC * r # F
void prc_CmdRasWidth();            // ESC * r # S
void prc_CmdRasHeight();           // ESC * r # T
void prc_CmdEndRasterWithReset();  // ESC * r # C
void prc_CmdRasResolution();       // ESC * t # R
