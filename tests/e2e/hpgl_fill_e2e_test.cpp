// HP-GL/2 polygon fills on the page: the rectangle shortcut and the sweep checked pixel by pixel
// (the test recomputes the frame and scaling and snaps the page positions to whole pixels as
// the filler does), both fill rules on a bow-tie and a square drawn twice, a flat path, pixel
// placement, paths over several vertex chunks and the window; shading, cross-hatch and user
// patterns from the anchor corner, transparency and screened strokes. Every case is a page of one
// job.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "graphics/pm_printmodel.hpp"
#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::BitImage;
using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::kEsc;
using testsupport::PagePixel;
using testsupport::PlotPages;
using testsupport::Show;

// The default Letter portrait frame as HP-GL/2 takes it over.
const testsupport::HpglFrame kF = testsupport::DefaultHpglFrame();
float PageX(float x) { return kF.X1 + x * kF.wr; }
float PageY(float y) { return kF.Y2 - y * kF.lr; }
// A vertex snapped as the filler snaps it; the test's points keep clear of half pixels.
int Snap(float v) {
    const double d = double(v) + 0.5;
    EXPECT_GT(std::fabs(d - std::floor(d) - 0.5), 0.02) << "test point too near a half pixel: " << v;
    return int(d);
}
int SX(int x) { return Snap(PageX(float(x))); }
int SY(int y) { return Snap(PageY(float(y))); }

