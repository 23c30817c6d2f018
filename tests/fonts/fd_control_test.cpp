// Font control: deleting fonts and characters (a glyph a waiting page uses outlives the command
// until that page has printed), temporary and permanent fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fr_rotate.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/kc_double.hpp"
#include "support/payload_input.hpp"

namespace {

constexpr auto Send = testsupport::SendPayload;
void Control(U16 value) {
    PaValue.pi__ValField = {};
    PaValue.pi__ValField.integer = value;
    fc_CmdFontControl();
}
std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
U32 gPrinted = 0;

class FontControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        kc_.Override(KcMiscel::GetCompleteCount, [](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(gPrinted); });
        kc_.Install();
        testsupport::InstallPayloadInput();
        FiFonttab.fi_FirstFont = nullptr;
        SsMapping.fi_FirstSoftSym = 0;
        fi_ResetSoftCount();
        fl_Init();
        fd_Init();
        gPrinted = 0;
        McVar = {};
    }
    void TearDown() override {
        FiFonttab.fi_FirstFont = nullptr;
        SsMapping.fi_FirstSoftSym = 0;
        CacheGlyphs.ub_do_force_prerend = 0;
        ar_Destroy();
    }
    // A format 20 font with one 8 x 1 character under code 65.
    FontTabEntry* Font(U16 id) {
        McVar.fontId = id;
        std::string head = Be16(64) + char(20) + char(1) + std::string(64, '\0');
        Send(fl_DownloadFont, head);
        McVar.charCode = 65;
        Send(fl_DownloadChar, std::string{4, 0, 14, 1, 0, 0} + Be16(0) + Be16(1) + Be16(8) + Be16(1) + Be16(8) + "\xAA");
        return fm_GetFontId(id);
    }
    static U32& Slot(const FontTabEntry* font, U16 code) { return ar_Ptr<U32>(font->descriptor + 68, 256 * 4)[code]; }
    KcDouble kc_;
};

TEST_F(FontControlTest, ADeletedGlyphWaitsForItsPage) {
    FontTabEntry* font = Font(1);
    const U32 record = Slot(font, 65);
    ASSERT_NE(record, 0u);
    Put_U16(ar_Ptr(record + 2, 2), 5);  // used by page 5, not yet printed
    gPrinted = 3;
    McVar.fontId = 1, McVar.charCode = 65;
    Control(3);
    EXPECT_EQ(Slot(font, 65), 0u);
    EXPECT_EQ(FdControl.fdDeletedCharHead, record);
    gPrinted = 4;
    fdCheckDeletedChar();
    EXPECT_EQ(FdControl.fdDeletedCharHead, record);
    gPrinted = 5;
    fdCheckDeletedChar();
    EXPECT_EQ(FdControl.fdDeletedCharHead, 0u);
    // At the end of the job nothing waits.
    font = Font(1);
    Put_U16(ar_Ptr(Slot(font, 65) + 2, 2), 9);
    CacheGlyphs.ub_do_force_prerend = 1;
    Control(3);
    EXPECT_EQ(FdControl.fdDeletedCharHead, 0u);
}

TEST_F(FontControlTest, DeleteTemporaryPermanentAndAll) {
    Font(1);
    Font(2);
    Font(3);
    McVar.fontId = 2;
    Control(5);
    Control(5);  // recorded once
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 1);
    EXPECT_TRUE(fi_Has(fm_GetFontId(2), kFontPermanent));
    Control(1);  // the temporary ones go
    EXPECT_EQ(fm_GetFontId(1), nullptr);
    EXPECT_EQ(fm_GetFontId(3), nullptr);
    ASSERT_NE(fm_GetFontId(2), nullptr);
    Control(4);  // temporary again
    EXPECT_FALSE(fi_Has(fm_GetFontId(2), kFontPermanent));
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 0);
    Control(5);
    Font(4);
    McVar.fontId = 4;
    Control(2);
    EXPECT_EQ(fm_GetFontId(4), nullptr);
    ASSERT_NE(fm_GetFontId(2), nullptr);
    Control(0);  // permanent fonts too, and the counts
    EXPECT_EQ(fm_GetFontId(2), nullptr);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 0);
    EXPECT_EQ(FiFonttab.fi_FirstFont, nullptr);
}

TEST_F(FontControlTest, AFontGoesWithItsRotatedCopiesAndItsSlots) {
    FontTabEntry* font = Font(1);
    FontTabEntry* turned = fr_Font(font, 1);
    ASSERT_NE(turned, nullptr);
    McVar.activeFont[1].font = fi_Addr(font);
    McVar.fontId = 1;
    Control(2);
    EXPECT_EQ(fm_GetFontId(1), nullptr);
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) EXPECT_NE(e, turned);
    EXPECT_NE(McVar.activeFont[1].font, fi_Addr(font));
}

