// Rotated copies of bitmap fonts and the turning of their glyphs on first use.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fr_kernels.hpp"
#include "fonts/fr_rotate.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/kc_double.hpp"
#include "support/payload_input.hpp"

namespace {

constexpr auto Send = testsupport::SendPayload;
std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }

class RotateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        kc_.Override(KcMiscel::GetCheckInCount, [](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(41); });
        kc_.Install();
        testsupport::InstallPayloadInput();
        FiFonttab.fi_FirstFont = nullptr;
        SsMapping.fi_FirstSoftSym = 0;
        fl_Init();
        fr_Init();
        // A format 20 font of type 1 (codes 0 to 255), ID 3, and a second font behind it.
        std::string head = Be16(64) + char(20) + char(1) + std::string(64, '\0');
        head[64] = 2, head[65] = 0x58, head[66] = 2, head[67] = 0x58;  // 600 dpi
        McVar.fontId = 4;
        Send(fl_DownloadFont, head);
        McVar.fontId = 3;
        Send(fl_DownloadFont, head);
        font_ = fm_GetFontId(3);
    }
    void TearDown() override {
        FiFonttab.fi_FirstFont = nullptr;
        SsMapping.fi_FirstSoftSym = 0;
        FmCurrent.fm_ParentPtr = nullptr;
        FmCurrent.fm_RotationAngle = 0;
        fl_Init();
        ar_Destroy();
    }
    // Downloads a random w x h glyph with left 1 and top 8 under `code`; returns its rows.
    std::string Glyph(U16 code, U16 w, U16 h) {
        std::mt19937 rng(code);
        std::string rows;
        for (int i = 0; i < h * ((w + 7) / 8); ++i) rows += char(rng());
        for (int y = 0; y < h; ++y)  // clear the pad bits
            if (w % 8) rows[size_t(y * ((w + 7) / 8) + (w + 7) / 8 - 1)] &= char(0xFF << (8 - w % 8));
        McVar.charCode = code;
        Send(fl_DownloadChar, std::string{4, 0, 14, 1, 0, 0} + Be16(1) + Be16(8) + Be16(w) + Be16(h) + Be16(40) + rows);
        return rows;
    }
    KcDouble kc_;
    FontTabEntry* font_ = nullptr;
};

bool Bit(const std::string& rows, int w, int x, int y) { return U8(rows[size_t(y * ((w + 7) / 8) + x / 8)]) & (0x80 >> (x % 8)); }

TEST_F(RotateTest, RotatedCopiesFollowTheirSource) {
    ASSERT_NE(font_, nullptr);
    FontTabEntry* after = fi_Next(font_);
    FontTabEntry* copy = fr_Font(font_, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, kFontDownloaded | kFontBitmapRes | kFontRotated);
    EXPECT_EQ(copy->sel.orientation, 1);
    EXPECT_EQ(copy->matchMask, kMatchNever);
    EXPECT_EQ(fi_Next(font_), copy);
    EXPECT_EQ(fi_Previous(copy), font_);
    EXPECT_EQ(fi_Next(copy), after);
    if (after) {
        EXPECT_EQ(fi_Previous(after), copy);
    }
    // A copy of a copy is made from the unrotated source, right behind it.
    FontTabEntry* second = fr_Font(copy, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(fi_Next(font_), second);
    EXPECT_EQ(fi_Next(second), copy);
    // No memory: nothing made, frError 1.
    ar_Alloc(kArenaUnit);
    ar_SetLimit(ar_InUse());
    EXPECT_EQ(fr_Font(font_, 3), nullptr);
    EXPECT_EQ(FrRotate.frError, 1);
    ar_SetLimit(0);
}

TEST_F(RotateTest, GlyphsTurnOnFirstUseAboutTheReferencePoint) {
    const std::string rows = Glyph(65, 5, 9);
    FmCurrent.fm_ParentPtr = font_;
    PaValue.pi_Ch = 65;
    for (U16 angle = 0; angle < 3; ++angle) {
        FmCurrent.fm_RotationAngle = angle;
        ASSERT_EQ(fr_Ch(), 1) << angle;
        const U8* g = FrRotate.fr_DestChar;
        const U8 turn = U8(angle + 1);
        const FrBox box = fr_TurnBox(turn, {1, 8, 5, 9});
        EXPECT_EQ(S16(Get_U16(g + 4)), box.left);
        EXPECT_EQ(S16(Get_U16(g + 6)), box.top);
        EXPECT_EQ(Get_U16(g + 8), box.width);
        EXPECT_EQ(Get_U16(g + 10), box.height);
        EXPECT_EQ(Get_U16(g + 12), 40);  // the escapement goes with it
        EXPECT_EQ(Get_U16(g + 2), 42);   // the page being built
        // Every pixel lands where the quarter turns put it (x = L + i, y = T - j).
        const int rowBytes = (box.width + 7) / 8;
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 5; ++i) {
                int x = 1 + i, y = 8 - j;
                for (int k = 0; k < turn; ++k) {
                    const int t = x;
                    x = -y, y = t;
                }
                const int c = x - box.left, r = box.top - y;
                ASSERT_TRUE(c >= 0 && c < box.width && r >= 0 && r < box.height);
                EXPECT_EQ(bool(g[14 + r * rowBytes + c / 8] & (0x80 >> (c % 8))), Bit(rows, 5, i, j)) << angle;
            }
    }
    EXPECT_EQ(Get_U16(FrRotate.fr_DestChar), 0);
}

