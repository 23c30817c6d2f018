// Font selection commands: jobs that choose fonts through the parser, seen through the slot
// selections and the current font state, on the font ROM of the build.
#include "fonts/fc_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "hpgl/lb_fonts.hpp"
#include "support/font_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Crop;
using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::PclJobResult;
using testsupport::PowerUpFonts;
using testsupport::RunPclJob;

constexpr U16 kCourier = 4099, kUnivers = 4148, kCgTimes = 4101;
constexpr U16 kSoftId = 5, kHebrewId = 7;  // font IDs of the soft bitmap fonts the tests enter

U16 TypefaceOf(const FontTabEntry* e) { return U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow); }

// Downloaded bitmap fonts as a download would enter them: 12 pitch, 10 point, bold.
void EnterSoftFont(U16 id, U16 symbolSet, U8 typeface) {
    // One record as a download makes it: the entry, its font header and a slot per code, no
    // characters yet (turned copies for other print directions are made from the header).
    namespace h = bitmap_header;
    constexpr U16 kFirst = 32, kLast = 255;
    const U32 bytes = sizeof(FontTabEntry) + h::kSize + 4u * (kLast - kFirst + 1);
    auto* e = static_cast<FontTabEntry*>(rq_MAlloc(S32(bytes)));
    ASSERT_NE(e, nullptr);
    std::memset(e, 0, bytes);
    U8* header = reinterpret_cast<U8*>(e + 1);
    header[h::kFontType] = 1;
    Put_U16(header + h::kFirstCode, kFirst);
    Put_U16(header + h::kLastCode, kLast);
    e->sel = {symbolSet, 0, 0, 200, 333, 0, 3, typeface, 0, 51200, 1000000, 1200000};
    e->fontId = S16(id);
    e->descriptor = ar_Addr(header);
    e->flags = kFontDownloaded | kFontBitmap;
    e->uniqueId = fi_NewUniqueId();
    fi_InsertFont(e);
}

void FontsWithSoftFont() {
    PowerUpFonts();
    EnterSoftFont(kSoftId, 277, 6);
    EnterSoftFont(kHebrewId, 497, 7);  // the resident fonts have no Hebrew
}

// A mark on the page at the cursor: a 1 x 1 unit square 60 units below the line; the cursor is
// given back, so text goes on where it was.
std::string Mark() { return Esc("*p+60Y") + Esc("*c1a1b0P") + Esc("*p-60Y"); }

// Where the marks begin (dots), left to right, on the lowest inked row of the page.
std::vector<int> MarkColumns(const BitImage& page) {
    const auto ink = FindInkBox(page);
    const int y = ink ? ink->y1 : -1;
    std::vector<int> columns;
    for (int x = 0; y >= 0 && x < page.width; ++x)
        if (page.at(x, y) && (x == 0 || !page.at(x - 1, y))) columns.push_back(x);
    return columns;
}

// The columns x0 .. x1 of the page above its marks' row (the marks themselves left out).
BitImage Cropped(const BitImage& page, int x0, int x1) {
    const auto ink = FindInkBox(page);
    const int markRow = ink ? ink->y1 : 0;
    return Crop(page, {x0, 0, x1, std::max(0, markRow - 4) - 1});
}

// What a job's font commands leave: the font text is set in and the HMI it gives (proportional
// faces: their space, 0.332 em in Univers, 0.295 em in CG Times).
struct FontCase {
    const char* what;
    std::string job;
    U16 typeface;
    U16 height;  // quarter points (scalable), 0: not checked
    U16 style;
    S8 stroke;
    U16 symbolSet;  // fm_SymbolSet
    S32 hmi;
    int advance;  // of "HHH" on the page, dots (at least one unit-grid step a character); -1 when
                  // it does not fit the test page
};

