/*
 * Turns angles in degrees into sine and cosine, and slopes into angles, by table lookup with
 * interpolation between rows. The full-range functions set the sign aside, split the angle into a
 * multiple of 45 degrees and a remainder, look that up with the matching 0 to 45 degree function
 * and let Unfold place the results. tbla_Actan likewise reduces a vector to a ratio of at most 1
 * for tbla_arctan.
 */
#include "hpgl/tbl_trig.hpp"

#include <stdint.h>

#include <algorithm>

#include "base/types.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/tbl_tables.hpp"

namespace {

constexpr S32 kFix45 = 45 * kFixOne;
constexpr S32 kFixRowsPer45 = 1491308;  // 1024 / 45 in 16.16

// Sine and cosine of an octant from the lookup of its folded angle: columns of sine, cosine
// as +s, +c, and exchanged or negated per octant.
template <class T>
void Unfold(T s, T c, int octant, T* sin_out, T* cos_out) {
    // At 100 degrees the octant is 2 and the remainder 10, so the sine is cos 10 and the cosine is
    // -sin 10.
    switch (octant) {
        case 0: *sin_out = s, *cos_out = c; break;
        case 1: *sin_out = c, *cos_out = s; break;
        case 2: *sin_out = c, *cos_out = -s; break;
        case 3: *sin_out = s, *cos_out = -c; break;
        case 4: *sin_out = -s, *cos_out = -c; break;
        case 5: *sin_out = -c, *cos_out = -s; break;
        case 6: *sin_out = -c, *cos_out = s; break;
        default: *sin_out = -s, *cos_out = c; break;
    }
}

}  // namespace

void tbl_sinxcosy(float* sin_out, float* cos_out, double angle) {
    const float a = float(angle);
    const float h = a * 100.0f;
    // Rows lie 0.05 degrees apart: 10.125 gives row 202 (10.10 degrees) and a weight of 0.5.
    const S32 idx = std::clamp(lib_ToS32(h) / 5, 0, kTblRows - 1);  // the row at or below the angle
    if (idx == kTblRows - 1) {
        *sin_out = tbl[idx].sin;
        *cos_out = tbl[idx].cos;
        return;
    }
    const float w = a * 20.0f - float(idx);
    *sin_out = tbl[idx].sin + (tbl[idx + 1].sin - tbl[idx].sin) * w;
    *cos_out = tbl[idx].cos - (tbl[idx].cos - tbl[idx + 1].cos) * w;
}

void tbl_fixsinxcosy(S32* sin_out, S32* cos_out, S32 angle) {
    const S32 p = lib_FixMul(angle, kFixRowsPer45);
    const S32 idx = std::clamp(p >> 16, 0, kTblFixRows - 1);
    const S32 w = p & 0xFFFF;
    // The last row has no successor to interpolate towards, and below zero the fraction bits are
    // no usable weight.
    if (idx == kTblFixRows - 1 || w == 0 || p < 0) {
        *sin_out = tbl_fix[idx].sin;
        *cos_out = tbl_fix[idx].cos;
        return;
    }
    *sin_out = tbl_fix[idx].sin + lib_FixMul(tbl_fix[idx + 1].sin - tbl_fix[idx].sin, w);
    *cos_out = tbl_fix[idx].cos - lib_FixMul(tbl_fix[idx].cos - tbl_fix[idx + 1].cos, w);
}

void tbl_fullsinxcosy(float* sin_out, float* cos_out, double angle) {
    const float signedAngle = float(angle);
    const bool negative = signedAngle < 0.0f;
    const float a = negative ? -signedAngle : signedAngle;
    float s = 0, c = 0;
    if (a <= 45.0f) {
        tbl_sinxcosy(&s, &c, a);
        *sin_out = negative ? -s : s;
        *cos_out = c;
        return;
    }
    const S32 n = lib_ToS32(a) / 45;
    const int octant = n % 8;
    const float r = a - 45.0f * float(n);
    // Odd octants are mirrored: 60 degrees leaves 15, is looked up as 30, and its sine is cos 30.
    tbl_sinxcosy(&s, &c, octant & 1 ? 45.0f - r : r);
    Unfold(s, c, octant, sin_out, cos_out);
    if (negative) *sin_out = -*sin_out;
}

void tbl_fixfullsinxcosy(S32* sin_out, S32* cos_out, S32 angle) {
    const bool negative = angle < 0;
    // The magnitude of -2^31 does not fit; one step less folds into the same octant.
    const S32 a = negative ? (angle == INT32_MIN ? INT32_MAX : -angle) : angle;
    S32 s = 0, c = 0;
    if (a <= kFix45) {
        tbl_fixsinxcosy(&s, &c, a);
        *sin_out = negative ? -s : s;
        *cos_out = c;
        return;
    }
    // Dropping the fraction is harmless here, since octants begin on whole degrees; the remainder
    // below keeps it.
    const S32 n = (a >> 16) / 45;
    const int octant = n % 8;
    const S32 r = a - lib_FixMul(kFix45, n * kFixOne);
    tbl_fixsinxcosy(&s, &c, octant & 1 ? kFix45 - r : r);
    Unfold(s, c, octant, sin_out, cos_out);
    if (negative) *sin_out = -*sin_out;
}

float tbla_arctan(float t) {
    const float a = t * 900.0f;
    const S32 i = lib_ToU16(a + 0.5f);
    const float f = a - float(i);
    if (i >= kTbl2Rows) return 0.0f;  // beyond the table: t above 1
    // Interpolation only runs upward; a row at or above the scaled ratio is returned as it stands.
    if (f <= 0.0f) return tbl2[i];
    if (i < kTbl2Rows - 1) return tbl2[i] + (tbl2[i + 1] - tbl2[i]) * f;
    return 0.0f;
}

float tbla_Actan(float x, float y) {
    // Handled first because the ratio below could otherwise be 0 / 0; the null vector yields 90.
    if (x == 0.0f) return y >= 0.0f ? 90.0f : -90.0f;
    const float ax = x < 0.0f ? -x : x;
    const float ay = y < 0.0f ? -y : y;
    float angle = ax > ay ? tbla_arctan(ay / ax) : 90.0f - tbla_arctan(ax / ay);
    if (x < 0.0f) angle = 180.0f - angle;
    // The sign must come after the mirroring: (-3, -3) goes 45, 135, -135.
    if (y < 0.0f) angle = -angle;
    return angle;
}
