// Font control: deleting fonts and characters (a glyph a waiting page uses outlives the command
// until that page has printed), temporary and permanent fonts.
#include <gtest/gtest.h>

#include <string>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/fd_control.hpp"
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
    pi__ValField = {};
    pi__ValField.integer = value;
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
        fi_FirstFont = nullptr;
        fi_FirstSoftSym = 0;
        fi_ResetSoftCount();
        fl_Init();
        fd_Init();
        gPrinted = 0;
        McVar = {};
    }
    void TearDown() override {
        fi_FirstFont = nullptr;
        fi_FirstSoftSym = 0;
        ub_do_force_prerend = 0;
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
    EXPECT_EQ(fdDeletedCharHead, record);
    gPrinted = 4;
    fdCheckDeletedChar();
    EXPECT_EQ(fdDeletedCharHead, record);
    gPrinted = 5;
    fdCheckDeletedChar();
    EXPECT_EQ(fdDeletedCharHead, 0u);
    // At the end of the job nothing waits.
    font = Font(1);
    Put_U16(ar_Ptr(Slot(font, 65) + 2, 2), 9);
    ub_do_force_prerend = 1;
    Control(3);
    EXPECT_EQ(fdDeletedCharHead, 0u);
}

TEST_F(FontControlTest, DeleteTemporaryPermanentAndAll) {
    Font(1);
    Font(2);
    Font(3);
    McVar.fontId = 2;
    Control(5);
    Control(5);  // recorded once
    EXPECT_EQ(fi_LocInfo[kSourceSoft].count, 1);
    EXPECT_TRUE(fi_Has(fm_GetFontId(2), kFontPermanent));
    Control(1);  // the temporary ones go
    EXPECT_EQ(fm_GetFontId(1), nullptr);
    EXPECT_EQ(fm_GetFontId(3), nullptr);
    ASSERT_NE(fm_GetFontId(2), nullptr);
    Control(4);  // temporary again
    EXPECT_FALSE(fi_Has(fm_GetFontId(2), kFontPermanent));
    EXPECT_EQ(fi_LocInfo[kSourceSoft].count, 0);
    Control(5);
    Font(4);
    McVar.fontId = 4;
    Control(2);
    EXPECT_EQ(fm_GetFontId(4), nullptr);
    ASSERT_NE(fm_GetFontId(2), nullptr);
    Control(0);  // permanent fonts too, and the counts
    EXPECT_EQ(fm_GetFontId(2), nullptr);
    EXPECT_EQ(fi_LocInfo[kSourceSoft].count, 0);
    EXPECT_EQ(fi_FirstFont, nullptr);
}

TEST_F(FontControlTest, AFontGoesWithItsRotatedCopiesAndItsSlots) {
    FontTabEntry* font = Font(1);
    FontTabEntry* turned = fr_Font(font, 1);
    ASSERT_NE(turned, nullptr);
    McVar.activeFont[1].font = fi_Addr(font);
    McVar.fontId = 1;
    Control(2);
    EXPECT_EQ(fm_GetFontId(1), nullptr);
    for (FontTabEntry* e = fi_FirstFont; e; e = fi_Next(e)) EXPECT_NE(e, turned);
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
    EXPECT_EQ(fdDeletedCharHead, 0u);
}

TEST_F(FontControlTest, CopyAndAssignSharesTheGlyphs) {
    FontTabEntry* font = Font(1);
    fm_Fptr = font;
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
    fm_Fptr = nullptr;
}

}  // namespace
