// HP-GL/2 strokes on the page: bands of the pen's width checked pixel by pixel where the
// rectangle path fixes them (the test recomputes the frame, the scaling and the 16.16 page
// positions), line ends and joins by their ink boxes and corner pixels, transparency and merge
// control against a PCL rectangle, the window and a pen far off the page, and PE against the
// same moves written with PA and PD.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::BitImage;
using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::RunJobPages;
using testsupport::Show;

// The default Letter portrait frame as HP-GL/2 takes it over: corners (600, 2400) and
// (58200, 74400) in 1/7200 inch, no plot size.
const testsupport::HpglFrame kF = testsupport::DefaultHpglFrame();
int32_t Fix(float v) { return int32_t(double(v) * 65536.0); }
const int32_t kFixX1 = Fix(kF.X1), kFixY2 = Fix(kF.Y2);  // 16.16
// Page x and y (16.16) of a point in plotter units.
int32_t PX(float x) { return kFixX1 + Fix(x * kF.wr); }
int32_t PY(float y) { return kFixY2 - Fix(y * kF.lr); }
constexpr int32_t kW = 12 << 16;  // PW 1: a half width of 11.81 rounded to 12 pixels

JobPages RunJob(const std::string& pcl) { return RunJobPages(JobRequest{.pcl = pcl}); }
std::string Hpgl(const std::string& commands, const std::string& before = "") {
    return kEsc + "E" + before + kEsc + "%0B" + commands + kEsc + "%0A\f";
}
TEST(HpglStrokeE2E, AxisAlignedBandsTakeTheRectanglePath) {
    struct Case {
        const char* what;
        std::string hpgl;
        InkBox box;
    };
    const Case kCases[] = {
        {"horizontal",
         "IN;SP1;PW1;PA1000,1000;PD3000,1000;",
         {PX(1000) >> 16, (PY(1000) - kW) >> 16, PX(3000) >> 16, (PY(1000) + kW) >> 16}},
        {"vertical",
         "IN;SP1;PW1;PA1000,1000;PD1000,3000;",
         {(PX(1000) - kW) >> 16, PY(3000) >> 16, (PX(1000) + kW) >> 16, PY(1000) >> 16}},
        {"square ends reach a half width further",
         "IN;SP1;PW1;LA1,2;PA1000,1000;PD3000,1000;",
         {(PX(1000) - kW) >> 16, (PY(1000) - kW) >> 16, (PX(3000) + kW) >> 16, (PY(1000) + kW) >> 16}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages job = RunJob(Hpgl(c.hpgl));
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_TRUE(IsExactlyRectangle(job.pages[0], c.box))
            << "expected " << Show(c.box) << ", ink box " << Show(FindInkBox(job.pages[0]));
    }
}

TEST(HpglStrokeE2E, PenZeroUnderTransparencyAndMergeControl) {
    // A black PCL square of 1200 dots, then a white band across it from beyond its left edge.
    const std::string square = kEsc + "*p0x0Y" + kEsc + "*c600a600b0P";
    const std::string line = "SP0;PW1;PA-200,9100;PD3000,9100;";
    const JobPages probe = RunJob(kEsc + "E" + square + "\f");
    ASSERT_EQ(probe.pages.size(), 1u);
    const InkBox drawn = FindInkBox(probe.pages[0]).value();
    const InkBox band{drawn.x0, (PY(9100) - kW) >> 16, drawn.x1, (PY(9100) + kW) >> 16};
    ASSERT_GT(band.y0, drawn.y0);
    ASSERT_LT(band.y1, drawn.y1);
    const size_t area = size_t(drawn.x1 - drawn.x0 + 1) * size_t(drawn.y1 - drawn.y0 + 1);
    const size_t bandArea = size_t(band.x1 - band.x0 + 1) * size_t(band.y1 - band.y0 + 1);

    const JobPages opaque = RunJob(Hpgl("IN;TR0;" + line, square));
    ASSERT_EQ(opaque.pages.size(), 1u) << opaque.process.err;
    EXPECT_EQ(CountInk(opaque.pages[0], band), 0u);
    EXPECT_EQ(CountInk(opaque.pages[0], drawn), area - bandArea);

    const JobPages transparent = RunJob(Hpgl("IN;TR1;" + line, square));
    ASSERT_EQ(transparent.pages.size(), 1u);
    EXPECT_TRUE(IsExactlyRectangle(transparent.pages[0], drawn));

    // MC 1,255: where the black pen's pattern is, the ROP makes white (255, all white in PCL terms).
    const JobPages merged = RunJob(Hpgl("IN;MC1,255;SP1;PW1;PA-200,9100;PD3000,9100;", square));
    ASSERT_EQ(merged.pages.size(), 1u);
    EXPECT_EQ(CountInk(merged.pages[0], band), 0u);
    EXPECT_EQ(CountInk(merged.pages[0], drawn), area - bandArea);
}

TEST(HpglStrokeE2E, JoinsAndEnds) {
    // A right-angle turn (right, then up) with PW 1: the outer corner is the pixel at the band's
    // right column and bottom row; a miter fills it, a bevel cuts it.
    const InkBox l{PX(1000) >> 16, (PY(3000)) >> 16, (PX(3000) + kW) >> 16, (PY(1000) + kW) >> 16};
    struct Case {
        const char* what;
        std::string la;
        bool cornerInked;
    };
    const Case kCases[] = {
        {"mitered", "LA2,1;", true},  {"mitered/beveled", "LA2,2;", true}, {"triangular", "LA2,3;", false},
        {"beveled", "LA2,5;", false}, {"no join", "LA2,6;", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages job = RunJob(Hpgl("IN;SP1;PW1;" + c.la + "PA1000,1000;PD3000,1000,3000,3000;"));
        ASSERT_EQ(job.pages.size(), 1u) << job.process.err;
        const auto ink = FindInkBox(job.pages[0]);
        ASSERT_TRUE(ink.has_value());
        EXPECT_EQ(ink->x0, l.x0);
        EXPECT_EQ(ink->y0, l.y0);
        EXPECT_EQ(job.pages[0].at(l.x1, l.y1), c.cornerInked) << Show(ink);
        EXPECT_TRUE(job.pages[0].at(l.x1 - 2 * 12, l.y1));  // inside the first band
    }

    // A closed square with square ends: closing join, no line ends.
    const JobPages closed =
        RunJob(Hpgl("IN;SP1;PW1;LA1,2;PA1000,1000;PD3000,1000,3000,3000,1000,3000,1000,1000;"));
    ASSERT_EQ(closed.pages.size(), 1u);
    EXPECT_EQ(FindInkBox(closed.pages[0]), (InkBox{(PX(1000) - kW) >> 16, (PY(3000) - kW) >> 16,
                                                   (PX(3000) + kW) >> 16, (PY(1000) + kW) >> 16}));
    EXPECT_TRUE(closed.pages[0].at((PX(1000) - kW) >> 16, (PY(1000) + kW) >> 16));  // mitered corner

    // A PD dot with square ends is a square of side 2w; the narrow default pen draws 9 rows.
    const JobPages dot = RunJob(Hpgl("IN;SP1;PW1;LA1,2;PA2000,2000;PD;PU;"));
    ASSERT_EQ(dot.pages.size(), 1u);
    const auto d = FindInkBox(dot.pages[0]);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->x1 - d->x0, 24);
    EXPECT_EQ(d->y1 - d->y0, 24);
    const JobPages narrow = RunJob(Hpgl("IN;SP1;PA1000,1000;PD3000,1000;"));
    ASSERT_EQ(narrow.pages.size(), 1u);
    const auto n = FindInkBox(narrow.pages[0]);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->y1 - n->y0 + 1, 9);
}

