// Rectangle fill: sizes, pixel placement, the pattern phase, and every dot of patterned fills under
// ROP3 codes and both transparency modes over a black and white background.
#include "graphics/pf_fill.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mcvar.hpp"
#include "graphics/pm_printmodel.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "support/page_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/pcl_feed.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Cmd;
using testsupport::MoveTo;
using testsupport::PageEnv;
using testsupport::RunPcl;

std::string Size(int w, int h) { return Cmd("*c", w, 'a') + Cmd("*c", h, 'b'); }

class FillTest : public ::testing::Test {
protected:
    PageEnv env{{.paper = kPaperCustom, .customShortMm = 60, .customLongMm = 70}};
    void SetUp() override {
        InitDramPatternArry();
        pm_Initial();
        pf_Initial();
        InitROP3();
        RunPcl(Cmd("&u", 600, 'D'));  // positions and sizes in dots
    }
    const BitImage& EjectPage() {
        crp__FfPage();
        return env.pages().back().black;
    }
};

TEST_F(FillTest, SizeCommandsInUnitsAndDecipoints) {
    struct Case {
        std::string pcl;
        U16 width;
    };
    const Case kCases[] = {
        {Cmd("&u", 300, 'D') + Cmd("*c", 10, 'A'), 20},
        {Cmd("&u", 7200, 'D') + Cmd("*c", 6, 'A'), 1},
        {Cmd("&u", 7200, 'D') + Cmd("*c", 5, 'A'), 0},
        {Cmd("*c", "72.5", 'H'), 61},
        {Cmd("*c", 12, 'H'), 10},
        {Cmd("*c", "1.2", 'H'), 1},
        {Cmd("*c", "1.3", 'H'), 2},
        {Cmd("*c", "-1.3", 'H'), 2},
    };
    for (const Case& c : kCases) {
        RunPcl(c.pcl);
        EXPECT_EQ(McVar.rectWidth, c.width) << c.pcl.substr(1);
    }
}

TEST_F(FillTest, PixelPlacementTakesADotOffEachWay) {
    RunPcl(Cmd("*l", 1, 'R') + MoveTo(100, 100) + Size(1, 5) + Cmd("*c", 0, 'P') + MoveTo(200, 200) +
           Size(10, 7) + Cmd("*c", 0, 'P'));
    const S32 x = CrpPage.crp_PaintPaX, y = CrpPage.crp_PaintPaY;
    const BitImage& page = EjectPage();
    EXPECT_TRUE(
        testsupport::IsExactlyRectangle(page, {x, y, x + 8, y + 5}));  // 9 x 6; the 1 x 5 left nothing
}

TEST_F(FillTest, PhaseAtTheReferencePointByTurn) {
    struct Case {
        int direction;
        U16 px, py;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{90, 0, 31}, Case{180, 31, 31}, Case{270, 31, 0}}) {
        RunPcl(Cmd("&a", c.direction, 'P') + MoveTo(300, 300) + Cmd("*p", 0, 'R') + Size(1, 1) +
               Cmd("*c", 0, 'P'));
        U16 px = 99, py = 99;
        set_ptnmod(CrpPage.crp_PaintPaX, CrpPage.crp_PaintPaY, &px, &py, 32, 32);
        EXPECT_EQ(px, c.px) << c.direction;
        EXPECT_EQ(py, c.py) << c.direction;
        RunPcl(Cmd("&a", 0, 'P'));
    }
}

// One cell: a black left half under a pattern fill with a ROP3 code and transparency modes.
struct RopCase {
    U8 rop;
    int source, pattern;  // transparency modes: 0 transparent, 1 opaque
    int fillType;         // 2 the shading of 50 %, 1 white
};

TEST_F(FillTest, EveryDotIsItsRop3ResultInBothTransparencyModes) {
    constexpr int kW = 64, kH = 32;
    std::vector<RopCase> cases;
    for (const U8 rop : {0x00, 0xFF, 0xCC, 0xF0, 0x0F, 0x5A, 0x66, 0x88, 0xEE, 0xA0, 0xFC, 0x33, 0xB8})
        for (int s = 0; s < 2; ++s)
            for (int p = 0; p < 2; ++p) cases.push_back({rop, s, p, 2});
    for (int s = 0; s < 2; ++s) cases.push_back({0xFC, s, 0, 1});  // white erases, pattern transparent or not

    // Page 1: the pattern alone, opaque over white, gives the pattern dot of every position.
    struct Cell {
        S32 x, y;
    };
    std::vector<Cell> cells;
    const auto at = [](size_t i) { return MoveTo(40 + int(i % 8) * 80, 40 + int(i / 8) * 48); };
    for (size_t i = 0; i < cases.size(); ++i) {
        RunPcl(at(i) + Size(kW, kH) + Cmd("*v", 1, 'O') + Cmd("*c", 50, 'G') + Cmd("*c", 2, 'P'));
        cells.push_back({CrpPage.crp_PaintPaX, CrpPage.crp_PaintPaY});
    }
    const BitImage pattern = EjectPage();

    for (size_t i = 0; i < cases.size(); ++i) {
        const RopCase& c = cases[i];
        RunPcl(Cmd("*l", 252, 'O') + Cmd("*v", 1, 'N') + Cmd("*v", 1, 'O') + at(i) + Size(kW / 2, kH) +
               Cmd("*c", 0, 'P') + Cmd("*l", c.rop, 'O') + Cmd("*v", c.source, 'N') +
               Cmd("*v", c.pattern, 'O') + Size(kW, kH) + Cmd("*c", c.fillType, 'P'));
    }
    const BitImage& page = EjectPage();

    BitImage want(page.width, page.height);
    for (size_t i = 0; i < cases.size(); ++i) {
        const RopCase& c = cases[i];
        for (int v = 0; v < kH; ++v)
            for (int u = 0; u < kW; ++u) {
                const int x = cells[i].x + u, y = cells[i].y + v;
                // PCL sense: 1 is white. The source of a rectangle is black everywhere.
                const int d = u < kW / 2 ? 0 : 1, s = 0;
                const int p = c.fillType == 1 ? 1 : !pattern.at(x, y);
                const bool keep =
                    c.pattern == 0 && p == 1 && c.fillType != 1;  // transparent white pattern dot
                const int result = keep ? d : (c.rop >> (p * 4 + s * 2 + d)) & 1;
                want.set(x, y, result == 0);
            }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        int bad = 0;
        for (int v = 0; v < kH; ++v)
            for (int u = 0; u < kW; ++u)
                bad += page.at(cells[i].x + u, cells[i].y + v) != want.at(cells[i].x + u, cells[i].y + v);
        EXPECT_EQ(bad, 0) << "ROP3 " << int(cases[i].rop) << " source " << cases[i].source << " pattern "
                          << cases[i].pattern << " fill " << cases[i].fillType;
    }
    EXPECT_TRUE(testsupport::SamePixels(page, want));  // nothing outside the cells
}

}  // namespace
