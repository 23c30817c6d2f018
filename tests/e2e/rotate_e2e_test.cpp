// Bitmap text in the other print directions: the Line Printer's glyphs are turned on first use
// into a rotated copy of the font, exactly, by quarter turns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;

// The ink of "R" in the Line Printer (the default font of typeface 75) at a print direction.
std::vector<std::vector<bool>> Glyph(int direction) {
    JobRequest request;
    request.pcl = "\x1b&a" + std::to_string(direction) + "P\x1b*p1200x1200YR\f";
    request.uev = "<?xml version=\"1.0\"?><JobUEV><RIPConfig><Common></Common><PCL><Typeface>75</Typeface>"
                  "</PCL></RIPConfig><JobConfig></JobConfig></JobUEV>";
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    if (run.pages.size() != 1) return {};
    const BitImage& page = run.pages[0];
    const auto box = FindInkBox(page);
    if (!box) return {};
    std::vector<std::vector<bool>> rows;
    for (int y = box->y0; y <= box->y1; ++y) {
        rows.emplace_back();
        for (int x = box->x0; x <= box->x1; ++x) rows.back().push_back(page.at(x, y));
    }
    return rows;
}

// The image turned a quarter counter-clockwise, as seen on the page.
std::vector<std::vector<bool>> TurnLeft(const std::vector<std::vector<bool>>& in) {
    if (in.empty()) return {};
    const size_t h = in.size(), w = in[0].size();
    std::vector<std::vector<bool>> out(w, std::vector<bool>(h));
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) out[w - 1 - x][y] = in[y][x];
    return out;
}

TEST(RotateE2E, BitmapGlyphsTurnExactlyWithThePrintDirection) {
    const auto upright = Glyph(0);
    ASSERT_FALSE(upright.empty());
    auto expected = upright;
    for (int direction : {90, 180, 270}) {
        SCOPED_TRACE(direction);
        expected = TurnLeft(expected);
        EXPECT_EQ(Glyph(direction), expected);
    }
}

// A reset empties the glyph caches and drops the rotated copies: text before and after it is
// the same.
TEST(RotateE2E, TextAfterAResetPrintsAsBefore) {
    // The Line Printer (bitmap, turned) and the default Courier (scalable, from the cache).
    for (const char* typeface : {"<Typeface>75</Typeface>", ""}) {
        SCOPED_TRACE(typeface);
        JobRequest request;
        request.pcl = "\x1b&a90PHR\f\x1b" "E\x1b&a90PHR\f";
        request.uev = std::string("<?xml version=\"1.0\"?><JobUEV><RIPConfig><Common></Common><PCL>") +
                      typeface + "</PCL></RIPConfig><JobConfig></JobConfig></JobUEV>";
        request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
        const JobPages run = RunJobPages(request);
        ASSERT_EQ(run.pages.size(), 2u) << run.process.err;
        const auto first = FindInkBox(run.pages[0]), second = FindInkBox(run.pages[1]);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first, second);
        EXPECT_EQ(testsupport::CountInk(run.pages[0], *first), testsupport::CountInk(run.pages[1], *first));
    }
}

}  // namespace
