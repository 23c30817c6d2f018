// Stick and arc labels painted from the stroked-glyph cache against the same labels stroked: the
// pages are the same pixel for pixel at awkward positions, sizes, slants, directions, pen widths,
// page turns, clip windows, fills, ROPs and transparency, and the cache is used where it may be.
#include "hpgl/lb_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/types.hpp"
#include "support/entry_job.hpp"

namespace {

std::string Hpgl(const std::string& commands) {
    return "\x1b" "E\x1b%1BIN;SP1;" + commands + "\x1b%1A";
}

// Labels at awkward positions, each drawn again 127 plotter units (75 pixels) to the right and 254
// down, so that the same characters meet the cache at the same phase as well as new phases.
std::string Labels(const std::string& before) {
    std::string s = before;
    for (int i = 0; i < 4; ++i) {
        const int x = 150 + i * 37 + (i % 3) * 11, y = 2000 - i * 430 - (i % 2) * 7;
        for (const int step : {0, 1}) {
            s += "PA" + std::to_string(x + step * 127) + "," + std::to_string(y - step * 254);
            s += ";LBAbc-19 xX@#\rgHq\x03";
        }
    }
    return s;
}

struct LabelRun {
    std::vector<std::vector<U8>> pages;
    U32 painted, kept;
};

class LabelGlyphCache : public ::testing::Test {
protected:
    // Runs the job on a 64 mm square page with the cache on or off.
    LabelRun RunLabels(const std::string& job, bool cached) {
        LbCache.enabled = cached;
        LbCache.painted = LbCache.kept = 0;
        std::vector<std::vector<U8>> pages = jobs_.Run(job);
        LbCache.enabled = true;
        return {std::move(pages), LbCache.painted, LbCache.kept};
    }

    // The job with the cache and without it: the same pages (with ink, unless `ink` is false); the
    // characters painted from the cache.
    U32 ExpectSamePages(const std::string& job, bool ink = true) {
        const LabelRun cached = RunLabels(job, true), stroked = RunLabels(job, false);
        EXPECT_EQ(stroked.painted, 0u);
        EXPECT_EQ(cached.pages.size(), stroked.pages.size());
        EXPECT_FALSE(stroked.pages.empty());
        for (size_t p = 0; p < std::min(cached.pages.size(), stroked.pages.size()); ++p) {
            if (ink) {
                EXPECT_TRUE(std::any_of(stroked.pages[p].begin(), stroked.pages[p].end(), [](U8 b) { return b != 0; }))
                << "page " << p;
            }
            EXPECT_TRUE(cached.pages[p] == stroked.pages[p]) << "page " << p;
        }
        return cached.painted;
    }

