// HP-GL/2 edge geometry: the x of a straight edge at a given y, its ends taken without the divide,
// checked against the plain 16.16 interpolation (saturating sums, rounded divide and multiply);
// the slicer and the clip of its pieces checked against their plain forms.
#include "hpgl/gx_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/sl_output.hpp"
#include "support/band_fixture.hpp"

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

// What the slicer sent on: the trapezoids held (their words and each band's share) and every span
// drawn at once (walked trapezoids and tall rectangles).
struct Sent {
    std::vector<std::array<U64, 4>> traps;
    std::vector<std::vector<std::pair<U32, U16>>> shares;
    std::vector<std::array<S16, 3>> spans;
    bool operator==(const Sent&) const = default;
};

class SliceTest : public bandtest::BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        SetPage(12288, 12288, 10 * 128, 10);
        sb_Initial();
        SL_BeginPage();
        SetPatternParam(ar_Alloc(128), 32, 32, 0, 0, 0);
        TY_HPGL_DB& db = HpglDb;
        db.db_win_Ixmin = 20, db.db_win_Iymin = 10, db.db_win_Ixmax = 1001, db.db_win_Iymax = 1201;
        db.db_win_Lxmin = 20 << 16, db.db_win_Lymin = 10 << 16, db.db_win_Lxmax = 1000 << 16,
        db.db_win_Lymax = 1200 << 16;
    }
    template <class Draw>
    static Sent Send(Draw draw) {
        static Sent* into;
        Sent sent;
        into = &sent;
        sl_BeginLines();
        SlOutput.spanTap = [](S16 x1, S16 x2, S16 y) { into->spans.push_back({x1, x2, y}); };
        draw();
        SlOutput.spanTap = nullptr;
        for (const SlHeldTrap& t : SlOutput.sl_traps) sent.traps.push_back({t.words[0], t.words[1], t.words[2], t.words[3]});
        for (const std::vector<SlBandTrap>& band : SlOutput.sl_bandTraps) {
            sent.shares.emplace_back();
            for (const SlBandTrap& share : band) sent.shares.back().push_back({share.trap, share.rows});
        }
        sl_BeginLines();
        return sent;
    }
};

// Polygons of every kind, most of them near or across the window (x 20..1000, y 10..1200 pixels):
// thin turned rectangles as hatch lines and dashes make them, quadrilaterals and triangles of any
// shape (crossed ones too), corners on the window's sides and on shared rows, far corners whose
// differences saturate. The held trapezoids and the spans drawn are the plain slicer's.
TEST_F(SliceTest, TheSlicerSendsWhatThePlainSlicerSends) {
    std::mt19937 rng(11);
    auto pick = [&](int n) { return int(rng() % U32(n)); };
    auto frac = [&] { return S32(rng() & 0xFFFF); };
    // A coordinate near the window (whole pixels -50 to 1250 and a fraction), on one of its
    // sides, or far off.
    const S32 kSides[] = {20 << 16, 10 << 16, 1000 << 16, 1200 << 16};
    auto coordinate = [&]() -> S32 {
        switch (pick(10)) {
            case 0: return kSides[pick(4)] + pick(3) - 1;
            case 1: return pick(2) ? INT32_MAX - pick(1000) : INT32_MIN + pick(1000);
            case 2: return S32(rng());
            default: return ((pick(1300) - 50) << 16) + frac();
        }
    };
    int inside = 0, cut = 0, drawnAtOnce = 0;
    for (int i = 0; i < 60000; ++i) {
        FixPt p[4];
        int n = 4;
        if (pick(3) == 0) {  // a turned line of a pen's width, as hatch lines and dashes are
            const FixPt a{((pick(1200) - 50) << 16) + frac(), ((pick(1300) - 50) << 16) + frac()};
            const double turn = pick(3600) * 3.14159265358979 / 1800.0, length = pick(1500) * 65536.0 + frac();
            const FixPt b{a.x + S32(length * std::cos(turn)), a.y + S32(length * std::sin(turn))};
            const double half = (pick(4) == 0 ? pick(20) * 65536.0 : 0.0) + frac();
            const S32 wx = S32(-half * std::sin(turn)), wy = S32(half * std::cos(turn));
            p[0] = {a.x + wx, a.y + wy}, p[1] = {b.x + wx, b.y + wy}, p[2] = {b.x - wx, b.y - wy};
            p[3] = {a.x - wx, a.y - wy};
        } else {
            n = 3 + pick(2);
            for (int k = 0; k < n; ++k) p[k] = {coordinate(), coordinate()};
            if (pick(3) == 0) p[pick(n)].y = p[pick(n)].y;  // a shared row
            if (pick(5) == 0) p[pick(n)] = p[pick(n)];      // a repeated corner
        }
        const Sent fast = Send([&] { gx_Slice(p, n); }), plain = Send([&] { gx_SliceReference(p, n); });
        ASSERT_TRUE(fast == plain) << "case " << i << ": " << p[0].x << "," << p[0].y << " " << p[1].x << ","
                                   << p[1].y << " " << p[2].x << "," << p[2].y << " " << p[3].x << "," << p[3].y;
        const bool within = std::all_of(p, p + n, [](FixPt c) {
            return c.x >= (20 << 16) && c.x <= (1000 << 16) && c.y >= (10 << 16) && c.y <= (1200 << 16);
        });
        inside += within && !plain.traps.empty();
        cut += !within && !plain.traps.empty();
        drawnAtOnce += !plain.spans.empty();
    }
    // Each kind of piece came often: whole inside, cut by the window, and drawn at once.
    EXPECT_GT(inside, 5000);
    EXPECT_GT(cut, 5000);
    EXPECT_GT(drawnAtOnce, 100);
}

// Pieces given to the clip directly, in either row order, flat ones too: what the plain clip sends.
TEST_F(SliceTest, TheClipSendsWhatThePlainClipSends) {
    std::mt19937 rng(12);
    auto pick = [&](int n) { return int(rng() % U32(n)); };
    const S32 kEdges[] = {20 << 16, 10 << 16, 1000 << 16, 1200 << 16, INT32_MIN, INT32_MAX};
    auto coordinate = [&]() -> S32 {
        if (pick(8) == 0) return Sat(S64(kEdges[pick(6)]) + (pick(3) - 1) * (pick(2) ? 1 : 0x8000));
        return ((pick(1300) - 50) << 16) + S32(rng() & 0xFFFF);
    };
    int flat = 0;
    for (int i = 0; i < 60000; ++i) {
        S32 v[6];
        for (S32& c : v) c = coordinate();
        if (pick(4) == 0) v[5] = v[2], ++flat;  // one row
        const Sent fast = Send([&] { Clip4(v[0], v[1], v[2], v[3], v[4], v[5]); });
        const Sent plain = Send([&] { gx_Clip4Reference(v[0], v[1], v[2], v[3], v[4], v[5]); });
        ASSERT_TRUE(fast == plain) << "case " << i << ": " << v[0] << " " << v[1] << " " << v[2] << " " << v[3]
                                   << " " << v[4] << " " << v[5];
    }
    EXPECT_GT(flat, 10000);
}

}  // namespace
