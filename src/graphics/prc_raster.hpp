// Raster graphics: its commands and state, and the raster rows pending in the current raster
// block, painted before anything else can cover them.
#pragma once
#include "base/types.hpp"

// 1 once raster rows were transferred since raster graphics started.
inline U8 u8IsTxferRaster = 0;

// 1 while raster rows buffered during a macro's playback may still be pending.
inline U8 macro_raster_exist = 0;
// Power-up and ESC E: raster off, sizes not given, presentation 3, 75 dpi, no compression.
void prc_Initial();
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
