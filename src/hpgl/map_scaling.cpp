/*
 * Keeps the HP-GL/2 coordinate mapping: the scaling points P1 and P2, the user scale between them
 * and the rotation of the frame on the page. The IP, IR, SC and RO commands parse their parameters
 * and update the shared HpglDb, through which the helpers also pass their intermediate results.
 * Data runs from points in plotter units, through the size ratios, to points and distances in
 * frame pixels, and from there to the user factors. The order is therefore calc_SC_ratio, then a
 * point routine, then sc_calc, which ends by refreshing what depends on the scale.
 */
#include "hpgl/map_scaling.hpp"

#include <cmath>
#include <functional>

#include "base/context_exchange.hpp"
#include "base/geometry.hpp"
#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpg_moves.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/rj_round.hpp"

namespace {

// cpg_SC_cmd compares its fifth parameter with these directly, so the numbers are part of the
// command's syntax.
constexpr U16 kScAnisotropic = 0, kScIsotropic = 1, kScPointFactor = 2, kScOff = 3;
constexpr U16 kIpDefault = 0, kIpP1 = 1, kIpBoth = 2, kIpByIR = 4;

float Times(float v, double factor) { return float(double(v) * factor); }

// Pixel factors of the scaling points along the frame's x and y.
struct Factors {
    float fx, fy;
};
// Frame x takes the width ratio while upright and the length ratio when turned. After an RO of 90
// or 270 the size ratios are divided by each other instead, unless the points went back to their
// defaults since (db_ROnoIP 0) or scaling is off; angleOnly ignores these two exceptions.
Factors PixelFactors(bool angleOnly) {
    const TY_HPGL_DB& db = HpglDb;
    const bool upright = map_Upright();
    const bool straight = db.db_RO_angle == 0 || db.db_RO_angle == 180;
    if (straight || (!angleOnly && (db.db_ROnoIP == 0 || db.db_SC_type == kScOff))) {
        return upright ? Factors{db.db_Width_ratio, db.db_Length_ratio}
                       : Factors{db.db_Length_ratio, db.db_Width_ratio};
    }
    // Upright with db_ratioX 0.5 and db_ratioY 0.25, x gets 2 and y gets 0.5 times kPixelsPerPlu.
    const float a = upright ? db.db_ratioX : db.db_ratioY;
    const float b = upright ? db.db_ratioY : db.db_ratioX;
    return {Times(a / b, kPixelsPerPlu), Times(b / a, kPixelsPerPlu)};
}

// The distances keep their sign, which IsotropicFactors uses to tell which way P2 lies from P1.
void SetDistance(Factors f) {
    TY_HPGL_DB& db = HpglDb;
    db.db_pdx = f.fx * db.db_pdlx;
    db.db_pdy = f.fy * db.db_pdly;
    db.db_p1p2_Len = float(std::sqrt(double(db.db_pdx) * db.db_pdx + double(db.db_pdy) * db.db_pdy));
}

void PointsFromDefaults(Factors f) {
    TY_HPGL_DB& db = HpglDb;
    db.db_p1x = db.db_pd1x * f.fx;
    db.db_p1y = db.db_pd1y * f.fy;
    db.db_p2x = db.db_pd2x * f.fx;
    db.db_p2y = db.db_pd2y * f.fy;
    SetDistance(f);
}

// Default P1 and P2 (steps shared by the default points and the point-factor defaults).
void DefaultPoints() {
    TY_HPGL_DB& db = HpglDb;
    db.db_pd1x = db.db_pd1y = 0.0f;
    const bool upright = map_Upright();
    db.db_pd2x = upright ? db.db_PF_width : db.db_PF_length;
    db.db_pd2y = upright ? db.db_PF_length : db.db_PF_width;
    // A frame without extent would give a zero distance and then a zero factor, by which
    // map_cur_LtoU divides.
    if (db.db_pd2x == db.db_pd1x) db.db_pd2x += 1.0f;
    if (db.db_pd2y == db.db_pd1y) db.db_pd2y += 1.0f;
    db.db_pl1x = db.db_pd1x;
    db.db_pl1y = db.db_pd1y;
    db.db_pl2x = db.db_pd2x;
    db.db_pl2y = db.db_pd2y;
    db.db_pdlx = db.db_pd2x;
    db.db_pdly = db.db_pd2y;
}

// A zero P1-P2 distance is widened to one plotter unit.
void WidenZeroDistance() {
    TY_HPGL_DB& db = HpglDb;
    // P2 moves and P1 stays: IP 100,200,100,700 gives P2 x = 101 and a distance of 1.
    if (db.db_pdlx == 0.0f) db.db_pl2x += 1.0f, db.db_pdlx += 1.0f;
    if (db.db_pdly == 0.0f) db.db_pl2y += 1.0f, db.db_pdly += 1.0f;
}

// Isotropic scaling: the smaller factor on both axes, the slack placed by left and bottom.
void IsotropicFactors() {
    TY_HPGL_DB& db = HpglDb;
    const float dx = db.db_SC_xmax - db.db_SC_xmin;
    const float dy = db.db_SC_ymax - db.db_SC_ymin;
    // The divisors are not zero: cpg_SC_cmd refuses equal limits before it selects this type.
    const float fx = db.db_pdx / dx;
    const float fy = db.db_pdy / dy;
    const double diagonal = std::sqrt(double(dx) * dx + double(dy) * dy);
    const float ax = std::fabs(fx), ay = std::fabs(fy);
    db.db_factx = fx;
    db.db_facty = fy;
    db.db_u1x = db.db_SC_xmin;
    db.db_u1y = db.db_SC_ymin;
    if (ax == ay) {
        db.db_SC_length = float(std::fabs(diagonal * fx));
    } else if (ax > ay) {
        // x has room to spare, so it takes the magnitude of y's factor and keeps its own sign.
        // With distances 200 by 100 and limits 0 to 100 on both axes, fx is 2 and fy is 1;
        // db_factx becomes 1 and the slack is 200 - 100 = 100 pixels.
        db.db_factx = fx < 0.0f ? -ay : ay;
        const float slack = std::fabs(db.db_pdx) - ay * std::fabs(dx);
        const float shift = slack * db.db_SC_left / db.db_factx;
        // Moving the user origin pushes the window from P1 towards P2, whichever way the axis
        // runs. In the same example db_SC_left 0.5 gives a shift of 50 and db_u1x = -50, so user 0
        // lands 50 pixels past P1.
        db.db_u1x = db.db_pdx >= 0.0f ? db.db_SC_xmin - shift : db.db_SC_xmin + shift;
        db.db_SC_length = float(std::fabs(diagonal * fy));
    } else {
        db.db_facty = fy < 0.0f ? -ax : ax;
        const float slack = std::fabs(db.db_pdy) - ax * std::fabs(dy);
        const float shift = slack * db.db_SC_bottom / db.db_facty;
        db.db_u1y = db.db_pdy >= 0.0f ? db.db_SC_ymin - shift : db.db_SC_ymin + shift;
        db.db_SC_length = float(std::fabs(diagonal * fx));
    }
}

}  // namespace

