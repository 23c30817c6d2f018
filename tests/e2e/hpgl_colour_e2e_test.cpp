// HP-GL/2 pen colours on the mono page: after PC the pen's grey prints as its dither tile, in
// fills and strokes alike, dot by dot against the same marks in black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tavilo.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::RunJobPages;

const std::string kSmallPaper = testsupport::SmallPaperUev();

// A filled square and a wide stroke with pen 1.
const std::string kMarks = "SP1;PA200,200;PM0;PD1000,200,1000,1000,200,1000,200,200;PM2;FP;PW1;PU1200,200;PD1800,1200;PU;";

TEST(HpglColourE2E, PenGreysPrintAsTheirDitherTiles) {
    struct Case {
        const char* what;
        std::string colour;
        int grey;
    };
    const Case kCases[] = {
        {"red", "PC1,255,0,0;", 76},
        {"a colour range with equal references is ignored", "CR0,255,0,255,0,0;PC1,255,0,255;", 104},
        {"a range scales the components", "CR0,100,0,100,0,100;PC1,0,100,0;", 150},
    };
    std::string pcl = kEsc + "E" + kEsc + "%0BIN;" + kMarks + kEsc + "%0A\f";
    for (const Case& c : kCases) pcl += kEsc + "E" + kEsc + "%0BIN;" + c.colour + kMarks + kEsc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 1 + std::size(kCases)) << job.process.err;
    const BitImage& black = job.pages[0];
    const unsigned char* m = tavilo_Thresholds();
    const size_t marked = testsupport::CountInk(black);
    ASSERT_GT(marked, 100000u);
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const BitImage& page = job.pages[k + 1];
        int bad = 0;
        const size_t ink = testsupport::CountInk(page);
        EXPECT_LT(ink, marked * 9 / 10) << kCases[k].what << ": the marks are screened";
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                bad += page.at(x, y) != (black.at(x, y) && kCases[k].grey < m[(y % 16) * 16 + x % 16]);
        EXPECT_EQ(bad, 0) << kCases[k].what;
    }
}

}  // namespace
