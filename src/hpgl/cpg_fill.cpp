#include "hpgl/cpg_fill.hpp"

#include <cmath>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "graphics/pm_printmodel.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_fill.hpp"
#include "hpgl/gpm_hatch.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/sl_output.hpp"
#include "pcl/cx_exchange.hpp"

namespace {

constexpr U16 kPatternBlack = 13, kPatternWhite = 14;
constexpr U8 kMergeRop = 168;
constexpr U8 kDefaultRop = 252;

// A PCL code (1 is white) in the sense of 1 is black: inputs and output complemented.
constexpr U8 CmyRop(U8 c) {
    U32 reversed = 0;
    for (U32 bit = 0; bit < 8; ++bit)
        if (c & (1u << bit)) reversed |= 0x80u >> bit;
    return U8(~reversed);
}
static_assert(CmyRop(252) == 0xC0);

void SolidPattern(U16 id) {
    const U32 tile = pm_ResidentTile(id);
    SetPatternParam(tile, tile ? kResidentTileSide : 0, tile ? kResidentTileSide : 0,
                    U32(HpglDb.db_PtnXoffset), U32(HpglDb.db_PtnYoffset), 0);
}

// The raster-fill pattern `id` turned for the page, made current: false when there is none.
bool RasterFillPattern(S16 id) {
    const S16 angle = S16(HpglDb.db_ROwithOrient);
    const U32 node = Uev_ObjectList() ? rf_getRFptr_obj(S16(id - 1), angle) : rf_getRFptr(S16(id - 1), angle);
    if (!node) return false;
    const RFTrashNode& n = *ar_Ptr<RFTrashNode>(node);
    SetPatternParam(n.image, n.width, n.height, U32(S32(HpglDb.db_PtnXoffset)), U32(S32(HpglDb.db_PtnYoffset)), 0);
    return true;
}

// The end of TR: the stroke and dash state start again with the new pattern.
void RestartLineType() { HpglDb.db_LT_closePath = 0; }

// Hatch and cross-hatch: lines drawn with the screened-vector pattern, or a solid fill where
// the lines would run together. A character fill draws with the pen width and window of its
// label's start.
void HatchFill(bool cross) {
    TY_HPGL_DB& db = HpglDb;
    const float spacing = cross ? db.db_FT_CHspacing : db.db_FT_Hspacing;
    const bool characterFill = db.db_FT_CF_type == 0;
    if (characterFill) {
        cpg_penWidthRes();
        cpg_SaveWindow2();
        cpg_ResWindow();
    }
    const double room = double(spacing) - 2.0 * double(db.db_pen_width);
    const bool lines = cross ? double(spacing) > 0.8 && room >= 0.8 : spacing > 0.5f && room >= 0.5;
    const S32 dashLength = cpi_Line.db_LT_length_PF;
    const S16 dashCount = cpi_Line.db_LT_Act_length;
    if (lines) {
        if (McHpgl16(kMcTransparencyMode) == 0) {  // opaque: white under the lines
            Set_Pattern(0, 0, 0);
            GpmPaintPath(db.db_FP_mode, DrawScanLine);
        }
        db.db_FT_spacing = spacing;
        db.db_FT_theta = cross ? db.db_FT_CHtheta : db.db_FT_Htheta;
        db.db_FT_rotate = cross ? db.db_FT_CHrotate : db.db_FT_Hrotate;
        if (db.db_LT_noType == 0 && cpi_Line.db_LT_typeTag == 1 && cpi_Line.db_LT_Act_length > 0) gx_Gpm_setLTarray();
        Set_Pattern(S16(db.db_SV_type), 0, 1);
        (cross ? GpmCrossHatchPath : GpmHatchPath)(db.db_FP_mode, DrawScanLine);
    } else {
        Set_Pattern(S16(db.db_SV_type), 0, 1);
        GpmPaintPath(db.db_FP_mode, DrawScanLine);
    }
    cpi_Line.db_LT_length_PF = dashLength;
    cpi_Line.db_LT_Act_length = dashCount;
    if (characterFill) {
        cpg_penWidthRes();
        cpg_ResWindow2();
    }
}

}  // namespace

