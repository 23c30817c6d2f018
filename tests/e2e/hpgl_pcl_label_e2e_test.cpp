// HP-GL/2 labels in PCL fonts. The fonts of the font ROM by their ink boxes: scalable faces chosen
// by SD (CG Times, Courier) at two sizes and in four directions, the measured and the drawn advance
// agreeing, LO 5 centring, backspace overstrike, the stick-font fallback rules, the doubled glyphs
// of the 300-dpi Line Printer, outlines filled and mirrored. Bitmap soft fonts downloaded by the
// job, chosen by FI, FN or SD, pixel for pixel, doubled at 300 dpi and clipped by the window; a
// downloaded scalable font chosen by FI at the definition's height. A label after one in a set no
// face has keeps its own glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/bitmap_softfont.hpp"
#include "support/intellifont_softfont.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::AtOrigin;
using testsupport::Be16;
using testsupport::BitImage;
using testsupport::BitmapFontHeader;
using testsupport::CharHead;
using testsupport::Counted;
using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::Glyph;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::Pixels;
using testsupport::Raster;
using testsupport::RunJobPages;
using testsupport::Show;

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
// `setup` is PCL sent before the plot (soft fonts).
std::vector<Cell> Grid(const std::vector<std::string>& cases, BitImage* out = nullptr, const std::string& setup = "") {
    std::string hpgl;
    std::vector<Cell> cells;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int x = 1000 + int(i % 4) * 2000, y = 1000 + int(i / 4) * 2000;
        hpgl += "IN;SP1;PA" + std::to_string(x) + "," + std::to_string(y) + ";" + cases[i];
        cells.push_back({PagePixel(600) + x * kK, PagePixel(74400) - y * kK, {-1, -1, -1, -1}});
    }
    const std::string pcl = kEsc + "E" + setup + kEsc + "%0B" + hpgl + kEsc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
    EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
    if (job.pages.size() != 1) return cells;
    const BitImage& page = job.pages[0];
    const int half = int(1000 * kK) - 1;
    for (Cell& c : cells) {
        const int cx = int(c.px), cy = int(c.py);
        c.box = FindInkBox(page, {cx - half, cy - half, cx + half, cy + half}).value_or(c.box);
    }
    if (out) *out = page;
    return cells;
}
int Width(const InkBox& b) { return b.x1 - b.x0 + 1; }
int Height(const InkBox& b) { return b.y1 - b.y0 + 1; }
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

// A label in a symbol set no face has falls back to Roman-8; the next label, in a set a face has
// (Symbol, 19M: alpha, beta, gamma), prints its glyphs as it would alone.
TEST(HpglPclLabelE2E, ALabelAfterOneInASetNoFaceHasKeepsItsGlyphs) {
    const std::string greek = "PA1000,8000;SD1,621,4,20;SS;LBabg" + kEtx;
    const std::vector<BitImage> pages =
        testsupport::PlotPages({"IN;SP1;PA1000,5000;SD1,18540,4,20;SS;LBW" + kEtx + greek, "IN;SP1;" + greek},
                               {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"});
    ASSERT_EQ(pages.size(), 2u);
    const auto alone = FindInkBox(pages[1]);
    ASSERT_TRUE(alone.has_value());
    EXPECT_GT(alone->x1 - alone->x0, 150) << Show(alone);  // three glyphs of 20 points
    const InkBox around = {alone->x0 - 20, alone->y0 - 20, alone->x1 + 20, alone->y1 + 20};
    EXPECT_TRUE(testsupport::SamePage(testsupport::Crop(pages[0], around), testsupport::Crop(pages[1], around)));
}

}  // namespace

namespace {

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
    // The outline fill paints about a pixel more along every edge: some 7 % more ink at 24 point.
    EXPECT_NEAR(CountInk(page, c[1].box), CountInk(page, c[0].box), CountInk(page, c[0].box) / 12);
    // The edge is the pen's width wider all round, and paints only about the outline.
    EXPECT_GT(Width(c[2].box), Width(c[0].box));
    EXPECT_LE(Width(c[2].box), Width(c[0].box) + 12);
    // (the shading's dots need not reach every edge pixel)
    EXPECT_NEAR(Width(c[3].box), Width(c[0].box), 10) << Show(c[3].box);
    EXPECT_NEAR(Height(c[3].box), Height(c[0].box), 10) << Show(c[3].box);
    EXPECT_LT(CountInk(page, c[3].box), CountInk(page, c[0].box) / 2);
    // At 45 degrees the line rises as far as it runs.
    const InkBox& t = c[4].box;
    EXPECT_NEAR(Width(t), Height(t), Height(c[0].box) / 2) << Show(t);
    EXPECT_NEAR(t.y1, c[4].py, 3.0) << Show(t);
}

}  // namespace

