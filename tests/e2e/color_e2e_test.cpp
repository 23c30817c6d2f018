// Colour on the mono page, end to end with the built-in colour tables: the foreground colour's
// grey prints as its dither tile, dot by dot.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/tavilo.hpp"
#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::FindInkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;

const std::string kEsc = "\x1b";
const std::string kSmallPaper = testsupport::MakeUev(
    "<Paper><Size>Custom</Size><Custom><ShortEdge>60</ShortEdge><LongEdge>70</LongEdge></Custom></Paper>");

std::string Cmd(const std::string& group, const std::string& value, char letter) { return kEsc + group + value + letter; }

TEST(ColorE2E, ForegroundGreysPrintAsTheirDitherTiles) {
    struct Case {
        const char* what;
        std::string colour;  // after ESC * r 3 U
        int grey;            // -1: white, 256: solid
    };
    const Case kCases[] = {
        {"green", Cmd("*v", "2", 'S'), 150},
        {"index 10 of 8 entries is 2", Cmd("*v", "10", 'S'), 150},
        {"gamma 2 on grey 64", Cmd("*t", "2", 'I') + Cmd("*v", "64", 'A') + Cmd("*v", "64", 'B') + Cmd("*v", "64", 'C') +
                                   Cmd("*v", "5", 'I') + Cmd("*v", "5", 'S'), 127},
        {"white", Cmd("*v", "7", 'S'), -1},
        {"black", Cmd("*v", "0", 'S'), 256},
    };
    // A dot marks the corner; the fill of 100 x 60 dots lies right of it.
    const std::string corner = Cmd("&u", "600", 'D') + Cmd("*p", "100", 'x') + Cmd("*p", "100", 'Y');
    std::string pcl = kEsc + "E" + corner + Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') + Cmd("*c", "0", 'P') + "\f";
    for (const Case& c : kCases)
        pcl += kEsc + "E" + corner + Cmd("*r", "3", 'U') + c.colour + Cmd("*c", "100", 'a') + Cmd("*c", "60", 'b') +
               Cmd("*c", "0", 'P') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 1 + std::size(kCases)) << job.process.err;
    const auto dot = FindInkBox(job.pages[0]);
    ASSERT_TRUE(dot);
    const unsigned char* m = tavilo_Thresholds();
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const BitImage& page = job.pages[k + 1];
        int bad = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const bool inside = x >= dot->x0 && x < dot->x0 + 100 && y >= dot->y0 && y < dot->y0 + 60;
                const int g = kCases[k].grey;
                const bool black = inside && (g > 255 || (g >= 0 && g < m[(y % 16) * 16 + x % 16]));
                bad += page.at(x, y) != black;
            }
        EXPECT_EQ(bad, 0) << kCases[k].what;
    }
}

}  // namespace