TEST(FontCommands, JobsSelectTheFontTheyDescribe) {
    const FontCase cases[] = {
        {"the default font", "", kCourier, 48, 0, 0, 277, 720, 180},
        {"12 pitch", Esc("(s12H"), kCourier, 40, 0, 0, 277, 600, 150},
        {"16.67 pitch, lower case deferred to the next byte", Esc("(s16.67h") + "\r", kCourier, 29, 0, 0, 277, 432, 108},
        {"pitch below 0.10 held at 0.10", Esc("(s0.05H"), kCourier, 3999, 0, 0, 277, 72000, -1},
        {"pitch above 598.83 held there", Esc("(s600H"), kCourier, 1, 0, 0, 277, 24, 6},
        {"bold", Esc("(s3B"), kCourier, 48, 0, 3, 277, 720, 180},
        {"italic", Esc("(s1S"), kCourier, 48, 1, 0, 277, 720, 180},
        {"a style not accepted keeps upright", Esc("(s2S"), kCourier, 48, 0, 0, 277, 720, 180},
        {"spacing 2 keeps fixed spacing", Esc("(s2P"), kCourier, 48, 0, 0, 277, 720, 180},
        {"proportional Univers 12 point", Esc("(s1p12v4148T"), kUnivers, 48, 0, 0, 277, 408, 216},
        {"CG Times bold italic 14.25 point", Esc("(s1p14.25v1s3b4101T"), kCgTimes, 57, 1, 3, 277, 432, 276},
        {"a height of 1000 point held at 999.75", Esc("(s1p1000v4148T"), kUnivers, 3999, 0, 0, 277, 33192, -1},
        {"a height of 0 gives one quarter point", Esc("(s1p0v4148T"), kUnivers, 1, 0, 0, 277, 0, 6},
        {"Latin 1", Esc("(0N"), kCourier, 48, 0, 0, 14, 720, 180},
        {"15H is taken as 15Q", Esc("(s12h10v3b7T") + Esc("(15H"), 7, 0, 0, 3, 497, 600, 150},
        {"a set no font serves prints in Roman-8", Esc("(5Z"), kCourier, 48, 0, 0, 277, 720, 180},
        {"combined with the symbol set last", Esc("(s12h3B") + Esc("(0N"), kCourier, 40, 0, 3, 14, 600, 150},
        {"secondary attributes leave the primary", Esc(")s12h3B"), kCourier, 48, 0, 0, 277, 720, 180},
        {"SO sets text in the secondary", Esc(")s12h3B") + "\x0e", kCourier, 40, 0, 3, 277, 600, 150},
        {"SI gives the primary back", Esc(")s12h3B") + "\x0e\x0f", kCourier, 48, 0, 0, 277, 720, 180},
        {"ESC & k 2 S: 16.5 pitch in both slots", Esc("&k2S") + "\x0e", kCourier, 29, 0, 0, 277, 432, 108},
        {"ESC & k 5 S does nothing", Esc("&k5S"), kCourier, 48, 0, 0, 277, 720, 180},
        {"default font after Univers", Esc("(s1p12v4148T") + Esc("(3@"), kCourier, 48, 0, 0, 277, 720, 180},
        {"select by ID takes the soft font", Esc("(5X"), 6, 0, 0, 3, 277, 600, 150},
        {"select by ID of no font changes nothing", Esc("(s12H") + Esc("(6X"), kCourier, 40, 0, 0, 277, 600, 150},
        {"secondary by ID, then SO", Esc(")5X") + "\x0e", 6, 0, 0, 3, 277, 600, 150},
        {"typeface after select by ID selects by attributes", Esc("(5X") + Esc("(s4099T"), kCourier, 0, 0, 3, 277, 600, 150},
    };
    for (const FontCase& c : cases) {
        const PclJobResult run = RunPclJob(c.job + Mark() + "HHH" + Mark(), FontsWithSoftFont);
        ASSERT_NE(FmCurrent.fm_Fptr, nullptr) << c.what;
        ASSERT_EQ(run.pages.size(), 1u) << c.what;
        const std::vector<int> marks = MarkColumns(run.pages[0]);
        if (c.advance >= 0) {
            ASSERT_EQ(marks.size(), 2u) << c.what;
            EXPECT_EQ(marks[1] - marks[0], c.advance) << c.what;
        }
        EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), c.typeface) << c.what;
        if (c.height) {
            EXPECT_EQ(FmCurrent.fm_Height, c.height) << c.what;
        }
        EXPECT_EQ(FmCurrent.fm_Fptr->sel.style, c.style) << c.what;
        EXPECT_EQ(FmCurrent.fm_Fptr->sel.strokeWeight, c.stroke) << c.what;
        EXPECT_EQ(FmCurrent.fm_SymbolSet, c.symbolSet) << c.what;
        EXPECT_EQ(McVar.hmi, c.hmi) << c.what;
    }
}