TEST(HpglStrokeE2E, TheWindowCutsAndAFarPenDrawsToTheEdge) {
    const JobPages cut = RunJob(Hpgl("IN;SP1;PW1;IW0,0,2000,2000;PA500,1000;PD4000,1000;"));
    ASSERT_EQ(cut.pages.size(), 1u);
    const auto c = FindInkBox(cut.pages[0]);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->x1, Fix(kF.X1 + 2000.0f * kF.wr) >> 16);

    const JobPages far = RunJob(Hpgl("IN;SP1;PW1;PA1000,1000;PD1000000000,1000;"));
    ASSERT_EQ(far.process.exitStatus, 0) << far.process.err;
    ASSERT_EQ(far.pages.size(), 1u);
    const auto f = FindInkBox(far.pages[0]);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->x0, PX(1000) >> 16);
    EXPECT_GE(f->x1, 4799);

    // A pen thousands of pixels wide: corners far off the page, every sum saturating.
    const JobPages huge = RunJob(Hpgl("IN;SP1;PW5000;PA1000,1000;PD2000,3000,4000,1000;"));
    ASSERT_EQ(huge.process.exitStatus, 0) << huge.process.err;
    ASSERT_EQ(huge.pages.size(), 1u);
    EXPECT_TRUE(FindInkBox(huge.pages[0]).has_value());
}

