// HP-GL/2's coordinate system seen through the PCL cursor: a job enters HP-GL/2 with ESC % 1 B,
// moves the pen, leaves with ESC % 1 A and paints a 10 x 10-dot square at the cursor. The
// square's corner is checked exactly against this test's own computation: the picture frame
// handed over in 1/7200 inch, page pixels of position / 12 + 0.51, the pen's frame position
// through the scaling and rotation, and back as (pixel - 0.51) x 12 truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::PagePixel;
using testsupport::RunJobPages;
using testsupport::Show;

constexpr double kK = 600.0 / 1016.0;

struct Pt {
    int32_t x, y;
};

// The Letter logical page of an orientation: corner on the paper and extents, dots.
struct LogicalPage {
    int ox, oy, w, h;
};
LogicalPage PageOf(int orientation) {
    return orientation & 1 ? LogicalPage{-100, 20, 6360, 5100} : LogicalPage{50, -100, 4800, 6600};
}

// Logical page to paper and back, 1/7200 inch, as the page model turns them.
Pt LpToPa(int o, Pt p) {
    const LogicalPage g = PageOf(o);
    const int OX = g.ox * 12, OY = g.oy * 12, W = (g.w - 1) * 12, H = (g.h - 1) * 12;
    switch (o) {
        case 0: return {p.x + OX, p.y + OY};
        case 1: return {p.y + OX, W + OY - p.x};
        case 2: return {W + OX - p.x, H + OY - p.y};
        default: return {H + OX - p.y, p.x + OY};
    }
}
Pt PaToLp(int o, Pt p) {
    const LogicalPage g = PageOf(o);
    const int OX = g.ox * 12, OY = g.oy * 12, W = (g.w - 1) * 12, H = (g.h - 1) * 12;
    switch (o) {
        case 0: return {p.x - OX, p.y - OY};
        case 1: return {OY + W - p.y, p.x - OX};
        case 2: return {OX + W - p.x, OY + H - p.y};
        default: return {p.y - OY, OX + H - p.x};
    }
}

// The square at a physical cursor (1/7200 inch): the cursor as a logical dot, the square's 10 x
// 10 dots turned onto the paper.
InkBox SquareAt(int o, Pt cursor) {
    const Pt lp = PaToLp(o, cursor);
    const int a = (lp.x + 6) / 12, b = (lp.y + 6) / 12;
    const LogicalPage g = PageOf(o);
    auto paper = [&](int x, int y) -> Pt {
        switch (o) {
            case 0: return {x + g.ox, y + g.oy};
            case 1: return {y + g.ox, g.w - 1 + g.oy - x};
            case 2: return {g.w - 1 + g.ox - x, g.h - 1 + g.oy - y};
            default: return {g.h - 1 + g.ox - y, x + g.oy};
        }
    };
    const Pt c1 = paper(a, b), c2 = paper(a + 9, b + 9);
    return {std::min(c1.x, c2.x), std::min(c1.y, c2.y), std::max(c1.x, c2.x), std::max(c1.y, c2.y)};
}

// The picture frame: extents and anchor in logical units; the default frame when width is 0.
struct Frame {
    int width = 0, height = 0;  // decipoints
    int anchorX = 0, anchorY = 0;
};

// What HP-GL/2 is handed and derives from it, computed as the interpreter does.
struct Context {
    int o = 0;
    float plotX = 0, plotY = 0;            // plot size as given, inches (0: none)
    Pt pf1{}, pf2{};                       // frame corners, 1/7200 inch
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // frame corners, page pixels
    float pfWidth = 0, pfLength = 0;       // plotter units along the page's x, y
    float ratioX = 1, ratioY = 1;
    bool upright() const { return o % 2 == 0; }
    // Frame extents in plotter units along the frame's x and y.
    float ex() const { return upright() ? pfWidth : pfLength; }
    float ey() const { return upright() ? pfLength : pfWidth; }
    float wr() const { return float(double(upright() ? ratioX : ratioY) * kK); }  // along frame x
    float lr() const { return float(double(upright() ? ratioY : ratioX) * kK); }
};