// One line in four runs: Courier 10 pitch, 12 pitch, Latin 1 (two E-acute, which Roman-8 has
// at another code), then Univers 14 point. Each run begins where the one before ends by its
// metrics, and its ink lies between its marks.
TEST(FontCommands, RunsOfOneLineLandWhereTheMetricsPutThem) {
    const std::string job = Mark() + "AB" + Esc("(s12H") + Mark() + "AB" + Esc("(0N") + Mark() + "\xC9\xC9" +
                            Esc("(s1p14v4148T") + Mark() + "AB" + Mark();
    const PclJobResult run = RunPclJob(job, FontsWithSoftFont);
    ASSERT_EQ(run.pages.size(), 1u);
    const BitImage& page = run.pages[0];
    const std::vector<int> marks = MarkColumns(page);
    ASSERT_EQ(marks.size(), 5u);
    // 2 x 720 and 2 x 600 units; Univers "A" and "B" are 0.738 and 0.627 em (the printer's widths):
    // 1910 units at 14 point.
    const int expected[] = {120, 100, 100, 158};
    for (int run = 0; run < 4; ++run) {
        EXPECT_EQ(marks[run + 1] - marks[run], expected[run]) << "run " << run;
        // The run's glyphs: ink above the marks' row, inside the run's columns.
        const std::optional<InkBox> ink = testsupport::FindInkBox(Cropped(page, marks[run], marks[run + 1] - 1));
        ASSERT_TRUE(ink.has_value()) << "run " << run;
        EXPECT_LE(ink->x0, 12) << "run " << run;  // no more than the left bearing from the run's start
    }
}

// The selection fields a command stores in its slot, whatever font the search then finds.
struct FieldCase {
    std::string job;
    U16 slot;
    FontSelection expect;  // the default selection with the command's fields changed
};

FontSelection Default(void (*change)(FontSelection&)) {
    FontSelection s = {277, 0, 0, 240, 400, 0, 0, 3, 0x10, 61440, 1200000, 1000000};  // Courier
    change(s);
    return s;
}

TEST(FontCommands, AttributeCommandsStoreTheirFieldAsGivenOrHeld) {
    const FieldCase cases[] = {
        {Esc("(15H"), 0, Default([](FontSelection& s) { s.symbolSet = 497; })},
        {Esc(")15H"), 1, Default([](FontSelection& s) { s.symbolSet = 497; })},
        {Esc("(s1P"), 0, Default([](FontSelection& s) { s.spacing = 1; })},
        {Esc("(s2P"), 0, Default([](FontSelection&) {})},
        {Esc("(s0.05H"), 0, Default([](FontSelection& s) { s.width = 15360000, s.cpi = 10000; })},
        {Esc("(s600H"), 0, Default([](FontSelection& s) { s.width = 513, s.cpi = 59883000; })},
        {Esc(")s12.5H"), 1, Default([](FontSelection& s) { s.width = 49152, s.cpi = 1250000; })},
        {Esc("(s1000V"), 0, Default([](FontSelection& s) { s.height100k = 99975000; })},
        {Esc("(s7.257V"), 0, Default([](FontSelection& s) { s.height100k = 725000; })},
        {Esc("(s-9B"), 0, Default([](FontSelection& s) { s.strokeWeight = -7; })},
        {Esc(")s+5B"), 1, Default([](FontSelection& s) { s.strokeWeight = 5; })},
        {Esc("(s4106T"), 0, Default([](FontSelection& s) { s.typefaceLow = 0x0A, s.typefaceHigh = 0x11; })},
        {Esc("(s4314T"), 0, Default([](FontSelection& s) { s.typefaceLow = 0xDA, s.typefaceHigh = 0x40; })},
        {Esc("(s160S"), 0, Default([](FontSelection& s) { s.style = 160; })},
        {Esc("(s3S"), 0, Default([](FontSelection&) {})},
        {Esc("&k2S"), 1, Default([](FontSelection& s) { s.width = 37236, s.cpi = 1650000; })},
        {Esc("&k0.5S"), 0, Default([](FontSelection& s) { s.width = 58514, s.cpi = 1050000; })},
        {Esc("&k3.7S"), 0, Default([](FontSelection& s) { s.width = 74473, s.cpi = 825000; })},
        {Esc("(5X"), 0, Default([](FontSelection& s) { s.width = 51200, s.cpi = 1200000, s.height100k = 1000000,
                                                        s.strokeWeight = 3, s.typefaceLow = 6, s.typefaceHigh = 0; })},
        {Esc("(s1p4148T") + Esc("(3@"), 0, Default([](FontSelection&) {})},
    };
    for (const FieldCase& c : cases) {
        RunPclJob(c.job, FontsWithSoftFont);
        const FontSelection& got = McVar.fontSel[c.slot];
        EXPECT_EQ(got.symbolSet, c.expect.symbolSet) << c.job.substr(1);
        EXPECT_EQ(got.spacing, c.expect.spacing) << c.job.substr(1);
        EXPECT_EQ(got.style, c.expect.style) << c.job.substr(1);
        EXPECT_EQ(got.strokeWeight, c.expect.strokeWeight) << c.job.substr(1);
        EXPECT_EQ(got.typefaceLow, c.expect.typefaceLow) << c.job.substr(1);
        EXPECT_EQ(got.typefaceHigh, c.expect.typefaceHigh) << c.job.substr(1);
        EXPECT_EQ(got.width, c.expect.width) << c.job.substr(1);
        EXPECT_EQ(got.height100k, c.expect.height100k) << c.job.substr(1);
        EXPECT_EQ(got.cpi, c.expect.cpi) << c.job.substr(1);
    }
}