TEST_F(FontControlTest, ASharedCharacterLosesOneOwner) {
    FontTabEntry* font = Font(1);
    const U32 record = Slot(font, 65);
    Put_U16(ar_Ptr(record, 2), 1);  // shared with a copy
    McVar.fontId = 1, McVar.charCode = 65;
    Control(3);
    EXPECT_EQ(Slot(font, 65), 0u);
    EXPECT_EQ(Get_U16(ar_Ptr(record, 2)), 0);  // the copy's record stays
    EXPECT_EQ(ar_Ptr(record + 14, 1)[0], 0xAA);
    EXPECT_EQ(FdControl.fdDeletedCharHead, 0u);
}

TEST_F(FontControlTest, CopyAndAssignSharesTheGlyphs) {
    FontTabEntry* font = Font(1);
    FmCurrent.fm_Fptr = font;
    McVar.fontId = 1;
    Control(6);  // the active font's own ID: nothing at all
    EXPECT_EQ(fm_GetFontId(1), font);
    McVar.fontId = 2;
    Control(6);
    FontTabEntry* copy = fm_GetFontId(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, font->flags | kFontCopy);
    const U32 record = Slot(font, 65);
    EXPECT_EQ(Slot(copy, 65), record);
    EXPECT_EQ(Get_U16(ar_Ptr(record, 2)), 1);
    // Deleting it from the font leaves the copy's glyph; deleting it from the copy frees it.
    McVar.fontId = 1, McVar.charCode = 65;
    Control(3);
    EXPECT_EQ(Slot(copy, 65), record);
    EXPECT_EQ(ar_Ptr(record + 14, 1)[0], 0xAA);
    McVar.fontId = 2;
    Control(3);
    EXPECT_EQ(Slot(copy, 65), 0u);
    FmCurrent.fm_Fptr = nullptr;
}

TEST_F(FontControlTest, ACopyUnderAnIsoVariantTakesTheNationalGlyphs) {
    FontTabEntry* font = Font(1);
    McVar.charCode = 0xBA;  // what variant 1 prints for "$"
    Send(fl_DownloadChar, std::string{4, 0, 14, 1, 0, 0} + Be16(0) + Be16(1) + Be16(8) + Be16(1) + Be16(8) + "\x55");
    FmCurrent.fm_Fptr = font;
    FmCurrent.fm_Iso = 1;
    McVar.fontId = 2;
    Control(6);
    FmCurrent.fm_Iso = 0;
    FmCurrent.fm_Fptr = nullptr;
    FontTabEntry* copy = fm_GetFontId(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Slot(copy, 0x24), Slot(font, 0xBA));
    EXPECT_EQ(Slot(copy, 65), Slot(font, 65));  // not a national code
    EXPECT_EQ(Get_U16(ar_Ptr(Slot(font, 0xBA), 2)), 1);
}

// ---- Symbol sets: ESC ( f # W and ESC * c # S ----

constexpr U16 kSetId = 9 * 32 + 26;  // 9Z

std::string SetHead(unsigned size, unsigned id, unsigned format, unsigned type, unsigned first, unsigned last) {
    std::string h = Be16(size) + Be16(id) + char(format) + char(type) + Be16(first) + Be16(last) + std::string(8, '\0');
    h.resize(std::max<size_t>(size, 18), '\7');
    return h;
}
std::string Codes(unsigned from, unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += Be16(from + i);
    return s;
}
// Sends a definition with a count (default: its size) and a trailer; the bytes read.
size_t Define(const std::string& payload, long count = -1) {
    testsupport::gPayload = {payload + "after", 0};
    PaValue.pi__ValField = {};
    PaValue.pi__ValField.integer = U16(count < 0 ? payload.size() : size_t(count));
    fl_DownloadSymbolSet();
    return testsupport::gPayload.at;
}
void SetControl(U16 value) {
    PaValue.pi__ValField = {};
    PaValue.pi__ValField.integer = value;
    fc_CmdSymbSetControl();
}
const U8* MapOf(U16 id) {
    SoftSymbolSet* set = fm_GetSymbolId(id);
    return set ? ss_SoftSetMap(set) : nullptr;
}
int SetsOf(U16 id) {
    int n = 0;
    for (U32 a = SsMapping.fi_FirstSoftSym; a; a = ar_Ptr<SoftSymbolSet>(a)->next)
        n += ar_Ptr<SoftSymbolSet>(a)->value == id;
    return n;
}

