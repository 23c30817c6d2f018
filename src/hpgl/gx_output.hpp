// HP-GL/2 stroke output: quadrilaterals, triangles, one-pixel lines and pixels in 16.16 frame
// pixels mapped onto the page, sliced into flat-topped trapezoids, clipped to the page window and
// handed to the scan converters.
#pragma once
#include "base/types.hpp"

struct FixPt {
    S32 x, y;
};

// A 16.16 frame point on the page (16.16 page pixels, y down), saturating.
FixPt gx_ToPage(FixPt p);

void Put4(FixPt a, FixPt b, FixPt c, FixPt d);
void Put3(FixPt a, FixPt b, FixPt c);
void PutVec(FixPt a, FixPt b);
void Put_Dot_Full(S32 x, S32 y);
// A trapezoid in page pixels: rows at yLow (xLow1, xLow2) and yHigh (xHigh1, xHigh2).
void Clip4(S32 xLow1, S32 xLow2, S32 yLow, S32 xHigh1, S32 xHigh2, S32 yHigh);
S32 x_pos_at_cy(S32 x1, S32 y1, S32 x2, S32 y2, S32 y);
S32 y_pos_at_cx(S32 x1, S32 y1, S32 x2, S32 y2, S32 x);
// Saturating 16.16 sum.
S32 gx_Add(S32 a, S32 b);
