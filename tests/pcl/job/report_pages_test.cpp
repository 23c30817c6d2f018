// The report pages as the PCL text they are built as: the font list's sections, pages, columns
// and selections, the macro list's columns, and the pages they print.
#include "pcl/job/report_pages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/job_entry.hpp"
#include "base/macro_state.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fi_fonttab.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/mc_macro.hpp"
#include "support/font_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/pcl_job.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::FontEnv;
using testsupport::kEsc;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ReportTest : public ::testing::Test {
protected:
    void Paper(U8 paper) {
        UevRecord.pstUEV[kUevPaperSize] = paper;
        InitPaperTable(0, 0);
    }
    static std::string Text(U32 n) { return std::string(reinterpret_cast<const char*>(GetFontListBuffer()), n); }
    // A permanent bitmap soft font of the ID, named, in symbol set 8U.
    static void SoftFont(S16 id, const char* name, U16 flags = kFontPermanent) {
        const U32 bytes = sizeof(FontTabEntry) + 68 + 4 * 256;
        auto* e = static_cast<FontTabEntry*>(rq_MAlloc(S32(bytes)));
        std::memset(static_cast<void*>(e), 0, bytes);
        U8* desc = reinterpret_cast<U8*>(e + 1);
        Put_U16(desc + 38, 255);
        Put_U16(desc + 64, 600);
        std::memcpy(desc + 48, name, std::strlen(name));
        e->descriptor = ar_Addr(desc);
        e->fontId = id;
        e->flags = U16(kFontDownloaded | kFontBitmapRes | flags);
        e->sel.symbolSet = 277;
        e->sel.pitch = 4096;  // 150 characters per inch at 600 dpi
        e->sel.height = 200;  // 6 points
        fi_InsertFont(e);
    }
    void TearDown() override {
        ReleaseBuffer();
        EmuEntry.ulFontList = 0;
    }
    FontEnv env_;
};

TEST_F(ReportTest, ResidentFontsAreListedByNumberOnLetterPages) {
    Paper(0);
    const std::string text = Text(PrintFontList());
    EXPECT_EQ(text.rfind(kEsc + "E" + kEsc + "*t600R" + kEsc + "&u600D" + kEsc + "*r0F" + kEsc + "&l0O\n", 0), 0u);
    EXPECT_EQ(text.back(), '\f');
    EXPECT_EQ(Count(text, "Permanent"), 0u);
    const size_t pages = Count(text, "PCL Font List . . .");
    EXPECT_EQ(Count(text, "\f"), pages);  // a form feed between pages and one at the end
    // 180 dots apart from 880; the 30th font starts the second page (after y 5800).
    EXPECT_NE(text.find(kEsc + "*p50x880YPCL 1" + kEsc), std::string::npos);
    EXPECT_NE(text.find(kEsc + "*p50x1060YPCL 2" + kEsc), std::string::npos);
    EXPECT_NE(text.find(kEsc + "*p50x5920YPCL 29" + kEsc), std::string::npos);
    ASSERT_GE(pages, 2u);
    const size_t second = text.find("\f", text.find("PCL 29"));
    EXPECT_LT(second, text.find(kEsc + "*p50x880YPCL 30" + kEsc));
    EXPECT_NE(text.find("PCL Font List . . .", second), std::string::npos);
    // An unbound face (set 0): five spaces shown, 8U selected, with the white legend box.
    EXPECT_NE(text.find("<Esc>(     <Esc>(s0p     h0s0b4099T" + kEsc + "(8U" + kEsc + "(s0p10h0s0b4099T"),
              std::string::npos);
    EXPECT_NE(text.find(kEsc + "*c150a50b1P"), std::string::npos);
    // Line Printer, a resident bitmap font, with its fixed pitch and size.
    EXPECT_NE(text.find(kEsc + "*p2500X16.67  8.5"), std::string::npos);
}

TEST_F(ReportTest, PermanentSoftFontsComeFirstOnTheirOwnPage) {
    Paper(0);
    SoftFont(7, "MyFont");
    SoftFont(9, "");  // no name
    const std::string text = Text(PrintFontList());
    const size_t title = text.find("PCL Permanent Font List . . .");
    ASSERT_NE(title, std::string::npos);
    const size_t resident = text.find("PCL Font List . . .");
    EXPECT_LT(text.find("\f"), resident);
    EXPECT_LT(title, resident);
    // Its ID, its real selection starting with the ID, the sample in the font, the name.
    EXPECT_NE(text.find(kEsc + "*p50x880Y7" + kEsc), std::string::npos);
    EXPECT_NE(text.find(kEsc + "(7X" + kEsc + "(8U" + kEsc + "(s0p150.00h6.0v0s0b0T"), std::string::npos);
    EXPECT_NE(text.find("ABCDEFGhijklmn"), std::string::npos);
    EXPECT_NE(text.find("MyFont"), std::string::npos);
    EXPECT_NE(text.find("Unnamed font"), std::string::npos);
    EXPECT_NE(text.find("150.00"), std::string::npos);
    EXPECT_NE(text.find("/ 6.0"), std::string::npos);
}

