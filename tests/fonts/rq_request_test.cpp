// Glyph requests and the glyph cache over the resident faces of the built ROM: a character is
// rendered once and then served from the cache, turned for another print direction, found in a
// linked face when the selected face lacks it, and freed only after its page has been handed over.
#include <gtest/gtest.h>

#include <string>

#include "base/arena.hpp"
#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/kc_table.hpp"
#include "pcl/farsi_barcode.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/jpc_control.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;

// The request for a Roman-8 character of the current font (its map starts at 32).
S16 Request(U8 character) {
    PaValue.pi_Ch = U8(character - FmCurrent.fm_ChFirst);
    return rq_GetChar(2);
}

TEST(GlyphRequests, RenderedOnceThenServedFromTheCache) {
    FontEnv env;
    ASSERT_EQ(RqRequest.rqInitFlag, 1);
    CacheGlyphs.cache_Counters = {};
    ASSERT_EQ(Request('H'), kCacheInserted);
    const GlyphDesc first = RqRequest.ptx_Ch;
    EXPECT_GT(first.width, 20);
    EXPECT_GT(first.height, 30);
    EXPECT_EQ(first.escapement, 60 * 4);  // Courier 10 pitch: 60 dots, in quarter dots
    ASSERT_EQ(Request('H'), kCacheFound);
    EXPECT_EQ(RqRequest.ptx_Ch.rows, first.rows);
    EXPECT_EQ(CacheGlyphs.cache_Counters.inserts, 1u);
    EXPECT_EQ(CacheGlyphs.cache_Counters.hits, 1u);
    // The space has no ink but its advance.
    ASSERT_GT(Request(' '), 0);
    EXPECT_EQ(RqRequest.ptx_Ch.escapement, 240);
}

TEST(GlyphRequests, AnotherPrintDirectionTurnsTheCachedGlyph) {
    FontEnv env;
    ASSERT_EQ(Request('H'), kCacheInserted);
    const GlyphDesc upright = RqRequest.ptx_Ch;
    McVar.printDirection = 1;
    CacheGlyphs.cache_Counters = {};
    ASSERT_EQ(Request('H'), kCacheFound);
    EXPECT_EQ(CacheGlyphs.cache_Counters.rotations, 1u);
    EXPECT_TRUE(CacheGlyphs.cache_CharCached->key & kKeyRotated);
    EXPECT_EQ(RqRequest.ptx_Ch.width, upright.height);
    EXPECT_EQ(RqRequest.ptx_Ch.height, upright.width);

    // A glyph past 80000 pixels is rendered again in the new direction instead.
    McVar.printDirection = 0;
    FmCurrent.fm_Height = 800;  // 200 point
    ASSERT_EQ(Request('M'), kCacheInserted);
    ASSERT_GT(U32(RqRequest.ptx_Ch.width) * RqRequest.ptx_Ch.height, kMaxRotatedPixels);
    McVar.printDirection = 2;
    CacheGlyphs.cache_Counters = {};
    EXPECT_EQ(Request('M'), kCacheInserted);
    EXPECT_EQ(CacheGlyphs.cache_Counters.rotations, 0u);
}

TEST(GlyphRequests, CharacterMissingInTheFaceComesFromALinkedFace) {
    FontEnv env;
    // PS Math asks Courier for symbols that only the Symbol face has (the bracket pieces).
    McVar.fontSel[kSlotPrimary].symbolSet = 173;
    fm_SelNewFont(kSlotPrimary);
    ASSERT_EQ(FmCurrent.fm_SymbolSet, 173);
    bool fromLinkedFace = false;
    for (U16 code = 0xA0; code <= 0xFE && !fromLinkedFace; ++code) {
        if (fi_CodeMap()[code] == kNoGlyph) continue;
        const S16 r = Request(U8(code));
        if (r > 0 && RqRequest.finding_idx) {
            fromLinkedFace = true;
            EXPECT_GT(RqRequest.ptx_Ch.width, 0);
            EXPECT_NE(CacheGlyphs.cache_FontTab, FmCurrent.fm_Fptr);
        }
    }
    EXPECT_TRUE(fromLinkedFace);
}

TEST(GlyphRequests, CodeOutsideTheSetIsNotPrintable) {
    FontEnv env;
    EXPECT_LT(Request(0x7F), 0);  // Roman-8 has no character there
}

// The primary font for an Arabic set and a typeface (proportional 24 point, or fixed 10 pitch).
void SelectArabic(U16 set, U16 typeface, bool proportional) {
    FontSelection& slot = McVar.fontSel[kSlotPrimary];
    slot.symbolSet = set;
    slot.spacing = proportional ? 1 : 0;
    slot.typefaceLow = U8(typeface);
    slot.typefaceHigh = U8(typeface >> 8);
    slot.height100k = 2400000;
    slot.cpi = 1000000;
    slot.width = 61440;
    fm_SelNewFont(kSlotPrimary);
}

U16 FaceIndexOf(const FontTabEntry* e) { return Get_U16(ar_Ptr(e->descriptor, 2)); }

