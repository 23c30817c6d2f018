/*
 * Converts the page geometry and cursor that PCL leaves in CxExchange into HpglDb fields, and
 * keeps the clip windows and default settings that depend on them. Entry runs through
 * cpg_InitHPGL, which converts the values and then lets set_CxSwitch reset as much state as the
 * change level calls for. Windows are derived in a fixed order: page limits, the program's window,
 * their intersection, then a page-space copy and a copy widened by the pen. DF and IN share
 * set_default_mode and set_default_routine, and IN also goes through init_routine for geometry and
 * pens. All steps communicate through the global HpglDb, so the order of calls matters.
 */
#include "hpgl/cpg_context.hpp"

#include <algorithm>

#include "base/context_exchange.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpg_moves.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/rj_round.hpp"

namespace {

// The value of db_SC_type while scaling is off. The fill code defines the same number for itself,
// so the two must stay equal.
constexpr U16 kScOff = 3;
constexpr float kNoPenWindowWidth = 3.0f;  // the stroke window's margin for a zero-width pen

// A PCL position (1/7200 inch) as a page pixel.
float PagePixel(S32 p) { return float(double(float(p) / 12.0f) + kPclPixelOffset); }

// The product is formed in double because a float has too few bits to hold a large page position
// together with 16 fraction bits.
S32 To16_16(float v) { return lib_ToS32(double(v) * 65536.0); }

// Sets the logical pen position first and then calls map_cur_LtoU, the same pairing set_CxSwitch
// uses when it takes over the PCL cursor.
void PenToOrigin() {
    TY_HPGL_DB& db = HpglDb;
    db.db_cur_penx = db.db_cur_peny = 0.0f;
    map_cur_LtoU();
}

// Each step reads what an earlier one wrote: the soft clip tests the hard flag, the intersection
// needs both rectangles, and the last two start from db_win_xmin to db_win_ymax. Run this again
// whenever the page, the frame or the window corners change.
void WindowSteps() {
    set_hard_clip();
    set_soft_clip();
    set_clipped_window();
    set_window2();
    set_window1();
}

}  // namespace

// ---- The PCL-environment change level ------------------------------------------------------------

void SetDefaultPCLEnvironmentValue() { CpgContext.ubPriority = kChangeReset; }
// Taking the maximum keeps a pending stronger change alive: a palette change (1) arriving after a
// reset (5) leaves the level at 5.
void SetPCLEnvironmentValue(U8 level) { CpgContext.ubPriority = std::max(CpgContext.ubPriority, level); }
void ClearPCLEnvironmentValue() { CpgContext.ubPriority = 0; }
U8 GetPCLEnvironmentValue() { return CpgContext.ubPriority; }

// ---- Hand-over --------------------------------------------------------------------------------

void cpg_InitHPGL() {
    // The geometry is converted, and the change level handled, between these two pen and parser
    // steps.
    cpi_ClearFirstChunk();
    set_Cx_P5toGL();
    cpi_NPdef();
}

