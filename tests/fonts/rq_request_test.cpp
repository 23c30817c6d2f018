// Glyph requests and the glyph cache over the resident faces of the built ROM: a character is
// rendered once and then served from the cache, turned for another print direction, found in a
// linked face when the selected face lacks it, and freed only after its page has been handed over.
#include <gtest/gtest.h>

#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/kc_table.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;

// The request for a Roman-8 character of the current font (its map starts at 32).
S16 Request(U8 character) {
    pi_Ch = U8(character - fm_ChFirst);
    return rq_GetChar(2);
}

TEST(GlyphRequests, RenderedOnceThenServedFromTheCache) {
    FontEnv env;
    ASSERT_EQ(rqInitFlag, 1);
    cache_Counters = {};
    ASSERT_EQ(Request('H'), kCacheInserted);
    const GlyphDesc first = ptx_Ch;
    EXPECT_GT(first.width, 20);
    EXPECT_GT(first.height, 30);
    EXPECT_EQ(first.escapement, 60 * 4);  // Courier 10 pitch: 60 dots, in quarter dots
    ASSERT_EQ(Request('H'), kCacheFound);
    EXPECT_EQ(ptx_Ch.rows, first.rows);
    EXPECT_EQ(cache_Counters.inserts, 1u);
    EXPECT_EQ(cache_Counters.hits, 1u);
    // The space has no ink but its advance.
    ASSERT_GT(Request(' '), 0);
    EXPECT_EQ(ptx_Ch.escapement, 240);
}

TEST(GlyphRequests, AnotherPrintDirectionTurnsTheCachedGlyph) {
    FontEnv env;
    ASSERT_EQ(Request('H'), kCacheInserted);
    const GlyphDesc upright = ptx_Ch;
    McVar.printDirection = 1;
    cache_Counters = {};
    ASSERT_EQ(Request('H'), kCacheFound);
    EXPECT_EQ(cache_Counters.rotations, 1u);
    EXPECT_TRUE(cache_CharCached->key & kKeyRotated);
    EXPECT_EQ(ptx_Ch.width, upright.height);
    EXPECT_EQ(ptx_Ch.height, upright.width);

    // A glyph past 80000 pixels is rendered again in the new direction instead.
    McVar.printDirection = 0;
    fm_Height = 800;  // 200 point
    ASSERT_EQ(Request('M'), kCacheInserted);
    ASSERT_GT(U32(ptx_Ch.width) * ptx_Ch.height, kMaxRotatedPixels);
    McVar.printDirection = 2;
    cache_Counters = {};
    EXPECT_EQ(Request('M'), kCacheInserted);
    EXPECT_EQ(cache_Counters.rotations, 0u);
}

TEST(GlyphRequests, CharacterMissingInTheFaceComesFromALinkedFace) {
    FontEnv env;
    // Math-8 asks Courier for symbols that only the Symbol face has.
    McVar.fontSel[kSlotPrimary].symbolSet = 269;
    fm_SelNewFont(kSlotPrimary);
    ASSERT_EQ(fm_SymbolSet, 269);
    bool fromLinkedFace = false;
    for (U16 code = 0xA0; code <= 0xFE && !fromLinkedFace; ++code) {
        if (fi_CodeMap()[code] == kNoGlyph) continue;
        const S16 r = Request(U8(code));
        if (r > 0 && finding_idx) {
            fromLinkedFace = true;
            EXPECT_GT(ptx_Ch.width, 0);
            EXPECT_NE(cache_FontTab, fm_Fptr);
        }
    }
    EXPECT_TRUE(fromLinkedFace);
}

TEST(GlyphRequests, CodeOutsideTheSetIsNotPrintable) {
    FontEnv env;
    EXPECT_LT(Request(0x7F), 0);  // Roman-8 has no character there
}

TEST(GlyphCache, EntriesLiveUntilTheirPageIsHandedOver) {
    FontEnv env;
    ulCheckInCount = 4;
    cache_Counters = {};
    ASSERT_EQ(Request('H'), kCacheInserted);
    EXPECT_EQ(cache_CharCached->stamp, 5);  // the page being built
    cache_FreeCache();
    EXPECT_EQ(cache_Counters.freed, 0u);
    ulCheckInCount = 5;  // the page went out
    cache_FreeCache();
    EXPECT_EQ(cache_Counters.freed, 1u);
    EXPECT_EQ(Request('H'), kCacheInserted);

    // At the end of the job everything goes.
    ub_do_force_prerend = 1;
    cache_Close();
    EXPECT_EQ(cache_Counters.freed, 2u);
}

}  // namespace