Context MakeContext(int o, const Frame& frame, float plotH, float plotV) {
    Context c;
    c.o = o;
    const LogicalPage g = PageOf(o);
    const int fw = frame.width ? frame.width * 10 : g.w * 12;
    const int fh = frame.height ? frame.height * 10 : g.h * 12 - 7200;
    // The anchor is a cursor position: its y counts from the top margin (3600 units).
    const Pt a = LpToPa(o, {frame.width ? frame.anchorX : 0, (frame.width ? frame.anchorY : 0) + 3600});
    switch (o) {
        case 0: c.pf1 = a, c.pf2 = {a.x + fw, a.y + fh}; break;
        case 1: c.pf1 = {a.x, a.y - fw}, c.pf2 = {a.x + fh, a.y}; break;
        case 2: c.pf1 = {a.x - fw, a.y - fh}, c.pf2 = a; break;
        default: c.pf1 = {a.x - fh, a.y}, c.pf2 = {a.x, a.y + fw}; break;
    }
    c.X1 = PagePixel(c.pf1.x), c.Y1 = PagePixel(c.pf1.y);
    c.X2 = PagePixel(c.pf2.x), c.Y2 = PagePixel(c.pf2.y);
    c.pfWidth = float(double(float(c.pf2.x) / 12.0f - float(c.pf1.x) / 12.0f) * (1016.0 / 600.0));
    c.pfLength = float(double(float(c.pf2.y) / 12.0f - float(c.pf1.y) / 12.0f) * (1016.0 / 600.0));
    const float h = plotH ? plotH : float(fw / 7200.0), v = plotV ? plotV : float(fh / 7200.0);
    const float px = o & 1 ? v : h, py = o & 1 ? h : v;
    c.ratioX = c.pfWidth / (px * 1016.0f);
    c.ratioY = c.pfLength / (py * 1016.0f);
    return c;
}

// A frame pixel on the paper (rotation 0 plus the orientation), then back to 1/7200 inch.
Pt CursorOf(const Context& c, float x, float y, int ro = 0) {
    float px, py;
    switch ((ro + 90 * c.o) % 360) {
        case 0: px = c.X1 + x, py = c.Y2 - y; break;
        case 90: px = c.X2 - y, py = c.Y2 - x; break;
        case 180: px = c.X2 - x, py = c.Y1 + y; break;
        default: px = c.X1 + y, py = c.Y1 + x; break;
    }
    auto units = [](float v) { return int32_t(float(double(v) - 0.51) * 12.0f); };
    return {units(px), units(py)};
}

// Scaling with SC 0,100,0,100 from the default points (plot-size ratios off): frame pixels per
// user unit along x and y.
float AnisoFactor(float extent) { return extent * 0.5905512f / 100.0f; }

struct CursorCase {
    const char* what;
    int orientation = 0;
    Frame frame = {};
    float plotH = 0, plotV = 0;
    std::string hpgl;
    std::function<Pt(const Context&)> cursor;
};

std::string PclSetup(const CursorCase& c) {
    std::string s = kEsc + "E" + kEsc + "&l" + std::to_string(c.orientation) + "O";
    if (c.frame.width) {
        s += kEsc + "&u7200D" + kEsc + "*p" + std::to_string(c.frame.anchorX) + "x" +
             std::to_string(c.frame.anchorY) + "Y" + kEsc + "*c0T" + kEsc + "&u300D";
        s += kEsc + "*c" + std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height) + "Y";
    }
    auto size = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", double(v));
        return std::string(text);
    };
    if (c.plotH) s += kEsc + "*c" + size(c.plotH) + "K";
    if (c.plotV) s += kEsc + "*c" + size(c.plotV) + "L";
    return s;
}

void RunCases(const std::vector<CursorCase>& cases) {
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Context ctx = MakeContext(c.orientation, c.frame, c.plotH, c.plotV);
        const std::string pcl = PclSetup(c) + kEsc + "%1B" + c.hpgl + kEsc + "%1A" + kEsc + "*c5a5b0P\f";
        const JobPages job = RunJobPages(JobRequest{.pcl = pcl});
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        ASSERT_EQ(job.pages.size(), 1u);
        const InkBox expected = SquareAt(c.orientation, c.cursor(ctx));
        EXPECT_TRUE(IsExactlyRectangle(job.pages[0], expected))
            << "expected " << Show(expected) << ", ink box " << Show(FindInkBox(job.pages[0]));
    }
}

