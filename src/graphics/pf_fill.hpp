// Rectangular area fill: the rectangle size commands, the fill at the cursor, and the one
// rectangle painter of PCL (rules, boxes, patterned areas and underlines), with the pattern phase
// that anchors tiles at the pattern reference point.
#pragma once
#include "base/types.hpp"

// Power-up, ESC E and an overlay's start: no rectangle size; the resident tiles written again
// (1-bit for the display list, grey for the object list).
void pf_Initial();
void pf_RGB_Initial();
void pf_CmdWidthPU();
void pf_CmdHeightPU();
void pf_CmdWidthDeci();
void pf_CmdHeightDeci();
void pf_CmdFillArea();
// Paints a width x height dot rectangle at (crp_PaintPaX, crp_PaintPaY) with a pattern id.
void pf_FillSorter(U16 width, U16 height, U16 patternId);
// The phase of a tile of tileWidth x tileHeight at device point (x, y): the tile column and row
// that fall on it when tiles are anchored at the pattern reference point.
void set_ptnmod(S32 x, S32 y, U16* phaseX, U16* phaseY, U32 tileWidth, U32 tileHeight);
