// HP-GL/2 stroke output: quadrilaterals, triangles, one-pixel lines and pixels in 16.16 frame
// pixels mapped onto the page, sliced into flat-topped trapezoids, clipped to the page window and
// handed to the scan converters.
#pragma once
#include <algorithm>
#include <cstdint>

#include "base/types.hpp"
#include "hpgl/lib_fixed.hpp"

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
// A convex polygon of n <= 4 page points sliced into trapezoids between its corners' rows, each
// clipped (Clip4).
void gx_Slice(const FixPt* page, int n);
// The plain forms the two above are checked against: every row sorted, every edge's x taken
// anew, every piece cut against each side of the window.
void gx_SliceReference(const FixPt* page, int n);
void gx_Clip4Reference(S32 xLow1, S32 xLow2, S32 yLow, S32 xHigh1, S32 xHigh2, S32 yHigh);
// A 64-bit value saturated to the 32-bit range.
inline S32 gx_Saturate(S64 v) { return S32(std::clamp<S64>(v, INT32_MIN, INT32_MAX)); }

// Saturating 16.16 sum.
inline S32 gx_Add(S32 a, S32 b) { return gx_Saturate(S64(a) + b); }

// The x at y of the straight edge from (x1, y1) to (x2, y2).
inline S32 x_pos_at_cy(S32 x1, S32 y1, S32 x2, S32 y2, S32 y) {
    if (x1 == x2 || y1 == y2 || y == y1) return x1;
    // At the far end the ratio is exactly one: the sum below gives x2 unless x2 - x1 saturates.
    const S64 dx = S64(x2) - x1;
    if (y == y2 && dx >= INT32_MIN && dx <= INT32_MAX) return x2;
    return gx_Add(x1, lib_FixMul(lib_FixDiv(gx_Saturate(S64(y) - y1), gx_Saturate(S64(y2) - y1)),
                                 gx_Saturate(S64(x2) - x1)));
}
S32 y_pos_at_cx(S32 x1, S32 y1, S32 x2, S32 y2, S32 x);
