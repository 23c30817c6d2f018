// Stand-in for the platform's monochrome scan converter: closed contours of straight lines, in
// 26.6 fixed-point pixels with y growing upwards, filled by the non-zero winding rule with
// dropout control (FreeType's monochrome rasteriser does the work). The filled pixels come back
// as runs, one row at a time from the top.
#pragma once
#include "base/types.hpp"

// Dropout control: none, simple (the default), smart, smart with stubs kept.
enum class MrDropouts : U8 { None, Simple, Smart, SmartStubs };

// A run of black pixels x1 .. x2 - 1 of row `row` (0 the top row of the rendered band).
using MrRunFn = void (*)(void* context, U32 row, S32 x1, S32 x2);

// Starts an empty outline.
void mr_Reset();
// Starts a contour at a point; every contour is closed by a line back to its start.
void mr_MoveTo(S32 x, S32 y);
void mr_LineTo(S32 x, S32 y);
// True when the outline holds at least one contour; the least and greatest coordinates.
bool mr_Bounds(S32* xMin, S32* yMin, S32* xMax, S32* yMax);
// Fills the pixels of columns left .. left + width - 1 and rows top, top - 1, ..., top - rows + 1
// (whole pixels; a pixel row y covers y .. y + 1) and reports their runs. False when the scan
// converter fails.
bool mr_Render(S32 left, S32 top, U32 width, U32 rows, MrDropouts dropouts, MrRunFn runs, void* context);
// Reports the runs of one row of packed bits, the first pixel at `left`: the (width + 7) / 8 bytes
// of the row are read, a run may go on across bytes, and one still open at the last byte ends
// after it.
void mr_RowRuns(const unsigned char* row, U32 width, U32 y, S32 left, MrRunFn runs, void* context);
