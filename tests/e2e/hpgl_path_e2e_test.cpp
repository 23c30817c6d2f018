// The HP-GL/2 polygon buffer end to end: paths gathered in polygon mode and stroked by EP give
// the page the same moves give with PD; an empty path draws nothing; paths spill over chunks;
// the pen stands where polygon mode leaves it, also with an EP inside polygon mode.
#include <gtest/gtest.h>

#include <string>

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

std::string Zigzag(int points) {
    std::string s;
    for (int i = 0; i < points; ++i) {
        if (i) s += ',';
        s += std::to_string(1000 + i * 10) + "," + std::to_string(2000 + (i % 2) * 300);
    }
    return s;
}

TEST(HpglPathE2E, EdgesOfThePathDrawAsTheirMoves) {
    struct Case {
        const char* what;
        std::string path, plain;
    };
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

TEST(HpglPathE2E, AnEmptyPathDrawsNothing) {
    const JobPages job = Plot("IN;SP1;PW1;PA1000,1000;PM0;PM2;EP;");
    ASSERT_EQ(job.pages.size(), 1u);
    const auto ink = FindInkBox(job.pages[0]);
    ASSERT_TRUE(ink.has_value());  // only the square at the cursor
    EXPECT_EQ(ink->x1 - ink->x0, 9);
    EXPECT_EQ(ink->y1 - ink->y0, 9);
}

}  // namespace