void set_Cx_P5toGL() {
    TY_HPGL_DB& db = HpglDb;
    // Only the low two bits count as orientation. An odd value means a quarter turn, and then the
    // horizontal and vertical plot sizes change places.
    db.db_paper_orient = U16(CxExchange.cx_Orient & 3);
    const bool across = (CxExchange.cx_Orient & 1) != 0;
    db.db_PaPlotSizeX = across ? CxExchange.cx_VPlotSize : CxExchange.cx_HPlotSize;
    db.db_PaPlotSizeY = across ? CxExchange.cx_HPlotSize : CxExchange.cx_VPlotSize;
    // The last pixel is the size minus one, plus the same offset that PagePixel adds, so limits
    // and positions compare on one footing: a size of 5100 gives 5099.51.
    db.db_PaXmax = float((S32(CxExchange.cx_PaXmax) - 1) + kPclPixelOffset);
    db.db_PaYmax = float((S32(CxExchange.cx_PaYmax) - 1) + kPclPixelOffset);
    db.db_PaLP_X1 = PagePixel(CxExchange.cx_PaLp1.x);
    db.db_PaLP_Y1 = PagePixel(CxExchange.cx_PaLp1.y);
    db.db_PaLP_X2 = PagePixel(CxExchange.cx_PaLp2.x);
    db.db_PaLP_Y2 = PagePixel(CxExchange.cx_PaLp2.y);
    db.db_PaPF_X1 = PagePixel(CxExchange.cx_PaPf1.x);
    db.db_PaPF_Y1 = PagePixel(CxExchange.cx_PaPf1.y);
    db.db_PaPF_X2 = PagePixel(CxExchange.cx_PaPf2.x);
    db.db_PaPF_Y2 = PagePixel(CxExchange.cx_PaPf2.y);
    db.db_PaCAP_X = PagePixel(CxExchange.cx_CapX);
    db.db_PaCAP_Y = PagePixel(CxExchange.cx_CapY);
    db.db_PaPF_fixX1 = To16_16(db.db_PaPF_X1);
    db.db_PaPF_fixY1 = To16_16(db.db_PaPF_Y1);
    db.db_PaPF_fixX2 = To16_16(db.db_PaPF_X2);
    db.db_PaPF_fixY2 = To16_16(db.db_PaPF_Y2);
    // 16.16 divided by 4096 leaves sixteenths of a pixel, with the rest dropped by the integer
    // division: 10.51 pixels is 688783 in 16.16 and becomes 168.
    db.db_PaPf1X = float(db.db_PaPF_fixX1 / 4096);
    db.db_PaPf1Y = float(db.db_PaPF_fixY1 / 4096);
    db.db_PaPf2X = float(db.db_PaPF_fixX2 / 4096);
    db.db_PaPf2Y = float(db.db_PaPF_fixY2 / 4096);
    set_CxSwitch(CxExchange.cx_Change, CxExchange.cx_TxferCap);
}

// Level 0 refreshes only the default lengths. A palette change recalculates the frame and pen
// widths but keeps P1 and P2 if the program set them. Levels 2 to 4 are treated alike and drop
// P1/P2, window and polygon state, and level 5 or more initialises everything.
void set_CxSwitch(U32 level, U16 take_cursor) {
    TY_HPGL_DB& db = HpglDb;
    if (level == 0) {
        calc_deflen();
    } else if (level == kChangePalette) {
        calc_PF_LenandWid();
        calc_PFtoPlot_ratio();
        calc_deflen();
        // With db_IP_type 0 the points are still the defaults and are computed afresh for the new
        // frame; otherwise the program's own points are applied to it.
        if (db.db_IP_type == 0)
            set_default_p1p2();
        else
            map_ApplyPoints();
        cpi_PW_recalc();
        cpi_TakePenWidth(true);
        cpf_PlotReset();
    } else if (level < kChangeReset) {
        // Rotation, frame size and plot ratio come before P1 and P2, in the same sequence as in
        // init_routine. Pen widths come before set_default_window because set_window1 widens the
        // window by db_pen_width.
        db.db_IP_type = 0;
        db.db_PFtoPlot_mode = 0;
        db.db_IW_Hflag = db.db_IW_Sflag = db.db_IW_flag = 1;
        db.db_clip_check = 1;
        db.db_PM_mode = db.db_PM_close = db.db_PM_tbloverflow = db.db_PM_VTOverFlow = 0;
        calc_ROwithOrient();
        calc_PF_LenandWid();
        calc_PFtoPlot_ratio();
        calc_deflen();
        set_default_p1p2();
        cpi_PW_recalc();
        cpi_TakePenWidth(false);
        set_default_window();
        PenToOrigin();
        cpf_setCRcursor();
        cpf_ForceReset();
        cpf_PFreset();
    } else {
        init_routine();
        cpf_INcmd();
        PenToOrigin();
        cpf_setCRcursor();
        McHpgl16(kMcPenSelected) = 1;
        map_cur_LtoU();
    }
    // Done last, so that the PCL cursor is converted with the new orientation and replaces the
    // origin a reset has just given the pen.
    if (take_cursor == 1) {
        calc_uxytolxy_NRO(db.db_PaCAP_X, db.db_PaCAP_Y, &db.db_cur_penx, &db.db_cur_peny);
        map_cur_LtoU();
        cpf_setCRcursor();
    }
}

