// HP-GL/2 labels on the page in the stick and arc fonts: the default label's cell and ink box,
// the label origins, directions, paths, sizes, spacing, slant, line feeds, tabs and backspace by
// their ink boxes; the pen after a label or CP exactly, through the PCL cursor of ESC % 1 A and a
// PCL square drawn there; what draws nothing; the terminator; stroke weights and symbol mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/fontrom_layout.hpp"
#include "support/font_env.hpp"
#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::PagePixel;
using testsupport::PlotPages;
using testsupport::RunJobPages;
using testsupport::Show;

const std::string kEtx = "\x03";

// The default Letter portrait frame HP-GL/2 takes over: corners (600, 2400) and (58200, 74400)
// in 1/7200 inch.
const float kX1 = PagePixel(600), kY2 = PagePixel(74400);
constexpr double kK = 600.0 / 1016.0;

// The default stick cell: 9.0553 characters per inch, 11.5 points.
const double kCell = double(9600.0f / 9.0553f);
const int32_t kCellW = int32_t(kCell + 0.5);                       // 1060 sixteenths of a dot
const int32_t kCellH = int32_t(kCell * 1.4398 + 0.5);              // 1526
const int32_t kW = (4 * kCellW + 3) / 6, kH = (4 * kCellH + 3) / 6;  // character width and height
const int32_t kLineFeed = int32_t(double(float(kCell * 4.0 / 3.0)) * 1.4398 + 0.5);
constexpr double kPen = 1017.0 / 320.0;  // the stroke's half width, pixels (weight 0)

