// HP-GL/2 hatch fills on the page: where the lines of FT 3 lie (the test recomputes the frame
// as the interpreter does), the anchor corner moving them, cross-hatch as the union of its two
// passes, dashed lines shifted on alternate lines, the solid fill of lines too dense, and the
// white under opaque hatching. Every case is a page of one job.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"

namespace {

using testsupport::BitImage;
using testsupport::CountDifferences;
using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::Overlaid;
using testsupport::PlotPages;
using testsupport::RowText;

// The default Letter portrait frame as HP-GL/2 takes it over.
const testsupport::HpglFrame kF = testsupport::DefaultHpglFrame();
int Fix(double v) { return int(v * 65536.0); }
int Grid(double v) { return Fix(v) & ~0xFFF; }

// The page row of a flat one-pixel line at frame y (16.16).
int RowOf(int y) { return (((Fix(kF.Y2) - y) & ~0xFFF) + 0x8000) >> 16; }

// The square of the cases in plotter units, filled in polygon mode.
constexpr int kX0 = 1000, kX1 = 2000, kY0 = 1000, kY1 = 2000;
std::string Pair(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
std::string Square(const std::string& before) {
    return "IN;SP1;PW0;" + before + "PA" + Pair(kX0, kY0) + ";PM0;PD" + Pair(kX1, kY0) + "," + Pair(kX1, kY1) + "," +
           Pair(kX0, kY1) + "," + Pair(kX0, kY0) + ";PM2;FP;";
}

// Rows of the lines of FT 3 at `spacing` plotter units with the anchor at frame y `anchor`
// (plotter units) inside the square.
std::set<int> ExpectedRows(int spacing, int anchor) {
    const int step = Fix(std::fabs(float(spacing) * kF.wr));
    const int ay = Grid(float(anchor) * kF.lr);
    const int ymin = Grid(float(kY0) * kF.lr), ymax = Grid(float(kY1) * kF.lr);
    std::set<int> rows;
    long long k = (ymin - ay) / step;
    if (ymin - ay > 0 && (ymin - ay) % step) ++k;
    for (long long y = ay + k * step; y <= ymax; y += step) rows.insert(RowOf(int(y)));
    return rows;
}
// The centre rows of the page's flat lines: each run of rows holding ink is one line.
std::set<int> InkRows(const BitImage& page) {
    std::set<int> centres;
    int first = -1;
    for (int y = 0; y <= page.height; ++y) {
        const bool ink = y < page.height && FindInkBox(page, {0, y, page.width - 1, y});
        if (ink && first < 0) first = y;
        if (!ink && first >= 0) {
            centres.insert((first + y - 1) / 2);
            first = -1;
        }
    }
    return centres;
}

TEST(HpglHatchE2E, ParallelAndCrossHatching) {
    const std::vector<BitImage> p = PlotPages({
        Square("FT3,10;"),           // 0
        Square("AC5,5;FT3,10;"),     // 1: the anchor 5 plotter units up
        Square("FT4,10,280;"),       // 2
        Square("FT3,10,280;"),       // 3
        Square("FT3,10,10;"),        // 4
        Square("FT3,10,90;"),        // 5
        Square("FT4,10;"),           // 6
        Square("FT3,50,30;"),        // 7
        Square("AC1500,1500;FT3,30000;"),  // 8: a step of 16384 pixels, one line through the anchor
    });
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(InkRows(p[8]), std::set<int>{RowOf(Grid(1500.0f * kF.lr))});
    EXPECT_EQ(InkRows(p[0]), ExpectedRows(10, 0));
    EXPECT_EQ(InkRows(p[1]), ExpectedRows(10, 5));
    EXPECT_NE(InkRows(p[0]), InkRows(p[1]));
    EXPECT_GT(CountInk(p[2]), 0u);
    EXPECT_EQ(CountDifferences(p[2], Overlaid(p[3], p[4])), 0u) << "280 degrees, then 10";
    EXPECT_EQ(CountDifferences(p[6], Overlaid(p[0], p[5])), 0u) << "0 degrees, then 90";
    // Every hatch stays inside the square (give or take the line's own width).
    const auto box = FindInkBox(p[6]);
    ASSERT_TRUE(box);
    for (size_t i : {2u, 3u, 4u, 7u}) {
        const auto b = FindInkBox(p[i]);
        ASSERT_TRUE(b) << i;
        EXPECT_GE(b->x0, box->x0 - 1) << i;
        EXPECT_LE(b->x1, box->x1 + 1) << i;
        EXPECT_GE(b->y0, box->y0 - 1) << i;
        EXPECT_LE(b->y1, box->y1 + 1) << i;
    }
}

TEST(HpglHatchE2E, DashedLinesAlternateWithTheShiftedPattern) {
    // LT 2 with a pattern of 200 plotter units: dashes and gaps of 50 each... at 100 % of the
    // pattern length, the shifted pattern starts half a pattern later.
    const std::vector<BitImage> p = PlotPages({Square("LT2,4,1;FT3,10;")});
    ASSERT_EQ(p.size(), 1u);
    const std::set<int> rows = InkRows(p[0]);
    ASSERT_GE(rows.size(), 6u);
    const auto box = FindInkBox(p[0]);
    ASSERT_TRUE(box);
    std::vector<int> r(rows.begin(), rows.end());
    const int x0 = box->x0 + 2, x1 = box->x1 - 2;
    for (size_t i = 2; i + 1 < r.size(); ++i)
        EXPECT_EQ(RowText(p[0], r[i], x0, x1), RowText(p[0], r[i - 2], x0, x1)) << "every second line lines up";
    const std::string a = RowText(p[0], r[2], x0, x1), b = RowText(p[0], r[3], x0, x1);
    EXPECT_NE(a, b);
    size_t both = 0, inkA = 0;
    for (size_t i = 0; i < a.size(); ++i) both += a[i] == '1' && b[i] == '1', inkA += a[i] == '1';
    EXPECT_GT(inkA, a.size() / 3);
    EXPECT_LT(both, inkA / 4) << "the dashes of neighbouring lines hardly overlap";
}

TEST(HpglHatchE2E, DenseLinesFillSolidAndOpaqueHatchingClearsFirst) {
    const std::vector<BitImage> p = PlotPages({
        Square("PW1;FT3,20;"),                           // 0: 20 units < 2 x 0.5 mm + 0.5 pixel
        Square("PW1;FT1;"),                              // 1
        Square("FT1;") + Square("FT3,10;").substr(3),    // 2: hatch over black, transparent
        Square("FT1;") + Square("TR0;FT3,10;").substr(3),  // 3: opaque
        Square("FT3,10;"),                               // 4: the hatch alone
    });
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(CountDifferences(p[0], p[1]), 0u);
    const auto box = FindInkBox(p[2]);
    ASSERT_TRUE(box);
    EXPECT_EQ(CountInk(p[2]), size_t(box->x1 - box->x0 + 1) * size_t(box->y1 - box->y0 + 1)) << "still solid";
    EXPECT_EQ(CountDifferences(p[3], p[4]), 0u) << "white between the lines";
    EXPECT_LT(CountInk(p[4]), CountInk(p[2]));
}

}  // namespace