TEST(FontCommands, RegistersAndSelectByIdMemory) {
    RunPclJob(Esc("*c12d34e56R") + Esc("(5X"), FontsWithSoftFont);
    EXPECT_EQ(McVar.fontId, 12);
    EXPECT_EQ(McVar.charCode, 34);
    EXPECT_EQ(FcCommands.fm_SymbolSetS, 56);
    EXPECT_EQ(Get_CheckSelectFontID(), 1);
    EXPECT_EQ(Get_SavedFontID(), kSoftId);

    // The print direction re-selects the primary by the saved ID, not by its attributes.
    RunPclJob(Esc("(5X") + Esc("&a90P"), FontsWithSoftFont);
    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    // The soft font itself, or its copy turned for the new direction.
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 6);
    EXPECT_TRUE(FmCurrent.fm_Fptr->fontId == kSoftId || fi_Has(FmCurrent.fm_Fptr, kFontRotated));
    // A primary typeface and ESC E forget it; the secondary never sets it.
    for (const std::string& job : {Esc("(5X") + Esc("(s4099T"), Esc("(5X") + Esc("E"), Esc(")5X")}) {
        RunPclJob(job, FontsWithSoftFont);
        EXPECT_EQ(Get_CheckSelectFontID(), 0) << job.substr(1);
    }
}

TEST(FontCommands, ShiftOutTwiceDerivesTheFontOnce) {
    RunPclJob(Esc(")s12H") + "\x0e", [] {
        FontsWithSoftFont();
    });
    EXPECT_EQ(McVar.activeSlot, kSlotSecondary);
    McVar.hmi = 1;  // a second SO leaves the current font alone
    fc_CmdShiftOut();
    EXPECT_EQ(McVar.hmi, 1);
    fc_CmdShiftIn();
    EXPECT_EQ(McVar.hmi, 720);
}

TEST(FontCommands, HpglSlotsTakeAFontByIdWithASymbolSet) {
    RunPclJob("", FontsWithSoftFont);
    EXPECT_EQ(lb_AssignFont(kSlotHpglStandard, 6, 14), 0);
    EXPECT_EQ(McVar.fontSel[kSlotHpglStandard].symbolSet, 277);
    EXPECT_EQ(lb_AssignFont(kSlotHpglStandard, kSoftId, 14), 1);
    EXPECT_EQ(McVar.fontSel[kSlotHpglStandard].symbolSet, 14);
    EXPECT_EQ(fi_Entry(McVar.activeFont[kSlotHpglStandard].font)->fontId, kSoftId);
    EXPECT_EQ(McVar.fontSel[kSlotHpglStandard].orientation, 0);
}

}  // namespace