// Pages of one job: each entry is one page of HP-GL/2 commands.
std::vector<BitImage> Pages(const std::vector<std::string>& hpgl) {
    return PlotPages(hpgl, {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"});
}
InkBox Box(const BitImage& page) {
    const std::optional<InkBox> b = FindInkBox(page);
    return b ? *b : InkBox{-1, -1, -1, -1};
}
int Width(const InkBox& b) { return b.x1 - b.x0 + 1; }
int Height(const InkBox& b) { return b.y1 - b.y0 + 1; }
// The page pixel of a pen at plotter units (x, y) under IN.
double PageX(float x) { return kX1 + double(x * float(kK)); }
double PageY(float y) { return kY2 - double(y * float(kK)); }

// Up to 20 labels on one page, each in a cell of 2000 plotter units with the pen at its centre
// (after IN): the ink box of each cell.
struct Cell {
    float x, y;  // the pen, plotter units
    InkBox box;
};
std::vector<Cell> Grid(const std::vector<std::string>& cases, BitImage* out = nullptr) {
    std::string hpgl;
    std::vector<Cell> cells;
    for (size_t i = 0; i < cases.size(); ++i) {
        const float x = 1000.0f + float(i % 4) * 2000.0f, y = 1000.0f + float(i / 4) * 2000.0f;
        hpgl += "IN;PA" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ";" + cases[i];
        cells.push_back({x, y, {-1, -1, -1, -1}});
    }
    const std::vector<BitImage> pages = Pages({hpgl});
    if (pages.size() != 1) return cells;
    const BitImage& page = pages[0];
    const int half = int(1000 * kK) - 1;
    for (Cell& c : cells) {
        const int cx = int(PageX(c.x)), cy = int(PageY(c.y));
        c.box = FindInkBox(page, {cx - half, cy - half, cx + half, cy + half}).value_or(c.box);
    }
    if (out) *out = page;
    return cells;
}

TEST(HpglLabelE2E, DefaultLabelAndItsOrigins) {
    const int kOrigins[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21};
    std::vector<std::string> cases;
    for (int lo : kOrigins) cases.push_back("LO" + std::to_string(lo) + ";LBABC" + kEtx);
    const std::vector<Cell> cells = Grid(cases);

    // LO 1: the text stands on the pen: three cells of 1060 sixteenths, capitals H high.
    const InkBox first = cells[0].box;
    const double px = PageX(cells[0].x), py = PageY(cells[0].y);
    EXPECT_NEAR(first.y1, py + kPen, 1.5) << Show(first);
    EXPECT_NEAR(first.y0, py - kH / 16.0 - kPen, 1.5) << Show(first);
    EXPECT_GE(first.x0, px - kPen - 1.5);
    EXPECT_LE(first.x1, px + 3 * kCellW / 16.0);
    EXPECT_GE(first.x1, px + 2 * kCellW / 16.0 + kW / 16.0 / 2);

    // The others are shifted by the origin table: the extent is the text's width without the
    // blank after the last character, the height the character height; 11 to 19 move a third of
    // the cell further.
    const int32_t w = 3 * kCellW - (kCellW - kW), h = kH, d = kCellW / 3;
    for (size_t i = 1; i < std::size(kOrigins); ++i) {
        const int lo = kOrigins[i];
        SCOPED_TRACE("LO " + std::to_string(lo));
        const int col = lo == 21 ? 0 : (lo % 10 - 1) / 3, row = lo == 21 ? 0 : (lo % 10 - 1) % 3;
        int32_t dx = col == 0 ? 0 : col == 1 ? -(w / 2) : -w;
        int32_t dy = row == 0 ? 0 : row == 1 ? -(h / 2) : -h;
        if (lo > 10 && lo < 20) {
            dx += col == 0 ? d : col == 2 ? -d : 0;
            dy += row == 0 ? d : row == 2 ? -d : 0;
        }
        const InkBox b = cells[i].box;
        const double ox = PageX(cells[i].x) - px, oy = PageY(cells[i].y) - py;  // the cell's offset
        EXPECT_NEAR(b.x0 - first.x0 - ox, dx / 16.0, 1.0) << Show(b);
        EXPECT_NEAR(b.y0 - first.y0 - oy, -dy / 16.0, 1.0) << Show(b);
        EXPECT_NEAR(Width(b), Width(first), 1);  // the same strokes at another sub-pixel phase
        EXPECT_NEAR(Height(b), Height(first), 1);
    }
}

TEST(HpglLabelE2E, DirectionsPathsSizesSpacingAndSlant) {
    const std::vector<Cell> c = Grid({
        "LBABC" + kEtx,          // 0 reference
        "DI1,1;LBABC" + kEtx,    // 1 up to the right
        "DI-1,1;LBABC" + kEtx,   // 2 up to the left
        "DV1;LBABC" + kEtx,      // 3 downwards, its end on the pen
        "DV2;LBABC" + kEtx,      // 4 right to left
        "DV3;LBABC" + kEtx,      // 5 upwards from the pen
        "ES1;LBABC" + kEtx,      // 6 a cell of extra space
        "LBH" + kEtx,            // 7
        "SL1;LBH" + kEtx,        // 8 slanted 45 degrees
        "SI0.5,1;LBAB" + kEtx,   // 9 0.5 cm by 1 cm
        "SD2,1;LBiiii" + kEtx,   // 10 arc font, narrow letters
        "SD2,1;LBWWWW" + kEtx,   // 11 arc font, wide letters
        "LBAB\r\nAB" + kEtx,     // 12 two lines
        "LB\tA" + kEtx,          // 13 a tab at the carriage-return point
        "LBA\tA" + kEtx,         // 14 ... and one cell further
        "LBA" + kEtx,            // 15 one letter
        "LBA\b_" + kEtx,         // 16 overstrike
    });
    std::vector<InkBox> b;
    std::vector<double> px, py;
    for (const Cell& cell : c) b.push_back(cell.box), px.push_back(PageX(cell.x)), py.push_back(PageY(cell.y));
    const double advance = kCellW / 16.0, height = kH / 16.0;

    EXPECT_GT(b[1].x1, px[1] + 100) << Show(b[1]);  // DI 1,1: up and to the right of the pen
    EXPECT_LT(b[1].y0, py[1] - 100);
    EXPECT_GT(b[1].x0, px[1] - height);
    EXPECT_LT(b[2].x0, px[2] - 100) << Show(b[2]);  // DI -1,1: up and to the left
    EXPECT_LT(b[2].y0, py[2] - 100);
    EXPECT_LT(b[2].x1, px[2] + height);
    EXPECT_GT(Height(b[3]), 2 * Width(b[3])) << Show(b[3]);  // DV 1: a column ending on the pen
    EXPECT_NEAR(b[3].y1, py[3] + kPen, 1.5);
    EXPECT_EQ(Height(b[4]), Height(b[0])) << Show(b[4]);  // DV 2: a row, right to left
    EXPECT_NEAR(Width(b[4]), Width(b[0]), 2);
    EXPECT_GT(Height(b[5]), 2 * Width(b[5])) << Show(b[5]);  // DV 3: a column from the pen up
    EXPECT_LT(b[5].y0, py[5] - 2 * advance);
    EXPECT_NEAR(Width(b[6]) - Width(b[0]), 2 * advance, 2) << Show(b[6]);  // ES 1
    EXPECT_NEAR(Width(b[8]) - Width(b[7]), height, 2) << Show(b[8]);       // SL 1
    EXPECT_NEAR(Height(b[8]), Height(b[7]), 2 * kPen + 1);  // the stroke ends are slanted too
    // SI 0.5,1: a character 1 cm high, its half pen width 0.5 cm x 1.5 / 320 rounded to half a pixel.
    const double siPen = std::round(0.5 / 2.54 * 9600 * 1.5 / 320 * 2) / 2;
    EXPECT_NEAR(Height(b[9]), 600 / 2.54 + 2 * siPen, 2) << Show(b[9]);
    EXPECT_GT(Width(b[11]), 2 * Width(b[10]));  // the arc font is proportional
    EXPECT_NEAR(Height(b[12]) - Height(b[0]), kLineFeed / 16.0, 1.5) << Show(b[12]);  // CR LF
    EXPECT_NEAR(b[12].x0 - px[12], b[0].x0 - px[0], 1.0);
    EXPECT_NEAR((b[13].x0 - px[13]) - (b[15].x0 - px[15]), 8 * advance, 1.0) << Show(b[13]);  // 8 cells on
    EXPECT_NEAR(b[14].x1 - px[14], b[13].x1 - px[13], 1.0);  // the same stop from one cell further
    EXPECT_LE(Width(b[16]), advance + 2 * kPen + 1) << Show(b[16]);  // A and _ share one cell
    EXPECT_GT(Height(b[16]), Height(b[15]));
}

// Pen positions: the labels draw nothing (CF 1,0) and ESC % 1 A hands the pen to PCL, which draws
// a 10 x 10-dot square there.
InkBox SquareAtFramePixel(float x, float y) {
    auto units = [](float v) { return int32_t(float(double(v) - 0.51) * 12.0f); };
    const int32_t cx = units(kX1 + x), cy = units(kY2 - y);
    const int a = (cx - 600 + 6) / 12, b = (cy + 1200 + 6) / 12;
    return {a + 50, b - 100, a + 59, b - 91};
}

TEST(HpglLabelE2E, PenAfterLabelsAndCarriageReturnsIsExact) {
    struct Case {
        const char* what;
        std::string hpgl;
        float x, y;  // frame pixels; NAN: where the same job without the label leaves it
    };
    // CP s,l moves the carriage-return point against the line feed by l lines; CP then goes one
    // line feed below it (the page ends just below the frame: the tests stay above it).
    const double lf = kLineFeed / 16.0;
    const float twoUp = float(2.0 * lf), oneUp = float(double(twoUp) - lf);
    const Case kCases[] = {
        {"LB ABC moves three cells", "IN;CF1,0;LBABC" + kEtx, 3 * float(kCellW) / 16.0f, 0.0f},
        {"CP 0,1 goes a line up", "IN;CP0,1;", 0.0f, float(lf)},
        {"CP goes a line below the carriage-return point", "IN;CP0,2;CP;", 0.0f, oneUp},
        {"CP after a label starts the next line", "IN;CP0,2;CF1,0;LBABC" + kEtx + "CP;", 0.0f, oneUp},
        {"SR 1,1 on a 10-inch extent: cells of 1440", "IN;IP0,0,10160,10160;SR1,1;CF1,0;LBAA" + kEtx, 180.0f, 0.0f},
        {"SL 12 refuses the label and keeps the pen", "IN;SL12;LBPA0,0;PD4000,4000;" + kEtx, 0.0f, 0.0f},
        {"an empty label", "IN;LB" + kEtx, 0.0f, 0.0f},
        {"LO 5 leaves the pen where it was", "IN;PA1000,1000;LO5;CF1,0;LBABC" + kEtx, NAN, NAN},
    };
    std::vector<std::string> jobs;
    for (const Case& c : kCases) jobs.push_back(c.hpgl);
    jobs.push_back("IN;PA1000,1000;");  // the reference for LO 5
    std::string pcl = kEsc + "E";
    for (const std::string& h : jobs) pcl += kEsc + "%1B" + h + kEsc + "%1A" + kEsc + "*c5a5b0P\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.pages.size(), jobs.size());
    const InkBox reference = Box(job.pages.back());
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.what);
        const InkBox expected = std::isnan(c.x) ? reference : SquareAtFramePixel(c.x, c.y);
        EXPECT_TRUE(IsExactlyRectangle(job.pages[i], expected))
            << "expected " << Show(expected) << ", ink box " << Show(Box(job.pages[i]));
    }
}

