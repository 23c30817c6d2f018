// HP-GL/2 edge geometry: the x of a straight edge at a given y, its ends taken without the divide,
// checked against the plain 16.16 interpolation (saturating sums, rounded divide and multiply).
#include "hpgl/gx_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "hpgl/lib_fixed.hpp"

namespace {

int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The interpolation with no shortcut at the ends.
int32_t PlainXAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t y) {
    if (x1 == x2 || y1 == y2) return x1;
    return Sat(int64_t(x1) + lib_FixMul(lib_FixDiv(Sat(int64_t(y) - y1), Sat(int64_t(y2) - y1)), Sat(int64_t(x2) - x1)));
}

TEST(GxEdge, EndsAndInnerPointsMatchThePlainInterpolation) {
    struct Case {
        int32_t x1, y1, x2, y2;
    };
    const Case kCases[] = {
        {0, 0, 100 << 16, 50 << 16},
        {-(7 << 16), 3 << 16, 9 << 16, -(40 << 16)},
        {INT32_MIN, 0, INT32_MAX, 1 << 16},          // x2 - x1 saturates: the far end is not x2
        {INT32_MAX, -(5 << 16), -(2 << 16), 5 << 16},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},  // both differences saturate
        {-1, INT32_MAX, 1, INT32_MIN},
        {5, 5, 5, 90},                                 // vertical
        {5, 7, 90, 7},                                 // horizontal
    };
    for (const Case& c : kCases) {
        for (int32_t y : {c.y1, c.y2, Sat((int64_t(c.y1) + c.y2) / 2)}) {
            EXPECT_EQ(x_pos_at_cy(c.x1, c.y1, c.x2, c.y2, y), PlainXAt(c.x1, c.y1, c.x2, c.y2, y))
                << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << y;
            EXPECT_EQ(y_pos_at_cx(c.y1, c.x1, c.y2, c.x2, y), PlainXAt(c.x1, c.y1, c.x2, c.y2, y));
        }
    }
    std::mt19937 rng(7);
    auto any = [&] {
        const int shift = int(rng() % 32);
        return int32_t(uint32_t(rng()) >> shift) * (rng() % 2 ? 1 : -1);
    };
    for (int i = 0; i < 200000; ++i) {
        const int32_t x1 = any(), y1 = any(), x2 = any(), y2 = any();
        const int32_t y = rng() % 3 == 0 ? y1 : rng() % 2 ? y2 : any();
        ASSERT_EQ(x_pos_at_cy(x1, y1, x2, y2, y), PlainXAt(x1, y1, x2, y2, y))
            << x1 << "," << y1 << " " << x2 << "," << y2 << " at " << y;
    }
}

}  // namespace
