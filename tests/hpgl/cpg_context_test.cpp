// The HP-GL/2 context: the clip windows derived from the page, the logical page, the picture
// frame and the input window; the defaults of DF and IN; and a hand-over without a frame.
#include "hpgl/cpg_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/context_exchange.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "support/hpgl_input.hpp"

namespace {

using testsupport::EnterHpgl;
using testsupport::HpglPageGeometry;
using testsupport::RunHpgl;

struct Pixels {
    int xmin, ymin, xmax, ymax;
    bool operator==(const Pixels&) const = default;
};
Pixels Window() {
    const TY_HPGL_DB& db = HpglDb;
    return {db.db_win_Ixmin, db.db_win_Iymin, db.db_win_Ixmax, db.db_win_Iymax};
}

TEST(HpglWindows, ClipWindowsOnThePage) {
    struct Case {
        const char* what;
        HpglPageGeometry geometry;
        std::string commands;
        Pixels window;
        bool drawable = true;
    };
    const Case kCases[] = {
        {"the frame; the last pixel of the page gives the page width", {}, "", {0, 300, 4800, 6301}},
        {"a frame larger than the logical page clips at it",
         {{6000, 6000}, {50000, 70000}, {-12000, -12000}, {90000, 99000}},
         "",
         {500, 500, 4168, 5834}},  // 50000 / 12 + 0.51 = 4167.18: the pixel 4167 and one past
        {"a logical page larger than the paper clips at the paper",
         {{-6000, -6000}, {90000, 99000}, {-12000, -12000}, {90000, 99000}},
         "",
         {0, 0, 4800, 6600}},
        {"IW in plotter units", {}, "IW1016,1016,2032,3048;", {600, 6300 - 1800, 1200 + 1, 6300 - 600 + 1}},
        {"IW with its corners the other way",
         {},
         "IW2032,3048,1016,1016;",
         {600, 6300 - 1800, 1200 + 1, 6300 - 600 + 1}},
        {"IW 0,0,0,0: one point", {}, "IW0,0,0,0;", {0, 6300, 1, 6301}},
        {"IW without parameters: the frame again", {}, "IW1016,1016,2032,3048;IW;", {0, 300, 4800, 6301}},
        {"IW outside the frame draws nothing", {}, "IW-5000,-5000,-4000,-4000;", {0, 300, 4800, 6301}, false},
        {"IW with a bad parameter is ignored", {}, "IW1016,1016,#;", {0, 300, 4800, 6301}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        HpglDb = {};
        EnterHpgl(kChangeReset, c.geometry);
        RunHpgl(c.commands);
        EXPECT_EQ(HpglDb.db_IW_flag, c.drawable);
        if (c.drawable) {
            EXPECT_EQ(Window(), c.window);
        }
    }
}

TEST(HpglWindows, AWindowInUserUnitsFollowsScaling) {
    EnterHpgl(kChangeReset);
    RunHpgl("SC0,100,0,100;IW0,0,50,50;");
    const Pixels half = Window();
    EXPECT_EQ(HpglDb.db_IW_type, kIwUser);
    RunHpgl("SC0,200,0,200;");
    EXPECT_EQ(Window().xmax - Window().xmin, (half.xmax - half.xmin + 1) / 2);
    RunHpgl("SC;");  // scaling off: the window stays where it is, now in plotter units
    EXPECT_EQ(HpglDb.db_IW_type, kIwPlotter);
    const Pixels quarter = Window();
    RunHpgl("SC0,100,0,100;");
    EXPECT_EQ(Window(), quarter);
}

TEST(HpglDefaults, DfKeepsTheScalingPointsAndInResetsThem) {
    EnterHpgl(kChangeReset);
    RunHpgl("IP1000,1000,2000,3000;DF;");
    EXPECT_EQ(HpglDb.db_pl1x, 1000.0f);
    EXPECT_EQ(HpglDb.db_pl2y, 3000.0f);
    EXPECT_EQ(HpglDb.db_SC_type, 3);
    RunHpgl("IN;");
    EXPECT_EQ(HpglDb.db_pl1x, 0.0f);
    EXPECT_EQ(HpglDb.db_IP_type, 0);
}

TEST(HpglDefaults, IpAndScCountsThatIgnoreTheCommand) {
    EnterHpgl(kChangeReset);
    RunHpgl("IP1000;IP1,2,3;SC0,0,0,100;SC0,100,0,100,7;SC0,0,0,1,2;RO45;RO100;");
    EXPECT_EQ(HpglDb.db_IP_type, 0);
    EXPECT_EQ(HpglDb.db_SC_flag, 0);
    EXPECT_EQ(HpglDb.db_RO_angle, 0);
    RunHpgl("RO-90;");
    EXPECT_EQ(HpglDb.db_RO_angle, 270);
}

// Power-up hands HP-GL/2 a page, frame and plot size of nothing: no division by zero reaches
// the scaling; the ratios count as 1 and a move lands on a number.
TEST(HpglDefaults, AnEmptyFrameAtPowerUpGivesFiniteScaling) {
    CxExchange.cx_Change = kChangeReset;
    cpi_hpglInit();
    const TY_HPGL_DB& db = HpglDb;
    EXPECT_EQ(db.db_ratioX, 1.0f);
    EXPECT_EQ(db.db_ratioY, 1.0f);
    for (float v : {db.db_factx, db.db_facty, db.db_p1p2_Len, db.db_cur_penUx, db.db_cur_penUy, db.db_pdx,
                    db.db_win_xmax, db.db_win1_xmax})
        EXPECT_TRUE(std::isfinite(v));
    RunHpgl("PA100,100;SC0,100,0,100;PA50,50;");
    EXPECT_TRUE(std::isfinite(db.db_cur_penx));
    EXPECT_TRUE(std::isfinite(db.db_cur_penUx));
}

}  // namespace

namespace {

// A nested figure saves the stroke state: its own path starts closed with the pen down, and the
// outer path goes on afterwards as if nothing had been drawn between.
TEST(HpglStrokeState, SaveAndRestoreAroundANestedFigure) {
    EnterHpgl(kChangeReset);
    RunHpgl("SP1;");
    HpglDb.db_cur_penx = HpglDb.db_cur_peny = 100.0f;
    gx_StrokePath_init();
    ASSERT_EQ(HpglDb.db_closePath, 1);
    McHpgl8(kMcPenDown) = 0;
    gx_SaveLineData();
    EXPECT_EQ(HpglDb.db_closePath, 0);
    EXPECT_EQ(McHpgl8(kMcPenDown), 1);
    gx_ResLineData();
    EXPECT_EQ(HpglDb.db_closePath, 1);
    EXPECT_EQ(McHpgl8(kMcPenDown), 0);
    EXPECT_EQ(calcClipCode2(HpglDb.db_win1_Lxmin - 1, HpglDb.db_win1_Lymax + 1), 1 | 8);
    EXPECT_EQ(calcClipCode3(HpglDb.db_win1_LCxmax + 1, HpglDb.db_win1_LCymin), 2);
}

}  // namespace