Pt AtP1(const Context& c) { return CursorOf(c, 0, 0); }

TEST(HpglCursorE2E, InitialisationPutsThePenOnP1AtTheFrameOrigin) {
    const Frame custom{3600, 2880, 1200, 9000};  // 5 x 4 inches, anchored at (1200, 9000) units
    std::vector<CursorCase> cases;
    for (int o = 0; o < 4; ++o) {
        cases.push_back({"default frame", o, {}, 0, 0, "IN;", AtP1});
        cases.push_back({"custom frame", o, custom, 0, 0, "IN;", AtP1});
        cases.push_back({"custom frame and plot size", o, custom, 2.5f, 3.0f, "IN;", AtP1});
    }
    RunCases(cases);
}

TEST(HpglCursorE2E, PlotterUnitsScaleByFrameOverPlotSize) {
    // Without user scaling a plotter unit is frame / plot size of a 1/1016 inch.
    auto at = [](const Context& c) { return CursorOf(c, 2000.0f * c.wr(), 1500.0f * c.lr()); };
    const Frame custom{3600, 2880, 1200, 9000};
    RunCases({
        {"no plot size", 0, {}, 0, 0, "IN;PA2000,1500;", at},
        {"plot size larger than the frame", 0, custom, 10.0f, 8.0f, "IN;PA2000,1500;", at},
        {"plot size in landscape", 1, custom, 2.0f, 8.0f, "IN;PA2000,1500;", at},
    });
}

TEST(HpglCursorE2E, ScalingPointsAndUserScaling) {
    const Frame wide{5040, 2160, 600, 9000};  // 7 x 3 inches: wider than high
    auto isoLeft = [](float left) {
        return [left](const Context& c) {
            // Isotropic: the smaller factor on both axes, the x slack placed by left.
            const float pdx = c.ex() * 0.5905512f, pdy = c.ey() * 0.5905512f;
            const float fy = pdy / 100.0f, fx = pdx / 100.0f;
            const float slack = std::fabs(pdx) - std::fabs(fy) * 100.0f;
            const float factx = fx < 0 ? -fy : fy;
            const float u1x = 0.0f - slack * left / factx;
            return CursorOf(c, (0.0f - u1x) * factx, 0.0f);
        };
    };
    RunCases({
        {"SC 0,100,0,100 and PA 50,50: the frame centre",
         0,
         {},
         0,
         0,
         "IN;SC0,100,0,100;PA50,50;",
         [](const Context& c) {
             return CursorOf(c, 50.0f * AnisoFactor(c.ex()), 50.0f * AnisoFactor(c.ey()));
         }},
        {"isotropic, left 0", 0, wide, 0, 0, "IN;SC0,100,0,100,1,0,0;PA0,0;", isoLeft(0.0f)},
        {"isotropic, left 50", 0, wide, 0, 0, "IN;SC0,100,0,100,1,50,0;PA0,0;", isoLeft(0.5f)},
        {"isotropic, left 150 as 100", 0, wide, 0, 0, "IN;SC0,100,0,100,1,150,0;PA0,0;", isoLeft(1.0f)},
        {"isotropic, five values: centred", 0, wide, 0, 0, "IN;SC0,100,0,100,1;PA0,0;", isoLeft(0.5f)},
        {"point factor: one user unit per plotter unit at P1",
         0,
         {},
         3.0f,
         0,
         "IN;SC0,1,0,1,2;PA1000,500;",
         [](const Context& c) { return CursorOf(c, 1000.0f * c.wr(), 500.0f * c.lr()); }},
        {"IP with two values moves P1",
         0,
         {},
         0,
         0,
         "IN;IP1000,800;SC0,100,0,100;PA0,0;",
         [](const Context& c) { return CursorOf(c, 1000.0f * 0.5905512f, 800.0f * 0.5905512f); }},
        {"IP with four values: plot-size ratios apply",
         0,
         {},
         4.0f,
         5.0f,
         "IN;IP1000,800,3000,2000;SC0,100,0,100;PA50,50;",
         [](const Context& c) {
             const float p1x = 1000.0f * c.wr(), p1y = 800.0f * c.lr();
             const float fx = (c.wr() * 2000.0f) / 100.0f, fy = (c.lr() * 1200.0f) / 100.0f;
             return CursorOf(c, 50.0f * fx + p1x, 50.0f * fy + p1y);
         }},
        {"IP 0,0,0,0 widens P2 to (1, 1)",
         0,
         {},
         0,
         0,
         "IN;IP0,0,0,0;SC0,100,0,100;PA100,100;",
         [](const Context& c) {
             const float fx = (c.wr() * 1.0f) / 100.0f, fy = (c.lr() * 1.0f) / 100.0f;
             return CursorOf(c, 100.0f * fx, 100.0f * fy);
         }},
        {"IR 50,50 puts P1 at the frame centre",
         0,
         {},
         0,
         0,
         "IN;IR50,50;SC0,100,0,100;PA0,0;",
         [](const Context& c) {
             return CursorOf(c, 0.5f * c.ex() * 0.5905512f, 0.5f * c.ey() * 0.5905512f);
         }},
        {"PR adds to the pen",
         0,
         {},
         0,
         0,
         "IN;PA1000,1000;PR500,-200;",
         [](const Context& c) { return CursorOf(c, 1500.0f * c.wr(), 800.0f * c.lr()); }},
        {"PU after PR moves relatively",
         0,
         {},
         0,
         0,
         "IN;PR1000,1000;PU500,-200;",
         [](const Context& c) { return CursorOf(c, 1500.0f * c.wr(), 800.0f * c.lr()); }},
    });
}