TEST(HpglLabelE2E, TerminatorAndWhatDrawsNothing) {
    const std::vector<Cell> c = Grid({
        "LBAB*" + kEtx,                   // 0 the star printed
        "LBAB" + kEtx,                    // 1 without it
        "DT*,0;LBAB*",                    // 2 the terminator printed
        "DT*,1;LBAB*",                    // 3 the terminator not printed
        "DT*;LBAB*DT;",                   // 4 mode 1 by default
        "CF1,0;LBABC" + kEtx,             // 5 character fill without edge: nothing
        "SL12;LBPR500,0;PD;PU;" + kEtx,   // 6 refused: the text is consumed, not run
        "LB" + kEtx,                      // 7 empty
    });
    // The same text as another cell's: the same ink box up to the cells' sub-pixel phase.
    auto same = [&](size_t i, size_t j) {
        const InkBox &a = c[i].box, &b = c[j].box;
        const double dx = PageX(c[i].x) - PageX(c[j].x), dy = PageY(c[i].y) - PageY(c[j].y);
        return std::abs(a.x0 - b.x0 - dx) <= 1 && std::abs(a.x1 - b.x1 - dx) <= 1 &&
               std::abs(a.y0 - b.y0 - dy) <= 1 && std::abs(a.y1 - b.y1 - dy) <= 1;
    };
    EXPECT_TRUE(same(2, 0)) << Show(c[2].box) << Show(c[0].box);
    EXPECT_TRUE(same(3, 1)) << Show(c[3].box) << Show(c[1].box);
    EXPECT_TRUE(same(4, 1)) << Show(c[4].box) << Show(c[1].box);
    EXPECT_FALSE(same(0, 1));
    for (size_t i = 5; i < 8; ++i) EXPECT_EQ(c[i].box.x0, -1) << i << " " << Show(c[i].box);

    // DT with ESC: the escape sequence that follows is the scanner's: ESC E resets, the page with
    // the line is printed and nothing of it is read as text.
    const std::string line = "IN;SP1;PA0,1000;PD2000,1000;";
    const JobPages reset = RunJobPages(JobRequest{.pcl = kEsc + "E" + kEsc + "%0B" + line + "DT" + kEsc + "E"});
    ASSERT_EQ(reset.process.exitStatus, 0) << reset.process.err;
    ASSERT_EQ(reset.pages.size(), 1u);
    const JobPages plain = RunJobPages(JobRequest{.pcl = kEsc + "E" + kEsc + "%0B" + line + kEsc + "E"});
    ASSERT_EQ(plain.pages.size(), 1u);
    EXPECT_EQ(Box(reset.pages[0]), Box(plain.pages[0]));
}