    testsupport::EntryJobs jobs_;
};

enum class Expect { kCached, kStroked, kEither };
struct LabelCase {
    const char* what;
    const char* commands;  // before the labels
    Expect use;            // whether characters are painted from the cache
};

const LabelCase kCases[] = {
    {"default stick font", "", Expect::kCached},
    {"arc font", "SD2,1;", Expect::kCached},
    {"arc font, bold", "SD2,1,6,3;", Expect::kCached},
    {"size and slant", "SI0.37,0.61;SL0.4;", Expect::kCached},
    {"negative slant, relative size", "SR1.3,2.1;SL-0.7;", Expect::kCached},
    {"direction", "DI1,1;", Expect::kCached},
    {"odd direction, arc font", "DI-0.73,0.31;SD2,1;", Expect::kEither},
    {"relative direction and vertical path", "DR0.2,1;DV1;", Expect::kEither},
    {"page turned", "RO90;", Expect::kCached},
    {"page turned, slanted", "RO270;SL0.25;DI3,1;", Expect::kCached},
    {"thin strokes", "SD1,21,6,-7;", Expect::kCached},
    {"heavy strokes", "SD1,21,6,7;SI0.5,0.9;", Expect::kCached},
    {"large characters", "SI1.1,1.6;", Expect::kEither},
    {"pen width in the stroke weight", "PW0.9;SD1,21,6,9999;", Expect::kCached},
    {"thin pen in the stroke weight", "PW0;SD1,21,6,9999;", Expect::kCached},
    {"character fill and edge", "CF1,1;", Expect::kCached},
    {"clip window across the labels", "IW300,300,900,1600;", Expect::kCached},
    {"dashed line type", "LT2,2;", Expect::kCached},
    {"screened vectors", "SV1,40;", Expect::kEither},
    {"symbol mode", "SM*;PA400,400;PR100,100,100,50,-200,70;SM;", Expect::kEither},
    {"opaque", "TR0;", Expect::kStroked},
    {"another ROP", "MC1,240;", Expect::kStroked},
    {"shaded character fill", "FT10,30;CF2;", Expect::kEither},
};

TEST_F(LabelGlyphCache, CachedLabelsArePixelForPixelTheStrokedOnes) {
    for (const LabelCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const U32 painted = ExpectSamePages(Hpgl(Labels(c.commands)));
        if (c.use == Expect::kCached) {
            EXPECT_GT(painted, 0u);
        } else if (c.use == Expect::kStroked) {
            EXPECT_EQ(painted, 0u);
        }
    }
}

// Every ROP in both transparency modes: characters painted from the cache are the stroked ones.
TEST_F(LabelGlyphCache, EveryRopInBothTransparencyModes) {
    for (int tr = 0; tr <= 1; ++tr) {
        for (int rop = 0; rop < 256; rop += 1) {
            SCOPED_TRACE(std::to_string(rop) + " TR" + std::to_string(tr));
            const std::string job = "\x1b" "E\x1b*l" + std::to_string(rop) + "O\x1b%1BIN;SP1;TR" + std::to_string(tr) +
                                    ";PA211,1003;LBWWsw\x03PA260,1003;LBWWsw\x03\x1b%1A";
            ExpectSamePages(job, false);
        }
    }
}

// A block of 15 lines of 40 small characters: the advance and the line feed are not whole pixels,
// so the shapes seldom repeat.
std::string Block() {
    std::string s = "SI0.08,0.12;PA100,1700;LB";
    for (int line = 0; line < 15; ++line) {
        for (int column = 0; column < 40; ++column) s += char('A' + (line * 40 + column) % 26);
        s += "\r\n";
    }
    return s + "\x03";
}

// Keeping a shape costs a capture that only a later character of the shape pays back: a job whose
// shapes seldom repeat soon keeps only the shapes met before. The block once keeps little; twice,
// the second pass keeps the shapes it meets again; thrice, the third paints every character the
// second painted or kept, and keeps little more (shapes whose hash's slot another shape took).
TEST_F(LabelGlyphCache, AJobOfNewShapesKeepsOnlyThoseMetAgain) {
    constexpr U32 kChars = 15 * 40;
    const std::string once = Hpgl(Block()), twice = Hpgl(Block() + Block()), thrice = Hpgl(Block() + Block() + Block());
    ExpectSamePages(once);
    ExpectSamePages(thrice);
    const LabelRun one = RunLabels(once, true), two = RunLabels(twice, true), three = RunLabels(thrice, true);
    EXPECT_GT(one.kept, 0u);
    EXPECT_LT(one.kept, kChars / 2);
    EXPECT_LT(one.painted, kChars / 20);
    EXPECT_GT(two.kept - one.kept, kChars / 4);
    EXPECT_LT(three.kept - two.kept, kChars / 50);
    EXPECT_GE(three.painted - two.painted, two.painted + two.kept - one.kept);
}

// The cache's memory goes with the job: job after job, the arena's use at the end stays flat.
TEST_F(LabelGlyphCache, TheJobsEndReleasesTheBitmaps) {
    const std::string job = Hpgl(Labels("SD2,1;"));
    EXPECT_GT(RunLabels(job, true).kept, 0u);
    const size_t inUse = ar_InUse();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(RunLabels(job, true).kept, 0u);
        EXPECT_EQ(ar_InUse(), inUse);
        EXPECT_EQ(LbCache.bytes, 0u);
    }
}

}  // namespace
