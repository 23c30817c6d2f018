// HP-GL/2 labels in the PCL fonts of the font ROM, by their ink boxes: scalable faces chosen by
// SD (CG Times, Courier) at two sizes and in four directions, the measured and the drawn advance
// agreeing, LO 5 centring, backspace overstrike, the stick-font fallback rules and the doubled
// glyphs of the 300-dpi Line Printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;

const std::string kEsc = "\x1b";
const std::string kEtx = "\x03";
constexpr double kK = 600.0 / 1016.0;

// The default frame's corners (600, 2400) and (58200, 74400) in 1/7200 inch, as page pixels.
double PagePixel(int p) { return double(float(p) / 12.0f) + 0.51; }

const std::string kTimes24 = "SD1,21,2,1,4,24,5,0,6,0,7,4101;";
const std::string kTimes12 = "SD1,21,2,1,4,12,5,0,6,0,7,4101;";
const std::string kCourier10 = "SD1,21,2,0,3,10,5,0,6,0,7,4099;";

// Labels on one page, each in a cell of 2000 plotter units with the pen at its centre: the ink
// box of each cell, and the pen in page pixels.
struct Cell {
    double px, py;
    InkBox box;
};
std::vector<Cell> Grid(const std::vector<std::string>& cases, BitImage* out = nullptr) {
    std::string hpgl;
    std::vector<Cell> cells;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int x = 1000 + int(i % 4) * 2000, y = 1000 + int(i / 4) * 2000;
        hpgl += "IN;SP1;PA" + std::to_string(x) + "," + std::to_string(y) + ";" + cases[i];
        cells.push_back({PagePixel(600) + x * kK, PagePixel(74400) - y * kK, {-1, -1, -1, -1}});
    }
    const std::string pcl = kEsc + "E" + kEsc + "%0B" + hpgl + kEsc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
    EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
    if (job.pages.size() != 1) return cells;
    const BitImage& page = job.pages[0];
    const int half = int(1000 * kK) - 1;
    for (Cell& c : cells) {
        const int cx = int(c.px), cy = int(c.py);
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x) {
                if (!page.at(x, y)) continue;
                InkBox& b = c.box;
                if (b.x0 < 0) b = {x, y, x, y};
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    }
    if (out) *out = page;
    return cells;
}
int Width(const InkBox& b) { return b.x1 - b.x0 + 1; }
int Height(const InkBox& b) { return b.y1 - b.y0 + 1; }
std::string Show(const InkBox& b) {
    return "{" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ", " + std::to_string(b.x1) + ", " +
           std::to_string(b.y1) + "}";
}
// Two cells' boxes about their pens agree within a pixel (the pens lie on different fractions).
bool Near(const Cell& a, const Cell& b) {
    auto near = [](double p, double q) { return std::abs(p - q) <= 1.0; };
    return near(a.box.x0 - a.px, b.box.x0 - b.px) && near(a.box.x1 - a.px, b.box.x1 - b.px) &&
           near(a.box.y0 - a.py, b.box.y0 - b.py) && near(a.box.y1 - a.py, b.box.y1 - b.py);
}