TEST(HpglLabelE2E, StrokeWeightsAndSymbolMode) {
    BitImage page;
    const std::vector<Cell> c = Grid({
        "SP1;SD6,-7;LBH" + kEtx,
        "SP1;LBH" + kEtx,
        "SP1;SD6,7;LBH" + kEtx,
        "SP1;PW1;SD6,9999;LBH" + kEtx,  // the pen's own width: 1 mm
        "SP1;SM*;PR100,-200;",          // the star on the vertex
        "SP1;SM*;PR100,-200,-300,0;",   // a star on each vertex
    }, &page);
    std::vector<size_t> ink;
    for (size_t i = 0; i < 4; ++i) ink.push_back(CountInk(page, c[i].box));
    EXPECT_LT(ink[0], ink[1]);
    EXPECT_LT(ink[1], ink[2]);
    EXPECT_LT(ink[2], ink[3]);
    // Weight 7 strokes are 2.35 times as wide: the H's strokes carry about that much more ink.
    EXPECT_NEAR(double(ink[2]) / double(ink[1]), 2.35, 0.35);

    const InkBox star = c[4].box;
    EXPECT_NEAR((star.x0 + star.x1) / 2.0, PageX(c[4].x + 100), 1.0) << Show(star);
    EXPECT_NEAR((star.y0 + star.y1) / 2.0, PageY(c[4].y - 200), 1.0) << Show(star);
    EXPECT_LT(Width(star), kCellW / 16);
    const InkBox two = c[5].box;  // the second star 300 units left of the first
    EXPECT_NEAR(two.x0 - PageX(c[5].x - 200), star.x0 - PageX(c[4].x + 100), 1.0) << Show(two);
    EXPECT_NEAR(two.x1 - PageX(c[5].x + 100), star.x1 - PageX(c[4].x + 100), 1.0);
    EXPECT_NEAR(two.y0 - PageY(c[5].y - 200), star.y0 - PageY(c[4].y - 200), 1.0);
}

