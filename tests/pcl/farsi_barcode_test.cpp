// Farsi words held back and printed with their position flags, and Code 39 barcodes measured on
// the page: bar and space widths, the refused forms of the command, clipping at the page edge.
#include "pcl/farsi_barcode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "pcl/job/pa_actions.hpp"
#include "pcl/pa_parser.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Esc;
using testsupport::MoveTo;
using testsupport::PageEnvOptions;
using testsupport::Rect;
using testsupport::RunPclJob;

// ---- Farsi ----

std::vector<std::pair<U8, U8>> g_printed;  // code and position flag of each printed character

class FarsiWords : public ::testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        PaParser.paDirect.print = [] { g_printed.emplace_back(PaValue.pi_Ch, Is_Farsi_Position()); };
        Reset_Farsi_Buffer();
    }
    void TearDown() override { PaParser.paDirect = kPaDirectCalls; }
    // Feeds each byte as the text loop does; returns the bytes left in pi_Ch after a word end.
    static std::string Feed(const std::string& bytes) {
        std::string enders;
        for (const char c : bytes) {
            PaValue.pi_Ch = U8(c);
            Print_Farsi_Char();
            if (!(U8(c) >= 0x21 && U8(c) <= 0xFE)) enders += char(PaValue.pi_Ch);
        }
        return enders;
    }
};

TEST_F(FarsiWords, AWordPrintsWhenItEndsWithFinalFormLast) {
    EXPECT_EQ(Feed("AB D"), " ");
    EXPECT_EQ(g_printed, (std::vector<std::pair<U8, U8>>{{'A', 1}, {'B', 0}}));
    EXPECT_EQ(FarsiBarcode.ul_Farsi_char_count, 1u);  // "D" waits for its word end
    EXPECT_EQ(Feed(std::string("\xff", 1)), "\xff");  // 0xFF ends the word and is not printed
    EXPECT_EQ(g_printed.back(), (std::pair<U8, U8>{'D', 0}));
    EXPECT_EQ(g_printed.size(), 3u);
    EXPECT_EQ(Is_Farsi_Position(), 0);
}

TEST_F(FarsiWords, AFullBufferPrintsWhatItHoldsAndTheWordGoesOn) {
    Feed(std::string(kFarsiBufferBytes, 'x'));
    EXPECT_TRUE(g_printed.empty());
    Feed("y\r");
    ASSERT_EQ(g_printed.size(), kFarsiBufferBytes + 1);
    for (U32 i = 0; i < kFarsiBufferBytes; ++i) ASSERT_EQ(g_printed[i].second, 1) << i;
    EXPECT_EQ(g_printed.back(), (std::pair<U8, U8>{'y', 0}));
}

// ---- Code 39 ----

constexpr PageEnvOptions kWidePaper = {.paper = 21, .customShortMm = 100, .customLongMm = 65};

// Run lengths along the row, from its first black pixel: black, white, black, ...
std::vector<int> Runs(const BitImage& page, int y) {
    std::vector<int> runs;
    int x = 0;
    while (x < page.width && !page.at(x, y)) ++x;
    while (x < page.width) {
        const bool black = page.at(x, y);
        int n = 0;
        for (; x < page.width && page.at(x, y) == black; ++x) ++n;
        runs.push_back(n);
    }
    if (runs.size() % 2 == 0 && !runs.empty()) runs.pop_back();  // the white after the last bar
    return runs;
}

TEST(Barcode, SixCharactersHaveTheFittedBarWidths) {
    const auto run = RunPclJob(MoveTo(30, 150) + Esc("*z*ABC123*Z"), {}, kWidePaper);
    ASSERT_EQ(run.pages.size(), 1u);
    const BitImage& page = run.pages[0];
    const auto box = testsupport::FindInkBox(page);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->y1 - box->y0 + 1, kBarHeight);
    const std::vector<int> runs = Runs(page, box->y0 + 50);
    ASSERT_EQ(runs.size(), 8u * 10 - 1);  // five bars and four spaces a character, gaps between
    // "*": narrow bar, wide space, narrow bar, narrow space, wide bar, narrow space, wide bar,
    // narrow space, narrow bar; then the gap. N = 15, E = 4, G = 0; bars are one dot narrower.
    const std::vector<int> star = {14, 34, 14, 15, 33, 15, 33, 15, 14, 15};
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 10), star);
    // "A": wide bar, narrow space, narrow bar, narrow space, narrow bar, wide space, narrow bar,
    // narrow space, wide bar.
    const std::vector<int> a = {33, 15, 14, 15, 14, 34, 14, 15, 33};
    EXPECT_EQ(std::vector<int>(runs.begin() + 10, runs.begin() + 19), a);
    // The cursor did not move: a rectangle after the barcode lands at the barcode's start.
    const auto both = RunPclJob(MoveTo(30, 150) + Esc("*z*ABC123*Z") + Rect(1, 1), {}, kWidePaper);
    const auto alone = RunPclJob(MoveTo(30, 150) + Rect(1, 1), {}, kWidePaper);
    const auto dot = testsupport::FindInkBox(alone.pages.at(0));
    ASSERT_TRUE(dot.has_value());
    EXPECT_EQ(dot->x0, box->x0);
    EXPECT_TRUE(both.pages.at(0).at(dot->x0, dot->y0));
}

TEST(Barcode, RefusedFormsDrawNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"no opening asterisk", Esc("*zABC*Z")},
        {"no closing Z", Esc("*z*ABC*Q")},
        {"21 characters", Esc("*z*ABCDEFGHIJKLMNOPQRSTU*Z")},
        {"lower case outside the symbology", Esc("*z*abc*Z")},
    };
    for (const auto& [what, job] : cases) {
        SCOPED_TRACE(what);
        const auto run = RunPclJob(MoveTo(30, 150) + job, {}, kWidePaper);
        for (const BitImage& page : run.pages) EXPECT_FALSE(testsupport::FindInkBox(page).has_value());
    }
    // 20 characters are drawn.
    const auto twenty = RunPclJob(MoveTo(30, 150) + Esc("*z*ABCDEFGHIJKLMNOPQRST*Z"), {}, kWidePaper);
    ASSERT_EQ(twenty.pages.size(), 1u);
    EXPECT_TRUE(testsupport::FindInkBox(twenty.pages[0]).has_value());
}

TEST(Barcode, ClippedAtTheRightEdgeOfThePrintableArea) {
    const auto inside = RunPclJob(MoveTo(30, 150) + Esc("*z*AB*Z"), {}, kWidePaper);
    const auto cut = RunPclJob(MoveTo(900, 150) + Esc("*z*AB*Z"), {}, kWidePaper);
    ASSERT_EQ(inside.pages.size(), 1u);
    ASSERT_EQ(cut.pages.size(), 1u);
    const auto full = testsupport::FindInkBox(inside.pages[0]);
    const auto part = testsupport::FindInkBox(cut.pages[0]);
    ASSERT_TRUE(full && part);
    EXPECT_LT(part->x1 - part->x0, full->x1 - full->x0);
    EXPECT_LT(part->x1, cut.pages[0].width);
}

}  // namespace