TEST(HpglPclLabelE2E, ScalableFacesBySizeAndDirection) {
    const std::vector<Cell> c = Grid({
        kTimes24 + "LBHHH" + kEtx,            // 0
        kTimes12 + "LBHHH" + kEtx,            // 1
        kTimes24 + "DI0,1;LBHHH" + kEtx,      // 2: up the page
        kTimes24 + "DI-1,0;LBHHH" + kEtx,     // 3: upside down, leftwards
        kTimes24 + "DI0,-1;LBHHH" + kEtx,     // 4: down the page
        kCourier10 + "LBH" + kEtx,            // 5
        kCourier10 + "LBHHHH" + kEtx,         // 6
        kTimes24 + "LBHH" + kEtx + "LBH" + kEtx,  // 7: the pen ends where the next H goes
        kTimes24 + "LO5;LBHHH" + kEtx,        // 8
    });
    for (const Cell& cell : c) ASSERT_GE(cell.box.x0, 0);
    // Upright: the capitals stand on the pen and start at it (the H's side bearing aside).
    const InkBox& up = c[0].box;
    EXPECT_NEAR(up.y1, c[0].py, 1.0) << Show(up);
    EXPECT_NEAR(up.x0, c[0].px, 4.0) << Show(up);
    // A 24-point capital is about two thirds of 200 pixels; 12 points half of it.
    EXPECT_NEAR(Height(up), 132, 6) << Show(up);
    EXPECT_NEAR(Height(c[1].box), Height(up) / 2.0, 2.0) << Show(c[1].box);
    EXPECT_NEAR(Width(c[1].box), Width(up) / 2.0, 3.0) << Show(c[1].box);
    // The quarter turns exchange or keep the extents about the pen.
    const InkBox& l = c[2].box;
    EXPECT_EQ(Width(l), Height(up)) << Show(l);
    EXPECT_EQ(Height(l), Width(up)) << Show(l);
    EXPECT_NEAR(l.x1, c[2].px, 1.0) << Show(l);
    EXPECT_NEAR(l.y1, c[2].py, 4.0) << Show(l);
    const InkBox& d = c[3].box;
    EXPECT_EQ(Width(d), Width(up)) << Show(d);
    EXPECT_EQ(Height(d), Height(up)) << Show(d);
    EXPECT_NEAR(d.y0, c[3].py, 1.0) << Show(d);
    EXPECT_NEAR(d.x1, c[3].px, 4.0) << Show(d);
    const InkBox& r = c[4].box;
    EXPECT_EQ(Width(r), Height(up)) << Show(r);
    EXPECT_NEAR(r.x0, c[4].px, 1.0) << Show(r);
    EXPECT_NEAR(r.y0, c[4].py, 4.0) << Show(r);
    // Courier at 10 characters an inch: three advances of 60 pixels between the first and last H.
    EXPECT_EQ(Width(c[6].box) - Width(c[5].box), 180) << Show(c[5].box) << Show(c[6].box);
    EXPECT_NEAR(c[6].box.x0 - c[6].px, c[5].box.x0 - c[5].px, 1.0);
    // Two labels continue where one would have gone on.
    EXPECT_TRUE(Near(c[7], c[0])) << Show(c[7].box) << Show(up);
    // LO 5 centres the text on the pen across; down, by half the font's cap height.
    const InkBox& m = c[8].box;
    EXPECT_EQ(Width(m), Width(up));
    EXPECT_NEAR((m.x0 + m.x1) / 2.0, c[8].px, 1.5) << Show(m);
    EXPECT_NEAR((m.y0 + m.y1) / 2.0, c[8].py, 6.0) << Show(m);
}

TEST(HpglPclLabelE2E, BackspaceCentresTheUnderscoreOverTheCharacter) {
    BitImage page;
    const std::vector<Cell> c = Grid({kTimes24 + "LBA\b_" + kEtx, kTimes24 + "LBA" + kEtx}, &page);
    const InkBox& a = c[1].box;
    ASSERT_GE(a.x0, 0);
    // The line is as wide as the A; the underscore hangs below the baseline, centred under it.
    EXPECT_NEAR(c[0].box.x0 - c[0].px, a.x0 - c[1].px, 1.0);
    EXPECT_EQ(Width(c[0].box), Width(a)) << Show(c[0].box);
    int u0 = -1, u1 = -1;
    const int y = int(c[0].py) + 10;
    for (int x = int(c[0].px) - 100; x < int(c[0].px) + 300; ++x)
        for (int row = y; row < y + 40; ++row)
            if (page.at(x, row)) {
                if (u0 < 0) u0 = x;
                u1 = x;
            }
    ASSERT_GE(u0, 0);
    EXPECT_NEAR((u0 + u1) / 2.0 - c[0].px, (a.x0 + a.x1) / 2.0 - c[1].px, 3.0) << u0 << ".." << u1 << Show(a);
}