// The reverse of PagePixel: the logical pen is turned into a page pixel, the offset is taken off
// and the rest multiplied by 12, so 600.51 gives 7200. Clamping to the 16-bit pixel range first
// bounds the result for a pen far off the page.
void cpg_getPaCAP(S32* out_x, S32* out_y) {
    const TY_HPGL_DB& db = HpglDb;
    float x = 0, y = 0;
    calc_uxytolxy_RO(db.db_cur_penx, db.db_cur_peny, &x, &y);
    auto units = [](float pixel) {
        const float clamped = std::clamp(pixel, -32768.0f, 32767.0f);
        return lib_ToS32(float(double(clamped) - kPclPixelOffset) * 12.0f);
    };
    *out_x = units(x);
    *out_y = units(y);
}

// ---- Windows ----------------------------------------------------------------------------------

void map_IW_utol() {
    TY_HPGL_DB& db = HpglDb;
    db.db_win_p1x = map_uxtolx(db.db_win_u1x);
    db.db_win_p1y = map_uytoly(db.db_win_u1y);
    db.db_win_p2x = map_uxtolx(db.db_win_u2x);
    db.db_win_p2y = map_uytoly(db.db_win_u2y);
}

// Intersects the logical page with the physical page and then with the picture frame, all in page
// pixels. An empty result clears db_IW_Hflag and leaves the old rectangle in place, so the flag
// must be tested before the rectangle is used. Equal edges still count as a window.
void set_hard_clip() {
    TY_HPGL_DB& db = HpglDb;
    float x1 = std::max(db.db_PaLP_X1, 0.0f), y1 = std::max(db.db_PaLP_Y1, 0.0f);
    float x2 = std::min(db.db_PaLP_X2, db.db_PaXmax), y2 = std::min(db.db_PaLP_Y2, db.db_PaYmax);
    if (x1 > x2 || y1 > y2) {
        db.db_IW_Hflag = 0;
        return;
    }
    x1 = std::max(x1, db.db_PaPF_X1), y1 = std::max(y1, db.db_PaPF_Y1);
    x2 = std::min(x2, db.db_PaPF_X2), y2 = std::min(y2, db.db_PaPF_Y2);
    if (x1 > x2 || y1 > y2) {
        db.db_IW_Hflag = 0;
        return;
    }
    float ax = 0, ay = 0, bx = 0, by = 0;
    calc_uxytolxy_NRO(x1, y1, &ax, &ay);
    calc_uxytolxy_NRO(x2, y2, &bx, &by);
    // Turning the corners into logical coordinates can exchange them, so minimum and maximum are
    // sorted out again.
    db.db_win_h1x = std::min(ax, bx), db.db_win_h2x = std::max(ax, bx);
    db.db_win_h1y = std::min(ay, by), db.db_win_h2y = std::max(ay, by);
    db.db_IW_Hflag = 1;
}

// The window corners may come in any order and are sorted here. Without a hard clip there can be
// no visible window, so the soft flag is cleared as well.
void set_soft_clip() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_IW_Hflag == 0) {
        db.db_IW_Sflag = 0;
        return;
    }
    db.db_win_s1x = std::min(db.db_win_p1x, db.db_win_p2x),
    db.db_win_s2x = std::max(db.db_win_p1x, db.db_win_p2x);
    db.db_win_s1y = std::min(db.db_win_p1y, db.db_win_p2y),
    db.db_win_s2y = std::max(db.db_win_p1y, db.db_win_p2y);
    db.db_IW_Sflag = 1;
}

