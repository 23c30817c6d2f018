// The HP-GL/2 polygon buffer end to end: paths gathered in polygon mode and stroked by EP give
// the page the same moves give with PD; an empty path draws nothing; paths spill over chunks;
// the pen stands where polygon mode leaves it, also with an EP inside polygon mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "base/types.hpp"
#include "support/hpgl_frame.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::RunJobPages;

JobPages Plot(const std::string& hpgl) {
    return RunJobPages(
        JobRequest{.pcl = kEsc + "E" + kEsc + "%1B" + hpgl + kEsc + "%1A" + kEsc + "*c5a5b0P\f"});
}

// A star polygon of `points` corners (each joined to the one `step` further round the circle),
// as a list of vertices after the first, back to the first.
std::string Star(int points, int step, std::string* first) {
    std::string s;
    for (int i = 0; i <= points; ++i) {
        const double a = 2 * 3.14159265358979 * double((i * step) % points) / points;
        const std::string v = std::to_string(4000 + int(3000 * std::cos(a))) + "," +
                              std::to_string(4000 + int(3000 * std::sin(a)));
        if (i == 0)
            *first = v;
        else
            s += (i > 1 ? "," : "") + v;
    }
    return s;
}

// A closed polygon of `points` vertices scattered over a square (a fixed pseudo-random sequence).
std::string Scatter(int points, std::string* first) {
    U32 seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x1FFF; };
    std::string s;
    for (int i = 0; i < points; ++i) {
        const std::string v = std::to_string(1000 + int(next() % 6000)) + "," + std::to_string(1000 + int(next() % 6000));
        if (i == 0)
            *first = v;
        else
            s += (i > 1 ? "," : "") + v;
    }
    return s + "," + *first;
}

std::string Zigzag(int points) {
    std::string s;
    for (int i = 0; i < points; ++i) {
        if (i) s += ',';
        s += std::to_string(1000 + i * 10) + "," + std::to_string(2000 + (i % 2) * 300);
    }
    return s;
}

// A path stroked by EP, and the same moves drawn with the pen down.
struct Case {
    const char* what;
    std::string path, plain;
};

TEST(HpglPathE2E, EdgesOfThePathDrawAsTheirMoves) {
    const std::string start = "IN;SP1;PW1;PA1000,1000;";
    const Case kCases[] = {
        {"a square", start + "PM0;PD3000,1000,3000,3000,1000,3000;PM2;EP;PU1000,1000;",
         start + "PD3000,1000,3000,3000,1000,3000,1000,1000;PU;"},
        {"513 vertices over two chunks", start + "PM0;PD" + Zigzag(512) + ";PM2;EP;PU1000,1000;",
         start + "PD" + Zigzag(512) + ",1000,1000;PU;"},
        {"600 vertices", start + "PM0;PD" + Zigzag(599) + ";PM2;EP;PU1000,1000;",
         start + "PD" + Zigzag(599) + ",1000,1000;PU;"},
        {"EP inside polygon mode keeps the pen saved at PM 0",
         start + "PM0;PD2000,1000,2000,2000;PM1;PU2500,2500;EP;PD3000,3000;PM2;",
         start + "PM0;PD2000,1000,2000,2000;PM1;PU2500,2500;EP;PD3000,3000;PM2;PU1000,1000;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages a = Plot(c.path), b = Plot(c.plain);
        ASSERT_EQ(a.process.exitStatus, 0) << a.process.err;
        ASSERT_EQ(a.pages.size(), 1u);
        ASSERT_EQ(b.pages.size(), 1u);
        EXPECT_TRUE(testsupport::SamePixels(a.pages[0], b.pages[0]));
    }
}

// Edging packs the spans of every row of a figure before it draws them: many edges crossing the
// same rows, and a pen wider than the page passing every row hundreds of times, cost no more than
// their spans.
TEST(HpglPathE2E, EdgesCrossingEveryRowManyTimes) {
    std::string starFirst, scatterFirst;
    const std::string star = Star(401, 200, &starFirst), scatter = Scatter(1000, &scatterFirst);
    const Case kCases[] = {
        {"a 401-point star", "IN;SP1;PU" + starFirst + ";PM0;PD" + star + ";PM2;EP;PU" + starFirst + ";",
         "IN;SP1;PU" + starFirst + ";PD" + star + ";PU;"},
        {"a scattered 1000-vertex polygon",
         "IN;SP1;PU" + scatterFirst + ";PM0;PD" + scatter + ";PM2;EP;PU" + scatterFirst + ";",
         "IN;SP1;PU" + scatterFirst + ";PD" + scatter + ";PU;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages a = Plot(c.path), b = Plot(c.plain);
        ASSERT_EQ(a.process.exitStatus, 0) << a.process.err;
        ASSERT_EQ(a.pages.size(), 1u);
        ASSERT_EQ(b.pages.size(), 1u);
        EXPECT_TRUE(testsupport::SamePixels(a.pages[0], b.pages[0]));
    }
}

TEST(HpglPathE2E, AWedgeEdgedWithAPenWiderThanThePageInksTheWholeFrame) {
    const JobPages job = Plot("IN;SP1;PW6926;WG1000,0,360,1;EP;");
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.pages.size(), 1u);
    const testsupport::BitImage& page = job.pages[0];
    const auto ink = FindInkBox(page);
    ASSERT_TRUE(ink.has_value());
    // The frame's corners, a little way in, and its middle.
    using testsupport::PagePixel;
    const int left = int(PagePixel(600)) + 20, right = int(PagePixel(58200)) - 20;
    const int top = int(PagePixel(2400)) + 20, bottom = int(PagePixel(74400)) - 20;
    for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom},
                               {page.width / 2, page.height / 2}})
        EXPECT_TRUE(page.at(x, y)) << x << "," << y;
}

TEST(HpglPathE2E, AnEmptyPathDrawsNothing) {
    const JobPages job = Plot("IN;SP1;PW1;PA1000,1000;PM0;PM2;EP;");
    ASSERT_EQ(job.pages.size(), 1u);
    const auto ink = FindInkBox(job.pages[0]);
    ASSERT_TRUE(ink.has_value());  // only the square at the cursor
    EXPECT_EQ(ink->x1 - ink->x0, 9);
    EXPECT_EQ(ink->y1 - ink->y0, 9);
}

}  // namespace