TEST(HpglPclLabelE2E, StickFallbackAndBitmapFonts) {
    const std::vector<Cell> c = Grid({
        "SD1,277,2,1,4,24,5,0,6,0,7,48;LBHHH" + kEtx,  // 0: typeface 48: the arc font
        "SD1,277,2,1,4,24,5,0,6,0,7,4101;LBHHH" + kEtx,  // 1: the PCL face matches
        "SD1,14,2,1,4,24,5,0,6,0,7,48;LBHHH" + kEtx,  // 2: a set the stroke fonts lack keeps a PCL font
        "SD1,21,2,0,3,16.67,4,8.5,5,0,6,0,7,0;SB1;LBHHH" + kEtx,  // 3: Line Printer, doubled
    });
    const InkBox& arc = c[0].box;
    const InkBox& times = c[1].box;
    ASSERT_GE(arc.x0, 0);
    ASSERT_GE(times.x0, 0);
    EXPECT_FALSE(Near(c[0], c[1])) << Show(arc);
    EXPECT_NEAR(Height(times), 132, 6) << Show(times);
    EXPECT_FALSE(Near(c[2], c[0])) << Show(c[2].box);
    EXPECT_NEAR(Height(c[2].box), 132, 6) << Show(c[2].box);
    // The 300-dpi Line Printer: capitals 23 dots high painted as 46 pixels, 16.67 characters an
    // inch (36 pixels) between them.
    const InkBox& lp = c[3].box;
    EXPECT_EQ(Height(lp), 46) << Show(lp);
    // The bitmap's baseline is the row below its last one.
    EXPECT_NEAR(lp.y1 + 1, c[3].py, 1.0) << Show(lp);
    EXPECT_NEAR(Width(lp) - 2 * 36, 28, 2) << Show(lp);
}

}  // namespace

namespace {

int Ink(const BitImage& page, const InkBox& b) {
    int n = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) n += page.at(x, y) ? 1 : 0;
    return n;
}

// Outline characters (a slant, however small; an edge) against the bitmap glyphs of the same
// face and size: the same place and extent; CF 2 fills them with the fill type's shading.
TEST(HpglPclLabelE2E, OutlinesAgreeWithBitmapGlyphs) {
    BitImage page;
    const std::vector<Cell> c = Grid({
                                         kTimes24 + "LBHbg" + kEtx,                 // 0: bitmaps
                                         kTimes24 + "SL0.001;LBHbg" + kEtx,         // 1: outlines
                                         kTimes24 + "CF1;LBHbg" + kEtx,             // 2: edged outlines
                                         kTimes24 + "FT10,30;CF2;LBHbg" + kEtx,     // 3: shaded
                                         kTimes24 + "DI1,1;LBHbg" + kEtx,           // 4: turned 45 degrees
                                     },
                                     &page);
    for (const Cell& cell : c) ASSERT_GE(cell.box.x0, 0);
    EXPECT_TRUE(Near(c[1], c[0])) << Show(c[1].box) << Show(c[0].box);
    EXPECT_NEAR(Ink(page, c[1].box), Ink(page, c[0].box), Ink(page, c[0].box) / 20);
    // The edge is the pen's width wider all round, and paints only about the outline.
    EXPECT_GT(Width(c[2].box), Width(c[0].box));
    EXPECT_LE(Width(c[2].box), Width(c[0].box) + 12);
    // (the shading's dots need not reach every edge pixel)
    EXPECT_NEAR(Width(c[3].box), Width(c[0].box), 10) << Show(c[3].box);
    EXPECT_NEAR(Height(c[3].box), Height(c[0].box), 10) << Show(c[3].box);
    EXPECT_LT(Ink(page, c[3].box), Ink(page, c[0].box) / 2);
    // At 45 degrees the line rises as far as it runs.
    const InkBox& t = c[4].box;
    EXPECT_NEAR(Width(t), Height(t), Height(c[0].box) / 2) << Show(t);
    EXPECT_NEAR(t.y1, c[4].py, 3.0) << Show(t);
}

}  // namespace