// Keeps the overlap of both rectangles: hard limits 0 to 5000 and soft limits 1000 to 8000 leave
// 1000 to 5000. When they do not meet, db_IW_flag becomes 0, which makes GpmFillPath draw nothing.
void set_clipped_window() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_IW_Hflag != 1 || db.db_IW_Sflag != 1) {
        db.db_IW_flag = 0;
        return;
    }
    db.db_win_xmin = std::max(db.db_win_s1x, db.db_win_h1x);
    db.db_win_ymin = std::max(db.db_win_s1y, db.db_win_h1y);
    db.db_win_xmax = std::min(db.db_win_s2x, db.db_win_h2x);
    db.db_win_ymax = std::min(db.db_win_s2y, db.db_win_h2y);
    db.db_IW_flag = db.db_win_xmin <= db.db_win_xmax && db.db_win_ymin <= db.db_win_ymax;
}

// Brings the clipped window back to page space, again sorting the corners after the rotation, and
// stores it as integers and in 16.16 form.
void set_window2() {
    TY_HPGL_DB& db = HpglDb;
    float ax = 0, ay = 0, bx = 0, by = 0;
    calc_uxytolxy_RO(db.db_win_xmin, db.db_win_ymin, &ax, &ay);
    calc_uxytolxy_RO(db.db_win_xmax, db.db_win_ymax, &bx, &by);
    db.db_win2_xmin = std::min(ax, bx), db.db_win2_xmax = std::max(ax, bx);
    db.db_win2_ymin = std::min(ay, by), db.db_win2_ymax = std::max(ay, by);
    db.db_win_Ixmin = lib_ToS16(db.db_win2_xmin);
    db.db_win_Iymin = lib_ToS16(db.db_win2_ymin);
    db.db_win_Ixmax = S16(lib_ToS16(std::min(db.db_win2_xmax, db.db_PaXmax)) + 1);
    db.db_win_Iymax = S16(lib_ToS16(std::min(db.db_win2_ymax, db.db_PaYmax)) + 1);
    db.db_win_Lxmin = To16_16(db.db_win2_xmin);
    db.db_win_Lymin = To16_16(db.db_win2_ymin);
    db.db_win_Lxmax = To16_16(db.db_win2_xmax);
    db.db_win_Lymax = To16_16(db.db_win2_ymax);
    // The masks round down, negative values included, to a sixteenth and to a whole pixel: 10.51
    // is 0xA828F, which gives 0xA8000 (10.5) and 0xA0000 (10).
    constexpr S32 kSixteenths = ~S32(0xFFF), kWhole = ~S32(0xFFFF);
    db.db_win_LLxmin = db.db_win_Lxmin & kSixteenths, db.db_win_LDxmin = db.db_win_Lxmin & kWhole;
    db.db_win_LLymin = db.db_win_Lymin & kSixteenths, db.db_win_LDymin = db.db_win_Lymin & kWhole;
    db.db_win_LLxmax = db.db_win_Lxmax & kSixteenths, db.db_win_LDxmax = db.db_win_Lxmax & kWhole;
    db.db_win_LLymax = db.db_win_Lymax & kSixteenths, db.db_win_LDymax = db.db_win_Lymax & kWhole;
}

// A line whose centre runs just outside the window can still put ink inside it, so the stroke
// window is larger by one pen width on each side. It depends on db_pen_width as well as on the
// window.
void set_window1() {
    TY_HPGL_DB& db = HpglDb;
    const float w = db.db_pen_width == 0.0f ? kNoPenWindowWidth : db.db_pen_width;
    db.db_win1_xmin = db.db_win_xmin - w;
    db.db_win1_ymin = db.db_win_ymin - w;
    db.db_win1_xmax = db.db_win_xmax + w;
    db.db_win1_ymax = db.db_win_ymax + w;
    db.db_win1_Lxmin = To16_16(db.db_win1_xmin);
    db.db_win1_Lymin = To16_16(db.db_win1_ymin);
    db.db_win1_Lxmax = To16_16(db.db_win1_xmax);
    db.db_win1_Lymax = To16_16(db.db_win1_ymax);
    // These copies are pixels times 12, the PCL unit of 1/7200 inch: a left edge of 100 with a
    // zero-width pen becomes 97 and is stored as 1164.
    db.db_win1_LCxmin = lib_ToS32(db.db_win1_xmin * 12.0f);
    db.db_win1_LCymin = lib_ToS32(db.db_win1_ymin * 12.0f);
    db.db_win1_LCxmax = lib_ToS32(db.db_win1_xmax * 12.0f);
    db.db_win1_LCymax = lib_ToS32(db.db_win1_ymax * 12.0f);
}