U8 adjust_ROP3(U8 rop, U16 transparent) {
    U8 r = CmyRop(rop);
    if (transparent) r = U8((r & ~0x0C) | 0x08);
    return U8((r & ~0x33) | ((r & 0xCC) >> 2));
}

void SetROP3(U8 rop) {
    McVar.rop3 = rop;
    const U8 w = adjust_ROP3(rop, McHpgl16(kMcTransparencyMode));
    if (w != McVar.hpglRop3 && cx_Mode == 1) CloseCurQpSLT();
    McVar.hpglRop3 = w;
}

void Set_Pattern(S16 type, S16 id, S16 stroke) {
    (void)stroke;
    U16 pattern;
    if (type == 1 || type == 2)
        pattern = kPatternBlack;
    else if (type == 0)
        pattern = kPatternWhite;
    else if (type == 10 || type == 21)
        pattern = U16(id);
    else if (type == 11 && RasterFillPattern(id))
        return;
    else if (type == 11 || type == 22)
        pattern = McHpgl16(kMcPenSelected) ? kPatternBlack : kPatternWhite;  // no pattern: the pen
    else {
        SetPatternParam(0, 0, 0, 0, 0, 0);
        return;
    }
    if (McVar.colorMode == 1 && !Uev_ObjectList()) return cpc_SetPenPattern(pattern);
    if (McHpgl16(kMcPenSelected) == 0) pattern = kPatternWhite;
    SolidPattern(pattern);
}

void GpmFillPath() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_IW_flag == 0) return;
    switch (db.db_FT_type) {
    case 0:
    case 1:
    case 2:
        Set_Pattern(S16(db.db_FT_type), 0, 0);
        GpmPaintPath(db.db_FP_mode, DrawScanLine);
        break;
    case 3: HatchFill(false); break;
    case 4: HatchFill(true); break;
    case 11: {
        const float x = db.db_PtnXoffset, y = db.db_PtnYoffset;
        db.db_PtnXoffset = float(db.db_FT_PtnXoffset);
        db.db_PtnYoffset = float(db.db_FT_PtnYoffset);
        Set_Pattern(S16(db.db_FT_type), S16(db.db_FT_patNum), 0);
        GpmPaintPath(db.db_FP_mode, DrawScanLine);
        db.db_PtnXoffset = x, db.db_PtnYoffset = y;
        Set_Pattern(S16(db.db_SV_type), 0, 1);
        break;
    }
    default:
        break;
    }
}

void cpg_TR_cmd() {
    get_param(1);
    if (cpi_ParserError || HpglDb.db_PM_mode) return;
    const S16 mode = HpglDb.db_paramNo == 0 ? 1 : clamp_integer_check(HpglDb.db_scan_param[0]);
    if (mode != 0 && mode != 1) return;
    gx_CloseStrokePath();
    if (McHpgl16(kMcTransparencyMode) == U16(mode)) return;
    McHpgl16(kMcTransparencyMode) = U16(mode);
    SetROP3(U8(McVar.rop3));
    RestartLineType();
}

void cpg_MC_cmd() {
    get_param(2);
    if (cpi_ParserError) return;
    const float* v = HpglDb.db_scan_param;
    S16 mode = 0;
    S32 rop = kMergeRop;
    if (HpglDb.db_paramNo >= 1) mode = clamp_integer_check(v[0]);
    if (HpglDb.db_paramNo >= 2) rop = clamp_integer_check(v[1]);
    McVar.mergeControl = U8(mode);
    SetROP3(mode != 0 && rop >= 0 && rop <= 255 ? U8(rop) : kDefaultRop);
}