TEST(ArabicText, ArabicTypefacesSelectTheArabicFacesForTheArabicSets) {
    FontEnv env;
    ASSERT_EQ(HcInput.ArabicExist, 1);
    const struct {
        U16 set, typeface;
        bool proportional;
        U16 face;
    } cases[] = {{374, 4124, true, 98}, {366, 4124, true, 98}, {278, 4124, true, 98},
                 {342, 4264, false, 110}, {310, 4264, false, 110}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        SelectArabic(c.set, c.typeface, c.proportional);
        ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
        EXPECT_EQ(FaceIndexOf(FmCurrent.fm_Fptr), c.face);
        EXPECT_EQ(FmCurrent.fm_SymbolSet, c.set);
    }
    // Roman-8 is no set of theirs: the Arabic typeface finds a Latin face.
    SelectArabic(277, 4124, true);
    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    EXPECT_LT(FaceIndexOf(FmCurrent.fm_Fptr), 98);
}

TEST(ArabicText, FarsiLettersFollowedByALetterTakeTheFinalFormGlyph) {
    FontEnv env;
    SelectArabic(374, 4124, true);
    constexpr U8 kBeh = 0xC8;
    FarsiBarcode.pub_Check_Final_Medial = 0;
    EXPECT_EQ(rq_CodeGlyph(kBeh), fi_CodeMap()[kBeh]);
    ASSERT_GT(Request(kBeh), 0);
    const GlyphDesc isolated = RqRequest.ptx_Ch;
    FarsiBarcode.pub_Check_Final_Medial = 1;
    EXPECT_EQ(rq_CodeGlyph(kBeh), gFarsiFinalSymbolSet[kBeh]);
    EXPECT_NE(gFarsiFinalSymbolSet[kBeh], fi_CodeMap()[kBeh]);
    ASSERT_GT(Request(kBeh), 0);
    EXPECT_NE(RqRequest.ptx_Ch.rows, isolated.rows) << "another glyph, cached apart";
    EXPECT_NE(RqRequest.ptx_Ch.escapement, isolated.escapement);
    // Only Farsi has final forms.
    SelectArabic(310, 4124, true);
    EXPECT_EQ(rq_CodeGlyph(kBeh), fi_CodeMap()[kBeh]);
    FarsiBarcode.pub_Check_Final_Medial = 0;
}

TEST(ArabicText, ProportionalArabicSetsLiftTheirMarksRenderedOrCached) {
    FontEnv env;
    constexpr U8 kFatha = 0xEE;  // ISO 8859-6
    SelectArabic(366, 4124, true);
    ASSERT_EQ(Request(kFatha), kCacheInserted);
    const S16 top = CacheGlyphs.cache_CharCached->top;
    ASSERT_GT(top, 20);
    EXPECT_EQ(RqRequest.ptx_Ch.top, top * 65 / 100);
    EXPECT_EQ(CacheGlyphs.cache_CharCached->top, top) << "the record keeps its own top";
    ASSERT_EQ(Request(kFatha), kCacheFound);
    EXPECT_EQ(RqRequest.ptx_Ch.top, top * 65 / 100);
    // A letter is not lifted, nor is a mark in a fixed-pitch face.
    ASSERT_GT(Request(0xC8), 0);
    EXPECT_EQ(RqRequest.ptx_Ch.top, CacheGlyphs.cache_CharCached->top);
    SelectArabic(366, 4264, false);
    ASSERT_GT(Request(kFatha), 0);
    EXPECT_EQ(RqRequest.ptx_Ch.top, CacheGlyphs.cache_CharCached->top);
}

TEST(GlyphCache, EntriesLiveUntilTheirPageIsHandedOver) {
    FontEnv env;
    KcTable.ulCheckInCount = 4;
    CacheGlyphs.cache_Counters = {};
    ASSERT_EQ(Request('H'), kCacheInserted);
    EXPECT_EQ(CacheGlyphs.cache_CharCached->stamp, 5);  // the page being built
    cache_FreeCache();
    EXPECT_EQ(CacheGlyphs.cache_Counters.freed, 0u);
    KcTable.ulCheckInCount = 5;  // the page went out
    cache_FreeCache();
    EXPECT_EQ(CacheGlyphs.cache_Counters.freed, 1u);
    EXPECT_EQ(Request('H'), kCacheInserted);

    // At the end of the job everything goes.
    CacheGlyphs.ub_do_force_prerend = 1;
    cache_Close();
    EXPECT_EQ(CacheGlyphs.cache_Counters.freed, 2u);
}

// ---- Multi-byte text ----

// The input the decoders read: the bytes after the lead byte, then zeros.
std::string g_input;
size_t g_read = 0;
U8 FromInput() { return g_read < g_input.size() ? U8(g_input[g_read++]) : 0; }