// The frame's size is converted from plotter units to pixels. On a turned page length and width
// change places, because the window is held in logical coordinates.
void set_default_window() {
    TY_HPGL_DB& db = HpglDb;
    db.db_IW_type = kIwNone;
    const float w = float(double(db.db_PF_width) * kPixelsPerPlu);
    const float l = float(double(db.db_PF_length) * kPixelsPerPlu);
    const bool upright = map_Upright();
    db.db_win_p1x = db.db_win_p1y = 0.0f;
    db.db_win_p2x = upright ? w : l;
    db.db_win_p2y = upright ? l : w;
    WindowSteps();
}

// ---- Commands ---------------------------------------------------------------------------------

void cpg_IW_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(4);
    // Nothing has been touched yet, so a command with a bad parameter, or one inside polygon mode,
    // leaves the window as it was.
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    cpg_closePath();
    if (db.db_paramNo == 0) {
        set_default_window();
        return;
    }
    // With one to three parameters the corners stay as they are and the windows are only derived
    // again.
    if (db.db_paramNo == 4) {
        db.db_IW_type = db.db_SC_flag ? kIwUser : kIwPlotter;
        db.db_win_u1x = db.db_scan_param[0];
        db.db_win_u1y = db.db_scan_param[1];
        db.db_win_u2x = db.db_scan_param[2];
        db.db_win_u2y = db.db_scan_param[3];
        map_IW_utol();
    }
    WindowSteps();
}

// Restores the defaults but, unlike IN, does not itself assign the pen position, the rotation
// angle or db_IP_type.
void cpg_DF_cmd() {
    TY_HPGL_DB& db = HpglDb;
    // Line data and pen are restored first, because set_default_mode below clears db_PM_mode and
    // the test would then fail.
    if (db.db_PM_mode) {
        gx_ResLineData();
        gx_ResCurPen();
    }
    db.db_FP_closeTag = 1;
    cpg_closePath();
    // Remembered here because set_default_mode clears db_SC_flag; the ratios need recalculating
    // only if scaling was on.
    const bool scaled = db.db_SC_flag != 0;
    set_default_mode();
    db.db_PFtoPlot_mode = 0;
    if (scaled) {
        calc_SC_ratio();
        calc_default_ratio();
    }
    db.db_SC_type = kScOff;
    sc_calc();
    set_default_routine();
    cpf_DFcmd();
}

// Reads no parameters, which lets the reset hook call it as well as the command.
void cpg_IN_cmd() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_PM_mode) {
        gx_ResLineData();
        gx_ResCurPen();
    }
    cpg_closePath();
    set_default_mode();
    init_routine();
    cpc_init_color_mode();
    db.db_cur_penx = db.db_cur_peny = 0.0f;
    // Both the logical and the user position are set directly to zero here, without map_cur_LtoU.
    db.db_cur_penUx = db.db_cur_penUy = 0.0f;
    cpf_setCRcursor();  // the pen moved: labels start their lines there
    cpf_INcmd();
}

// ---- Defaults ---------------------------------------------------------------------------------