void cpg_PP_cmd() {
    get_param(1);
    if (cpi_ParserError) return;
    McVar.pixelPlacement = HpglDb.db_paramNo == 0 ? 0 : U16(clamp_integer_check(HpglDb.db_scan_param[0]));
}

void set_default_SV() { HpglDb.db_SV_type = McHpgl16(kMcPenSelected); }

// ---- Fill type and anchor corner ------------------------------------------------------------

namespace {

constexpr int kRasterFills = 16;

U16 PenFlag() { return McHpgl16(kMcPenSelected); }

// The common end of FT: the open stroke closed, the line type started again.
void FillTypeTail() {
    gx_CloseStrokePath();
    reinit_LT_data(cpi_Line.db_LT_type, cpi_Line.db_LT_typeTag);
    HpglDb.db_LT_closePath = 0;
}

// An angle beyond a turn loses the whole turns of its integer part.
float ReduceAngle(float a) {
    if (a >= -360.0f && a <= 360.0f) return a;
    const double turns = std::trunc(std::trunc(double(a)) / 360.0);
    return float(double(a) - 360.0 * turns);
}

void HatchType(U16 type, const float* v, S16 n) {
    TY_HPGL_DB& db = HpglDb;
    const bool cross = type == 4;
    FillTypeTail();
    if (n >= 2) {
        const float s = clamp_real_check(v[1]);
        float angle = n >= 3 ? ReduceAngle(clamp_real_check(v[2])) : (cross ? db.db_FT_CHtheta : db.db_FT_Htheta);
        if (s < 0.0f) return;
        float spacing, ratio = 0.0f;
        U16 userUnits = 0;
        if (s == 0.0f) {
            spacing = float(0.01 * double(db.db_p1p2_Len));
        } else {
            ratio = s;
            spacing = std::fabs(s * db.db_factx);
            userUnits = db.db_SC_flag;
        }
        (cross ? db.db_FT_CHspacing : db.db_FT_Hspacing) = spacing;
        (cross ? db.db_FT_CHspaceRat : db.db_FT_HspaceRat) = ratio;
        (cross ? db.db_FT_SC_CHflag : db.db_FT_SC_Hflag) = userUnits;
        (cross ? db.db_FT_CHtheta : db.db_FT_Htheta) = angle;
        (cross ? db.db_FT_CHrotate : db.db_FT_Hrotate) = angle != 0.0f;
    }
    db.db_FT_type = type;
    db.db_FT_RFtag = db.db_FT_pclRFtag = 0;
}

void RasterFillType(const float* v, S16 n) {
    TY_HPGL_DB& db = HpglDb;
    S16 index = S16(db.db_FT_RF_index);
    if (n >= 2) {
        index = clamp_integer_check(v[1]);
    } else if (index == 0) {
        db.db_FT_type = PenFlag();
        return;
    }
    if (index < 1 || index > kRasterFills) return;
    if (!Uev_ObjectList() && McVar.colorMode == 1 && !MakeRFPattern(S16(index - 1))) {
        db.db_FT_type = PenFlag();
        db.db_FT_RFtag = db.db_FT_pclRFtag = 0;
        return;
    }
    db.db_FT_type = 11;
    db.db_FT_RFtag = 1;
    db.db_FT_pclRFtag = 0;
    db.db_FT_RF_index = U16(index);
    cpg_FT_RF_offset();
    FillTypeTail();
}

bool Turned() { return HpglDb.db_ROwithOrient == 90 || HpglDb.db_ROwithOrient == 270; }

void AnchorOnPage() {
    TY_HPGL_DB& db = HpglDb;
    calc_uxytolxy_RO(db.db_AC_lx, db.db_AC_ly, &db.db_PaAC_lx, &db.db_PaAC_ly);
    calc_AC_PA_offset();
    if (db.db_FT_RFtag) cpg_FT_RF_offset();
}

}  // namespace

