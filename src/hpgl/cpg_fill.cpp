#include "hpgl/cpg_fill.hpp"

#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "graphics/pm_printmodel.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_fill.hpp"
#include "hpgl/gx_stroke.hpp"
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

// The end of TR: the stroke and dash state start again with the new pattern.
void RestartLineType() { HpglDb.db_LT_closePath = 0; }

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
    else if (type == 11 || type == 22)
        pattern = McHpgl16(kMcPenSelected) ? kPatternBlack : kPatternWhite;  // no store yet: the pen
    else {
        SetPatternParam(0, 0, 0, 0, 0, 0);
        return;
    }
    if (McVar.colorMode == 1 && !Uev_ObjectList()) return cpc_SetPenPattern(pattern);
    if (McHpgl16(kMcPenSelected) == 0) pattern = kPatternWhite;
    SolidPattern(pattern);
}

void GpmFillPath() {
    const TY_HPGL_DB& db = HpglDb;
    if (db.db_IW_flag == 0) return;
    switch (db.db_FT_type) {
    case 0:
    case 1:
    case 2:
        Set_Pattern(S16(db.db_FT_type), 0, 0);
        GpmPaintPath(db.db_FP_mode, DrawScanLine);
        break;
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