TEST_F(RotateTest, MissingGlyphsAndNoMemory) {
    Glyph(65, 12, 3);
    FmCurrent.fm_ParentPtr = font_;
    FmCurrent.fm_RotationAngle = 1;
    PaValue.pi_Ch = 66;
    EXPECT_EQ(fr_Ch(), 0);  // never downloaded
    // A copy of the font without the glyph sends the caller to the copy's source.
    FontTabEntry* copy = fm_CopyFontTabAndDesc(font_, 0, U16(font_->flags | kFontCopy), 9);
    ASSERT_NE(copy, nullptr);
    FmCurrent.fm_ParentPtr = copy;
    PaValue.pi_Ch = 65;
    EXPECT_EQ(fr_Ch(), 3);
    FmCurrent.fm_ParentPtr = font_;
    ar_Alloc(kArenaUnit);
    ar_SetLimit(ar_InUse());
    EXPECT_EQ(fr_Ch(), 0);
    EXPECT_EQ(FrRotate.frError, 2);
    ar_SetLimit(0);
}

TEST_F(RotateTest, ACharacterForACopyOfAnotherOrientationIsTurnedOnceComplete) {
    FontTabEntry* copy = fm_CopyFontTabAndDesc(font_, 1, U16(font_->flags | kFontCopy), 9);
    ASSERT_NE(copy, nullptr);
    fi_InsertFont(copy);
    McVar.fontId = 9;
    McVar.charCode = 65;
    // 16 x 2, upright, in two blocks: the first leaves it waiting, unturned.
    const std::string head = std::string{4, 0, 14, 1, 0, 0} + Be16(0) + Be16(2) + Be16(16) + Be16(2) + Be16(64);
    Send(fl_DownloadChar, head + std::string("\xF0\x00", 2));
    const U8* slots = ar_Ptr(copy->descriptor + 68, 256 * 4);
    const U8* waiting = ar_Ptr(Get_U32(slots + 4 * 65), 14);
    EXPECT_EQ(Get_U16(waiting + 8), 16);
    Send(fl_DownloadChar, std::string{4, 1} + std::string("\x00\x0F", 2));
    const U8* turned = ar_Ptr(Get_U32(slots + 4 * 65), 14);
    const FrBox box = fr_TurnBox(1, {0, 2, 16, 2});
    EXPECT_EQ(Get_U16(turned + 8), box.width);
    EXPECT_EQ(Get_U16(turned + 10), box.height);
    EXPECT_EQ(S16(Get_U16(turned + 4)), box.left);
    EXPECT_EQ(S16(Get_U16(turned + 6)), box.top);
    EXPECT_EQ(Get_U16(turned + 12), 64);
    // Source column 0 (top row black there) becomes the bottom row: its left pixel is row 0's.
    EXPECT_EQ(turned[14 + 15] & 0x80, 0x80);
    EXPECT_EQ(turned[14 + 0] & 0x40, 0x40);  // source column 15, row 1
}

}  // namespace
