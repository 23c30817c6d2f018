// HP-GL/2 pen colours on the mono page: after PC the pen's grey prints as its dither tile, in
// fills and strokes alike, dot by dot against the same marks in black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/color_transform.hpp"
#include "support/grey_pages.hpp"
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

// The plots as pages on both paths: monochrome pages, and the grey levels of object-list pages.
struct BothPaths {
    std::vector<BitImage> mono;
    std::vector<testsupport::GreyImage> grey;
};
BothPaths PlotBothPaths(const std::vector<std::string>& plots) {
    BothPaths pages{testsupport::PlotPages(plots), {}};
    std::string pcl = kEsc + "E";
    for (const std::string& plot : plots) pcl += kEsc + "%0B" + plot + kEsc + "%0A\f";
    const auto grey = testsupport::RunGreyPages(JobRequest{.pcl = pcl});
    EXPECT_EQ(grey.pages.size(), plots.size()) << grey.process.err;
    pages.grey = grey.pages;
    return pages;
}

// An opaque hatch with a pen colour is white under the lines and its lines are the pen's colour
// (black here: the page is the one without a pen colour, some tenth of the box inked); a 0 %
// shading is white in the colour mode too.
TEST(HpglColourE2E, OpaqueHatchesAndZeroShadingsStayWhiteWithPenColours) {
    const std::string hatch = "PA1000,1000;TR0;FT3,100,45;RR2000,2000;";
    const std::vector<std::string> plots = {
        "IN;SP1;PW0.25;" + hatch, "IN;SP1;PW0.25;PC1,0,0,0;" + hatch,
        "IN;SP1;PC1,0,0,0;PA1000,1000;RR2000,2000;TR0;FT10,0;RR2000,2000;",  // white over black
    };
    const BothPaths pages = PlotBothPaths(plots);
    ASSERT_EQ(pages.mono.size(), plots.size());
    ASSERT_EQ(pages.grey.size(), plots.size());
    const auto box = testsupport::FindInkBox(pages.mono[0]);
    ASSERT_TRUE(box);
    const size_t area = size_t(box->x1 - box->x0 + 1) * size_t(box->y1 - box->y0 + 1);
    const size_t ink = testsupport::CountInk(pages.mono[0]);
    EXPECT_GT(ink, area / 20);
    EXPECT_LT(ink, area / 5);
    EXPECT_TRUE(testsupport::SamePage(pages.mono[1], pages.mono[0]));
    EXPECT_EQ(testsupport::CountInk(pages.mono[2]), 0u);
    EXPECT_EQ(testsupport::CountDifferences(testsupport::InkOf(pages.grey[0]), pages.mono[0]), 0u);
    EXPECT_EQ(pages.grey[1].pixels, pages.grey[0].pixels);
    EXPECT_FALSE(testsupport::FirstPixelNotIn(pages.grey[2], {255}));
}

// PC with a pen number alone gives the pen its default colour, whatever components the last PC
// left: a plotting program's SP1;PC1; before each key label prints black.
TEST(HpglColourE2E, APenNumberAloneGivesThePenItsDefaultColour) {
    const std::string box = "PA1000,1000;RR1500,1500;";
    struct Case {
        const char* what;
        std::string plot, same;  // two plots that print the same page
    };
    const Case kCases[] = {
        {"pen 1 black after pen 2's red", "IN;PC2,255,0,0;SP1;PC1;" + box, "IN;PC1,0,0,0;SP1;" + box},
        {"pen 2 red again after blue", "IN;PC2,0,0,255;PC2;SP2;" + box, "IN;PC2,255,0,0;SP2;" + box},
    };
    std::vector<std::string> plots;
    for (const Case& c : kCases) plots.insert(plots.end(), {c.plot, c.same});
    const BothPaths pages = PlotBothPaths(plots);
    ASSERT_EQ(pages.mono.size(), plots.size());
    ASSERT_EQ(pages.grey.size(), plots.size());
    for (size_t k = 0; k < std::size(kCases); ++k) {
        EXPECT_GT(testsupport::CountInk(pages.mono[2 * k + 1]), 50000u) << kCases[k].what;
        EXPECT_TRUE(testsupport::SamePage(pages.mono[2 * k], pages.mono[2 * k + 1])) << kCases[k].what;
        EXPECT_EQ(pages.grey[2 * k].pixels, pages.grey[2 * k + 1].pixels) << kCases[k].what;
    }
    EXPECT_FALSE(testsupport::FirstPixelNotIn(pages.grey[1], {0, 255}));   // black
    EXPECT_FALSE(testsupport::FirstPixelNotIn(pages.grey[3], {76, 255}));  // red's grey
}

}  // namespace