// ---- Conversions ----------------------------------------------------------------------------

float map_uxtolx(float x) {
    const TY_HPGL_DB& db = HpglDb;
    return db.db_SC_flag ? (x - db.db_u1x) * db.db_factx + db.db_p1x : x * db.db_factx;
}

float map_uytoly(float y) {
    const TY_HPGL_DB& db = HpglDb;
    return db.db_SC_flag ? (y - db.db_u1y) * db.db_facty + db.db_p1y : y * db.db_facty;
}

// The inverse of map_uxtolx and map_uytoly, applied to the pen: its pixel position stays and the
// user position is derived from it. It has to run again after a change of factors, P1 or user
// origin, and needs nonzero factors.
void map_cur_LtoU() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_SC_flag) {
        db.db_cur_penUx = (db.db_cur_penx - db.db_p1x) / db.db_factx + db.db_u1x;
        db.db_cur_penUy = (db.db_cur_peny - db.db_p1y) / db.db_facty + db.db_u1y;
    } else {
        db.db_cur_penUx = db.db_cur_penx / db.db_factx;
        db.db_cur_penUy = db.db_cur_peny / db.db_facty;
    }
}

// Expects an increment in user units and a current db_cur_penUx and db_cur_penUy.
void map_RelAbs() {
    TY_HPGL_DB& db = HpglDb;
    db.db_getx += db.db_cur_penUx;
    db.db_gety += db.db_cur_penUy;
}