namespace {

// ---- Outline characters: a raster-fill pattern, a mirror ----

// The black pixels of a box, relative to its corner.
Pixels BoxInk(const BitImage& page, const InkBox& b) {
    Pixels p;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x)
            if (page.at(x, y)) p.insert({x - b.x0, y - b.y0});
    return p;
}

// Lengths of the runs of rows with and without ink inside a box, top to bottom.
std::vector<int> RowRuns(const BitImage& page, const InkBox& b) {
    std::vector<int> runs;
    bool last = true;
    for (int y = b.y0; y <= b.y1; ++y) {
        const bool ink = FindInkBox(page, {b.x0, y, b.x1, y}).has_value();
        if (runs.empty() || ink != last) runs.push_back(0);
        ++runs.back();
        last = ink;
    }
    return runs;
}

TEST(HpglPclLabelE2E, OutlinesFilledWithARasterPatternAndMirrored) {
    // Rows 0 to 3 of the pattern black, 4 to 7 white.
    std::string rf = "RF1,8,8";
    for (int i = 0; i < 64; ++i) rf += i < 32 ? ",1" : ",0";
    rf += ";";
    const std::string si = "SD1,21,2,1,5,0,6,0,7,4101;";
    BitImage page;
    const std::vector<Cell> c = Grid(
        {
            kTimes24 + rf + "FT11,1;CF2;SL0.001;LBH" + kEtx,  // 0: outline filled with the pattern
            kTimes24 + rf + "FT11,1;CF2;LBH" + kEtx,          // 1: the bitmap glyph through it
            si + "SI0.5,0.6;LBF" + kEtx,                      // 2
            si + "SI-0.5,0.6;LBF" + kEtx,                     // 3: mirrored
        },
        &page);
    for (const Cell& cell : c) ASSERT_GE(cell.box.x0, 0);
    // The stems of the H show every stripe of the pattern: black and white runs of rows alternate
    // with one length (the outermost runs cut by the glyph's edges).
    for (int i : {0, 1}) {
        const std::vector<int> runs = RowRuns(page, c[size_t(i)].box);
        ASSERT_GE(runs.size(), 5u) << i;
        for (size_t k = 1; k + 1 < runs.size(); ++k) EXPECT_EQ(runs[k], runs[1]) << i << " run " << k;
        EXPECT_TRUE(runs[1] == 4 || runs[1] == 8) << runs[1];
        EXPECT_NEAR(Height(c[size_t(i)].box), 132, 6) << Show(c[size_t(i)].box);
    }
    // A negative width mirrors the F about the pen: it lies left of the pen, and turned back it
    // covers the upright F.
    const InkBox& f = c[2].box;
    const InkBox& m = c[3].box;
    EXPECT_NEAR(Width(m), Width(f), 1) << Show(m) << Show(f);
    EXPECT_NEAR(Height(m), Height(f), 1) << Show(m) << Show(f);
    EXPECT_NEAR(f.x0, c[2].px, 3.0) << Show(f);
    EXPECT_NEAR(m.x1, c[3].px, 3.0) << Show(m);
    EXPECT_EQ(m.y1, f.y1 + int(c[3].py) - int(c[2].py));
    const Pixels upright = BoxInk(page, f);
    Pixels turned;
    for (auto [x, y] : BoxInk(page, m)) turned.insert({Width(m) - 1 - x, y});
    size_t common = 0;
    for (const auto& p : turned) common += upright.count(p);
    EXPECT_GE(common, upright.size() * 95 / 100) << common << " of " << upright.size();
    EXPECT_GE(common, turned.size() * 95 / 100) << common << " of " << turned.size();
}

// ---- Bitmap soft fonts downloaded by the job ----

// A lopsided glyph with its first column and top row black.
Glyph Lopsided(int width, int height, int left, int top, int deltaX, unsigned seed) {
    Glyph g{left, top, width, height, deltaX, {}};
    for (int y = 0; y < height; ++y) {
        g.rows.emplace_back();
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            g.rows.back().push_back(x == 0 || y == 0 || ((seed >> 16) & 3) == 0);
        }
    }
    return g;
}

// ESC * c # E and the class 1 character of a glyph.
std::string SoftChar(unsigned code, const Glyph& g) {
    return kEsc + "*c" + std::to_string(code) + "E" + Counted("(s", CharHead(g, 1) + Raster(g));
}