// Text that once divided by zero or read past its line: a zero tab (ES -1 makes the advance 0),
// a two-byte lead byte at the end of a line; set 5 shows Roman-8's upper half for 0x20 to 0x7F.
TEST(HpglLabelE2E, ZeroTabsLeadBytesAndSetFive) {
    const std::vector<Cell> c = Grid({
        "LBA" + kEtx,             // 0
        "ES-1;LB\tA" + kEtx,      // 1 the tab moves nothing
        "SD1,5;LBA" + kEtx,       // 2 Roman-8 0xC1
        "SD1,5;LB\xc1" + kEtx,    // 3 the same glyph
    });
    auto rel = [&](size_t i) {
        const InkBox& b = c[i].box;
        const int x = int(PageX(c[i].x)), y = int(PageY(c[i].y));
        return InkBox{b.x0 - x, b.y0 - y, b.x1 - x, b.y1 - y};
    };
    EXPECT_NEAR(rel(1).x0, rel(0).x0, 1) << Show(c[1].box);
    EXPECT_NEAR(rel(1).x1, rel(0).x1, 1);
    EXPECT_NE(c[2].box.x0, -1);
    EXPECT_FALSE(std::abs(rel(2).x0 - rel(0).x0) <= 1 && std::abs(rel(2).y0 - rel(0).y0) <= 1 &&
                 std::abs(rel(2).x1 - rel(0).x1) <= 1)
        << Show(c[2].box);
    EXPECT_NEAR(rel(3).x0, rel(2).x0, 1);
    EXPECT_NEAR(rel(3).y0, rel(2).y0, 1);

    // Two-byte text: a lead byte that ends the line is dropped with nothing read after it.
    const std::string job = kEsc + "E" + kEsc + "&t83P" + kEsc + "%0BIN;PA1000,1000;LBA\xc3\r\nA\xc3" + kEtx + kEsc + "%0A\f";
    const JobPages two = RunJobPages(JobRequest{.pcl = job, .extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
    ASSERT_EQ(two.process.exitStatus, 0) << two.process.err;
    ASSERT_EQ(two.pages.size(), 1u);
    const InkBox b = Box(two.pages[0]);
    EXPECT_NEAR(b.y1 - PageY(1000), kLineFeed / 16.0 + kPen, 2.5) << Show(b);  // "A" on two lines
    EXPECT_LE(b.x1, PageX(1000) + kCellW / 16.0) << Show(b);
}

// A damaged ROM: a glyph whose table entry points past the ROM draws nothing; a glyph that runs
// into the ROM's end without its end mark stops there. Stick and arc fonts alike.
TEST(HpglLabelE2E, GlyphReadsStayInsideTheFontRom) {
    std::vector<U8> rom = testsupport::BuiltFontRom();
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) rom[at + size_t(i)] = U8(v >> (8 * i));
    };
    for (uint32_t font : {fontrom::kStickFontOffset, fontrom::kArcFontOffset}) {
        put32(font + 4 * ('A' - 0x20), 0x7FFFFFF0u);                          // past the ROM
        put32(font + 4 * ('B' - 0x20), uint32_t(rom.size() - 12 - font));  // its last 12 bytes
    }
    for (size_t i = rom.size() - 12; i < rom.size(); ++i) rom[i] = 0x01;  // points, no end mark
    testsupport::TempDir dir;
    const auto file = dir.Write("rom.bin", std::string(rom.begin(), rom.end()));
    const std::string pcl = kEsc + "E" + kEsc + "%0BIN;PA1000,1000;LBAB" + kEtx + "PA1000,3000;SD2,1;LBAB" + kEtx +
                            "PA1000,5000;SD;LBC" + kEtx + kEsc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = {"-font", file.string()}});
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.pages.size(), 1u);
    // The undamaged C is drawn; nothing of A reaches the page (B's few strokes stay near the pen).
    const InkBox b = Box(job.pages[0]);
    EXPECT_NEAR(b.y0, PageY(5000) - kH / 16.0 - kPen, 2) << Show(b);
}

}  // namespace