bool map_Upright() { return HpglDb.db_ROwithOrient == 0 || HpglDb.db_ROwithOrient == 180; }

void calc_uxytolxy_RO(float x, float y, float* out_x, float* out_y) {
    const TY_HPGL_DB& db = HpglDb;
    map_FrameToPage(db.db_ROwithOrient, x, y, db.db_PaPF_X1, db.db_PaPF_Y1, db.db_PaPF_X2, db.db_PaPF_Y2,
                    std::plus<float>(), std::minus<float>(), out_x, out_y);
}

void calc_uxytolxy_fixRO(S32 x, S32 y, S32* out_x, S32* out_y) {
    const TY_HPGL_DB& db = HpglDb;
    map_FrameToPage(db.db_ROwithOrient, x, y, db.db_PaPF_fixX1, db.db_PaPF_fixY1, db.db_PaPF_fixX2,
                    db.db_PaPF_fixY2, std::plus<S32>(), std::minus<S32>(), out_x, out_y);
}

void calc_uxytolxy_ROL(S32 x, S32 y, S32* out_x, S32* out_y) {
    const TY_HPGL_DB& db = HpglDb;
    // The offset d is in sixteenths and the corner in whole pixels; the sum is cut to whole
    // sixteenths, then to whole pixels. Corner 10 with d = -40 gives 160 - 40 = 120, and 120 / 16
    // = 7.
    auto at = [](float corner, S64 d) { return lib_ToS32(std::trunc(double(corner) * 16.0 + double(d))) / 16; };
    // Widened before negation, since the smallest S32 has no positive counterpart.
    const auto against = [&](float corner, S32 d) { return at(corner, -S64(d)); };
    map_FrameToPage(db.db_ROwithOrient, x, y, db.db_PaPF_X1, db.db_PaPF_Y1, db.db_PaPF_X2, db.db_PaPF_Y2, at,
                    against, out_x, out_y);
}

// Page to frame, the way back that map_CmdwithRO_2 takes. At angle 0 the y axis is flipped: with
// db_PaPF_Y2 1000, page y 900 is frame y 100.
void calc_uxytolxy_NRO(float x, float y, float* out_x, float* out_y) {
    const TY_HPGL_DB& db = HpglDb;
    switch (db.db_ROwithOrient) {
        case 0: *out_x = x - db.db_PaPF_X1, *out_y = db.db_PaPF_Y2 - y; break;
        case 90: *out_x = db.db_PaPF_Y2 - y, *out_y = db.db_PaPF_X2 - x; break;
        case 180: *out_x = db.db_PaPF_X2 - x, *out_y = y - db.db_PaPF_Y1; break;
        default: *out_x = y - db.db_PaPF_Y1, *out_y = x - db.db_PaPF_X1; break;
    }
}

void calc_ROwithOrient() {
    TY_HPGL_DB& db = HpglDb;
    // One subtraction is enough: the largest sum is 270 + 270 = 540, which becomes 180.
    U16 angle = U16(db.db_RO_angle + 90 * (db.db_paper_orient & 3));
    if (angle >= 360) angle -= 360;
    db.db_ROwithOrient = angle;
}

// ---- Frame, plot size, scaling points ------------------------------------------------------------

void calc_PF_LenandWid() {
    TY_HPGL_DB& db = HpglDb;
    const float dx = float(CxExchange.cx_PaPf2.x) / 12.0f - float(CxExchange.cx_PaPf1.x) / 12.0f;
    const float dy = float(CxExchange.cx_PaPf2.y) / 12.0f - float(CxExchange.cx_PaPf1.y) / 12.0f;
    db.db_PF_width = Times(dx, kPluPerPixel);
    db.db_PF_length = Times(dy, kPluPerPixel);
}