TEST(HpglCursorE2E, RotationKeepsThePenWhereItIsOnThePage) {
    auto stays = [](const Context& c) { return CursorOf(c, 1000.0f * c.wr(), 2000.0f * c.lr()); };
    // The pen's page position passes the rotation and back: the same page pixel to within the
    // float arithmetic of the two turns, which here is exact.
    RunCases({
        {"RO 90", 0, {}, 0, 0, "IN;PA1000,2000;RO90;", stays},
        {"RO 180", 0, {}, 0, 0, "IN;PA1000,2000;RO180;", stays},
        {"RO 270", 0, {}, 0, 0, "IN;PA1000,2000;RO270;", stays},
        {"RO 450 is RO 90", 0, {}, 0, 0, "IN;PA1000,2000;RO450;", stays},
        {"RO -90 is RO 270", 0, {}, 0, 0, "IN;PA1000,2000;RO-90;", stays},
        {"RO 45 is ignored", 0, {}, 0, 0, "IN;PA1000,2000;RO45;", stays},
        {"landscape, RO 90", 1, {}, 0, 0, "IN;PA1000,2000;RO90;", stays},
        {"after RO 90 the axes turn: PA 0,0 is the new origin corner",
         0,
         {3600, 2880, 1200, 9000},
         0,
         0,
         "IN;RO90;PA0,0;",
         [](const Context& c) { return CursorOf(c, 0, 0, 90); }},
    });
}

