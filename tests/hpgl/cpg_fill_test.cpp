// HP-GL/2 fill selection in-process: FT, SV, AC, TR and MC as they leave the graphics state, the
// hatch spacing and anchor upkeep after SC and RO, the shading lookup and the ROP3 derivation.
#include "hpgl/cpg_fill.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/mcvar.hpp"
#include "graphics/pm_printmodel.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_dash.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rj_round.hpp"
#include "support/hpgl_input.hpp"
#include "support/page_env.hpp"

namespace {

using testsupport::EnterHpgl;
using testsupport::RunCmd;
using testsupport::RunHpgl;

// A read-only view of the live state, not a copy, so a predicate sees the values left by its row's
// commands.
const TY_HPGL_DB& Db() { return HpglDb; }
bool Near(float a, double b) { return std::fabs(double(a) - b) <= 1e-4 * std::max(1.0, std::fabs(b)); }

// The predicate is called after the commands have run, so it may use scale factors that those
// commands changed.
struct StateCase {
    const char* what;
    std::string commands;
    std::function<bool()> holds;
};

TEST(HpglFillSelection, CommandsLeaveTheSelection) {
    // Many rows first select something else, so that an ignored command is seen to leave that
    // selection and a fallback is seen to replace it. A refused FT leaves the type alone, but a
    // pattern that is not available still records its number while the fill falls back to the pen.
    // The anchor types are 0 for the default origin, 1 for plotter units, 2 for user units and 3
    // for a point fixed on the page.
    const StateCase kCases[] = {
        // Fill types.
        {"FT 2 is the solid fill of FT 1", "FT10,30;FT2;", [] { return Db().db_FT_type == 1; }},
        {"FT without parameters is FT 1", "FT10,30;FT;", [] { return Db().db_FT_type == 1; }},
        {"FT 3,0 spaces by 1 % of the P1-P2 diagonal", "FT3,0;",
         [] {
             // The given 0 is kept as the ratio, and the spacing is derived from the diagonal. The
             // exact comparison holds because the product is formed in double and narrowed once.
             return Db().db_FT_type == 3 && Db().db_FT_HspaceRat == 0.0f &&
                    Db().db_FT_Hspacing == float(0.01 * double(Db().db_p1p2_Len));
         }},
        {"FT 3,-5 keeps the previous hatch", "FT3,20,30;FT1;FT3,-5,60;",
         [] {
             // The bad spacing rejects the whole command, so the valid angle 60 is not taken
             // either and the fill stays at type 1.
             return Db().db_FT_type == 1 && Near(Db().db_FT_Hspacing, std::fabs(20.0 * Db().db_factx)) &&
                    Db().db_FT_Htheta == 30.0f;
         }},
        {"FT 3,50,405 hatches at 45 degrees", "FT3,50,405;",
         [] { return Db().db_FT_Htheta == 45.0f && Db().db_FT_Hrotate == 1; }},
        {"FT 3,50,360 keeps 360", "FT3,50,360;", [] { return Db().db_FT_Htheta == 360.0f; }},
        {"FT 4 keeps its own spacing and angle", "FT3,50,30;FT4,10,-725;",
         [] {
             // Angles are reduced by whole turns with their sign kept: -725 + 720 is -5.
             // Cross-hatching has fields of its own, so the 30 degrees of FT 3 survive.
             return Db().db_FT_type == 4 && Db().db_FT_CHtheta == -5.0f && Db().db_FT_Htheta == 30.0f &&
                    Near(Db().db_FT_CHspacing, std::fabs(10.0 * Db().db_factx));
         }},
        {"FT 3 alone keeps spacing and angle", "FT3,50,30;FT1;FT3;",
         [] { return Db().db_FT_type == 3 && Db().db_FT_Htheta == 30.0f && Db().db_FT_HspaceRat == 50.0f; }},
        {"FT 10,100 fills black", "FT10,100;",
         [] { return Db().db_FT_type == 10 && Db().db_FT_patNum == 13; }},
        {"FT 10,0 fills white", "FT10,0;", [] { return Db().db_FT_type == 10 && Db().db_FT_patNum == 14; }},
        {"FT 10,30 takes the shading of 21 to 35 %", "FT10,30;", [] { return Db().db_FT_patNum == 3; }},
        {"FT 10 alone takes the previous shading", "FT10,30;FT1;FT10;",
         [] { return Db().db_FT_type == 10 && Db().db_FT_patNum == 3; }},
        {"FT 10,101 falls back to the pen", "SP1;FT10,30;FT10,101;", [] { return Db().db_FT_type == 1; }},
        {"FT 10,-5 falls back to the pen (pen 0)", "SP0;FT10,-5;", [] { return Db().db_FT_type == 0; }},
        {"FT 11 before any pattern fills with the pen", "SP1;FT11;", [] { return Db().db_FT_type == 1; }},
        {"FT 11,17 is ignored", "FT10,30;FT11,17;", [] { return Db().db_FT_type == 10; }},
        {"FT 11,1 of an empty slot fills with the pen", "SP1;FT11,1;",
         [] { return Db().db_FT_type == 1 && Db().db_FT_RFtag == 1 && Db().db_FT_RF_index == 1; }},
        {"FT 21,7 changes nothing", "FT10,30;FT21,7;", [] { return Db().db_FT_type == 10; }},
        {"FT 21,4 takes PCL cross-hatch 4", "FT21,4;",
         [] { return Db().db_FT_type == 21 && Db().db_FT_patNum == 10; }},
        {"FT 21,2 on a turned plot takes the exchanged hatch", "RO90;FT21,2;",
         [] { return Db().db_FT_patIndex == 8 && Db().db_FT_patNum == 7; }},
        {"RO exchanges the hatch of a fill selected before", "FT21,2;RO90;",
         [] { return Db().db_FT_patNum == 7; }},
        {"FT 22 of a pattern not downloaded fills with the pen", "SP1;FT22,5;",
         [] { return Db().db_FT_type == 1 && Db().db_FT_pclRFtag == 1 && Db().db_FT_pclRF_index == 5; }},
        {"FT 22,-1 is ignored", "FT10,30;FT22,-1;", [] { return Db().db_FT_type == 10; }},
        {"FT 5 is ignored", "FT10,30;FT5;", [] { return Db().db_FT_type == 10; }},
        {"FT is ignored in polygon mode", "FT10,30;PM0;FT1;PM2;", [] { return Db().db_FT_type == 10; }},
        // Screened vectors.
        {"SV 1,50 stays after SP 0", "SP1;SV1,50;SP0;",
         [] { return Db().db_SV_type == 10 && Db().db_SV_patType == 1 && Db().db_SV_patNum == 4; }},
        {"SV 0 then SP 0 strokes white", "SP1;SV1,50;SV0;SP0;",
         [] { return Db().db_SV_type == 0 && Db().db_SV_patType == 0; }},
        {"SV 1,101 keeps the screen", "SV1,30;SV1,101;",
         [] { return Db().db_SV_type == 10 && Db().db_SV_patNum == 3; }},
        {"SV 21,3 screens with PCL cross-hatch 3", "SV21,3;",
         [] { return Db().db_SV_type == 21 && Db().db_SV_patNum == 9; }},
        {"SV 2,0 strokes with the pen", "SP1;SV1,30;SV2,0;",
         [] { return Db().db_SV_type == 1 && Db().db_SV_patType == 0; }},
        {"SV 2,17 is ignored", "SV1,30;SV2,17;", [] { return Db().db_SV_type == 10; }},
        {"SV 2,1 of an empty slot strokes with the pen", "SP1;SV2,1;",
         [] { return Db().db_SV_type == 1 && Db().db_SV_patType == 0; }},
        {"SV 5 is ignored", "SV1,30;SV5;", [] { return Db().db_SV_type == 10; }},
        // Transparency and merge control.
        {"TR 2 is ignored", "TR0;TR2;", [] { return McHpgl16(kMcTransparencyMode) == 0; }},
        {"TR without parameters is transparent", "TR0;TR;",
         [] { return McHpgl16(kMcTransparencyMode) == 1; }},
        {"MC 1 merges with ROP 168", "MC1;", [] { return McVar.rop3 == 168; }},
        {"MC 1,300 takes 252", "MC1,300;", [] { return McVar.rop3 == 252; }},
        {"MC 0,168 takes 252", "MC1,168;MC0,168;", [] { return McVar.rop3 == 252; }},
        // Anchor corner.
        {"AC with one parameter is ignored", "AC100,200;AC5;",
         [] { return Db().db_AC_type == 1 && Db().db_AC_ux == 100.0f && Db().db_AC_uy == 200.0f; }},
        {"AC without parameters is the frame origin", "AC100,200;AC;",
         [] { return Db().db_AC_type == 0 && Db().db_AC_lx == 0.0f && Db().db_AC_ly == 0.0f; }},
        {"AC in user units follows SC", "SC0,100,0,100;AC50,50;SC0,200,0,200;",
         [] { return Db().db_AC_type == 2 && Db().db_AC_lx == map_uxtolx(50.0f); }},
        {"AC in plotter units stays on the page when SC turns scaling on", "AC500,500;SC0,100,0,100;",
         [] { return Db().db_AC_type == 3; }},
        {"RO keeps an anchor of the page on the page", "AC500,500;SC0,100,0,100;RO90;",
         [] {
             // RO changes the anchor's logical coordinates so that the point stays where it was on
             // the page. Mapping them back through the new rotation must therefore give the stored
             // page position, within rounding.
             float x = 0, y = 0;
             calc_uxytolxy_RO(Db().db_AC_lx, Db().db_AC_ly, &x, &y);
             return Db().db_AC_type == 3 && Near(x, Db().db_PaAC_lx) && Near(y, Db().db_PaAC_ly);
         }},
        // Hatch spacing upkeep.
        {"a spacing in user units follows SC", "SC0,100,0,100;FT3,10;SC0,200,0,200;",
         [] {
             // The flag marks a spacing given in user units, which must be scaled again after SC.
             // db_factx is read here after the second SC, so a spacing left from the first one
             // would not match.
             return Db().db_FT_SC_Hflag == 1 && Near(Db().db_FT_Hspacing, std::fabs(10.0 * Db().db_factx));
         }},
        {"a default spacing under isotropic scaling is 1 % of its diagonal", "FT3,0;SC0,100,0,100,1;",
         [] { return Near(Db().db_FT_Hspacing, Db().db_SC_length / 100.0); }},
        // Defaults.
        {"DF restores fill, screen and anchor", "SP1;FT10,30;SV1,30;AC100,100;DF;",
         [] {
             // Besides the selections, DF resets the remembered parameters that a later FT or SV
             // without values would take up.
             return Db().db_FT_type == 1 && Db().db_SV_type == 1 && Db().db_SV_patType == 0 && Db().db_AC_type == 0 &&
                    Db().db_FT_SPindex == 4 && Db().db_FT_PCLindex == 7 && Db().db_SV_RF_index == 1;
         }},
        // The pen-end pattern follows the screen.
        {"SV 21 gives the round ends its pattern number", "SP1;SV21,4;",
         [] { return Db().db_SV_patNum != 0 && RjRound.cpf_Pattern == Db().db_SV_patNum; }},
        {"SV 0 after SP 0 leaves the round ends white", "SP0;SV0;",
         [] { return RjRound.cpf_Pattern == 0xFFFE; }},
        {"PE's pen select follows an unscreened pen", "SP1;SV21,4;SV;PE:\xbf;",
         [] { return RjRound.cpf_Pattern == 0xFFFE; }},
        {"DF gives the round ends the pen again", "SP1;SV21,4;DF;",
         [] { return RjRound.cpf_Pattern == 0xFFFF; }},
        // AC and TR restart the dash phase.
        {"AC restarts the dash phase", "SP1;LT2,4;PA0,0;PD37,0;AC;",
         [] { return GxDash.gx_LT_patResidue == CpiPens.cpi_Line.db_LT_length_PF; }},
        {"TR restarts the dash phase", "SP1;LT2,4;PA0,0;PD37,0;TR0;",
         [] { return GxDash.gx_LT_patResidue == CpiPens.cpi_Line.db_LT_length_PF; }},
    };
    for (const StateCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Entering afresh and running IN clears the selections of the row before, so the rows do
        // not depend on their order.
        EnterHpgl(kChangeReset);
        RunHpgl("IN;" + c.commands);
        EXPECT_TRUE(c.holds());
    }
}

TEST(HpglFillSelection, LeavingScalingKeepsPixelValues) {
    EnterHpgl(kChangeReset);
    RunHpgl("IN;SC0,100,0,100;AC50,50;FT3,10;");
    // Taken while scaling is still on, because the next SC may turn the units into fixed ones but
    // must not move these values.
    const float pageX = Db().db_PaAC_lx, pageY = Db().db_PaAC_ly, spacing = Db().db_FT_Hspacing;
    RunHpgl("SC;");
    // With no user units left, the anchor changes from type 2 to type 3 and the hatch flag drops
    // to 0. Position and spacing stay as they were on the page, and a later SC no longer rescales
    // them.
    EXPECT_EQ(Db().db_AC_type, 3);
    EXPECT_EQ(Db().db_PaAC_lx, pageX);
    EXPECT_EQ(Db().db_PaAC_ly, pageY);
    EXPECT_EQ(Db().db_FT_SC_Hflag, 0);
    EXPECT_EQ(Db().db_FT_Hspacing, spacing);
}

TEST(HpglFillSelection, AnchorPixelAndOffsets) {
    EnterHpgl(kChangeReset);
    RunHpgl("IN;AC1000,2000;");
    // The pixel is the page position with its fraction cut off. The fill and screen offsets are
    // that pixel modulo 32, and the plain % serves here because the position is not negative.
    const S32 x = S32(Db().db_PaAC_lx), y = S32(Db().db_PaAC_ly);
    EXPECT_EQ(Db().db_PaACx, x);
    EXPECT_EQ(Db().db_PaACy, y);
    EXPECT_EQ(Db().db_FT_PtnXoffset, x % 32);
    EXPECT_EQ(Db().db_SV_PtnYoffset, y % 32);
    // Both coordinates end at the positive limit, since y runs downwards on the page and a large
    // negative plotter y lies far below it. Without the limit the values would not fit in 16 bits.
    RunHpgl("AC1000000000,-1000000000;");  // far off the page: the pixel saturates
    EXPECT_EQ(Db().db_PaACx, 32767);
    EXPECT_EQ(Db().db_PaACy, 32767);
    // The C++ remainder of -1 and 32 is -1, which would be no use as an offset. MOD_I gives a
    // result from 0 to 31, as with -40 + 64 = 24, and answers 0 for a modulus of 0 instead of
    // dividing.
    EXPECT_EQ(MOD_I(-1, 32), 31);
    EXPECT_EQ(MOD_I(-40, 32), 24);
    EXPECT_EQ(MOD_I(7, 0), 0);
}

TEST(HpglFillSelection, ShadingLevels) {
    // The ends have entries of their own: exactly 100 gives 13 (black), while 99.5 still gives the
    // densest shading, 6. A level below 1, such as 0.9, counts as white, 14, and shading 0 begins
    // at 1.
    const struct {
        float level;
        U16 found, id;
    } kLevels[] = {{100, 1, 13}, {0, 1, 14}, {0.9f, 1, 14}, {1, 1, 0}, {2, 1, 0}, {3, 1, 1}, {50, 1, 4},
                   {99.5f, 1, 6}, {101, 0, 99}, {-5, 0, 99}, {32767, 0, 99}};
    for (const auto& l : kLevels) {
        // 99 is not an expected pattern, so it shows that a level outside 0 to 100 leaves the
        // output untouched.
        U16 id = 99;
        EXPECT_EQ(calc_shading_level(l.level, &id), l.found) << l.level;
        EXPECT_EQ(id, l.id) << l.level;
    }
}

// The second argument is the transparency mode, 0 for opaque and 1 for transparent. In these rows
// the transparent code keeps the high four bits of the opaque one and has 0xA, the destination, as
// its low four: 240 (0xF0) becomes 250 (0xFA), and 0 becomes 10 (0x0A). 168 is already 250 when
// opaque, so it does not change.
TEST(HpglFillSelection, WorkingRop3) {
    const struct {
        U8 rop;
        U8 opaque, transparent;
    } kRops[] = {{252, 240, 250}, {168, 250, 250}, {255, 0, 10}};
    for (const auto& r : kRops) {
        EXPECT_EQ(adjust_ROP3(r.rop, 0), r.opaque) << int(r.rop);
        EXPECT_EQ(adjust_ROP3(r.rop, 1), r.transparent) << int(r.rop);
    }
}

// PCL's ROP3 command (ESC * l # O) reaches HP-GL/2: the working code follows the new code under the
// transparency mode in force; refused during raster graphics, it changes neither.
TEST(HpglFillSelection, PclRop3CommandSetsTheWorkingCode) {
    EnterHpgl(kChangeReset);
    // Opaque mode is set first, so 255 has to give the working code 0 and not the transparent 10.
    RunHpgl("IN;TR0;");
    RunCmd(pm_CmdROP3, 255);
    EXPECT_EQ(McVar.rop3, 255);
    EXPECT_EQ(McVar.hpglRop3, 0);
    RunHpgl("TR1;");
    // The same command now works under TR 1, where 252 gives 250 and no longer 240.
    RunCmd(pm_CmdROP3, 252);
    EXPECT_EQ(McVar.hpglRop3, 250);
    McVar.rasterActive = 1;
    RunCmd(pm_CmdROP3, 168);
    // Cleared before the checks, because McVar is shared and later commands would otherwise be
    // refused too.
    McVar.rasterActive = 0;
    EXPECT_EQ(McVar.rop3, 252);
    EXPECT_EQ(McVar.hpglRop3, 250);
}

}  // namespace
