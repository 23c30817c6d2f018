// The HP-GL/2 context: the clip windows derived from the page, the logical page, the picture
// frame and the input window; the defaults of DF and IN; and a hand-over without a frame.
#include "hpgl/cpg_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/endcode.hpp"
#include "base/pa_value.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"
#include "pcl/cx_exchange.hpp"

namespace {

std::string gInput;
size_t gPos = 0;

U8 TestGetC() {
    if (gPos == gInput.size()) JumpHandleStart(kEndOfData);
    return U8(gInput[gPos++]);
}

struct Geometry {
    CrpPoint lp1{0, 0}, lp2{57600, 79200};     // logical page, 1/7200 inch
    CrpPoint pf1{0, 3600}, pf2{57600, 75600};  // picture frame
};

// HP-GL/2 entered on a 4800 x 6600-dot page with the change level given.
void Enter(U32 level, const Geometry& g = {}) {
    cx_Orient = 0;
    cx_PaXmax = 4800;
    cx_PaYmax = 6600;
    cx_PaLp1 = g.lp1, cx_PaLp2 = g.lp2;
    cx_PaPf1 = g.pf1, cx_PaPf2 = g.pf2;
    cx_HPlotSize = 8.0f;
    cx_VPlotSize = 10.0f;
    cx_Change = level;
    cx_TxferCap = 0;
    set_Cx_P5toGL();
}

// Runs HP-GL/2 commands up to the return to PCL.
void RunHpgl(const std::string& commands) {
    gInput = commands + "\x1b%0A";
    gPos = 0;
    pi__GetC = TestGetC;
    ubPriority = 0;
    cpi_hpglStart();
}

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
        Geometry geometry;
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
        Enter(kChangeReset, c.geometry);
        RunHpgl(c.commands);
        EXPECT_EQ(HpglDb.db_IW_flag, c.drawable);
        if (c.drawable) {
            EXPECT_EQ(Window(), c.window);
        }
    }
}

TEST(HpglWindows, AWindowInUserUnitsFollowsScaling) {
    Enter(kChangeReset);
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
    Enter(kChangeReset);
    RunHpgl("IP1000,1000,2000,3000;DF;");
    EXPECT_EQ(HpglDb.db_pl1x, 1000.0f);
    EXPECT_EQ(HpglDb.db_pl2y, 3000.0f);
    EXPECT_EQ(HpglDb.db_SC_type, 3);
    RunHpgl("IN;");
    EXPECT_EQ(HpglDb.db_pl1x, 0.0f);
    EXPECT_EQ(HpglDb.db_IP_type, 0);
}

TEST(HpglDefaults, IpAndScCountsThatIgnoreTheCommand) {
    Enter(kChangeReset);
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
    cx_Change = kChangeReset;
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
    Enter(kChangeReset);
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
