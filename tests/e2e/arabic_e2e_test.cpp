// Arabic-script text in the resident Arabic faces: Farsi words (11V) print every letter that another
// letter of its word follows in its final form and the word's last byte as the set prints it,
// spaces, CR and 0xFF end a word, codes still held at the end of the job are dropped; every code
// of the Arabic sets inks in the Arabic faces; the vowel marks of a proportional Arabic set are
// set at 65 % of their height.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fonts/ss_tables.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::CountInk;
using testsupport::Crop;
using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::MoveTo;
using testsupport::RunJobPages;
using testsupport::SamePage;

// The Arabic faces: proportional (Arabic Sans) and fixed (Arabic Mono), 24 point / 10 pitch.
const std::string kSans = Esc("(s1p24v0s0b4124T");
const std::string kMono = Esc("(s0p10h0s0b4264T");

std::vector<BitImage> Pages(const std::string& pcl) {
    JobRequest request;
    request.pcl = Esc("E") + pcl;
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    return run.pages;
}

// The page dot of a cursor position in PCL units (the page image is the printable area: the
// cursor's 0, 0 lies 50 dots in and 200 down, below the top margin).
int DotX(int x) { return 2 * x + 50; }
int DotY(int y) { return 2 * y + 200; }

// A text line's band: from `x` (PCL units) to the right, around the baseline at `y`.
InkBox Band(int x, int y) {
    const int left = DotX(x) - 120, base = DotY(y);
    return {left, base - 260, left + 1600, base + 120};
}

// The pixels of two equal bands, for a comparison.
testing::AssertionResult SameBands(const BitImage& page, InkBox a, InkBox b) {
    return SamePage(Crop(page, a), Crop(page, b));
}

const std::string kBeh = "\xC8";  // 11V (Windows Arabic): beh

TEST(ArabicText, FarsiLettersFollowedByALetterPrintTheirFinalForm) {
    // Line 1: three behs in 11V. Line 2: the same glyphs as UTF-8 presentation forms in 11N:
    // final, final, isolated (11V prints its letters as isolated forms). Line 3: three words of
    // one beh each, isolated forms only.
    const std::string farsi = Esc("(11V") + kSans;
    const std::string job = farsi + MoveTo(300, 600) + kBeh + kBeh + kBeh + " " +
                            Esc("(11N") + kSans + Esc("&t83P") + MoveTo(300, 900) +
                            "\xEF\xBA\x90\xEF\xBA\x90\xEF\xBA\x8F" + Esc("&t0P") +
                            farsi + MoveTo(300, 1200) + kBeh + " " + kBeh + " " + kBeh + " ";
    const auto pages = Pages(job);
    ASSERT_EQ(pages.size(), 1u);
    const BitImage& page = pages[0];
    ASSERT_GT(CountInk(page, Band(300, 600)), 500u);
    EXPECT_TRUE(SameBands(page, Band(300, 600), Band(300, 900)));
    // The isolated forms draw other pixels: the final map took part.
    EXPECT_FALSE(SameBands(page, Band(300, 600), Band(300, 1200)));
}

TEST(ArabicText, SpaceCrAnd0xFFEndAFarsiWordAndHeldCodesAreDroppedAtTheJobEnd) {
    const std::string farsi = Esc("(11V") + kSans;
    const std::string pair = kBeh + kBeh;
    const std::string job = farsi + MoveTo(300, 600) + pair + " " +  // ended by a space
                            MoveTo(300, 900) + pair + "\r" +          // by CR
                            MoveTo(300, 1200) + pair + "\xFF" +       // by 0xFF, itself not printed
                            MoveTo(300, 1500) + pair;                  // held when the job ends
    const auto pages = Pages(job);
    ASSERT_EQ(pages.size(), 1u);
    const BitImage& page = pages[0];
    ASSERT_GT(CountInk(page, Band(300, 600)), 300u);
    EXPECT_TRUE(SameBands(page, Band(300, 600), Band(300, 900)));
    // 0xFF is yeh barree in Windows Arabic: printed, it would ink.
    EXPECT_TRUE(SameBands(page, Band(300, 600), Band(300, 1200)));
    EXPECT_EQ(CountInk(page, Band(300, 1500)), 0u);
}

TEST(ArabicText, TheDefaultCourierPrintsArabicLettersFromTheArabicFace) {
    // No typeface asked for: Courier keeps the text, and its fallback chain ends in Arabic Sans.
    const auto pages = Pages(Esc("(11N") + MoveTo(300, 600) + "\xC8\xC7 ");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(CountInk(pages[0], Band(300, 600)), 100u);
}

