// HP-GL/2 numeric kernels: float-to-integer conversion as the 32-bit target converts, signed
// 16.16 fixed-point multiply and divide, and value exchange.
//
// Every float-to-integer conversion of the HP-GL/2 interpreter goes through lib_ToS32 and its
// siblings: truncation toward zero, saturation at the 32-bit limits, NaN to 0; a narrower type
// keeps the low bits of the 32-bit result (signed types of the signed one, unsigned of the
// unsigned one). A float argument widens to double exactly.
#pragma once
#include <cstdint>

#include "base/types.hpp"

inline S32 lib_ToS32(double v) {
    if (v != v) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return S32(v);
}
inline U32 lib_ToU32(double v) {
    if (v != v || v <= 0.0) return 0;
    if (v >= 4294967296.0) return UINT32_MAX;
    return U32(v);
}
inline S16 lib_ToS16(double v) { return S16(lib_ToS32(v)); }
inline U16 lib_ToU16(double v) { return U16(lib_ToU32(v)); }

inline constexpr S32 kFixOne = 65536;  // 1.0 in 16.16

// The nearest value to a x b / 65536, ties away from zero, clamped to the 32-bit range.
S32 lib_FixMul(S32 a, S32 b);
// a / b in 16.16 to the nearest, ties away from zero; b = 0 gives 2^31 - 1, a quotient below
// 2^-17 of a (|b| at least 17 bits longer than |a|) gives 0; saturates like lib_FixMul.
S32 lib_FixDiv(S32 a, S32 b);

void SwapSL(S32* a, S32* b);
void SwapUL(U32* a, U32* b);
void SwapFL(float* a, float* b);
void SwapSW(S16* a, S16* b);
void SwapUW(U16* a, U16* b);
