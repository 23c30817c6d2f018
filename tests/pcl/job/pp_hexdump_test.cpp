// The hex dump's text stream: every character it prints, with its line ends.
#include "pcl/job/pp_hexdump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fi_romscan.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/job/pa_actions.hpp"
#include "pcl/pa_parser.hpp"
#include "support/font_env.hpp"
#include "support/kc_double.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"

namespace {

std::string g_text;

// What the dump prints for the bytes, CR and LF standing for the control-code handlers.
std::string Dump(const std::string& bytes) {
    g_text.clear();
    PaParser.paDirect.print = [] { g_text += char(PaValue.pi_Ch); };
    PaParser.paDirect.cr = [] { g_text += '\r'; };
    PaParser.paDirect.lf = [] { g_text += '\n'; };
    PpHexdump.pp_HexCount = 0;
    for (const char c : bytes) ppHexDumpProc(U8(c));
    PaParser.paDirect = kPaDirectCalls;
    return g_text;
}

TEST(HexDump, LinesOfSixteenBytesWithAddressAndCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"a partial line", "ABC", "000000H  41 42 43 "},
        {"a full line", std::string("0123456\x7f\x80\x1f\x1b zZ~!", 16),
         "000000H  30 31 32 33 34 35 36 7F-80 1F 1B 20 7A 5A 7E 21   0123456\x7f... zZ~!\r\n"},
        {"the 17th byte starts the next address", std::string(16, 'a') + "b",
         "000000H  61 61 61 61 61 61 61 61-61 61 61 61 61 61 61 61   aaaaaaaaaaaaaaaa\r\n000010H  62 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Dump(c.bytes), c.text) << c.what;
}

TEST(HexDump, TheAddressKeepsItsLowTwentyFourBits) {
    g_text.clear();
    PaParser.paDirect.print = [] { g_text += char(PaValue.pi_Ch); };
    PpHexdump.pp_HexCount = 0x12345670;
    ppHexDumpProc(0xAB);
    PaParser.paDirect = kPaDirectCalls;
    EXPECT_EQ(g_text, "345670H  AB ");
}

// ---- On the page ----

using testsupport::BitImage;
using testsupport::RunPclJob;

// The pixels of a character of the built-in font drawn doubled with its baseline at y, its cell at x.
BitImage Expected(BitImage page, int x, int y, const std::string& text) {
    page = BitImage(page.width, page.height);
    for (const char c : text) {
        if (c != ' ') {
            const U32 offset = Get_U32(ar_Ptr<U8>(FiRomscan.BitFontPointer + 76 + 4 * U32(U8(c) - 32), 4));
            const U8* g = ar_Ptr<U8>(FiRomscan.BitFontPointer + offset, 8);
            const int left = S16(Get_U16(g)), top = S16(Get_U16(g + 2));
            const int width = Get_U16(g + 4) & 0x7FFF, height = Get_U16(g + 6) & 0x7FFF;
            const int rowBytes = (width + 7) / 8;
            const U8* rows = ar_Ptr<U8>(FiRomscan.BitFontPointer + offset + 8, size_t(rowBytes) * height);
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < width; ++i)
                    if (rows[j * rowBytes + i / 8] & (0x80 >> (i % 8)))
                        for (int d = 0; d < 4; ++d)
                            page.set(x + 2 * left + 2 * i + d % 2, y - 2 * top + 2 * j + d / 2);
        }
        x += 38;
    }
    return page;
}

TEST(BuiltInText, PrintStringAndTheFooterDrawDoubledGlyphs) {
    // The job's one printable byte draws the text instead.
    const auto run = RunPclJob("X\f", [] {
        testsupport::PowerUpFonts();
        PaParser.paDirect.print = [] { PrintString(200, 300, "A b"); };
    }, {});
    PaParser.paDirect = kPaDirectCalls;
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_TRUE(testsupport::SamePixels(run.pages[0], Expected(run.pages[0], 200, 300, "A b")));

    // The footer: from a quarter of the band width, 374 dots above the page's last band end.
    const auto footer = RunPclJob(testsupport::Rect(10, 10) + "\f", [] {
        testsupport::PowerUpFonts();
        KcDouble::Current()->Override(KcMiscel::PrintFooter, [](KcArg, KcArg, KcArg, KcArg, KcArg) {
            return reinterpret_cast<KcArg>("Z9");
        });
    }, {});
    ASSERT_EQ(footer.pages.size(), 1u);
    const BitImage& page = footer.pages[0];
    const int x0 = int(page.width) / 4, y = int(GetMaxBandCount()) * 128 - 374;
    const BitImage text = Expected(page, x0, y, "Z9");
    const auto rect = RunPclJob(testsupport::Rect(10, 10) + "\f", {}, {});
    EXPECT_TRUE(testsupport::SamePixels(page, testsupport::Overlaid(rect.pages[0], text)));
}

TEST(BuiltInText, AHexDumpJobPrintsItsLinesOnThePage) {
    // 17 bytes: a full line and the address of the second, one line (100 dots) below.
    const auto run = RunPclJob(std::string(16, 'a') + "b", [] {
        testsupport::PowerUpFonts();
        UevRecord.pstUEV[kUevHexDump] = 1;
    }, {});
    UevRecord.pstUEV[kUevHexDump] = 0;
    ASSERT_EQ(run.pages.size(), 1u);
    const BitImage& page = run.pages[0];
    const auto ink = testsupport::FindInkBox(page);
    ASSERT_TRUE(ink.has_value());
    // Rows with ink: two lines whose tops (the "0" of their addresses) lie 100 dots apart.
    std::vector<int> tops;
    for (int y = ink->y0; y <= ink->y1; ++y) {
        const bool inked = testsupport::CountInk(page, {ink->x0, y, ink->x0 + 40, y}) > 0;
        const bool above = y > ink->y0 && testsupport::CountInk(page, {ink->x0, y - 1, ink->x0 + 40, y - 1}) > 0;
        if (inked && !above) tops.push_back(y);
    }
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[1] - tops[0], 100);
    // The first line holds 75 cells of 60 dots (10 characters per inch) from its address to the
    // last "a" of its character column; the second line ends after "000010H  62".
    EXPECT_GT(ink->x1 - ink->x0, 74 * 60);
    EXPECT_LT(ink->x1 - ink->x0, 75 * 60);
    const int secondEnd = [&] {
        int end = ink->x0;
        for (int x = ink->x0; x <= ink->x1; ++x)
            if (testsupport::CountInk(page, {x, tops[1], x, tops[1] + 60}) > 0) end = x;
        return end;
    }();
    EXPECT_GT(secondEnd - ink->x0, 10 * 60);
    EXPECT_LT(secondEnd - ink->x0, 11 * 60);
}

}  // namespace
