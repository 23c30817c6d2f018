// The glyph cache under memory pressure: glyphs of pages already printed give their memory back
// when block memory runs short, before a page is ejected for it, so a job of many large sizes
// keeps every page whole.
#include "fonts/cache_glyphs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/arena.hpp"
#include "support/font_env.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::MoveTo;
using testsupport::PclJobResult;
using testsupport::RunPclJob;

// Page after page of CG Times at a size of its own: together the glyphs need several times the
// memory the job may use, one page's glyphs fit. Without the release the job ran out: pages were
// split by ejects for memory and lost marks.
TEST(GlyphCache, GlyphsOfPrintedPagesGoWhenMemoryRunsShort) {
    constexpr int kPages = 16;
    const auto points = [](int page) { return 50 + 10 * page; };
    std::string job = Esc("(s1p4101T");
    for (int page = 0; page < kPages; ++page)
        job += Esc("(s" + std::to_string(points(page)) + "V") + MoveTo(0, 900) + "WAMB\f";
    const PclJobResult run = RunPclJob(
        job,
        [] {
            testsupport::PowerUpFonts();
            ar_SetLimit(ar_InUse() + (size_t(5) << 19));  // 2.5 MB
        },
        testsupport::PageEnvOptions{});
    ar_SetLimit(0);
    ASSERT_EQ(run.pages.size(), size_t(kPages));  // no page split by an eject for memory
    for (int page = 0; page < kPages; ++page) {
        const auto ink = FindInkBox(run.pages[size_t(page)]);
        ASSERT_TRUE(ink.has_value()) << "page " << page + 1;
        EXPECT_GT(ink->x1 - ink->x0, 2 * points(page) * 600 / 72) << "page " << page + 1;  // all four letters
    }
    EXPECT_GT(CacheGlyphs.cache_Counters.freed, 0u);
}

}  // namespace