// ---- PE ----

// A number in PE digits: sign in the lowest bit, least significant digit first.
std::string PeNumber(long v, bool base32 = false) {
    unsigned long acc = (unsigned long)std::labs(v) * 2 + (v < 0 ? 1 : 0);
    const int bits = base32 ? 5 : 6;
    const unsigned long mask = (1ul << bits) - 1;
    std::string s;
    while (acc > mask) {
        s += char(63 + (acc & mask));
        acc >>= bits;
    }
    s += char((base32 ? 95 : 191) + acc);
    return s;
}
std::string PePair(long x, long y, bool base32 = false) { return PeNumber(x, base32) + PeNumber(y, base32); }

TEST(HpglStrokeE2E, EncodedPolylinesDrawAsTheirMoves) {
    const std::string setup = "IN;SP1;PW1;PA1000,1000;";
    struct Case {
        const char* what;
        std::string pe, plain;
    };
    const Case kCases[] = {
        {"relative pairs drawn", "PE" + PePair(2000, 0) + PePair(0, 1500) + ";", "PD3000,1000,3000,2500;PU;"},
        {"'<' moves for one pair", "PE<" + PePair(500, 500) + PePair(1000, 0) + ";",
         "PU1500,1500;PD2500,1500;PU;"},
        {"'=' absolute for one pair", "PE=" + PePair(3000, 2000) + PePair(-500, 0) + ";",
         "PD3000,2000,2500,2000;PU;"},
        {"'>' fraction bits", "PE>" + std::string(1, char(191 + 2)) + PePair(4000, 0) + ";",
         "PD3000,1000;PU;"},
        {"'7' seven-bit digits", "PE7" + PePair(2000, 100, true) + ";", "PD3000,1100;PU;"},
        {"':' selects a pen", "PE:" + std::string(1, char(191 + 2)) + PePair(2000, 0) + ";",
         "SP1;PD3000,1000;PU;"},
        {"a sixth digit of 2 reaches bit 31 of the number", "PE=" + PePair(1073741824, 1000) + ";",
         "PD1073741823,1000;PU;"},
        {"an overflowing number drops the rest",
         "PE" + PePair(2000, 0) + std::string(5, char(63)) + char(191 + 3) + PePair(0, 0) + ";",
         "PD3000,1000;PU;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages pe = RunJob(Hpgl(setup + c.pe));
        const JobPages plain = RunJob(Hpgl(setup + c.plain));
        ASSERT_EQ(pe.pages.size(), 1u) << pe.process.err;
        ASSERT_EQ(plain.pages.size(), 1u);
        ASSERT_TRUE(FindInkBox(plain.pages[0]).has_value());
        EXPECT_TRUE(testsupport::SamePixels(pe.pages[0], plain.pages[0]))
            << "PE " << Show(FindInkBox(pe.pages[0])) << ", plain " << Show(FindInkBox(plain.pages[0]));
    }
}

}  // namespace