TEST_F(ReportTest, StorageListAndNarrowPaper) {
    struct Case {
        U8 paper;
        U32 mode;
        const char* heading;  // of the number column
        const char* firstLine;
    };
    const Case cases[] = {
        {0, kModeFmuFontList, "FontID", nullptr},  // no storage fonts: the title and no lines
        {3, kModeFontList, "No", "1"},             // Executive: narrow, numbers without "PCL "
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        Paper(c.paper);
        EmuEntry.ulFontList = c.mode;
        const std::string text = Text(PrintFontList());
        EXPECT_NE(text.find(kEsc + "*p50x700Y" + c.heading + kEsc), std::string::npos);
        if (!c.firstLine) {
            EXPECT_EQ(Count(text, "PCL Font List in Storage Device . . ."), 1u);
            EXPECT_EQ(Count(text, "\f"), 1u);
            EXPECT_EQ(text.find("x880Y"), std::string::npos);
        } else {
            EXPECT_NE(text.find(kEsc + "*p50x880Y" + c.firstLine + kEsc), std::string::npos);
        }
    }
}

TEST_F(ReportTest, TheMacroListStopsWhenItsColumnsAreFull) {
    Paper(0);
    // 100 storage-device macros, IDs 1000 and on (the newest first in the list).
    McBlock* newer = nullptr;
    for (U16 n = 0; n < 100; ++n) {
        auto* m = static_cast<McBlock*>(rq_MAlloc(sizeof(McBlock)));
        std::memset(static_cast<void*>(m), 0, sizeof(McBlock));
        m->id = U16(1000 + n);
        if (newer) m->prev = ar_Addr(newer);
        newer = m;
    }
    McMacro.mcLastMacroFMU = newer;
    const std::string text = Text(PrintMacroList());
    McMacro.mcLastMacroFMU = nullptr;
    EXPECT_EQ(Count(text, "PCL Macro List in Storage Device . . ."), 1u);
    EXPECT_NE(text.find("Storage Device free memory size : 0 KBytes"), std::string::npos);
    // Three columns of 29 lines: 87 macros, the last in the third column's last line.
    const U32 width = (CrpPaper.CRP_PhyPgTab[0].width - 300) / 3;
    EXPECT_NE(text.find(kEsc + "*p400x880Y1" + kEsc + "*p840X1099"), std::string::npos);
    EXPECT_NE(text.find(kEsc + "*p" + std::to_string(2 * width + 400) + "x5920Y87"), std::string::npos);
    EXPECT_EQ(text.find("Y88" + kEsc), std::string::npos);
    EXPECT_EQ(Count(text, "\f"), 1u);
}

// The reports printed by the program: the font list (by its start-up option) with its black
// title bar, and the cleaning page's job.
TEST(ReportPages, TheFontListAndTheCleaningPagePrint) {
    testsupport::TempDir dir;
    const std::vector<U8>& rom = testsupport::BuiltFontRom();
    const auto romFile = dir.Write("rom.bin", std::string(rom.begin(), rom.end()));
    testsupport::JobRequest request;
    request.extraArgs = {"-font", romFile.string(), "-fontlist"};
    const auto run = testsupport::RunJobPages(request);
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    ASSERT_GE(run.pages.size(), 2u);
    const auto ink = testsupport::FindInkBox(run.pages[0]);
    ASSERT_TRUE(ink.has_value());
    EXPECT_LT(ink->y0, 600);  // the title bar
    EXPECT_GT(ink->y1, 6000);  // down to the footer

    const U32 n = PrintOpcCleaning();
    const std::string job(reinterpret_cast<const char*>(GetFontListBuffer()), n);
    ReleaseBuffer();
    const auto page = testsupport::RunJobPages(testsupport::JobRequest{.pcl = job});
    ASSERT_EQ(page.pages.size(), 1u);
    const auto sheet = testsupport::FindInkBox(page.pages[0]);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_GT(sheet->y1 - sheet->y0, 3000);  // the sheet's bands
}

}  // namespace
