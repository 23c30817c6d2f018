// HP-GL/2 numeric kernels: float-to-integer conversion as the 32-bit target converts, signed
// 16.16 fixed-point multiply and divide, and value exchange.
//
// Every float-to-integer conversion of the HP-GL/2 interpreter goes through lib_ToS32 and its
// siblings: truncation toward zero, saturation at the 32-bit limits, NaN to 0; a narrower type
// keeps the low bits of the 32-bit result (signed types of the signed one, unsigned of the
// unsigned one). A float argument widens to double exactly.
#pragma once
#include <bit>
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

inline U32 lib_Magnitude(S32 v) { return v < 0 ? U32(0) - U32(v) : U32(v); }

// A magnitude with its sign, saturated at the 32-bit limits.
inline S32 lib_Signed(U64 magnitude, bool negative) {
    if (magnitude >= (U64(1) << 31)) return negative ? INT32_MIN : INT32_MAX;
    return negative ? -S32(magnitude) : S32(magnitude);
}

// The nearest value to a x b / 65536, ties away from zero, clamped to the 32-bit range.
inline S32 lib_FixMul(S32 a, S32 b) {
    const S64 product = S64(a) * b;  // exact: its magnitude is at most 2^62
    const U64 magnitude = product < 0 ? U64(0) - U64(product) : U64(product);
    return lib_Signed((magnitude + 0x8000) >> 16, product < 0);
}

// a / b in 16.16 to the nearest, ties away from zero; b = 0 gives 2^31 - 1, a quotient below
// 2^-17 of a (|b| at least 17 bits longer than |a|) gives 0; saturates like lib_FixMul.
inline S32 lib_FixDiv(S32 a, S32 b) {
    if (b == 0) return INT32_MAX;
    if (a == 0) return 0;
    const U32 ma = lib_Magnitude(a), mb = lib_Magnitude(b);
    if (std::bit_width(mb) >= std::bit_width(ma) + 17) return 0;
    const U64 twice = (U64(ma) << 17) / mb;  // one bit beyond the quotient, added to it
    return lib_Signed((twice >> 1) + (twice & 1), (a < 0) != (b < 0));
}

void SwapSL(S32* a, S32* b);
void SwapUL(U32* a, U32* b);
void SwapFL(float* a, float* b);
void SwapSW(S16* a, S16* b);
void SwapUW(U16* a, U16* b);