// Feeds the decoders from g_input for the life of the fixture.
struct InputFeed {
    PiGetC saved = PaValue.pi__GetC;
    explicit InputFeed(const std::string& bytes) {
        g_input = bytes;
        g_read = 0;
        PaValue.pi_HeldCount = 0;
        PaValue.pi__GetC = FromInput;
    }
    ~InputFeed() { PaValue.pi__GetC = saved; }
};

TEST(MultiByteText, DecodersTakeTheirBytesAndHandBackWhatIsNoPartOfTheCharacter) {
    struct Case {
        const char* name;
        bool utf8;
        std::string bytes;  // lead byte first
        S32 transLeft;      // transparent data left, -1 outside
        U16 want;
        size_t taken;  // bytes read after the lead byte (a handed-back byte is read again next)
        int next;      // the byte the input gives next, -1 not checked
    };
    const Case cases[] = {
        {"ASCII", true, "A\x80", -1, 0x41, 0, 0x80},
        {"two-byte UTF-8", true, "\xC3\xA9Z", -1, 0xE9, 1, 'Z'},
        {"lowest two-byte lead", true, "\xC2\x80", -1, 0x80, 1, -1},
        {"three-byte UTF-8", true, "\xE2\x82\xAC!", -1, 0x20AC, 2, '!'},
        {"four-byte UTF-8 is read whole and stands for nothing", true, "\xF0\x9F\x98\x80Q", -1, 0, 3, 'Q'},
        {"continuation as a lead", true, "\x80\xA9", -1, 0, 0, 0xA9},
        {"overlong lead", true, "\xC0\xAF", -1, 0, 0, 0xAF},
        {"lead above F4", true, "\xF5\x80", -1, 0, 0, 0x80},
        {"escape in place of the second byte", true, "\xC3\x1B" "E", -1, 0, 1, 0x1B},
        {"text in place of the third byte", true, "\xE2\x82" "A", -1, 0, 2, 'A'},
        {"a new lead in place of the second byte", true, "\xC3\xC3\xA9", -1, 0, 1, 0xC3},
        {"transparent data ends after the lead", true, "\xC3\xA9", 0, 0, 0, 0xA9},
        {"transparent data holds the character", true, "\xC3\xA9", 1, 0xE9, 1, -1},
        {"two-byte: a low byte is itself", false, "A\x88", -1, 0x41, 0, 0x88},
        {"two-byte: high and low byte", false, "\x88\x9F", -1, 0x889F, 1, -1},
        {"two-byte: any low byte from 0x20", false, "\xA4\x41", -1, 0xA441, 1, -1},
        {"two-byte: a control code ends it", false, "\x88\x0D", -1, 0, 1, 0x0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputFeed feed(c.bytes.substr(1));
        PtxText.ptx_TransLeft = c.transLeft;
        const U8 lead = U8(c.bytes[0]);
        EXPECT_EQ(c.utf8 ? fiUTF8decoding(lead) : fiGetTwoByte(lead), c.want);
        EXPECT_EQ(g_read, c.taken);
        if (c.next >= 0) {
            EXPECT_EQ(PaValue.pi__GetC(), U8(c.next));
        }
        EXPECT_EQ(PaValue.pi_HeldCount, 0);
        PtxText.ptx_TransLeft = -1;
    }
}

TEST(MultiByteText, UnicodeNamesTheResidentCharacterOrTheSpace) {
    EXPECT_EQ(fiUnicodIdToBCId(0x20), 32);
    EXPECT_NE(fiUnicodIdToBCId(0xE9), 32);
    EXPECT_NE(fiUnicodIdToBCId(0x20AC), 32);
    EXPECT_EQ(fiUnicodIdToBCId(0), 32);
    // The table marks glyphs without a Unicode value with 0xFFFF: that value names none of them.
    EXPECT_EQ(fiUnicodIdToBCId(0xFFFF), 32);
}

TEST(MultiByteText, UTF8InAResidentFaceGivesTheGlyphOfTheSingleByteCode) {
    FontEnv env;
    ASSERT_EQ(Request(0xC5), kCacheInserted);  // Roman-8 e acute
    const CachedChar* single = CacheGlyphs.cache_CharCached;
    const FontTabEntry* face = CacheGlyphs.cache_FontTab;
    JpcControl.ubTextParsingMethod = 1;
    {
        InputFeed feed("\xA9");
        CacheGlyphs.cache_Counters = {};
        EXPECT_EQ(Request(0xC3), kCacheFound);
        EXPECT_EQ(g_read, 1u);
        EXPECT_EQ(RqRequest.unicode_id, 0xE9);
        EXPECT_EQ(CacheGlyphs.cache_CharCached, single);
        EXPECT_EQ(CacheGlyphs.cache_FontTab, face);
    }
    {
        // A byte below 0x80 is itself and reads nothing more.
        InputFeed feed("\xA9");
        EXPECT_GT(Request('H'), 0);
        EXPECT_EQ(g_read, 0u);
        EXPECT_EQ(RqRequest.unicode_id, 'H');
    }
    JpcControl.ubTextParsingMethod = 0;
}

}  // namespace