// The glyphs set one after another along a baseline, each advancing by its escapement, scaled
// by s; moved so that the smallest x and y are 0.
Pixels SetGlyphs(const std::vector<const Glyph*>& glyphs, int s) {
    Pixels p;
    int pen = 0;
    for (const Glyph* g : glyphs) {
        for (int y = 0; y < s * g->height; ++y)
            for (int x = 0; x < s * g->width; ++x)
                if (g->at(x / s, y / s)) p.insert({pen + s * g->left + x, y - s * g->top});
        pen += s * g->deltaX / 4;
    }
    return AtOrigin(p);
}

TEST(HpglPclLabelE2E, DownloadedBitmapFontByIdAndByAttributesPrintsItsBits) {
    const Glyph a = Lopsided(10, 14, 1, 12, 64, 1), b = Lopsided(21, 12, -2, 9, 96, 2), cc = Lopsided(16, 10, 3, 15, 80, 3);
    // Font 5: 6 points (50 dots), bold, typeface 777, Roman-8.
    const std::string setup = kEsc + "*c5D" + Counted(")s", BitmapFontHeader(600, 277, 200, 3, 777)) +
                              SoftChar('A', a) + SoftChar('B', b) + SoftChar('C', cc);
    BitImage page;
    const std::vector<Cell> c = Grid(
        {
            "FI5;LBABC" + kEtx,                                // 0: by ID
            "FN5;SA;LBABC" + kEtx,                             // 1: the alternate font by ID
            "SB1;SD1,277,2,1,4,6,5,0,6,3,7,777;LBABC" + kEtx,  // 2: by its attributes
            "FI5;FI99;LBABC" + kEtx,                           // 3: an unknown ID keeps font 5
            "LBABC" + kEtx,                                    // 4: the stick font
            "FI99;LBABC" + kEtx,                               // 5: an unknown ID keeps the stick font
            "FN99;SA;LBABC" + kEtx,                            // 6: and the alternate one
        },
        &page, setup);
    for (const Cell& cell : c) ASSERT_GE(cell.box.x0, 0);
    const Pixels expected = SetGlyphs({&a, &b, &cc}, 1);
    for (int i : {0, 1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(BoxInk(page, c[size_t(i)].box), expected);
        // The first glyph's ink starts at the pen; the baseline is the pen's row.
        EXPECT_NEAR(c[size_t(i)].box.x0, c[size_t(i)].px, 1.0) << Show(c[size_t(i)].box);
        EXPECT_NEAR(c[size_t(i)].box.y0, c[size_t(i)].py - cc.top, 1.0) << Show(c[size_t(i)].box);
    }
    // (strokes on pens a fraction of a pixel apart: the same box, nearly the same ink)
    for (int i : {5, 6}) {
        EXPECT_TRUE(Near(c[size_t(i)], c[4])) << i << Show(c[size_t(i)].box) << Show(c[4].box);
        EXPECT_NEAR(double(CountInk(page, c[size_t(i)].box)), double(CountInk(page, c[4].box)), CountInk(page, c[4].box) / 20.0) << i;
    }
}

// A downloaded scalable font (ID 7: "A" a square half an em wide, advancing 5000 of 8782 units)
// chosen by FI takes the definition's height; as bitmap glyphs and as outlines alike.
TEST(HpglPclLabelE2E, DownloadedScalableFontByIdAtTheDefinitionsHeight) {
    using testsupport::IfContour, testsupport::IntellifontChar, testsupport::IntellifontCharData,
        testsupport::IntellifontFontHeader, testsupport::kIfEm, testsupport::kIfOriginX, testsupport::kIfOriginY;
    const int x = kIfOriginX, y = kIfOriginY, side = kIfEm / 2;
    const IfContour square{x, y, {{x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}};
    const std::string setup =
        IntellifontFontHeader(7) + IntellifontChar('A', IntellifontCharData({square}, x, y, x + side, y + side, 5000));
    BitImage page;
    const std::vector<Cell> c = Grid(
        {
            "FI7;LBAA" + kEtx,                 // 0: the default height, 11.5 points
            "SD4,23;FI7;LBAA" + kEtx,          // 1: 23 points
            "SD4,23;FI7;SL0.001;LBAA" + kEtx,  // 2: the same as outlines
        },
        &page, setup);
    for (const Cell& cell : c) ASSERT_GE(cell.box.x0, 0);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const double em = (i == 0 ? 11.5 : 23.0) / 72.0 * 600.0;
        const InkBox& b = c[size_t(i)].box;
        EXPECT_NEAR(Height(b), em / 2, 1.5) << Show(b);
        // Two squares, the second one the escapement further on (the font side rounds it to a
        // whole 300-dpi dot, as for PCL text).
        EXPECT_NEAR(Width(b), 2 * std::floor(em * 5000 / kIfEm / 2) + em / 2, 1.5) << Show(b);
        EXPECT_NEAR(b.y1 + 1, c[size_t(i)].py, 1.0) << Show(b);
        EXPECT_NEAR(b.x0, c[size_t(i)].px, 1.0) << Show(b);
    }
    // The outline fill takes in the pixels its edges pass through: up to a pixel more each side.
    const InkBox& o = c[2].box;
    const InkBox& b = c[1].box;
    EXPECT_NEAR(o.x0 - c[2].px, b.x0 - c[1].px, 1.0) << Show(o) << Show(b);
    EXPECT_NEAR(o.y1 - c[2].py, b.y1 - c[1].py, 2.0) << Show(o) << Show(b);
    EXPECT_NEAR(Width(o), Width(b), 2) << Show(o) << Show(b);
    EXPECT_NEAR(Height(o), Height(b), 2) << Show(o) << Show(b);
}

// A 300-dpi font (symbol set 0N, chosen by ID, which also keeps it whatever the set) is painted
// at twice its size. Cut by the window's left edge, a glyph starts at the pixel of the edge with
// the source bit (edge - left) / 2, painted twice: an odd cut shifts the rest by one pixel.
TEST(HpglPclLabelE2E, Doubled300DpiGlyphsAndTheWindowsLeftEdge) {
    const Glyph g = Lopsided(12, 9, 0, 9, 64, 7);
    const std::string setup = kEsc + "*c6D" + Counted(")s", BitmapFontHeader(300, 14, 100, 0, 3)) + SoftChar('A', g);
    std::string hpgl = "IN;SP1;FI6;PA1000,1000;LBA" + kEtx;
    constexpr int kX = 3000, kEdge = kX + 10;
    hpgl += "IW" + std::to_string(kEdge) + ",0,16000,10000;";
    for (int k = 0; k < 4; ++k) hpgl += "PA" + std::to_string(kX + k) + "," + std::to_string(2000 + 300 * k) + ";LBA" + kEtx;
    const std::vector<BitImage> pages = testsupport::PlotPages({hpgl}, {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"}, setup);
    ASSERT_EQ(pages.size(), 1u);
    const BitImage& page = pages[0];
    auto boxNear = [&](double px, double py) {
        const int x = int(px), y = int(py);
        return FindInkBox(page, {x - 60, y - 60, x + 60, y + 60}).value_or(InkBox{-1, -1, -1, -1});
    };
    const InkBox whole = boxNear(PagePixel(600) + 1000 * kK, PagePixel(74400) - 1000 * kK);
    ASSERT_GE(whole.x0, 0);
    EXPECT_EQ(BoxInk(page, whole), SetGlyphs({&g}, 2));
    EXPECT_NEAR(whole.y1 + 1, PagePixel(74400) - 1000 * kK, 1.0) << Show(whole);

    std::set<int> cuts;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const double px = PagePixel(600) + (kX + k) * kK, py = PagePixel(74400) - (2000 + 300 * k) * kK;
        const InkBox cut = boxNear(px, py);
        ASSERT_GE(cut.x0, 0);
        // The top row is black throughout: its right end is the glyph's, its left end the edge's.
        const int left = cut.x1 + 1 - 2 * g.width, edge = cut.x0;
        ASSERT_GT(edge, left) << Show(cut);
        EXPECT_NEAR(edge, PagePixel(600) + kEdge * kK, 1.0);
        EXPECT_EQ(Height(cut), 2 * g.height);
        const int skip = (edge - left) / 2;
        cuts.insert((edge - left) % 2);
        for (int y = cut.y0 - 2; y <= cut.y1 + 2; ++y)
            for (int x = edge - 2; x <= cut.x1 + 2; ++x) {
                const bool inside = x >= edge && x <= cut.x1 && y >= cut.y0 && y <= cut.y1;
                const bool want = inside && g.at(skip + (x - edge) / 2, (y - cut.y0) / 2);
                ASSERT_EQ(page.at(x, y), want) << "pixel " << x - edge << ", " << y - cut.y0;
            }
    }
    // The four pens a plotter unit apart cut the glyph at an even and at an odd pixel.
    EXPECT_EQ(cuts.size(), 2u);
}

}  // namespace
