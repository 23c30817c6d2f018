// HP-GL/2 numeric kernels: the float-to-integer conversion of the 32-bit target and the 16.16
// multiply and divide, checked case by case and against a plain wide-integer reference.
#include "hpgl/lib_fixed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Pins the conversions and the 16.16 multiply and divide with tables of edge cases, then compares
// both operations with a reference on 200000 pseudo-random pairs. The reference works in __int128,
// so its products and shifted dividends cannot overflow; it rounds the exact quotient and clamps
// only at the end. The divide gives 0 for divisors much longer than the dividend, where the
// reference may round up to 1, so the comparison leaves those pairs out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LibConvert, TruncatesSaturatesAndTakesLowBits) {
    struct Case {
        double v;
        int32_t s32;
        uint32_t u32;
        int16_t s16;
        uint16_t u16;
    };
    // The 16-bit results are the low bits of the saturated 32-bit ones, signed from signed and
    // unsigned from unsigned. For 2147483648.0 the signed path saturates to 0x7FFFFFFF and yields
    // -1, while the unsigned path holds 0x80000000 and yields 0.
    const Case kCases[] = {
        {0.0, 0, 0, 0, 0},
        {1.99, 1, 1, 1, 1},
        {-1.99, -1, 0, -1, 0},
        {kNaN, 0, 0, 0, 0},
        {kInf, INT32_MAX, UINT32_MAX, -1, 0xFFFF},
        {-kInf, INT32_MIN, 0, 0, 0},
        {2147483648.0, INT32_MAX, 2147483648u, -1, 0},
        {-2147483649.0, INT32_MIN, 0, 0, 0},
        {5e9, INT32_MAX, UINT32_MAX, -1, 0xFFFF},
        {70000.7, 70000, 70000, int16_t(70000 - 65536), uint16_t(70000 - 65536)},
        {-32769.5, -32769, 0, 32767, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(lib_ToS32(c.v), c.s32);
        EXPECT_EQ(lib_ToU32(c.v), c.u32);
        EXPECT_EQ(lib_ToS16(c.v), c.s16);
        EXPECT_EQ(lib_ToU16(c.v), c.u16);
    }
    EXPECT_EQ(lib_ToS32(-0.5f), 0);
    EXPECT_EQ(lib_ToS32(16777217.0f), 16777216);  // the float argument widens exactly
}

// The nearest of a x b / 2^16 (or a x 2^16 / b), ties away from zero, clamped.
int32_t Clamp(__int128 v) {
    // The limits are tested at full width, because the cast alone would keep just the low 32 bits.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}
__int128 RoundedQuotient(__int128 n, __int128 d) {  // d > 0
    const bool negative = n < 0;
    const __int128 m = negative ? -n : n;
    // Adding half the divisor to the magnitude rounds ties up, and restoring the sign turns that
    // into away from zero: -98304 / 65536 is -1.5 and gives -2.
    const __int128 q = (2 * m + d) / (2 * d);
    return negative ? -q : q;
}
int32_t RefMul(int32_t a, int32_t b) { return Clamp(RoundedQuotient(__int128(a) * b, 65536)); }
int32_t RefDiv(int32_t a, int32_t b) {
    // A zero divisor gives the maximum whatever the sign of a.
    if (b == 0) return INT32_MAX;
    // The divisor's sign moves to the numerator, since RoundedQuotient needs d > 0. Widening b
    // before negating it keeps INT32_MIN from overflowing.
    const __int128 n = __int128(a) * 65536 * (b < 0 ? -1 : 1);
    return Clamp(RoundedQuotient(n, b < 0 ? -__int128(b) : __int128(b)));
}

TEST(LibFixed, MultiplyCases) {
    struct Case {
        int32_t a, b, product;
    };
    // 256.0 x 256.0 is 65536.0, beyond the 16.16 range, so it clamps by sign. 1.5 x -2.5 is
    // exactly -3.75.
    const Case kCases[] = {
        {0x8000, 1, 1},
        {0x7FFF, 1, 0},
        {-0x8000, 1, -1},
        {INT32_MIN, 65536, INT32_MIN},
        {256 << 16, 256 << 16, INT32_MAX},
        {-(256 << 16), -(256 << 16), INT32_MAX},
        {-(256 << 16), 256 << 16, INT32_MIN},
        {3 << 15, -(5 << 15), -(15 << 14)},
        {0, INT32_MIN, 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(lib_FixMul(c.a, c.b), c.product) << c.a << " x " << c.b;
}

TEST(LibFixed, DivideCases) {
    struct Case {
        int32_t a, b, quotient;
    };
    const Case kCases[] = {
        {1 << 16, 2 << 16, 1 << 15},
        {-(3 << 15), 1 << 16, -(3 << 15)},
        {5, 0, INT32_MAX},
        {-5, 0, INT32_MAX},
        {0, 7, 0},
        {1, INT32_MAX, 0},
        {1, 1 << 17, 0},  // half a unit, but |b| is 17 bits longer than |a|
        {1, 3, 21845},
        {2, 3, 43691},  // 43690.67 to the nearest
        {INT32_MAX, 1, INT32_MAX},
        {INT32_MIN, 1, INT32_MIN},
    };
    for (const Case& c : kCases) EXPECT_EQ(lib_FixDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
}

TEST(LibFixed, AgreesWithAWideReference) {
    // The fixed seed repeats the same pairs on every run.
    std::mt19937 rng(1234);
    auto value = [&] {
        const int bits = int(rng() % 32);
        // Picking a bit length first makes small magnitudes as frequent as large ones. The shift
        // is split because a single shift by 32, needed when bits is 0, is undefined on a 32-bit
        // type. Values stay below 2^31, so the negation cannot overflow.
        const int32_t v = int32_t(rng() >> (31 - bits) >> 1);
        return rng() & 1 ? -v : v;
    };
    for (int i = 0; i < 200000; ++i) {
        const int32_t a = value(), b = value();
        ASSERT_EQ(lib_FixMul(a, b), RefMul(a, b)) << a << " x " << b;
        // Skips zero divisors, which the table covers, and divisors at least 17 bits longer than
        // the dividend: 1 / (1 << 17) is half a unit, 0 here but 1 in the reference.
        if (b == 0 || std::bit_width(uint32_t(b < 0 ? -int64_t(b) : b)) >=
                          std::bit_width(uint32_t(a < 0 ? -int64_t(a) : a)) + 17)
            continue;
        ASSERT_EQ(lib_FixDiv(a, b), RefDiv(a, b)) << a << " / " << b;
    }
}

}  // namespace