void set_default_mode() {
    TY_HPGL_DB& db = HpglDb;
    db.db_SC_flag = 0;
    McHpgl16(kMcPlotRelative) = 0;
    db.db_closePath = db.db_LT_closePath = 0;
    db.db_LA_typeTag = 1;
    db.db_IW_Hflag = db.db_IW_Sflag = db.db_IW_flag = db.db_clip_check = 1;
    db.db_LT_patLength = 4.0f;
    db.db_LT_lenMode = 0;
    db.db_LT_noType = 1;
    db.db_LT_reinit = 0;
    McHpgl16(kMcTransparencyMode) = 1;
    // A provisional fill type taken from the pen: where set_default_routine follows,
    // set_default_FT replaces it with solid.
    db.db_FT_type = McHpgl16(kMcPenSelected) ? 1 : 0;
    db.db_FT_SC_Hflag = db.db_FT_SC_CHflag = db.db_FT_Hrotate = db.db_FT_CHrotate = 0;
    db.db_PM_mode = db.db_PM_close = db.db_PM_tbloverflow = db.db_PM_VTOverFlow = 0;
    db.db_RefreshRoundWidth = -1.0f;
    db.db_PtnXoffset = db.db_PtnYoffset = 0;
    db.db_FT_CF_type = 1;
    db.db_LT_GpmDash = db.db_LT_GpmDashTag = db.db_FP_closeTag = db.db_Gpm_ReqAddEdgeTag = 0;
    db.db_RoundJoinTag = 1;
    // Must follow the transparency setting, which goes into the working code. The stored PCL code
    // is passed back in, so defaults do not change it.
    SetROP3(U8(McVar.rop3));
    cpi_DFcpi();
}

// The page quantities are rebuilt from rotation to P1 and P2 before set_default_routine, since
// set_default_FT takes its hatch spacing from db_p1p2_Len.
void init_routine() {
    TY_HPGL_DB& db = HpglDb;
    set_default_mode();
    db.db_IP_type = 0;
    db.db_PFtoPlot_mode = 0;
    db.db_RO_angle = 0;
    db.db_ROnoIP = 0;
    McHpgl8(kMcPenDown) = 0;
    db.db_WU_type = 0;
    db.db_SC_type = kScOff;
    CpiPens.cpi_SP0width = CpiPens.cpi_SP1width = 0.0f;
    calc_ROwithOrient();
    calc_PF_LenandWid();
    calc_PFtoPlot_ratio();
    calc_deflen();
    set_default_p1p2();
    set_default_routine();
    cpi_NPdef();
    cpg_PW_def();
}

// The anchor goes first because it computes the tile offsets. rj_SetPattern goes last because the
// pen-end pattern follows the screen that set_default_SV resets.
void set_default_routine() {
    set_default_AC();
    set_default_LA();
    set_default_window();
    set_default_LT();
    set_default_UL();
    set_default_FT();
    set_default_SV();
    set_default_PM();
    rj_SetPattern();
}

void cpi_DFcpi() {
    cpf_Init();
    cpi_RFdef();
    RfStore.cpi_stopTrashClean = 0;
}

namespace {

// PCL changed the palette: the next entry into HP-GL/2 takes the change level on.
void cpg_PclPaletteChanged() { SetPCLEnvironmentValue(kChangePalette); }

// ESC E initialises HP-GL/2 (IN) after the ROP, before colour.
constexpr S32 kRankReset = 1100;
// kPaletteChange: the only hook.
constexpr S32 kRankPalette = 100;

}  // namespace

// Power-up: the HP-GL/2 environment after the context exchange, before the fill.
constexpr S32 kRankPowerUp = 2200;

// A reset runs IN at once, whereas a palette change only raises the level and leaves the work to
// the next entry.
const ModuleHooks kHooks("cpg_context", {
    FRESH_HOOK(CpgContext),
    HOOK(kFresh, kFreshSetUp, SetDefaultPCLEnvironmentValue),
    HOOK(kReset, kRankReset, cpg_IN_cmd),
    HOOK(kPaletteChange, kRankPalette, cpg_PclPaletteChanged),
    HOOK(kPowerUp, kRankPowerUp, SetDefaultPCLEnvironmentValue),
});
