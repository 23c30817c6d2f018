// Rectangular area fill: the rectangle size commands, the fill at the cursor, and the one
// rectangle painter of PCL (rules, boxes and underlines).
#pragma once
#include "base/types.hpp"

inline U16 pfInFillSorter = 0;  // set while a rectangle is being painted

void pf_Initial();
void pf_RGB_Initial();
void pf_CmdWidthPU();
void pf_CmdHeightPU();
void pf_CmdWidthDeci();
void pf_CmdHeightDeci();
void pf_CmdFillArea();
// Paints a width x height dot rectangle at (crp_PaintPaX, crp_PaintPaY) with a pattern id.
void pf_FillSorter(U16 width, U16 height, U16 patternId);
