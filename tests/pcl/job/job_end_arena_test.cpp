// Job after job in one process, as the printer runs them: whichever way a job ends, it gives back
// every byte of the job arena it took, so that the arena's use at each job's end stays flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/types.hpp"
#include "host/startup.hpp"
#include "support/bitmap_softfont.hpp"
#include "support/entry_job.hpp"
#include "support/run_job.hpp"

namespace {

// A small job: its bytes come in one piece; the next request ends the job or cancels it.
struct SmallJob {
    const char* what;
    std::string bytes;
    bool cancelled;
    int pages;
};

// Downloads of every kind, used on the page: a bitmap soft font with one character, a symbol set, a
// user pattern and a macro; temporary, or the font, the set and the macro made permanent (the
// permanent store then holds them, and the next job loads them at its start and replaces them).
// The pattern is made permanent in both: a user pattern has no store and lives in memory from job
// to job, as on the printer, until a reset deletes the temporary ones; each job replaces it.
std::string Downloads(bool permanent) {
    using testsupport::BitmapFontHeader, testsupport::CharHead, testsupport::Counted, testsupport::Raster,
        testsupport::Be16, testsupport::Glyph;
    Glyph box{0, 8, 8, 8, 40, std::vector<std::vector<bool>>(8, std::vector<bool>(8, true))};
    const std::string esc = "\x1b";
    const std::string font = esc + "*c5D" + Counted(")s", BitmapFontHeader(300, 277, 200)) + esc + "*c65E" +
                             Counted("(s", CharHead(box, 1) + Raster(box));
    const std::string set = esc + "*c314R" +
                            Counted("(f", Be16(18) + Be16(9 * 32 + 26) + char(1) + char(2) + Be16(65) + Be16(66) +
                                              std::string(8, '\0') + Be16(0x42) + Be16(0x41));
    const std::string pattern = esc + "*c3G" + Counted("*c", std::string("\0\0\1\0\0\x08\0\x08", 8) +
                                                                std::string("\xf0\xf0\xf0\xf0\x0f\x0f\x0f\x0f", 8)) + esc + "*c5Q";
    const std::string macro = esc + "&f7Y" + esc + "&f0XMacro text" + esc + "&f1X";
    const std::string keep = permanent ? esc + "*c5D" + esc + "*c5F" + esc + "*c314R" + esc + "*c5S" + esc +
                                             "&f7Y" + esc + "&f10X"
                                       : "";
    return esc + "E" + font + set + pattern + macro + keep + esc + "(5XA" + esc + "(9ZAB" + esc + "*v4T" + esc +
           "*c3G" + esc + "*c100a100b4P" + esc + "&f7Y" + esc + "&f3X\f";
}

const SmallJob kJobs[] = {
    {"empty", "", false, 0},
    {"text and a page", "\x1b" "EHello\r\n\x1b(s1p12v4148TWorld\f", false, 1},
    {"HP-GL/2 and a raster image",
     "\x1b" "E\x1b%0BIN;SP1;PA100,100;PD900,900,100,900;CI300;\x1b%0A"
     "\x1b*t300R\x1b*r16s1A\x1b*b2m4W\x03\xff\x00\xaa\x1b*b0m2W\xf0\x0f\x1b*rC\f",
     false, 1},
    {"cancelled", "\x1b" "ECancelled\x1b%0BIN;PD500,500;", true, 0},
    {"temporary downloads", Downloads(false), false, 1},
    {"permanent downloads", Downloads(true), false, 1},
};

class JobEndArena : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(Startup.uba_tmp_dir, sizeof Startup.uba_tmp_dir, "%s/", store_.path().c_str());
    }

    // Runs the job; the pages it printed (the last one's plane kept in `plane_`).
    int Run(const SmallJob& job) {
        std::vector<std::vector<U8>> pages = jobs_.Run(job.bytes, job.cancelled);
        if (!pages.empty()) plane_ = std::move(pages.back());
        return int(pages.size());
    }

    testsupport::TempDir store_;
    testsupport::EntryJobs jobs_;
    std::vector<U8> plane_;
};

// The first job of the process reads the font ROM into the arena; every job after it, whatever it
// printed and however it ended, leaves the arena as it found it.
TEST_F(JobEndArena, EveryEndGivesBackWhatTheJobTook) {
    for (const SmallJob& job : kJobs) {
        SCOPED_TRACE(job.what);
        EXPECT_EQ(Run(job), job.pages);
        const size_t inUse = ar_InUse();
        EXPECT_EQ(Run(job), job.pages);
        EXPECT_EQ(ar_InUse(), inUse);
    }
}

// What a job made permanent outlives the memory it gave back: the next job loads it from the store.
// Its font prints the downloaded box (8 x 8 dots at 300 dpi, 16 x 16 here), its macro the text.
TEST_F(JobEndArena, APermanentDownloadServesTheNextJob) {
    auto ink = [this] { return std::count_if(plane_.begin(), plane_.end(), [](U8 b) { return b != 0; }); };
    auto bits = [this] {
        size_t n = 0;
        for (U8 b : plane_) n += size_t(__builtin_popcount(b));
        return n;
    };
    const SmallJob box{"the font", "\x1b(5XA\f", false, 1};
    const SmallJob macro{"the macro", "\x1b&f7Y\x1b&f3X\f", false, 1};
    EXPECT_EQ(Run(box), 1);
    const size_t courier = bits();
    for (const SmallJob& job : kJobs)
        if (std::string(job.what) == "permanent downloads") Run(job);
    EXPECT_EQ(Run(box), 1);
    EXPECT_EQ(bits(), 256u);
    EXPECT_NE(bits(), courier);
    EXPECT_EQ(Run(macro), 1);
    EXPECT_GT(ink(), 0);
}

// Ten thousand jobs of every kind in turn: the arena's use at each job's end stays where the first
// round left it.
TEST_F(JobEndArena, TenThousandJobsKeepTheArenaFlat) {
    constexpr int kRuns = 10000;
    for (const SmallJob& job : kJobs) Run(job);
    const size_t inUse = ar_InUse();
    int pages = 0, expected = 0;
    for (int i = 0; i < kRuns; ++i) {
        const SmallJob& job = kJobs[size_t(i) % std::size(kJobs)];
        pages += Run(job);
        expected += job.pages;
        ASSERT_EQ(ar_InUse(), inUse) << "job " << i << " (" << job.what << ")";
    }
    EXPECT_EQ(pages, expected);
}

}  // namespace