// A zero plot size or frame extent has no ratio: it counts as 1.
void calc_PFtoPlot_ratio() {
    TY_HPGL_DB& db = HpglDb;
    auto ratio = [](float frame, float plotInches) {
        // 1016 plotter units make an inch. A 10 inch plot is 10160 units, so a frame 5080 units
        // wide gives 0.5.
        const float plot = plotInches * 1016.0f;
        return frame == 0.0f || plot == 0.0f ? 1.0f : frame / plot;
    };
    db.db_ratioX = ratio(db.db_PF_width, db.db_PaPlotSizeX);
    db.db_ratioY = ratio(db.db_PF_length, db.db_PaPlotSizeY);
    db.db_widthRatio = db.db_ratioX < db.db_ratioY ? db.db_ratioX : db.db_ratioY;
}

void calc_SC_ratio() {
    TY_HPGL_DB& db = HpglDb;
    // Mode 0 fits the plot size to the frame; otherwise plotter units keep their true size.
    if (db.db_PFtoPlot_mode == 0) {
        db.db_Width_ratio = Times(db.db_ratioX, kPixelsPerPlu);
        db.db_Length_ratio = Times(db.db_ratioY, kPixelsPerPlu);
    } else {
        db.db_Width_ratio = db.db_Length_ratio = kPixelsPerPluF;
    }
}

void calc_deflen() {
    TY_HPGL_DB& db = HpglDb;
    const float w = Times(db.db_PF_width, kPixelsPerPlu);
    const float l = Times(db.db_PF_length, kPixelsPerPlu);
    db.db_p1p2_DefLen = float(std::sqrt(double(w * w + l * l)));
}

void calc_p1p2_ratio() {
    TY_HPGL_DB& db = HpglDb;
    Factors f = PixelFactors(false);
    // IR points are fractions of the frame itself, so the plot-to-frame ratio must not be applied
    // to them again.
    if (db.db_IP_type == kIpByIR) f = {kPixelsPerPluF, kPixelsPerPluF};
    db.db_p1x = db.db_pl1x * f.fx;
    db.db_p1y = db.db_pl1y * f.fy;
    db.db_p2x = db.db_pl2x * f.fx;
    db.db_p2y = db.db_pl2y * f.fy;
    SetDistance(f);
}

// Leaves the pixel points alone: with scaling off, map_uxtolx and map_uytoly do not add P1.
void calc_p1p2_len() { SetDistance(PixelFactors(false)); }
void calc_default_ratio() { PointsFromDefaults(PixelFactors(false)); }
void sc_type2_defRO() { PointsFromDefaults(PixelFactors(true)); }

void default_p1p2_routine() {
    TY_HPGL_DB& db = HpglDb;
    // Makes PixelFactors return to the plain size ratios until the next RO turns the axes.
    db.db_ROnoIP = 0;
    db.db_PF_mode = 0;
    if (db.db_SC_flag) db.db_PFtoPlot_mode = 1;
    DefaultPoints();
}

// calc_SC_ratio has to come before calc_default_ratio, which reads its ratios, and sc_calc after
// both, since it divides the new distances.
void set_default_p1p2() {
    default_p1p2_routine();
    calc_SC_ratio();
    calc_default_ratio();
    sc_calc();
    cpg_FT_defaultSpacing();
}

void sc_type2_def() {
    TY_HPGL_DB& db = HpglDb;
    DefaultPoints();
    // Uses the fitted size ratios whatever db_PFtoPlot_mode says, unlike calc_SC_ratio.
    db.db_Width_ratio = Times(db.db_ratioX, kPixelsPerPlu);
    db.db_Length_ratio = Times(db.db_ratioY, kPixelsPerPlu);
    const bool upright = map_Upright();
    const Factors f = upright ? Factors{db.db_Width_ratio, db.db_Length_ratio}
                              : Factors{db.db_Length_ratio, db.db_Width_ratio};
    db.db_p1x = db.db_pd1x * f.fx;
    db.db_p1y = db.db_pd1y * f.fy;
    db.db_p2x = db.db_pd2x * f.fx;
    db.db_p2y = db.db_pd2y * f.fy;
    // The distances leave out the plot ratio, so they can differ from db_p2x - db_p1x.
    db.db_pdx = Times(db.db_pd2x, kPixelsPerPlu);
    db.db_pdy = Times(db.db_pd2y, kPixelsPerPlu);
    db.db_p1p2_Len = float(std::sqrt(double(db.db_pdx) * db.db_pdx + double(db.db_pdy) * db.db_pdy));
    cpg_FT_defaultSpacing();
}