std::string Pair(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// The plotter-unit square of the cases: page columns SX(kX0)..SX(kX1), rows SY(kY1)..SY(kY0).
constexpr int kX0 = 1000, kX1 = 2000, kY0 = 1000, kY1 = 2500;
// Polygon mode opened at (kX0, kY0), with commands for the defaults taken before.
std::string Start(const std::string& before = "") {
    return "IN;SP1;" + before + "PA" + Pair(kX0, kY0) + ";PM0;";
}
const std::string kStart = Start();
// The square once round, counter-clockwise from (kX0, kY0).
const std::string kRound =
    Pair(kX1, kY0) + "," + Pair(kX1, kY1) + "," + Pair(kX0, kY1) + "," + Pair(kX0, kY0);

struct Page {
    const char* what;
    std::string hpgl;
};

// One job, a page per case, after the PCL setup.
std::vector<BitImage> Plot(const std::vector<Page>& pages, const std::string& setup = "") {
    std::vector<std::string> hpgl;
    for (const Page& p : pages) hpgl.push_back(p.hpgl);
    return PlotPages(hpgl, {}, setup);
}

// The bottom edge of the square cut into unit steps: a path of `vertices` vertices.
std::string SteppedSquare(int vertices) {
    std::string s = kStart + "PD";
    const int steps = vertices - 4;  // the start, two top corners and the closing vertex
    for (int i = 1; i <= steps; ++i) s += Pair(kX0 + i, kY0) + ",";
    return s + Pair(kX1, kY0) + "," + Pair(kX1, kY1) + "," + Pair(kX0, kY1) + "," + Pair(kX0, kY0) +
           ";PM2;FP;";
}

TEST(HpglFillE2E, RectanglesAndTheSweepFillExactPixels) {
    const int x0 = SX(kX0), x1 = SX(kX1), top = SY(kY1), bottom = SY(kY0);
    struct Case {
        Page page;
        InkBox box;
    };
    const std::vector<Case> kCases = {
        {{"five vertices: the rectangle, both corners included", kStart + "PD" + kRound + ";PM2;FP;"},
         {x0, top, x1, bottom}},
        {{"pixel placement leaves out the last column and row",
          "PP1;" + kStart + "PD" + kRound + ";PM2;FP;PP0;"},
         {x0, top, x1 - 1, bottom - 1}},
        {{"six vertices: the sweep stops before the last row",
          kStart + "PD" + Pair(kX1, kY0) + "," + Pair(kX1, (kY0 + kY1) / 2) + "," + Pair(kX1, kY1) + "," +
              Pair(kX0, kY1) + "," + Pair(kX0, kY0) + ";PM2;FP;"},
         {x0, top, x1, bottom - 1}},
        {{"six vertices, pixel placement: the right column left out too",
          "PP1;" + kStart + "PD" + Pair(kX1, kY0) + "," + Pair(kX1, (kY0 + kY1) / 2) + "," + Pair(kX1, kY1) +
              "," + Pair(kX0, kY1) + "," + Pair(kX0, kY0) + ";PM2;FP;PP0;"},
         {x0, top, x1 - 1, bottom - 1}},
        {{"a square drawn twice, non-zero winding", kStart + "PD" + kRound + "," + kRound + ";PM2;FP1;"},
         {x0, top, x1, bottom - 1}},
        {{"513 vertices over two chunks", SteppedSquare(513)}, {x0, top, x1, bottom - 1}},
        {{"600 vertices: the filler's buffers from block memory", SteppedSquare(600)},
         {x0, top, x1, bottom - 1}},
        {{"a flat path is its row", kStart + "PD" + Pair(kX1, kY0) + ";PM2;FP;"}, {x0, bottom, x1, bottom}},
    };
    std::vector<Page> pages;
    for (const Case& c : kCases) pages.push_back(c.page);
    const std::vector<BitImage> images = Plot(pages);
    ASSERT_EQ(images.size(), kCases.size());
    for (size_t i = 0; i < kCases.size(); ++i) {
        SCOPED_TRACE(kCases[i].page.what);
        EXPECT_TRUE(IsExactlyRectangle(images[i], kCases[i].box))
            << "expected " << Show(kCases[i].box) << ", ink box " << Show(FindInkBox(images[i]));
    }
}

TEST(HpglFillE2E, RulesWindowAndEmptyFills) {
    const int x0 = SX(kX0), x1 = SX(kX1), top = SY(kY1), bottom = SY(kY0);
    const std::string bowTie = kStart + "PD" + Pair(kX1, kY1) + "," + Pair(kX1, kY0) + "," + Pair(kX0, kY1) +
                               "," + Pair(kX0, kY0) + ";PM2;";
    const std::vector<Page> pages = {
        {"bow-tie, odd-even", bowTie + "FP0;"},
        {"bow-tie, non-zero", bowTie + "FP1;"},
        {"square drawn twice, odd-even", kStart + "PD" + kRound + "," + kRound + ";PM2;FP;"},
        {"flat path with pixel placement", "PP1;" + kStart + "PD" + Pair(kX1, kY0) + ";PM2;FP;PP0;"},
        {"empty path", kStart + "PM2;FP;"},
        {"FP inside polygon mode", kStart + "PD" + kRound + ";PM1;FP;PM2;"},
        {"FP 2 is refused", kStart + "PD" + kRound + ";PM2;FP2;"},
        {"window cuts the top", Start("IW0,0,4000," + std::to_string((kY0 + kY1) / 2) + ";") + "PD" +
                                    Pair(kX1, kY0) + "," + Pair(kX1, kY1) + "," + Pair(kX0 + 1, kY1) + "," +
                                    Pair(kX0, kY0) + ";PM2;FP;"},
        {"path wholly above the window", Start("IW0,0,4000,500;") + "PD" + kRound + ";PM2;FP;"},
    };
    const std::vector<BitImage> im = Plot(pages);
    ASSERT_EQ(im.size(), pages.size());

    const int midRow = (top + bottom) / 2, midCol = (x0 + x1) / 2;
    const InkBox tieBox{x0, top, x1, bottom - 1};
    for (int i : {0, 1}) {
        SCOPED_TRACE(pages[size_t(i)].what);
        EXPECT_EQ(FindInkBox(im[size_t(i)]), std::optional<InkBox>(tieBox))
            << Show(FindInkBox(im[size_t(i)]));
        EXPECT_TRUE(im[size_t(i)].at(x0 + 2, midRow));  // both triangles
        EXPECT_TRUE(im[size_t(i)].at(x1 - 2, midRow));
        EXPECT_FALSE(im[size_t(i)].at(midCol, top + 2));
        EXPECT_FALSE(im[size_t(i)].at(midCol, bottom - 3));
    }
    EXPECT_TRUE(testsupport::SamePixels(im[0], im[1]));

    // Odd-even: the two coinciding edges on each side open and close a run at once.
    EXPECT_EQ(CountInk(im[2], {x0, top, x0, bottom - 1}), size_t(bottom - top));
    EXPECT_EQ(CountInk(im[2], {x1, top, x1, bottom - 1}), size_t(bottom - top));
    EXPECT_EQ(CountInk(im[2], {0, 0, im[2].width - 1, im[2].height - 1}), size_t(2 * (bottom - top)));

    for (int i : {3, 4, 5}) EXPECT_FALSE(FindInkBox(im[size_t(i)]).has_value()) << pages[size_t(i)].what;
    EXPECT_FALSE(FindInkBox(im[6]).has_value()) << "FP 2 drew";

    const auto cut = FindInkBox(im[7]);
    ASSERT_TRUE(cut.has_value());
    EXPECT_NEAR(cut->y0, PageY(float((kY0 + kY1) / 2)), 1.0);
    EXPECT_EQ(cut->y1, bottom - 1);
    EXPECT_EQ(cut->x1, x1);
    EXPECT_FALSE(FindInkBox(im[8]).has_value());
}

// Paths whose ends lie at the far sides of the coordinate range: their deltas do not fit 32 bits,
// yet each page is the page of the same job with its far coordinates a tenth as far.
TEST(HpglFillE2E, PathsAtTheCoordinateLimitsDrawAsTheirTenth) {
    struct Case {
        const char* what;
        std::string far, tenth;
    };
    const Case kCases[] = {
        {"a wedge round the frame", "PA0,0;WG710905167,0,360;", "PA0,0;WG71090516,0,360;"},
        {"a polygon from the pen at the limit", "CP0,1073741823;PM0;PD0,0;PM2;FP;", "CP0,107374182;PM0;PD0,0;PM2;FP;"},
        {"a rectangle from the pen at the limit", "CP1073741823,0;RR100,100;", "CP107374182,0;RR100,100;"},
        {"a turned rectangle to the origin", "RO90;CP0,1073741823;RA0,0;", "RO90;CP0,107374182;RA0,0;"},
        {"a wide line far to the left", "PW5;PA2000,2000;PD-489449991,2000;", "PW5;PA2000,2000;PD-48944999,2000;"},
    };
    std::vector<Page> pages;
    for (const Case& c : kCases) {
        pages.push_back({c.what, "IN;SP1;" + c.far});
        pages.push_back({c.what, "IN;SP1;" + c.tenth});
    }
    const std::vector<BitImage> im = Plot(pages);
    ASSERT_EQ(im.size(), pages.size());
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        EXPECT_TRUE(testsupport::SamePixels(im[2 * i], im[2 * i + 1]))
            << Show(FindInkBox(im[2 * i])) << " and " << Show(FindInkBox(im[2 * i + 1]));
    }
    // The wedge covers the whole frame.
    const auto wedge = FindInkBox(im[0]);
    ASSERT_TRUE(wedge.has_value());
    EXPECT_NEAR(wedge->x0, kF.X1, 2);
    EXPECT_NEAR(wedge->y1, kF.Y2, 2);
    EXPECT_GT(CountInk(im[0]), size_t(im[0].width) * size_t(im[0].height) * 8 / 10);
}