S16 MOD_I(S32 a, S32 b) {
    if (b == 0) return 0;
    S32 r = a % b;
    if (r < 0) r += b;
    return S16(r);
}

void calc_AC_PA_offset() {
    TY_HPGL_DB& db = HpglDb;
    db.db_PaACx = lib_ToS16(db.db_PaAC_lx);
    db.db_PaACy = lib_ToS16(db.db_PaAC_ly);
    switch (db.db_ROwithOrient) {
        case 180: ++db.db_PaACx, ++db.db_PaACy; break;
        case 270: ++db.db_PaACx; break;
        case 90: ++db.db_PaACy; break;
        default: break;
    }
}

void cpg_FT_RF_offset() {
    TY_HPGL_DB& db = HpglDb;
    const S16 slot = S16(db.db_FT_RF_index - 1);
    const bool valid = slot >= 0 && slot < kRFPatterns;
    const U16 w = valid ? cpi_RFwidth[slot] : 0, h = valid ? cpi_RFheight[slot] : 0;
    if (w == 0 || h == 0) {
        db.db_FT_type = PenFlag();
        return;
    }
    db.db_FT_PtnXoffset = MOD_I(db.db_PaACx, Turned() ? h : w);
    db.db_FT_PtnYoffset = MOD_I(db.db_PaACy, Turned() ? w : h);
    db.db_FT_type = 11;
    db.db_FT_patNum = db.db_FT_RF_index;
}

void cpg_FT_cmd() {
    get_param(3);
    TY_HPGL_DB& db = HpglDb;
    if (cpi_ParserError || db.db_PM_mode) return;
    const float* v = db.db_scan_param;
    const S16 n = db.db_paramNo;
    const S16 type = n == 0 ? 1 : clamp_integer_check(v[0]);
    switch (type) {
        case 1:
        case 2:
            db.db_FT_type = 1;
            db.db_FT_RFtag = db.db_FT_pclRFtag = 0;
            FillTypeTail();
            break;
        case 3:
        case 4: HatchType(U16(type), v, n); break;
        case 11: RasterFillType(v, n); break;
        default: break;  // shading and PCL patterns are not taken yet
    }
}

void cpg_AC_cmd() {
    get_param(2);
    TY_HPGL_DB& db = HpglDb;
    if (cpi_ParserError || db.db_paramNo == 1 || db.db_PM_mode) return;
    gx_CloseStrokePath();
    if (db.db_paramNo == 2) {
        db.db_AC_type = db.db_SC_flag ? 2 : 1;
        db.db_AC_ux = db.db_scan_param[0];
        db.db_AC_uy = db.db_scan_param[1];
        db.db_AC_lx = map_uxtolx(db.db_AC_ux);
        db.db_AC_ly = map_uytoly(db.db_AC_uy);
        AnchorOnPage();
    } else {
        set_default_AC();
    }
    reinit_LT_data(cpi_Line.db_LT_type, cpi_Line.db_LT_typeTag);
    db.db_LT_closePath = 0;
}

void set_default_AC() {
    TY_HPGL_DB& db = HpglDb;
    db.db_AC_type = 0;
    db.db_AC_ux = db.db_AC_uy = db.db_AC_lx = db.db_AC_ly = 0.0f;
    AnchorOnPage();
}

void set_default_FT() {
    TY_HPGL_DB& db = HpglDb;
    db.db_FT_type = 1;
    db.db_FT_Hspacing = db.db_FT_CHspacing = float(0.01 * double(db.db_p1p2_Len));
    db.db_FT_HspaceRat = db.db_FT_CHspaceRat = 0.0f;
    db.db_FT_Htheta = db.db_FT_CHtheta = 0.0f;
    db.db_FT_Hrotate = db.db_FT_CHrotate = 0;
    db.db_FT_SC_Hflag = db.db_FT_SC_CHflag = 0;
    db.db_FT_RF_index = 0;
    db.db_FT_RFtag = db.db_FT_pclRFtag = 0;
}