// Derives the user factors from distances and ratios that the caller has already brought up to
// date.
void sc_calc() {
    TY_HPGL_DB& db = HpglDb;
    const bool upright = map_Upright();
    switch (db.db_SC_type) {
        case kScAnisotropic:
            // A distance of 300 pixels over user 0 to 100 gives factor 3, so user 50 lies 150
            // pixels from P1.
            db.db_factx = db.db_pdx / (db.db_u2x - db.db_u1x);
            db.db_facty = db.db_pdy / (db.db_u2y - db.db_u1y);
            break;
        case kScIsotropic: IsotropicFactors(); break;
        case kScPointFactor:
            db.db_u1x = db.db_SC_xmin;
            db.db_u1y = db.db_SC_ymin;
            // Here db_SC_xmax holds plotter units per user unit, not a limit: 40 makes one user
            // unit 40 plotter units, or 1 mm before the plot ratio.
            db.db_factx = db.db_SC_xmax * (upright ? db.db_Width_ratio : db.db_Length_ratio);
            db.db_facty = db.db_SC_ymax * (upright ? db.db_Length_ratio : db.db_Width_ratio);
            break;
        default:
            db.db_factx = upright ? db.db_Width_ratio : db.db_Length_ratio;
            db.db_facty = upright ? db.db_Length_ratio : db.db_Width_ratio;
            // Without user units the window cannot follow the scale; changing its type first makes
            // map_CmdwithSC leave the windows alone.
            if (db.db_IW_type == kIwUser) db.db_IW_type = kIwPlotter;
            db.db_p1x = db.db_p1y = 0.0f;
            break;
    }
    map_CmdwithSC();
    map_cur_LtoU();
}

void ip_routine() {
    TY_HPGL_DB& db = HpglDb;
    const float* v = db.db_scan_param;
    db.db_LT_closePath = 0;
    if (db.db_IP_type == kIpDefault) {
        if (db.db_SC_type != kScPointFactor) {
            set_default_p1p2();
        } else {
            sc_type2_def();
            sc_calc();
        }
        cpf_IPcmd(0);
        return;
    }
    if (db.db_IP_type == kIpP1) {
        db.db_pl1x = v[0];
        db.db_pl1y = v[1];
        // P2 follows P1 at the old distance: with P1 0,0 and P2 1000,500, IP 200,300 moves P2 to
        // 1200,800.
        db.db_pl2x = db.db_pl1x + db.db_pdlx;
        db.db_pl2y = db.db_pl1y + db.db_pdly;
    } else {
        // Absolute points are subject to the plot-to-frame ratio; db_PF_mode 1 lets a later SC
        // choose the same mode.
        db.db_PFtoPlot_mode = 0;
        db.db_PF_mode = 1;
        db.db_pl1x = v[0];
        db.db_pl1y = v[1];
        db.db_pl2x = v[2];
        db.db_pl2y = v[3];
        db.db_pdlx = db.db_pl2x - db.db_pl1x;
        db.db_pdly = db.db_pl2y - db.db_pl1y;
    }
    WidenZeroDistance();
    map_ApplyPoints();
    cpf_IPcmd(db.db_IP_type == kIpP1 ? 2 : 4);
}

// With scaling on, the chain is rerun from the ratios, as each step reads the result of the one
// before. With scaling off, a change of points alters the P1-P2 distance and the pen widths that
// depend on it.
void map_ApplyPoints() {
    if (HpglDb.db_SC_flag) {
        calc_SC_ratio();
        calc_p1p2_ratio();
        sc_calc();
    } else {
        calc_p1p2_len();
        map_CmdwithIP();
    }
}

// Pen widths given relative to the P1-P2 diagonal follow it.
void map_CmdwithIP() {
    cpi_PW_recalc();
    cpi_PW_refresh();
}