// The codes of a set that stand for a visible character, as the ROM's directory maps them.
std::vector<int> VisibleCodes(U16 value) {
    std::vector<int> codes;
    for (const SsDirectoryMap& m : ss_DirectoryMaps) {
        if (m.value != value) continue;
        for (int c = m.first; c <= m.last; ++c) {
            const U16 u = m.unicode[c - m.first];
            if (u == 0xFFFF || u <= 0x20 || u == 0xA0 || (u >= 0x200C && u <= 0x200F)) continue;
            codes.push_back(c);
        }
    }
    return codes;
}

TEST(ArabicText, EveryCodeOfTheArabicSetsInksInTheArabicFaces) {
    const struct {
        const char* set;
        U16 value;
    } sets[] = {{"11N", 366}, {"8V", 278}, {"9V", 310}, {"10V", 342}, {"11V", 374}};
    for (const auto& set : sets)
        for (const std::string& face : {kSans, kMono}) {
            SCOPED_TRACE(std::string(set.set) + (face == kSans ? " Arabic Sans" : " Arabic Mono"));
            std::vector<int> codes = VisibleCodes(set.value);
            // 0xFF ends a Farsi word and never prints (Windows Arabic's yeh barree there).
            if (set.value == 374) std::erase(codes, 0xFF);
            ASSERT_GT(codes.size(), 100u);
            // One code a cell, 16 to a row, each as transparent data (a Farsi word of its own).
            std::string job = Esc("(" + std::string(set.set)) + face;
            for (size_t i = 0; i < codes.size(); ++i)
                job += MoveTo(150 + 140 * int(i % 16), 300 + 150 * int(i / 16)) + Esc("&p1X") + char(codes[i]);
            const auto pages = Pages(job);
            ASSERT_EQ(pages.size(), 1u);
            for (size_t i = 0; i < codes.size(); ++i) {
                const int x = DotX(150 + 140 * int(i % 16)), y = DotY(300 + 150 * int(i / 16));
                const InkBox cell{x - 100, y - 220, x + 179, y + 79};
                EXPECT_GT(CountInk(pages[0], cell), 0u) << "code 0x" << std::hex << codes[i];
            }
        }
}

TEST(ArabicText, VowelMarksOfProportionalArabicSetsSitAt65PercentOfTheirHeight) {
    // A fatha (0xEE in 11N) in Arabic Sans, twice (the second from the glyph cache); the same
    // glyph in Univers under Roman-8 as UTF-8 text, which Univers's fallback chain draws from
    // Arabic Sans unlifted; a rule on the baseline.
    const std::string job = Esc("(11N") + Esc("(s1p48v0s0b4124T") + MoveTo(300, 600) + "\xEE" +
                            MoveTo(600, 600) + "\xEE" + Esc("(8U") + Esc("(s1p48v0s0b4148T") + Esc("&t83P") +
                            MoveTo(900, 600) + "\xD9\x8E" + Esc("&t0P") + MoveTo(1200, 600) + Esc("*c20a1b0P");
    const auto pages = Pages(job);
    ASSERT_EQ(pages.size(), 1u);
    const BitImage& page = pages[0];
    const int base = DotY(600);
    auto near = [&](int x) { return FindInkBox(page, {DotX(x) - 300, base - 400, DotX(x) + 100, base + 100}); };
    const auto lifted = near(300), cached = near(600), plain = near(900);
    const auto rule = FindInkBox(page, {DotX(1200) - 10, base - 400, DotX(1200) + 60, base + 100});
    ASSERT_TRUE(lifted && cached && plain && rule);
    ASSERT_EQ(rule->y0, base);
    // The same pixels, moved towards the baseline: the glyph's top T (its record's first row,
    // which may lie some blank rows above its ink) becomes T * 65 / 100.
    EXPECT_TRUE(SamePage(Crop(page, *lifted), Crop(page, *plain)));
    const int inkTop = base - plain->y0, shift = lifted->y0 - plain->y0;
    ASSERT_GT(inkTop, 40);
    bool fits = false;
    for (int blank = 0; blank <= 40 && !fits; ++blank) {
        const int top = inkTop + blank;
        fits = shift == top - top * 65 / 100;
    }
    EXPECT_TRUE(fits) << "ink top " << inkTop << ", moved " << shift;
    EXPECT_GT(shift, inkTop / 3);
    EXPECT_EQ(cached->y0, lifted->y0);
}

}  // namespace