// ---- Patterned fills -------------------------------------------------------------------------

int Mod(int a, int m) { return ((a % m) + m) % m; }
// A resident pattern's pixel (true black) at tile column x, row y: its 16 x 16 source doubled.
bool TileBit(int id, int x, int y) { return (PM_PtnAry[id][Mod(y, 32) / 2] >> (15 - Mod(x, 32) / 2)) & 1; }
// The anchor pixel of a page position; the test's anchors keep clear of whole pixels.
int AnchorPixel(float v) {
    EXPECT_GT(v - std::floor(v), 0.02f) << "anchor too near a whole pixel: " << v;
    EXPECT_LT(v - std::floor(v), 0.98f) << "anchor too near a whole pixel: " << v;
    return int(v);
}

using Pixels = std::function<bool(int x, int y)>;
// The ink lies inside the box and every pixel of the box is as `want` says.
::testing::AssertionResult FilledAs(const BitImage& image, const InkBox& box, const Pixels& want) {
    const auto ink = FindInkBox(image);
    if (ink && (ink->x0 < box.x0 || ink->y0 < box.y0 || ink->x1 > box.x1 || ink->y1 > box.y1))
        return ::testing::AssertionFailure() << "ink outside the box: " << Show(ink);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (image.at(x, y) != want(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << image.at(x, y);
    return ::testing::AssertionSuccess();
}

// A 12 x 5 user pattern at 600 dpi without symmetry, downloaded as pattern 7: pixel (x, y) is
// black when x == 2y or x == 11.
bool Stored(int x, int y) { return x == 2 * y || x == 11; }
std::string UserPattern7() {
    std::string rows;
    for (int y = 0; y < 5; ++y) {
        unsigned bits = 0;
        for (int x = 0; x < 12; ++x)
            if (Stored(x, y)) bits |= 0x8000u >> x;
        rows += char(bits >> 8), rows += char(bits & 0xFF);
    }
    const std::string header = std::string("\x14\0\x01\0\0\x05\0\x0c\x02\x58\x02\x58", 12);  // format 20
    return kEsc + "*c7G" + kEsc + "*c" + std::to_string(header.size() + rows.size()) + "W" + header + rows;
}

TEST(HpglFillE2E, PatternsStartAtTheAnchorCorner) {
    const int x0 = SX(kX0), x1 = SX(kX1), top = SY(kY1), bottom = SY(kY0);
    const InkBox rectangle{x0, top, x1, bottom}, swept{x0, top, x1, bottom - 1};
    const std::string kRectangle = "PD" + kRound + ";PM2;FP;";
    const std::string kSixVertices = "PD" + Pair(kX1, kY0) + "," + Pair(kX1, (kY0 + kY1) / 2) + "," + Pair(kX1, kY1) +
                                     "," + Pair(kX0, kY1) + "," + Pair(kX0, kY0) + ";PM2;FP;";
    // The default anchor is the frame's origin; AC 100,200 puts it at that plotter point.
    const int ax = AnchorPixel(PageX(0)), ay = AnchorPixel(PageY(0));
    const int bx = AnchorPixel(PageX(100)), by = AnchorPixel(PageY(200));
    const auto tile = [](int id, int anchorX, int anchorY) -> Pixels {
        return [=](int x, int y) { return TileBit(id, x - anchorX, y - anchorY); };
    };
    const auto solid = [](int, int) { return true; };
    const auto user = [=](int x, int y) { return Stored(Mod(x - ax, 12), Mod(y - ay, 5)); };
    struct Case {
        Page page;
        InkBox box;
        Pixels want;
    };
    const std::vector<Case> kCases = {
        {{"shading 30 % on the rectangle shortcut", Start("FT10,30;") + kRectangle}, rectangle, tile(3, ax, ay)},
        {{"shading 30 % through the sweep", Start("FT10,30;") + kSixVertices}, swept, tile(3, ax, ay)},
        {{"PCL cross-hatch 4 through the sweep", Start("FT21,4;") + kSixVertices}, swept, tile(10, ax, ay)},
        {{"AC moves the tile", Start("AC100,200;FT21,2;") + kRectangle}, rectangle, tile(8, bx, by)},
        {{"shading 100 % is black", Start("FT10,100;") + kRectangle}, rectangle, solid},
        {{"the downloaded user pattern 7", Start("FT22,7;") + kSixVertices}, swept, user},
        {{"a user pattern never downloaded fills with the pen", Start("FT22,9;") + kRectangle}, rectangle, solid},
        {{"a raster fill never defined fills with the pen", Start("FT11,3;") + kRectangle}, rectangle, solid},
        {{"TR 0 paints the white pattern bits", Start() + kRectangle + "TR0;FT10,30;FP;"}, rectangle, tile(3, ax, ay)},
        {{"TR 1 leaves them", Start() + kRectangle + "TR1;FT10,30;FP;"}, rectangle, solid},
    };
    std::vector<Page> pages;
    for (const Case& c : kCases) pages.push_back(c.page);
    const std::vector<BitImage> images = Plot(pages, UserPattern7());
    ASSERT_EQ(images.size(), kCases.size());
    for (size_t i = 0; i < kCases.size(); ++i) {
        SCOPED_TRACE(kCases[i].page.what);
        EXPECT_TRUE(FilledAs(images[i], kCases[i].box, kCases[i].want));
    }
}

TEST(HpglFillE2E, ScreenedVectorsCarryTheTile) {
    // A 2 mm pen along the bottom edge of the square, under a 30 % screen and solid.
    const std::string line = "PW2;PA" + Pair(kX0, kY0) + ";PD" + Pair(kX1, kY0) + ";PU;";
    const std::vector<BitImage> images = Plot({{"SV 1,30", "IN;SP1;SV1,30;" + line}, {"solid", "IN;SP1;" + line}});
    ASSERT_EQ(images.size(), 2u);
    const int ax = AnchorPixel(PageX(0)), ay = AnchorPixel(PageY(0));
    const auto band = FindInkBox(images[1]);
    ASSERT_TRUE(band.has_value());
    // The screened stroke marks only the tile's black pixels of the solid stroke's band.
    EXPECT_TRUE(FilledAs(images[0], *band, [&](int x, int y) { return images[1].at(x, y) && TileBit(3, x - ax, y - ay); }));
    EXPECT_GT(CountInk(images[0], *band), 100u);
}

TEST(HpglFillE2E, TurnedPlotsAnchorAtTheTurnedOrigin) {
    // The frame's origin moves with RO to another corner of the frame; its anchor pixel steps one
    // pixel on along the axes that point back, and cross-hatches 1 and 2 exchange on odd turns.
    // Each case is a solid page (the filled area) and the patterned page.
    const float left = PagePixel(600), right = PagePixel(58200), top = PagePixel(2400), bottom = PagePixel(74400);
    struct Case {
        const char* what;
        std::string rotation, selection;
        int id, anchorX, anchorY;
    };
    const Case kCases[] = {
        {"RO 90, cross-hatch 1", "RO90;", "FT21,1;", 8, AnchorPixel(right), AnchorPixel(bottom) + 1},
        {"RO 90, cross-hatch 5", "RO90;", "FT21,5;", 11, AnchorPixel(right), AnchorPixel(bottom) + 1},
        {"RO 180, cross-hatch 5", "RO180;", "FT21,5;", 11, AnchorPixel(right) + 1, AnchorPixel(top) + 1},
        {"RO 270, cross-hatch 2", "RO270;", "FT21,2;", 7, AnchorPixel(left) + 1, AnchorPixel(top)},
        {"RO 270, cross-hatch 5", "RO270;", "FT21,5;", 11, AnchorPixel(left) + 1, AnchorPixel(top)},
    };
    const std::string square = "PA" + Pair(kX0, kY0) + ";PM0;PD" + kRound + ";PM2;FP;";
    std::vector<Page> pages;
    for (const Case& c : kCases) {
        pages.push_back({c.what, "IN;SP1;" + c.rotation + square});
        pages.push_back({c.what, "IN;SP1;" + c.rotation + c.selection + square});
    }
    const std::vector<BitImage> images = Plot(pages);
    ASSERT_EQ(images.size(), pages.size());
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.what);
        const auto box = FindInkBox(images[2 * i]);
        ASSERT_TRUE(box.has_value());
        EXPECT_TRUE(FilledAs(images[2 * i + 1], *box,
                             [&](int x, int y) { return TileBit(c.id, x - c.anchorX, y - c.anchorY); }));
    }
}

}  // namespace
