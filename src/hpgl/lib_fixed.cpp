#include "hpgl/lib_fixed.hpp"

#include <bit>
#include <cstdint>
#include <utility>

#include "base/types.hpp"

namespace {

U32 Magnitude(S32 v) { return v < 0 ? U32(0) - U32(v) : U32(v); }

S32 Signed(U64 magnitude, bool negative) {
    if (magnitude >= (U64(1) << 31)) return negative ? INT32_MIN : INT32_MAX;
    return negative ? -S32(magnitude) : S32(magnitude);
}

}  // namespace

S32 lib_FixMul(S32 a, S32 b) {
    if (a == 0 || b == 0) return 0;
    const U64 product = U64(Magnitude(a)) * Magnitude(b);
    return Signed((product + 0x8000) >> 16, (a < 0) != (b < 0));
}

S32 lib_FixDiv(S32 a, S32 b) {
    if (b == 0) return INT32_MAX;
    if (a == 0) return 0;
    const U32 ma = Magnitude(a), mb = Magnitude(b);
    if (std::bit_width(mb) >= std::bit_width(ma) + 17) return 0;
    const U64 twice = (U64(ma) << 17) / mb;  // one bit beyond the quotient, added to it
    return Signed((twice >> 1) + (twice & 1), (a < 0) != (b < 0));
}

void SwapSL(S32* a, S32* b) { std::swap(*a, *b); }
void SwapUL(U32* a, U32* b) { std::swap(*a, *b); }
void SwapFL(float* a, float* b) { std::swap(*a, *b); }
void SwapSW(S16* a, S16* b) { std::swap(*a, *b); }
void SwapUW(U16* a, U16* b) { std::swap(*a, *b); }
