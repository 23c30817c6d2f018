// Macros and the HP-GL/2 hand-over through the real program: an overlay on every page of a
// three-page job, an overlay's text in the default font, and rectangles around a plot, checked
// pixel by pixel.
#include <gtest/gtest.h>

#include <string>

#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::MoveTo;
using testsupport::Rect;
using testsupport::RunJobPages;

size_t Area(const InkBox& b) { return size_t(b.x1 - b.x0 + 1) * size_t(b.y1 - b.y0 + 1); }

// On Letter, ESC * p x X y Y puts a mark at dots (50 + 2x, 200 + 2y).
TEST(MacroE2E, AnOverlayOnEveryPageOfAThreePageJob) {
    std::string pcl = kEsc + "E" + kEsc + "&f9Y" + kEsc + "&f0X" + MoveTo(0, 0) + Rect(30, 30) + kEsc +
                      "&f1X" + kEsc + "&f4X" + kEsc + "&a20L";  // the overlay keeps its own margins
    for (int i = 0; i < 3; ++i) pcl += MoveTo(300 + 100 * i, 300) + Rect(10, 10) + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl});
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.pages.size(), 3u);
    const InkBox overlay = {50, 200, 109, 259};
    for (int i = 0; i < 3; ++i) {
        const InkBox own = {650 + 200 * i, 800, 669 + 200 * i, 819};
        const auto& page = job.pages[size_t(i)];
        EXPECT_EQ(CountInk(page, overlay), Area(overlay)) << "page " << i + 1;
        EXPECT_EQ(CountInk(page, own), Area(own)) << "page " << i + 1;
        EXPECT_EQ(CountInk(page, {0, 0, page.width - 1, page.height - 1}), Area(overlay) + Area(own))
            << "page " << i + 1;
    }
}

// An overlay prints its text in the default font, Courier at 10 characters per inch, whatever font
// the page chose before it: its text looks as it does on a page of its own.
TEST(MacroE2E, AnOverlayPrintsItsTextInTheDefaultFontWhateverThePageChose) {
    const auto page = [](const std::string& pcl) {
        const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
        EXPECT_EQ(job.pages.size(), 1u) << job.process.err;
        return job.pages.empty() ? testsupport::BitImage{} : job.pages[0];
    };
    const std::string text = kEsc + "*p1000x1000Y" + "IIII";
    const testsupport::BitImage alone = page(kEsc + "E" + text + "\f");
    const InkBox overlayText = {1900, 2000, 2800, 2400};  // around dots (2050, 2200); the page's x is far above
    ASSERT_TRUE(FindInkBox(alone, overlayText).has_value());
    const char* const pageFonts[] = {"(s0p16.67h8.5v0s0b0T", "(s1p30v0s3b4101T", "(s0p5h24v0s0b3T"};
    for (const char* font : pageFonts) {
        SCOPED_TRACE(font);
        const testsupport::BitImage overlaid = page(kEsc + "E" + kEsc + font + kEsc + "&f9y0X" + text + kEsc + "&f1X" +
                                                    kEsc + "&f9y4X" + "x\f");
        EXPECT_TRUE(testsupport::SamePage(testsupport::Crop(overlaid, overlayText), testsupport::Crop(alone, overlayText)));
    }
}

TEST(MacroE2E, ARectangleAfterAPlotLandsWhereItWouldWithoutIt) {
    // Pen-up moves only, and ESC % 0 A keeps the PCL cursor where it was.
    const std::string plot = kEsc + "%1B" + "IN;SP1;PA0,0;PU4000,4000;" + kEsc + "%0A";
    const JobPages job =
        RunJobPages(JobRequest{.pcl = kEsc + "E" + MoveTo(300, 400) + plot + Rect(300, 300) + "\f"});
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_TRUE(IsExactlyRectangle(job.pages[0], {650, 1000, 1249, 1599}))
        << testing::PrintToString(FindInkBox(job.pages[0]).value_or(InkBox{}));
}

}  // namespace