TEST_F(FontControlTest, SymbolSetDefinitionsAndTheirRefusals) {
    FcCommands.fm_SymbolSetS = kSetId;
    struct Case {
        const char* what;
        std::string payload;
        long count;
        U16 error;
        int sets;          // sets of the ID afterwards (one existed before)
        U16 first, last;   // the new map's range when one was made
        U16 firstCode;     // its first glyph code
    };
    const std::string wholeHead = SetHead(18, kSetId, 3, 2, 65, 67);
    const Case cases[] = {
        {"Unicode set", wholeHead + Codes(0x100, 3), -1, kFailCharStart, 1, 65, 67, 0x100},
        {"MSL set, longer header", SetHead(22, kSetId, 1, 2, 65, 66) + Codes(7, 2), -1, kFailCharStart, 1, 65, 66, 7},
        {"type 1 from code 0", SetHead(18, kSetId, 1, 1, 0, 40) + Codes(0, 41), -1, kFailCharStart, 1, 32, 40, 32},
        {"type 2 beyond 255", SetHead(18, kSetId, 3, 2, 250, 300) + Codes(1, 51), -1, kFailCharStart, 1, 250, 255, 1},
        {"short: missing codes map to nothing", wholeHead + Codes(5, 1), -1, kFailCharStart, 1, 65, 67, 5},
        {"count below 4", wholeHead, 3, 72, 1, 0, 0, 0},
        {"count above 32766", wholeHead, 32767, 72, 1, 0, 0, 0},
        {"another ID", SetHead(18, kSetId + 1, 3, 2, 65, 67) + Codes(1, 3), -1, 72, 1, 0, 0, 0},
        {"header below 18", SetHead(17, kSetId, 3, 2, 65, 67) + Codes(1, 3), -1, 72, 1, 0, 0, 0},
        {"count below 18", wholeHead.substr(0, 10), -1, 7, 1, 0, 0, 0},
        {"reversed range", SetHead(18, kSetId, 3, 2, 67, 65) + Codes(1, 3), -1, 72, 1, 0, 0, 0},
        {"format 2 deletes the ID's sets", SetHead(18, kSetId, 2, 2, 65, 67) + Codes(1, 3), -1, kFailCharStart, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SsMapping.fi_FirstSoftSym = 0;
        Define(wholeHead + Codes(0x41, 3));
        const U8* old = MapOf(kSetId);
        ASSERT_NE(old, nullptr);
        const size_t count = c.count < 0 ? c.payload.size() : size_t(c.count);
        // The whole counted payload is read, never more.
        EXPECT_EQ(Define(c.payload, c.count), std::min(count, c.payload.size() + 5));
        EXPECT_EQ(FlFormats.flFailId, c.error);
        EXPECT_EQ(SetsOf(kSetId), c.sets);
        const U8* map = MapOf(kSetId);
        if (c.first == 0) {
            EXPECT_EQ(map, c.sets ? old : nullptr);  // a refusal keeps the old set
            continue;
        }
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(ss_MapFirst(map), c.first);
        EXPECT_EQ(ss_MapLast(map), c.last);
        EXPECT_EQ(ss_MapCode(map, 0), c.firstCode);
        EXPECT_EQ(fm_GetSymbolId(kSetId)->kind, 0);
    }
    // The codes a short definition does not carry.
    SsMapping.fi_FirstSoftSym = 0;
    Define(wholeHead + Codes(5, 1) + "\1");
    EXPECT_EQ(ss_MapCode(MapOf(kSetId), 1), 0xFFFF);
    EXPECT_EQ(ss_MapCode(MapOf(kSetId), 2), 0xFFFF);
}

TEST_F(FontControlTest, SymbolSetControl) {
    const auto define = [](U16 id) {
        FcCommands.fm_SymbolSetS = id;
        Define(SetHead(18, id, 3, 2, 65, 66) + Codes(1, 2));
    };
    define(101);
    define(102);
    define(103);
    // A bound Intellifont font of set 103 keeps its set; a dummy set of a font goes with ESC * c 0 S.
    FontTabEntry* bound = fi_NewEntry();
    ASSERT_NE(bound, nullptr);
    bound->flags = kFontDownloaded | kFontIfBound;
    bound->sel.symbolSet = 103;
    bound->fontId = 50;
    fi_InsertFont(bound);
    Font(1);
    McVar.fontId = 1;
    Send(fl_DownloadFont, Be16(64) + char(20) + char(1) + std::string(10, '\0') + Be16(104) + std::string(50, '\0'));
    ASSERT_NE(fm_GetSymbolId(104), nullptr);
    EXPECT_EQ(fm_GetSymbolId(104)->kind, kSoftSetDummy);

    FcCommands.fm_SymbolSetS = 101;
    SetControl(5);  // permanent
    SetControl(5);
    EXPECT_EQ(fm_GetSymbolId(101)->kind, kSoftSetPermanent);
    FcCommands.fm_SymbolSetS = 104;
    SetControl(5);  // a dummy set stays as it is
    SetControl(4);
    EXPECT_EQ(fm_GetSymbolId(104)->kind, kSoftSetDummy);
    SetControl(1);  // the temporary ones: 102 (103 is used, the dummy set carries the permanent bit)
    EXPECT_NE(fm_GetSymbolId(101), nullptr);
    EXPECT_EQ(fm_GetSymbolId(102), nullptr);
    EXPECT_NE(fm_GetSymbolId(103), nullptr);
    EXPECT_NE(fm_GetSymbolId(104), nullptr);
    FcCommands.fm_SymbolSetS = 101;
    SetControl(4);  // temporary again
    EXPECT_EQ(fm_GetSymbolId(101)->kind, 0);
    SetControl(2);  // the current ID's
    EXPECT_EQ(fm_GetSymbolId(101), nullptr);
    SetControl(9);  // ignored
    // A slot printing through a set that goes loses the set and chooses its font again.
    McVar.activeFont[2].font = fi_Addr(bound);
    const U32 dummyMap = ar_Addr(MapOf(104));
    McVar.activeFont[2].map = dummyMap;
    SetControl(0);  // every set but the one the bound font uses; deleting the dummy set ends nothing
    EXPECT_EQ(fm_GetSymbolId(104), nullptr);
    ASSERT_NE(fm_GetSymbolId(103), nullptr);
    EXPECT_EQ(fm_GetSymbolId(103)->next, 0u);
    EXPECT_EQ(SsMapping.fi_FirstSoftSym, ar_Addr(fm_GetSymbolId(103)));
    EXPECT_NE(McVar.activeFont[2].map, dummyMap);
}

// ---- Dummy fonts ----

TEST_F(FontControlTest, DummyFontsGoWithTheCachesUnlessASlotHoldsThem) {
    Font(1);
    FontTabEntry* face = fi_NewEntry();
    ASSERT_NE(face, nullptr);
    face->flags = kFontResident | kFontPfr;
    face->fontId = S16(0xFF01);
    fm_InsertFontTabEntry(face, nullptr);
    // Two dummies of the face, for sets 100 (slot 0 prints through it) and 101 (no slot).
    const auto dummyFor = [&](U16 set, U16 slot) {
        FmCurrent.fm_Fptr = face;
        FmCurrent.fm_SymbolSet = set;
        McVar.activeSlot = slot;
        fm_MakeDummyFont();
        return fi_Entry(McVar.activeFont[slot].dummy);
    };
    FontTabEntry* held = dummyFor(100, 0);
    FontTabEntry* loose = dummyFor(101, 1);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(loose, nullptr);
    FmCurrent.fm_Fptr = nullptr;
    McVar.activeFont[0].font = fi_Addr(face);
    McVar.activeFont[1] = {};
    const auto dummies = [] {
        std::vector<FontTabEntry*> found;
        for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
            if (fi_Has(e, kFontDummy)) found.push_back(e);
        return found;
    };
    ASSERT_EQ(dummies().size(), 2u);
    fd_DeleteCache();
    EXPECT_EQ(dummies(), std::vector<FontTabEntry*>{held});
    EXPECT_EQ(face->dummyLink, fi_Addr(held));
    EXPECT_EQ(McVar.activeFont[0].dummy, fi_Addr(held));
    EXPECT_NE(fm_GetFontId(1), nullptr);  // soft fonts stay
    // ESC * c 0 F removes the dummies too; the slot that printed through one chooses again.
    Control(0);
    EXPECT_TRUE(dummies().empty());
    EXPECT_EQ(face->dummyLink, 0u);
    EXPECT_NE(McVar.activeFont[0].dummy, fi_Addr(held));
    EXPECT_EQ(FiFonttab.fi_FirstFont, face);
}

TEST_F(FontControlTest, APermanentFontHandsItsNewCharactersToThePlatform) {
    std::vector<std::pair<KcArg, KcArg>> blocks;
    kc_.Override(KcPerm::PermSetPermanentBlk, [&](KcArg start, KcArg units, KcArg, KcArg, KcArg) {
        blocks.emplace_back(start, units);
        return KcArg(0);
    });
    kc_.Install();
    FontTabEntry* font = Font(1);
    EXPECT_TRUE(blocks.empty());  // a temporary font reports nothing
    McVar.fontId = 1;
    Control(5);
    McVar.charCode = 66;
    Send(fl_DownloadChar, std::string{4, 0, 14, 1, 0, 0} + Be16(0) + Be16(1) + Be16(8) + Be16(100) + Be16(8) +
                              std::string(100, '\x11'));
    ASSERT_EQ(blocks.size(), 1u);
    // The block with its 4-byte length word, in 64-byte units: 14 + 100 + 4 bytes.
    EXPECT_EQ(blocks[0].first, KcArg(reinterpret_cast<uintptr_t>(ar_Ptr(Slot(font, 66), 14) - 4)));
    EXPECT_EQ(blocks[0].second, KcArg(2));
}

}  // namespace
