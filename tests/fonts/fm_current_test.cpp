// The current font state: sizes and HMI of scalable and bitmap fonts, code ranges, underline.
#include <gtest/gtest.h>

#include <vector>

#include "base/mcvar.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;

TEST(CurrentFont, BitmapAdvanceLiesOnTheUnitGrid) {
    struct Case {
        U16 unit;
        S32 hmi;
    };
    FontEnv env(std::vector<U8>{});
    FontTabEntry* font = fi_NewEntry();
    font->flags = kFontBitmap | kFontDownloaded;
    font->sel.width = 36949;  // an advance of 433 / 7200 inch
    fi_InsertFont(font);
    McVar.activeFont[kSlotPrimary].font = fi_Addr(font);
    for (const Case c : {Case{300, 432}, Case{600, 432}, Case{7200, 433}, Case{0, 432}}) {
        McVar.unitOfMeasure = c.unit;
        FmCurrent.fm_ActiveUniqueId = kNoActiveFont;
        fm_ReadFontInfo();
        EXPECT_EQ(fmComputeBitmapHMI(), 433);
        EXPECT_EQ(McVar.hmi, c.hmi) << c.unit;
        EXPECT_EQ(FmCurrent.fm_ChDeltaX, c.hmi) << c.unit;
    }
}

TEST(CurrentFont, ScalableSizesComeFromTheSlot) {
    FontEnv env;
    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    EXPECT_EQ(FmCurrent.fm_Height, 48);  // 10 pitch in a 600-unit-wide 1000-unit face
    EXPECT_GT(McVar.underlineDistance, 0);  // below the baseline

    // Fixed pitch: the size follows the pitch mark; a mark below 0.01 pitch is the largest size.
    struct Fixed {
        S32 mark;
        U16 height;
        S32 hmi;
    };
    for (const Fixed c : {Fixed{-1200000, 40, 600}, Fixed{-1000000, 48, 720}, Fixed{-500, 3999, 720000 / 24 * 24}}) {
        FmSelect.fm_CpiM[kSlotPrimary] = c.mark;
        fmUpdateFontInfo();
        EXPECT_EQ(FmCurrent.fm_Height, c.height) << c.mark;
        EXPECT_EQ(McVar.hmi, c.hmi) << c.mark;
    }

    // Proportional: the height mark, held within 1 .. 3999 quarter points.
    McVar.fontSel[kSlotPrimary].spacing = 1;
    fm_SelNewFont(kSlotPrimary);
    ASSERT_EQ(FmCurrent.fm_Spacing, 1);
    struct Prop {
        S32 mark;
        U16 height;
    };
    for (const Prop c : {Prop{-1200000, 48}, Prop{0, 1}, Prop{-100000000, 3999}, Prop{-999750000, 3999}}) {
        McVar.lastHeight[kSlotPrimary] = c.mark;
        fmUpdateFontInfo();
        EXPECT_EQ(FmCurrent.fm_Height, c.height) << c.mark;
    }
}

TEST(CurrentFont, CodeRangeOfTheSymbolSet) {
    FontEnv env;
    EXPECT_EQ(FmCurrent.fm_ChFirst, 32);
    EXPECT_EQ(FmCurrent.fm_ChLast, 255 - 32);
    EXPECT_EQ(FmCurrent.fm_FontChType, 1);
    for (U16 set : {U16(298), U16(620)}) {
        McVar.fontSel[kSlotPrimary].symbolSet = set;
        fm_SelNewFont(kSlotPrimary);
        EXPECT_EQ(FmCurrent.fm_ChLast, 255) << set;  // the map's last code itself
    }
    McVar.fontSel[kSlotPrimary].symbolSet = 341;
    fm_SelNewFont(kSlotPrimary);
    EXPECT_EQ(FmCurrent.fm_ChFirst, 1);
    EXPECT_EQ(FmCurrent.fm_FontChType, 2);
}

TEST(CurrentFont, SameFontAgainOnlyResizes) {
    FontEnv env;
    const U32 id = FmCurrent.fm_ActiveUniqueId;
    ASSERT_EQ(id, FmCurrent.fm_Fptr->uniqueId);
    FmSelect.fm_CpiM[kSlotPrimary] = -1200000;
    fm_ReadFontInfo();
    EXPECT_EQ(FmCurrent.fm_ActiveUniqueId, id);
    EXPECT_EQ(FmCurrent.fm_Height, 40);
}

}  // namespace