TEST(HpglCursorE2E, ScannerCases) {
    auto at = [](float x, float y) {
        return [x, y](const Context& c) { return CursorOf(c, x * c.wr(), y * c.lr()); };
    };
    RunCases({
        {"PA", 0, {}, 0, 0, "IN;PA1000,1000;", at(1000, 1000)},
        {"pa", 0, {}, 0, 0, "in;pa1000,1000;", at(1000, 1000)},
        {"Pa", 0, {}, 0, 0, "IN;Pa1000,1000;", at(1000, 1000)},
        {"XPA: the X is passed over", 0, {}, 0, 0, "IN;XPA1000,1000;", at(1000, 1000)},
        {"P LF A", 0, {}, 0, 0, "IN;P\nA1000,1000;", at(1000, 1000)},
        {"LF inside a number joins its digits", 0, {}, 0, 0, "IN;PA10\r\n00,1000;", at(1000, 1000)},
        {"separators and signs", 0, {}, 0, 0, "IN;PA 1000 +500;PR.5.5,-.5-.5;", at(1000, 500)},
        {"PA1073741824,0 is ignored", 0, {}, 0, 0, "IN;PA1000,1000;PA1073741824,0;", at(1000, 1000)},
        {"PA1073741823,0 is accepted, PA-1073741824,0 too",
         0,
         {},
         0,
         0,
         "IN;PA1073741823,0;PA-1073741824,0;PA1000,1000;",
         at(1000, 1000)},
        {"an odd count stops after the last pair", 0, {}, 0, 0, "IN;PA1000,1000,5;", at(1000, 1000)},
        {"CO skips its quoted text", 0, {}, 0, 0, "IN;CO\"PA5000,5000;\"PA1000,1000;", at(1000, 1000)},
        {"CO without quotes takes one character", 0, {}, 0, 0, "IN;COXPA1000,1000;", at(1000, 1000)},
        {"UR and WR are consumed", 0, {}, 0, 0, "IN;UR;WR;PA1000,1000;", at(1000, 1000)},
        {"labels are read up to their terminator",
         0,
         {},
         0,
         0,
         "IN;LBPA5000,5000;\x03PA1000,1000;",
         at(1000, 1000)},
        {"DT sets the terminator", 0, {}, 0, 0, "IN;DT*;LBPA5000,5000*PA1000,1000;", at(1000, 1000)},
        {"ESC % 0 B inside HP-GL/2 is ignored",
         0,
         {},
         0,
         0,
         "IN;" + kEsc + "%0BPA1000,1000;",
         at(1000, 1000)},
        {"other escape sequences are scanned as characters",
         0,
         {},
         0,
         0,
         "IN;" + kEsc + "&l1OPA1000,1000;",
         at(1000, 1000)},
        {"escape sequences inside a number are transparent",
         0,
         {},
         0,
         0,
         "IN;PA10" + kEsc + "%0B00,1000;",
         at(1000, 1000)},
    });
}

// The cursor where PCL left it, as ESC % # B hands it over (dots (600, 1100) of the page).
TEST(HpglCursorE2E, EntryAndExitHandOverTheCursor) {
    const std::string at300x400 = kEsc + "E" + kEsc + "*p300x400Y";
    const InkBox pclSquare{650, 1000, 659, 1009};
    struct Case {
        const char* what;
        std::string pcl;
        std::optional<InkBox> box;  // none: compare with the HP-GL/2 origin
    };
    const Context ctx = MakeContext(0, {}, 0, 0);
    const InkBox origin = SquareAt(0, AtP1(ctx));
    const Case kCases[] = {
        {"ESC % 1 B and ESC % 1 A: the pen starts and ends at the cursor",
         at300x400 + kEsc + "%1B" + kEsc + "%1A", pclSquare},
        {"ESC % 1 B and ESC % -1 A", at300x400 + kEsc + "%1B" + kEsc + "%-1A", pclSquare},
        {"ESC % 0 A leaves the cursor where PCL had it",
         at300x400 + kEsc + "%1BIN;PA1000,1000;" + kEsc + "%0A", pclSquare},
        {"ESC % 0 B starts at P1", at300x400 + kEsc + "%0B" + kEsc + "%1A", origin},
        {"entering twice keeps the pen",
         at300x400 + kEsc + "%1B" + kEsc + "%0A" + kEsc + "%0B" + kEsc + "%1A", pclSquare},
        {"a plot size between puts it back on P1",
         at300x400 + kEsc + "%1B" + kEsc + "%0A" + kEsc + "*c5K" + kEsc + "%0B" + kEsc + "%1A", origin},
        {"ESC E inside a number resets the job: the cursor at its home",
         kEsc + "E" + kEsc + "%1BIN;PA10" + kEsc + "E00,1000;", InkBox{50, 270, 59, 279}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages job = RunJobPages(JobRequest{.pcl = c.pcl + kEsc + "*c5a5b0P\f"});
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_TRUE(IsExactlyRectangle(job.pages[0], c.box.value_or(origin)))
            << "expected " << Show(c.box.value_or(origin)) << ", ink box " << Show(FindInkBox(job.pages[0]));
    }
}

}  // namespace
