// HP-GL/2 dashed lines, round ends and joins, arcs and circles, rectangles, wedges and Bezier
// curves on the page. Dash and gap lengths are measured along the ink; round ends are compared
// with the font ROM's discs pixel by pixel; chords by the pixels of their vertices and midpoints;
// shapes against the same outline drawn with plain moves. Each test runs one job, a page a case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/fontrom_layout.hpp"
#include "support/font_rom.hpp"
#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"

namespace {

using testsupport::BitImage;
using testsupport::CountDifferences;
using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::PagePixel;
using testsupport::PlotPages;
using testsupport::SamePage;

// The default Letter portrait frame as HP-GL/2 takes it over.
const testsupport::HpglFrame kF = testsupport::DefaultHpglFrame();
int32_t Fix(float v) { return int32_t(double(v) * 65536.0); }
const int32_t kFixX1 = Fix(kF.X1), kFixY2 = Fix(kF.Y2);  // 16.16
// Page x and y (16.16) of a point in plotter units; whole pixels.
int32_t PX(float x) { return kFixX1 + Fix(x * kF.wr); }
int32_t PY(float y) { return kFixY2 - Fix(y * kF.lr); }
int X(float x) { return PX(x) >> 16; }
int Y(float y) { return PY(y) >> 16; }

std::string Pair(double x, double y) { return std::to_string(x) + "," + std::to_string(y); }

// One job, a page per case.
std::vector<BitImage> Plot(const std::vector<std::string>& pages) {
    std::vector<std::string> hpgl;
    for (const std::string& page : pages) hpgl.push_back("IN;SP1;" + page);
    return PlotPages(hpgl, {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"});  // the round discs
}

// Runs of ink and of white along row y from x0 to x1 (inclusive), first run ink.
struct Runs {
    std::vector<int> ink, gap, starts;
};
Runs RowRuns(const BitImage& page, int y, int x0, int x1) {
    Runs r;
    int x = x0;
    while (x <= x1 && !page.at(x, y)) ++x;
    while (x <= x1) {
        int n = 0;
        r.starts.push_back(x);
        for (; x <= x1 && page.at(x, y); ++x) ++n;
        r.ink.push_back(n);
        n = 0;
        for (; x <= x1 && !page.at(x, y); ++x) ++n;
        if (x <= x1) r.gap.push_back(n);
    }
    return r;
}
Runs ColumnRuns(const BitImage& page, int x, int y0, int y1) {  // from y1 upwards
    Runs r;
    int y = y1;
    while (y >= y0 && !page.at(x, y)) --y;
    while (y >= y0) {
        int n = 0;
        for (; y >= y0 && page.at(x, y); --y) ++n;
        r.ink.push_back(n);
        n = 0;
        for (; y >= y0 && !page.at(x, y); --y) ++n;
        if (y >= y0) r.gap.push_back(n);
    }
    return r;
}

// LT 2 with an absolute length of 10 mm: dash and gap of 5 mm each.
constexpr double kPattern = 10.0 * 600.0 / 25.4;  // pixels
const std::string kDashed = "LT2,10,1;";
// Plotter units along x for a length in pixels.
double AlongX(double pixels) { return pixels / kF.wr; }

// ---- Dashed lines ---------------------------------------------------------------------------------

TEST(HpglDashE2E, PhaseAcrossCornersPathsAndLt99) {
    const double half = kPattern / 2.0;
    const double corner = 1000 + AlongX(1.25 * kPattern);  // ends in the middle of the second dash
    const std::string toCorner = "PA1000,1000;PD" + Pair(corner, 1000) + ";";
    const double b = 1000 + AlongX(1.2 * kPattern);  // 40 % into the second dash
    const std::vector<std::string> pages = {
        kDashed + toCorner + "PD" + Pair(corner, 4000) + ";",           // one path round the corner
        kDashed + toCorner + "PU" + Pair(corner, 1100) + ";PD" + Pair(corner, 4000) + ";",  // two paths
        kDashed + "PA1000,1000;PD9000,1000;",                            // reference: one straight line
        kDashed + "PA1000,1000;PD" + Pair(b, 1000) + ";LT;PD" + Pair(b, 3000) + ";PU" + Pair(b, 1000) +
            ";LT99;PD9000,1000;",                                        // suspended and resumed
        kDashed + "PA1000,1000;PD" + Pair(b, 1000) + ";LT;PD" + Pair(b, 3000) + ";PU" + Pair(b, 1100) +
            ";LT99;PD9000,1100;",                                        // resumed after a move: restart
        "LT2,0.0000001;PA1000,1000;PD9000,1000;",                        // a pattern of no length: solid
        "PA1000,1000;PD9000,1000;",                                      // solid reference
        "PW1;LA1,2;" + kDashed + "PA1000,1000;PD9000,1000;",             // square ends on every dash
        "PW1;LA1,4;" + kDashed + "PA1000,1000;PD9000,1000;",             // round ends on every dash
        "PW1;LA1,2;LT1,10,1;PA1000,1000;PD9000,1000;",                   // dots become squares
    };
    const auto page = Plot(pages);
    ASSERT_EQ(page.size(), pages.size());
    const int y = Y(1000), cx = X(corner);

    // Along the straight line every dash starts within a pixel of where the pattern puts it; the
    // ink of a dash covers the pixels of both its ends.
    const Runs straight = RowRuns(page[2], y, X(1000), X(9000) - 1);
    ASSERT_GE(straight.ink.size(), 10u);
    const double x0 = PX(1000) / 65536.0;
    for (size_t i = 0; i < straight.starts.size(); ++i) EXPECT_NEAR(straight.starts[i], x0 + i * kPattern, 1.0) << i;
    for (size_t i = 0; i + 1 < straight.ink.size(); ++i) EXPECT_NEAR(straight.ink[i], half + 1, 1.0) << i;
    for (int g : straight.gap) EXPECT_NEAR(g, half - 1, 1.0);

    // Round the corner the dash goes on for its second half; two paths start a whole dash there.
    const Runs up = ColumnRuns(page[0], cx, Y(4000), y);
    ASSERT_GE(up.ink.size(), 2u);
    EXPECT_NEAR(up.ink[0], half / 2, 2.0);  // the second half of the dash
    EXPECT_NEAR(up.gap[0], half, 2.0);
    const Runs upAgain = ColumnRuns(page[1], cx, Y(4000), Y(1100));
    ASSERT_GE(upAgain.ink.size(), 2u);
    EXPECT_NEAR(upAgain.ink[0], half, 2.0);
    // No line end at the corner: the horizontal dash stops at the vertical band's far edge.
    EXPECT_FALSE(page[0].at(cx + 6, y));

    // LT99 with the pen back where the type was suspended goes on with the phase: right of the
    // solid segment the line is the straight reference; after a move the pattern restarts.
    const InkBox right{X(b) + 10, y - 5, X(9000) - 1, y + 5};
    EXPECT_LE(CountDifferences(page[3], page[2], right), 40u);  // a dash edge placed by another rounding
    EXPECT_GT(CountInk(page[3], right), 1000u);
    const Runs restarted = RowRuns(page[4], Y(1100), X(b) + 5, X(9000) - 1);
    ASSERT_FALSE(restarted.ink.empty());
    EXPECT_NEAR(X(b) + 5 + restarted.ink[0], PX(b) / 65536.0 + half, 2.0);

    // A pattern shorter than a pixel draws the line solid.
    EXPECT_TRUE(SamePage(page[5], page[6]));

    // A wide pen's dashes get their line ends at both free ends: half the pen's width (12) more
    // at each; dots of line type 1 are squares of the pen's width.
    for (int p : {7, 8}) {
        SCOPED_TRACE(p);
        const Runs capped = RowRuns(page[p], y, X(1000) - 20, X(9000) - 1);
        ASSERT_GE(capped.ink.size(), 10u);
        for (size_t i = 0; i < capped.starts.size(); ++i)
            EXPECT_NEAR(capped.starts[i], x0 + i * kPattern - 12, 1.0) << i;
        const double across = p == 7 ? 25 : 24;  // a square's corners both inked; a disc of 24 pixels
        for (size_t i = 0; i + 1 < capped.ink.size(); ++i) EXPECT_NEAR(capped.ink[i], half + across, 1.0) << i;
    }
    const Runs dots = RowRuns(page[9], y, X(1000) - 20, X(9000) - 1);
    ASSERT_GE(dots.ink.size(), 10u);
    for (size_t i = 0; i < dots.starts.size(); ++i) EXPECT_NEAR(dots.starts[i], x0 + i * kPattern - 12, 1.0) << i;
    for (size_t i = 0; i + 1 < dots.ink.size(); ++i) EXPECT_NEAR(dots.ink[i], 25, 1.0) << i;
}

TEST(HpglDashE2E, AdaptivePatternsAndHiddenSegments) {
    const double length = 2.5 * kPattern;
    const std::vector<std::string> pages = {
        "LT-2,10,1;PA1000,1000;PD" + Pair(1000 + AlongX(length), 1000) + ";",
        kDashed + "PA1000,1000;PD4000,1000,4000,5000,7000,5000,7000,1000,9500,1000;",
        kDashed + "IW0,0,10000,2000;PA1000,1000;PD4000,1000,4000,5000,7000,5000,7000,1000,9500,1000;",
    };
    const auto page = Plot(pages);
    ASSERT_EQ(page.size(), pages.size());

    // Three repetitions of length / 3, each half dash, gap, half dash: the halves meet.
    const Runs adaptive = RowRuns(page[0], Y(1000), X(1000) - 2, X(1000 + AlongX(length)) + 2);
    ASSERT_EQ(adaptive.ink.size(), 4u);
    ASSERT_EQ(adaptive.gap.size(), 3u);
    const double rep = length / 3;
    const double x0 = PX(1000) / 65536.0;
    const double starts[] = {x0, x0 + rep * 0.75, x0 + rep * 1.75, x0 + rep * 2.75};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(adaptive.starts[i], starts[i], 1.0) << i;
    EXPECT_NEAR(adaptive.ink[0], rep / 4, 2.0);
    EXPECT_NEAR(adaptive.ink[1], rep / 2, 2.0);
    EXPECT_NEAR(adaptive.ink[2], rep / 2, 2.0);
    EXPECT_NEAR(adaptive.ink[3], rep / 4, 2.0);

    // Segments hidden by the window still advance the pattern: inside the window the page is the
    // unclipped page.
    const InkBox inside{X(0) + 1, Y(2000) + 10, X(9500) + 20, Y(1000) + 20};
    EXPECT_GT(CountInk(page[2], inside), 1000u);
    EXPECT_LE(CountDifferences(page[2], page[1], inside), 64u);
}

// ---- Round ends and joins ------------------------------------------------------------------------

// The font ROM's disc of diameter d (1 to 64): rows of ceil(d/16) 16-bit words.
bool RomDiscPixel(int d, int row, int column) {
    const auto& rom = FontRomBytes();
    size_t at = fontrom::kDiscOffset + 4;
    for (int k = 0; k < d; ++k) at += k == 0 ? 2 : size_t(k) * ((k + 15) / 16) * 2;
    const size_t rowBytes = size_t((d + 15) / 16) * 2;
    return (rom.at(at + size_t(row) * rowBytes + size_t(column) / 8) >> (7 - column % 8)) & 1;
}

TEST(HpglRoundE2E, RomAndComputedDiscs) {
    // PW 0.38: half width 4.49, rounded to 4.5 (a disc of 9); PW 2.7517: 32.5 (a computed disc of 65).
    const std::vector<std::string> pages = {
        "PW0.38;LA1,4;PA1000,1000;PD3000,1000;",
        "PW2.7517;LA1,4;PA1000,1000;PD3000,1000;PU1000,3000;PD3000,3000;",
        "PW1;LA2,4;PA1000,1000;PD3000,1000,3000,3000;",
        "PW1;LA2,1;PA1000,1000;PD3000,1000,3000,3000;",
    };
    const auto page = Plot(pages);
    ASSERT_EQ(page.size(), pages.size());

    // The disc of 9 centred on the integer parts of the line's ends; left of the band's start
    // only the disc is drawn.
    const int cx = X(1000), cy = Y(1000);
    for (int row = -6; row <= 6; ++row) {
        for (int col = -6; col < -1; ++col) {
            const bool disc = row >= -4 && row <= 4 && col >= -4 && RomDiscPixel(9, row + 4, col + 4);
            EXPECT_EQ(page[0].at(cx + col, cy + row), disc) << col << "," << row;
        }
    }
    const auto thin = FindInkBox(page[0]);
    ASSERT_TRUE(thin.has_value());
    EXPECT_EQ(thin->x0, cx - 4);
    EXPECT_EQ(thin->x1, X(3000) + 4);

    // Half width 32.5: 65 rows and columns at each end, the disc reused for the second line.
    const auto wide = FindInkBox(page[1]);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->x0, cx - 32);
    EXPECT_EQ(wide->x1, X(3000) + 32);
    const Runs column = ColumnRuns(page[1], cx - 20, Y(3000) - 40, cy + 40);
    ASSERT_EQ(column.ink.size(), 2u);
    EXPECT_EQ(column.ink[0], column.ink[1]);

    // A round join rounds the outer corner that a miter fills.
    const int kw = 12;  // PW 1: half width 12
    const int ox = X(3000) + kw, oy = Y(1000) + kw;
    EXPECT_TRUE(page[3].at(ox, oy));
    EXPECT_FALSE(page[2].at(ox, oy));
    EXPECT_TRUE(page[2].at(X(3000) + 7, Y(1000) + 7));  // inside the disc
    EXPECT_TRUE(page[2].at(X(3000) + kw - 1, Y(1000)));
}

// ---- Arcs and circles ----------------------------------------------------------------------------

TEST(HpglArcE2E, ChordsCirclesAndThreePointArcs) {
    constexpr double kR = 5080;  // plotter units: about 2950 pixels
    const std::vector<std::string> pages = {
        "PA" + Pair(1000 + kR, 1000) + ";PD;AA1000,1000,90,7;",
        "PA4000,4000;PD;AA3000,4000,360,10;",
        "PA3000,4000;CI1000,10;",
        "IP0,0,4000,4000;SC0,100,0,200;PA50,100;CI10;",
        "PA2000,2000;PD;AT4000,2000,3000,2000;",
        "PA2000,2000;PD;AT2500,2000,3000,2000;",
        "PA2000,2000;PD;AT2500,2500,3000,2000;",
        "PA2000,2000;PD;RT500,500,1000,0;",
        "PA2000,2000;PU;AT2500,2500,3000,2000;PD3000,3000;",
    };
    const auto page = Plot(pages);
    ASSERT_EQ(page.size(), pages.size());

    // AA 90 with chord 7: 13 chords of 90/13 degrees. Their vertices lie on the circle; midway
    // the chord runs more than the band's half width inside it.
    auto at = [&](const BitImage& p, double radius, double degrees) {
        const double a = degrees * M_PI / 180.0;
        return p.at(X(float(1000 + radius * std::cos(a))), Y(float(1000 + radius * std::sin(a))));
    };
    const double step = 90.0 / 13;
    for (int i = 0; i <= 13; ++i) EXPECT_TRUE(at(page[0], kR, i * step)) << i;
    for (int i = 0; i < 13; ++i) {
        EXPECT_FALSE(at(page[0], kR, (i + 0.5) * step)) << i;
        EXPECT_TRUE(at(page[0], kR * std::cos(step / 2 * M_PI / 180.0), (i + 0.5) * step)) << i;
    }

    // AA 360 closes on its start: the page of the circle drawn by CI.
    EXPECT_TRUE(SamePage(page[1], page[2]));
    // Under anisotropic scaling CI draws an ellipse.
    const auto ellipse = FindInkBox(page[3]);
    ASSERT_TRUE(ellipse.has_value());
    const double w = ellipse->x1 - ellipse->x0, h = ellipse->y1 - ellipse->y0;
    EXPECT_NEAR(h / w, 0.5, 0.03);

    // AT with P1 beyond P2 on the line: from the pen to the window's edge away from P2, then from
    // the other edge back to P2; with P1 between them, one line.
    const int y = Y(2000);
    const auto far = FindInkBox(page[4]);
    ASSERT_TRUE(far.has_value());
    EXPECT_LE(far->x0, X(0) + 1);
    EXPECT_GE(far->x1, int(PagePixel(58200)) - 2);
    EXPECT_TRUE(page[4].at(X(1500), y));
    EXPECT_FALSE(page[4].at(X(2500), y));
    EXPECT_TRUE(page[4].at(X(3500), y));
    const auto line = FindInkBox(page[5]);
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->x0, X(2000), 5);
    EXPECT_NEAR(line->x1, X(3000), 5);
    // RT takes both points relative to the pen.
    EXPECT_TRUE(SamePage(page[6], page[7]));
    // With the pen up AT only moves the pen to its end point.
    const auto moved = FindInkBox(page[8]);
    ASSERT_TRUE(moved.has_value());
    EXPECT_NEAR(moved->y0, Y(3000), 5);
    EXPECT_NEAR(moved->x0, X(3000) - 4, 2);
}

// ---- Rectangles, wedges and curves ---------------------------------------------------------------

int Snap(float v) { return int(double(v) + 0.5); }

TEST(HpglShapeE2E, RectanglesWedgesAndCurves) {
    const std::string square = "PD2000,1000,2000,2500,1000,2500,1000,1000;";
    const std::vector<std::string> pages = {
        "PA1000,1000;RA2000,2500;",                                     // 0 exact
        "PA1000,1000;RA2000,2500;EP;",                                  // 1
        "PA1000,1000;RA2000,2500;PA1000,1000;" + square,                // 2
        "PA1000,1000;PM0;" + square + "PM2;EP;",                        // 3
        "PA1000,1000;PM0;" + square + "EA3000,3000;RA3000,3000;EW500,0,90;WG500,0,90;PM2;EP;",  // 4
        "PA3000,3000;EW1000,0,90;FP;",                                  // 5
        "PA3000,3000;WG1000,0,90;EW1000,0,90;",                         // 6
        "PA3000,3000;WG1000,0,360;",                                    // 7
        "PA3000,3000;CI1000;",                                          // 8
        "PA3000,3000;WG1000,450,-30;",                                  // 9
        "PA3000,3000;WG1000,90,-30;",                                   // 10
        "PA1000,1000;ER1000,1500;",                                     // 11
        "PA1000,1000;PD2000,1000,2000,2500,1000,2500,1000,1000;",       // 12
        "PA1000,1000;RR1000,1500;",                                     // 13
        "PA1000,1000;RQ1000,1500;",                                     // 14
        "PA1000,1000;PD;BZ1000,2000,3000,2000,3000,1000;",              // 15
        "PA1000,1000;PD;BR0,1000,2000,1000,2000,0;",                    // 16
        "PA1000,1000;PM0;BZ1000,2000,3000,2000,3000,1000;PM2;FP;",      // 17
    };
    const auto page = Plot(pages);
    ASSERT_EQ(page.size(), pages.size());

    // RA takes the rectangle shortcut: both corners included, the vertices snapped to pixels.
    const InkBox ra{Snap(kF.X1 + 1000 * kF.wr), Snap(kF.Y2 - 2500 * kF.lr), Snap(kF.X1 + 2000 * kF.wr),
                    Snap(kF.Y2 - 1000 * kF.lr)};
    EXPECT_TRUE(IsExactlyRectangle(page[0], ra));
    // RA leaves its outline for EP: the same as the fill with the square stroked round it.
    EXPECT_TRUE(SamePage(page[1], page[2]));
    // In polygon mode EA, RA, EW and WG change nothing.
    EXPECT_TRUE(SamePage(page[4], page[3]));
    // EW then FP fills the wedge: the page of WG and EW.
    EXPECT_TRUE(SamePage(page[5], page[6]));
    // A wedge of 360 is a full circle without the line to the centre.
    const auto full = FindInkBox(page[7]);
    const auto circle = FindInkBox(page[8]);
    ASSERT_TRUE(full && circle);
    EXPECT_NEAR(full->x0, circle->x0, 5);
    EXPECT_NEAR(full->x1, circle->x1, 5);
    EXPECT_TRUE(page[7].at(X(3000), Y(3000)));
    // Start angle 450 is 90.
    EXPECT_TRUE(SamePage(page[9], page[10]));
    // ER and RR are relative to the pen; RQ is RR.
    EXPECT_TRUE(SamePage(page[11], page[12]));
    EXPECT_TRUE(IsExactlyRectangle(page[13], ra));
    EXPECT_TRUE(SamePage(page[13], page[14]));

    // BZ and BR: the same curve; it reaches three quarters of the control points' height.
    EXPECT_TRUE(SamePage(page[15], page[16]));
    const auto curve = FindInkBox(page[15]);
    ASSERT_TRUE(curve.has_value());
    EXPECT_NEAR(curve->y0, Y(1000 + 750) - 4, 2);
    EXPECT_NEAR(curve->x1, X(3000) + 4, 2);
    // In polygon mode the curve's points are vertices: FP fills the region under it.
    const auto filled = FindInkBox(page[17]);
    ASSERT_TRUE(filled.has_value());
    EXPECT_GT(CountInk(page[17], *filled), CountInk(page[15], *curve) * 4);
}

}  // namespace