void map_CmdwithSC() {
    TY_HPGL_DB& db = HpglDb;
    cpg_FT_withSC();
    cpi_PW_recalc();
    cpi_PW_refresh();
    if (db.db_IW_type != kIwUser) return;
    if (db.db_SC_flag) {
        // The corners are in user units, so they are converted with the new factors before the
        // clip windows are rebuilt.
        map_IW_utol();
        set_hard_clip();
        set_soft_clip();
        set_clipped_window();
        set_window2();
        set_window1();
    } else {
        db.db_IW_type = kIwPlotter;  // keeps its frame-pixel corners
    }
}

// Saves the pen's page position in db_l1x and db_l1y. It must run before the angle changes, and
// both fields must survive until map_CmdwithRO_2 reads them.
void map_CmdwithRO_1() {
    TY_HPGL_DB& db = HpglDb;
    calc_uxytolxy_RO(db.db_cur_penx, db.db_cur_peny, &db.db_l1x, &db.db_l1y);
}

void map_CmdwithRO_2() {
    TY_HPGL_DB& db = HpglDb;
    calc_uxytolxy_NRO(db.db_l1x, db.db_l1y, &db.db_cur_penx, &db.db_cur_peny);
    // Repeats what sc_calc did, because the pen's frame position has just changed.
    map_cur_LtoU();
    cpg_FT_withRO();
    switch (db.db_IW_type) {
        case kIwUser:
            map_IW_utol();
            set_hard_clip();
            set_soft_clip();
            set_clipped_window();
            set_window2();
            set_window1();
            break;
        case kIwPlotter:
            set_hard_clip();
            if (db.db_IW_Hflag == 0) db.db_IW_Sflag = 0;
            set_clipped_window();
            set_window2();
            set_window1();
            break;
        default: set_default_window(); break;
    }
}

// ---- Commands ---------------------------------------------------------------------------------

void cpg_IP_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(4);
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    // One or three numbers leave a point incomplete, so the command is ignored.
    if (db.db_paramNo == 1 || db.db_paramNo == 3) return;
    cpg_closePath();
    db.db_IP_type = db.db_paramNo == 0 ? kIpDefault : db.db_paramNo == 2 ? kIpP1 : kIpBoth;
    ip_routine();
    // The default case has already reset the spacing inside ip_routine.
    if (db.db_IP_type != kIpDefault) cpg_FT_defaultSpacing();
}

void cpg_IR_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(4);
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    const int n = db.db_paramNo;
    if (n != 0 && n != 2 && n != 4) return;
    float v[4];
    // Percentages become fractions of the frame: 25 on an 8000 unit side puts the point at 2000.
    for (int i = 0; i < n; ++i) v[i] = clamp_real_check(db.db_scan_param[i]) / 100.0f;
    cpg_closePath();
    db.db_LT_closePath = 0;
    if (n == 0) {
        db.db_IP_type = kIpDefault;
        ip_routine();
        return;
    }
    const bool upright = map_Upright();
    // P1 and P2 are given along the rotated axes, so a quarter turn exchanges the frame's sides.
    const float ex = upright ? db.db_PF_width : db.db_PF_length;
    const float ey = upright ? db.db_PF_length : db.db_PF_width;
    db.db_pl1x = v[0] * ex;
    db.db_pl1y = v[1] * ey;
    if (n == 2) {
        // Restores the default distance before P2 is placed from it. The test needs the previous
        // type, so kIpByIR is stored further down.
        if (db.db_IP_type == kIpDefault) {
            db.db_pdlx = db.db_pd2x;
            db.db_pdly = db.db_pd2y;
        }
        db.db_pl2x = db.db_pl1x + db.db_pdlx;
        db.db_pl2y = db.db_pl1y + db.db_pdly;
    } else {
        db.db_PF_mode = 0;
        if (db.db_SC_flag) db.db_PFtoPlot_mode = 1;
        db.db_pl2x = v[2] * ex;
        db.db_pl2y = v[3] * ey;
        db.db_pdlx = db.db_pl2x - db.db_pl1x;
        db.db_pdly = db.db_pl2y - db.db_pl1y;
    }
    WidenZeroDistance();
    db.db_IP_type = kIpByIR;
    map_ApplyPoints();
    cpf_IRcmd(n);
}

void cpg_SC_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(7);
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    const float* v = db.db_scan_param;
    const int n = db.db_paramNo;
    S16 type;
    if (n == 0)
        type = kScOff;
    else if (n == 4)
        type = kScAnisotropic;
    else if (n == 5 || n == 7)
        type = clamp_integer_check(v[4]);
    else
        return;
    if (type < 0 || type > 3) return;
    // Equal limits would make the user range zero, and sc_calc divides by it.
    if ((type == kScAnisotropic || type == kScIsotropic) && (v[0] == v[1] || v[2] == v[3])) return;
    // A zero factor would later be a divisor in map_cur_LtoU.
    if (type == kScPointFactor && (v[1] == 0.0f || v[3] == 0.0f)) return;

    cpg_closePath();
    const U16 previous = db.db_SC_type;
    switch (type) {
        case kScAnisotropic:
            db.db_SC_flag = 1;
            db.db_u1x = v[0];
            db.db_u2x = v[1];
            db.db_u1y = v[2];
            db.db_u2y = v[3];
            break;
        case kScIsotropic: {
            auto place = [n](float value) {
                // Without the two placement percentages the window is centred.
                if (n != 7) return 0.5f;
                const float c = clamp_real_check(value);
                return c >= 100.0f ? 1.0f : float(double(c) / 100.0);
            };
            db.db_SC_left = place(v[5]);
            db.db_SC_bottom = place(v[6]);
            [[fallthrough]];
        }
        case kScPointFactor:
            db.db_SC_flag = 1;
            db.db_SC_xmin = v[0];
            db.db_SC_xmax = v[1];
            db.db_SC_ymin = v[2];
            db.db_SC_ymax = v[3];
            break;
        default:
            if (n == 0) db.db_SC_flag = 0;  // type 3 as a parameter keeps the flag
            break;
    }

    if (db.db_SC_flag) {
        if (type == kScPointFactor && db.db_IP_type == kIpDefault)
            sc_type2_def();
        else
            db.db_PFtoPlot_mode = db.db_PF_mode > 1 ? 0 : U16(1 - db.db_PF_mode);
        // While scaling was off, sc_calc held P1 at zero, so the pixel points have to be worked
        // out again.
        if (previous == kScOff) {
            calc_SC_ratio();
            if (db.db_IP_type != kIpDefault)
                calc_p1p2_ratio();
            else
                calc_default_ratio();
        }
    } else {
        db.db_PFtoPlot_mode = 0;
        if (previous != kScOff) {
            calc_SC_ratio();
            calc_default_ratio();
        }
    }
    // Stored after the point routines, so PixelFactors above still sees the previous type; sc_calc
    // below needs the new one.
    db.db_SC_type = U16(type);
    sc_calc();
    cpf_SCcmd(type == kScOff ? -1 : type);
}

void cpg_RO_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(1);
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    // The remainder keeps its sign: -450 becomes -90 and then 270.
    int angle = db.db_paramNo == 0 ? 0 : clamp_integer_check(db.db_scan_param[0]) % 360;
    if (angle % 90 != 0) return;
    if (angle < 0) angle += 360;  // RO -90 is RO 270
    cpg_closePath();
    // The mapping does not change, so the pen, points and windows are left as they are.
    if (angle == db.db_RO_angle) {
        cpf_setCRcursor();
        return;
    }

    // The order matters: the pen goes to page coordinates under the old angle, then the angle,
    // points and factors change, and map_CmdwithRO_2 brings the pen back under the new one. The
    // pen thus stays in place on the page.
    map_CmdwithRO_1();
    db.db_ROnoIP = angle == 90 || angle == 270;
    db.db_RO_angle = U16(angle);
    // Must precede the point routines, which choose their axes through map_Upright.
    calc_ROwithOrient();
    if (db.db_SC_type == kScPointFactor && db.db_IP_type == kIpDefault) {
        sc_type2_defRO();
    } else {
        calc_SC_ratio();
        if (db.db_IP_type != kIpDefault)
            calc_p1p2_ratio();
        else
            calc_default_ratio();
    }
    sc_calc();
    map_CmdwithRO_2();
    rj_SetPattern();
    cpf_setCRcursor();
    cpf_ROcmd();
}
