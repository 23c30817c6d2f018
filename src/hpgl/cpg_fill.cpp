/*
 * Chooses and places the patterns for HP-GL/2 fills and screened strokes, and derives the raster
 * operation they are drawn with. The FT, SV, AC, TR and MC commands store their selections in
 * HpglDb and McVar; GpmFillPath later reads them, has Set_Pattern pass a tile on, and paints the
 * path or draws hatch lines. FT fields describe fills and SV fields strokes, but both use the same
 * type codes, so Set_Pattern serves the two. Tile offsets derive from the anchor corner and are
 * recalculated whenever the anchor, scaling or rotation changes. Commands that alter how strokes
 * look close the open stroke path before doing so.
 */
#include "hpgl/cpg_fill.hpp"

#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "base/arena.hpp"
#include "base/context_exchange.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/pm_userpattern.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_fill.hpp"
#include "hpgl/gpm_hatch.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/gx_dash.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/rj_round.hpp"
#include "hpgl/sl_output.hpp"

namespace {

// Resident pattern ids with a meaning of their own: they have no direction, so TurnedId leaves
// them alone on a turned page.
constexpr U16 kPatternBlack = 13, kPatternWhite = 14;
constexpr U8 kMergeRop = 168;
constexpr U8 kDefaultRop = 252;
constexpr S32 kTileSide = S32(kResidentTileSide);
constexpr U16 kDefaultShade = 50;     // percent
constexpr U16 kDefaultCrossHatch = 1;  // PCL cross-hatch type

// Fill and screen types.
constexpr U16 kFtWhite = 0, kFtSolid = 1, kFtSolid2 = 2, kFtHatch = 3, kFtCrossHatch = 4, kFtShading = 10,
              kFtRasterFill = 11, kFtPclHatch = 21, kFtPclUser = 22;
constexpr U16 kSvShading = 1, kSvRasterFill = 2;  // the command's types that differ from the fill's
constexpr U16 kScIsotropic = 1, kScOff = 3;

// A PCL code (1 is white) in the sense of 1 is black: inputs and output complemented.
constexpr U8 CmyRop(U8 c) {
    U32 reversed = 0;
    // Complementing the three inputs turns table index i into 7 - i, which reverses the bit order;
    // complementing the output inverts every bit. For 252, 11111100 reversed is 00111111, and
    // inverted it is 11000000, or 0xC0.
    for (U32 bit = 0; bit < 8; ++bit)
        if (c & (1u << bit)) reversed |= 0x80u >> bit;
    return U8(~reversed);
}
static_assert(CmyRop(252) == 0xC0);

TY_HPGL_DB& Db() { return HpglDb; }
U16 PenFlag() { return McHpgl16(kMcPenSelected); }
bool ObjectList() { return Uev_ObjectList(); }
bool ColourMode() { return McVar.colorMode == 1; }
// On a monochrome engine a colour pattern is announced with flag 0, whatever its own record says.
U8 ColourFlag(U8 flag) { return Uev_Byte(kUevMonoPrinting) == 1 ? 0 : flag; }

U16 DefaultShade() {
    U16 id = 0;
    pm_GetShadePtn(&id, kDefaultShade);
    return id;
}
U16 DefaultCrossHatch() {
    U16 id = 0;
    pm_GetXHatchPtn(&id, kDefaultCrossHatch);
    return id;
}

// A page position to a 16-bit pixel, saturating.
S32 Pixel16(float v) { return std::clamp<S32>(lib_ToS32(v), INT16_MIN, INT16_MAX); }

// The id used for a selected shading or cross-hatch: turned unless black or white.
U16 TurnedId(U16 id) {
    if (id == kPatternBlack || id == kPatternWhite) return id;
    U16 turned = id;
    FT_patRO(&turned, id);
    return turned;
}

// The end of FT and SV: the open stroke closed, the line type started again.
void FillTail() {
    gx_CloseStrokePath();
    reinit_LT_data(CpiPens.cpi_Line.db_LT_type, CpiPens.cpi_Line.db_LT_typeTag);
    Db().db_LT_closePath = 0;
}

// The end of AC and TR: also the dash phase starts again (dashes restart at each stroke's
// start until the dash engine keeps a phase).
void LineTypeTail() {
    reinit_LT_data(CpiPens.cpi_Line.db_LT_type, CpiPens.cpi_Line.db_LT_typeTag);
    Db().db_LT_closePath = 0;
}

// A set tag tells cpg_set_RF_offset that the fill uses a raster or user pattern whose offsets
// depend on its own size. Types with resident tiles must clear both tags, or the next anchor
// change would switch the fill back to that pattern.
void ClearFtTags() { Db().db_FT_RFtag = Db().db_FT_pclRFtag = 0; }
void ClearSvTags() { Db().db_SV_RFtag = Db().db_SV_pclRFtag = 0; }

// The user pattern of id made active; none when the store does not hold it.
void ActivateUserPattern(U16 id) {
    U16 unused = 0;
    if (!pm_GetUserDefPtn(&unused, id)) PmUserpattern.active_UDPdata = 0;
}

// The anchor-phase offsets of a w x h tile (turned on a turned page).
void TileOffsets(U16 w, U16 h, S32* x, S32* y) {
    // The offset is where the anchor falls within the tile, so the pattern appears to start there.
    // For an anchor x of 100 and a 64 by 48 tile it is 36 on an upright page, but 4 on a turned
    // one, where the tile's height runs along x.
    const TY_HPGL_DB& db = Db();
    const bool upright = map_Upright();
    *x = MOD_I(db.db_PaACx, upright ? w : h);
    *y = MOD_I(db.db_PaACy, upright ? h : w);
}

// The stored size of the active user pattern (its 300-dpi pixels are stored doubled already).
bool UserPatternSize(U16* w, U16* h) {
    // The size comes from whichever pattern is active, so ActivateUserPattern has to run before
    // this for a newly chosen id.
    const UserDefPtn* r = pm_ActiveUserPattern();
    if (!r || r->width == 0 || r->height == 0) return false;
    *w = r->width, *h = r->height;
    return true;
}

// Commands number raster patterns from 1, the store from 0. False means out of range or not
// defined, and callers then fall back to the pen.
bool RasterFillSize(U16 index, U16* w, U16* h) {
    if (index < 1 || index > kRFPatterns) return false;
    *w = RfStore.cpi_RFwidth[index - 1], *h = RfStore.cpi_RFheight[index - 1];
    return *w != 0 && *h != 0;
}

// The pattern of a resident pattern id 0 to 14, where Set_Pattern ends for white, black, a shading,
// a PCL cross-hatch and the pen that stands in for an absent pattern: in the PCL colour mode the
// pen's colour decides.
void PrintModelPattern(U16 id, S32 x, S32 y) {
    // The order of the tests counts: colour mode decides by itself, then a white pen turns every
    // pattern white, and only then is black given its short form for object lists.
    if (ColourMode()) return cpc_SetPenPattern(id);
    if (PenFlag() == 0) id = kPatternWhite;
    if (ObjectList() && id == kPatternBlack) return SetPatternParam(0, 1, 1, 0, 0, 0);  // grey 0
    const U32 tile = pm_ResidentTile(id);
    const U16 side = tile ? U16(kTileSide) : 0;
    SetPatternParam(tile, side, side, U32(x), U32(y), 0);
}

// Plain white whatever the pens' colours: the white under an opaque hatch and a 0 % shading.
// (Pen 0 and an absent pattern with pen 0 are the pen's colour in the PCL colour mode instead.)
void WhitePattern(S32 x, S32 y) {
    const U32 tile = pm_ResidentTile(kPatternWhite);
    const U16 side = tile ? U16(kTileSide) : 0;
    SetPatternParam(tile, side, side, U32(x), U32(y), 0);
}

// Hatch and cross-hatch: lines drawn with the screened-vector pattern, or a solid fill where
// the lines would run together. A character fill draws with the pen width and window of its
// label's start.
void HatchFill(U16 type) {
    TY_HPGL_DB& db = Db();
    const bool cross = type == kFtCrossHatch;
    const float spacing = cross ? db.db_FT_CHspacing : db.db_FT_Hspacing;
    const bool characterFill = db.db_FT_CF_type == 0;
    // The pen width and window in force are set aside before the label's own are brought in. The
    // block at the end undoes this, so the two must stay paired.
    if (characterFill) {
        cpg_penWidthRes();
        cpg_SaveWindow2();
        cpg_ResWindow();
    }
    // Room is the spacing less two pen widths. With spacing 10 and a pen of 4.7, room is 0.6: a
    // hatch still draws lines, while a cross-hatch, which needs 0.8, is filled solid.
    const double room = double(spacing) - 2.0 * double(db.db_pen_width);
    const bool lines = cross ? double(spacing) > 0.8 && room >= 0.8 : spacing > 0.5f && room >= 0.5;
    // Hatch lines are drawn with the current line type and can alter its dash values, so these are
    // kept and put back for the strokes that follow.
    const S32 dashLength = CpiPens.cpi_Line.db_LT_length_PF;
    const S16 dashCount = CpiPens.cpi_Line.db_LT_Act_length;
    if (lines) {
        if (McHpgl16(kMcTransparencyMode) == 0) {  // opaque: white under the lines in the pen's colour
            WhitePattern(db.db_FT_PtnXoffset, db.db_FT_PtnYoffset);
            GpmPaintPath(db.db_FP_mode, DrawScanLine);
        }
        // Hatch and cross-hatch keep separate settings and hand the chosen set to the path
        // functions through these shared working fields.
        db.db_FT_spacing = spacing;
        db.db_FT_theta = cross ? db.db_FT_CHtheta : db.db_FT_Htheta;
        db.db_FT_rotate = cross ? db.db_FT_CHrotate : db.db_FT_Hrotate;
        if (db.db_LT_noType == 0 && CpiPens.cpi_Line.db_LT_typeTag == 1 &&
            CpiPens.cpi_Line.db_LT_Act_length > 0)
            gx_Gpm_setLTarray();
        Set_Pattern(S16(db.db_SV_type), S16(db.db_SV_patNum), 1);
        (cross ? GpmCrossHatchPath : GpmHatchPath)(db.db_FP_mode, DrawScanLine);
    } else {
        // The solid fill uses the stroke's pattern, not the fill's, so its ink matches the lines
        // it replaces.
        Set_Pattern(S16(db.db_SV_type), S16(db.db_SV_patNum), 1);
        GpmPaintPath(db.db_FP_mode, DrawScanLine);
    }
    CpiPens.cpi_Line.db_LT_length_PF = dashLength;
    CpiPens.cpi_Line.db_LT_Act_length = dashCount;
    if (characterFill) {
        cpg_penWidthRes();
        cpg_ResWindow2();
    }
}

// db_PtnXoffset and db_PtnYoffset belong to the strokes except during this paint. Afterwards
// offsets and pattern are set back to the stroke's, so the next line is not drawn with the fill's
// tile.
void FillWithPattern(U16 type) {
    TY_HPGL_DB& db = Db();
    db.db_PtnXoffset = db.db_FT_PtnXoffset;
    db.db_PtnYoffset = db.db_FT_PtnYoffset;
    Set_Pattern(S16(type), S16(db.db_FT_patNum), 0);
    GpmPaintPath(db.db_FP_mode, DrawScanLine);
    db.db_PtnXoffset = db.db_SV_PtnXoffset;
    db.db_PtnYoffset = db.db_SV_PtnYoffset;
    Set_Pattern(S16(db.db_SV_type), S16(db.db_SV_patNum), 1);
}

// The anchor pixel comes first because all offsets derive from it. Raster and user patterns come
// last, since they replace the offsets just calculated for the resident tile size.
void AllOffsets() {
    calc_AC_PA_offset();
    calc_FT_PAT_offset();
    calc_SV_PAT_offset();
    cpg_set_RF_offset();
}

// A spacing given in user units follows the scaling; a default one the diagonal or the window.
void SpacingWithSC(float value, U16& userFlag, float& spacing) {
    const TY_HPGL_DB& db = Db();
    // While scaling is on, a user value of 5 with a factor of -3 gives 15. Once scaling is off the
    // flag is dropped, so a later SC no longer changes this spacing.
    if (userFlag) {
        if (db.db_SC_flag)
            spacing = std::fabs(value * db.db_factx);
        else
            userFlag = 0;  // keeps its pixel value
    } else if (value == 0.0f) {
        // A value of 0 marks the default. It becomes a hundredth of db_SC_length under isotropic
        // scaling or of the P1-P2 diagonal without scaling; under other scaling types it stays as
        // it is.
        if (db.db_SC_type == kScIsotropic)
            spacing = db.db_SC_length / 100.0f;
        else if (db.db_SC_type == kScOff)
            spacing = db.db_p1p2_Len / 100.0f;
    }
    spacing = std::fabs(spacing);
}

// FT 3 and 4: spacing and angle of the hatch or of the cross-hatch.
void HatchSelection(U16 type, int n, const float* v) {
    // References select the hatch or cross-hatch fields, so one body serves both. With only a type
    // given, the last spacing and angle stay in force; with no angle given, only the angle does.
    TY_HPGL_DB& db = Db();
    const bool cross = type == kFtCrossHatch;
    float& spacing = cross ? db.db_FT_CHspacing : db.db_FT_Hspacing;
    float& value = cross ? db.db_FT_CHspaceRat : db.db_FT_HspaceRat;
    U16& userFlag = cross ? db.db_FT_SC_CHflag : db.db_FT_SC_Hflag;
    float& theta = cross ? db.db_FT_CHtheta : db.db_FT_Htheta;
    U16& rotate = cross ? db.db_FT_CHrotate : db.db_FT_Hrotate;
    if (n >= 2) {
        const float s = clamp_real_check(v[1]);
        double angle = n >= 3 ? clamp_real_check(v[2]) : theta;
        // Takes off whole turns and keeps the sign: 765.5 becomes 45.5 and -400 becomes -40.
        if (angle < -360.0 || angle > 360.0) angle -= double(S32(angle) / 360 * 360);
        // A negative spacing drops the whole selection, and the previous fill type stays.
        if (s < 0.0f) return;
        if (s == 0.0f) {
            // The stored zero is what later lets SpacingWithSC and cpg_FT_defaultSpacing recognise
            // a default spacing and recalculate it.
            value = 0.0f;
            spacing = float(0.01 * double(db.db_p1p2_Len));
            userFlag = 0;
        } else {
            value = s;
            spacing = std::fabs(s * db.db_factx);
            userFlag = db.db_SC_flag;
        }
        theta = float(angle);
        rotate = theta != 0.0f;
    }
    db.db_FT_type = type;
    ClearFtTags();
}

}  // namespace

// ---- Transparency and ROP ---------------------------------------------------------------------

U8 adjust_ROP3(U8 rop, U16 transparent) {
    U8 r = CmyRop(rop);
    // In the sense of 1 is black, this makes the result equal the destination where the pattern is
    // white and the source is 1, so white pattern pixels leave the page as it is.
    if (transparent) r = U8((r & ~0x0C) | 0x08);
    // Copies the table entries for source 1 over those for source 0, so the result no longer
    // depends on the source. PCL code 252 ends as 0xF0, the pattern alone, when opaque, and as
    // 0xFA, pattern or destination, when transparent.
    return U8((r & ~0x33) | ((r & 0xCC) >> 2));
}

// Keeps two codes: rop3 as PCL gave it and hpglRop3 as drawn. Because the first is kept unchanged,
// the second can be derived again when only the transparency mode changes.
void SetROP3(U8 rop) {
    McVar.rop3 = rop;
    const U8 w = adjust_ROP3(rop, McHpgl16(kMcTransparencyMode));
    // Runs before the new code is stored, and only in mode 1 when the working code really differs.
    if (w != McVar.hpglRop3 && CxExchange.cx_Mode == 1) CloseCurQpSLT();
    McVar.hpglRop3 = w;
}

// ---- Pattern ids and offsets ------------------------------------------------------------------

U16 calc_shading_level(float level, U16* pattern) {
    // Fractions are cut off, so 100.9 counts as black and 0.5 as white. A level of -5 wraps to
    // 65531 and fails the range test; on that failure the caller's id is not written.
    const U16 percent = U16(S32(level));
    if (percent > 100) return 0;
    if (percent == 100) return *pattern = kPatternBlack, 1;
    if (percent == 0) return *pattern = kPatternWhite, 1;
    return pm_GetShadePtn(pattern, percent);
}

void FT_patRO(U16* pattern, U16 id) {
    *pattern = id;
    // Directional patterns are replaced by their landscape counterpart. The test against
    // kLastHatchPattern also keeps the table index in range.
    if (!map_Upright() && id <= kLastHatchPattern) *pattern = PM__LandPtnCvAry[id];
}

// A remainder that is never negative for a positive divisor, so an anchor left of or above the
// page still gives a valid tile offset: -5 with a tile of 32 gives 27. A divisor of 0 gives 0.
S16 MOD_I(S32 a, S32 b) {
    if (b == 0) return 0;
    S32 r = a % b;
    if (r < 0) r += b;
    return S16(r);
}

void calc_AC_PA_offset() {
    TY_HPGL_DB& db = Db();
    S32 x = Pixel16(db.db_PaAC_lx), y = Pixel16(db.db_PaAC_ly);
    // The anchor moves by one pixel depending on the total rotation: (100, 200) becomes (101, 201)
    // at 180 degrees, (101, 200) at 270 and (100, 201) at 90.
    switch (db.db_ROwithOrient) {
        case 180: ++x, ++y; break;
        case 270: ++x; break;
        case 90: ++y; break;
        default: break;
    }
    // The increment above can push a saturated 32767 to 32768, which would turn negative in 16
    // bits.
    db.db_PaACx = S16(std::min<S32>(x, INT16_MAX));
    db.db_PaACy = S16(std::min<S32>(y, INT16_MAX));
}

void calc_FT_PAT_offset() {
    TY_HPGL_DB& db = Db();
    db.db_FT_PtnXoffset = MOD_I(db.db_PaACx, kTileSide);
    db.db_FT_PtnYoffset = MOD_I(db.db_PaACy, kTileSide);
}

// Sets the offsets in force along with the stroke's own, because outside a pattern fill the
// stroke's offsets are the active ones.
void calc_SV_PAT_offset() {
    TY_HPGL_DB& db = Db();
    db.db_PtnXoffset = db.db_SV_PtnXoffset = MOD_I(db.db_PaACx, kTileSide);
    db.db_PtnYoffset = db.db_SV_PtnYoffset = MOD_I(db.db_PaACy, kTileSide);
}

// Also settles the fill type. Without a usable pattern the pen flag becomes the type, which works
// because 1 is the code for solid and 0 the code for white.
void cpg_FT_RF_offset() {
    TY_HPGL_DB& db = Db();
    U16 w = 0, h = 0;
    if (!RasterFillSize(db.db_FT_RF_index, &w, &h)) {  // no pattern: no division by its size
        db.db_FT_type = PenFlag();
        return;
    }
    TileOffsets(w, h, &db.db_FT_PtnXoffset, &db.db_FT_PtnYoffset);
    db.db_FT_type = kFtRasterFill;
    db.db_FT_patNum = db.db_FT_RF_index;
}

void cpg_FT_pclRF_offset() {
    TY_HPGL_DB& db = Db();
    U16 w = 0, h = 0;
    if (!UserPatternSize(&w, &h)) {
        db.db_FT_type = PenFlag();
        return;
    }
    TileOffsets(w, h, &db.db_FT_PtnXoffset, &db.db_FT_PtnYoffset);
    db.db_FT_type = kFtPclUser;
    db.db_FT_patNum = db.db_FT_pclRF_index;
}

// Besides the type, the fallback clears db_SV_patType, which the commands set to 1 for a patterned
// stroke.
void cpg_SV_RF_offset() {
    TY_HPGL_DB& db = Db();
    U16 w = 0, h = 0;
    if (!RasterFillSize(db.db_SV_RF_index, &w, &h)) {
        db.db_SV_type = PenFlag();
        db.db_SV_patType = 0;
        return;
    }
    TileOffsets(w, h, &db.db_SV_PtnXoffset, &db.db_SV_PtnYoffset);
    db.db_SV_type = kFtRasterFill;
    db.db_SV_patNum = db.db_SV_RF_index;
}

void cpg_SV_pclRF_offset() {
    TY_HPGL_DB& db = Db();
    U16 w = 0, h = 0;
    if (!UserPatternSize(&w, &h)) {
        db.db_SV_type = PenFlag();
        db.db_SV_patType = 0;
        return;
    }
    TileOffsets(w, h, &db.db_SV_PtnXoffset, &db.db_SV_PtnYoffset);
    db.db_SV_type = kFtPclUser;
    db.db_SV_patNum = db.db_SV_pclRF_index;
}

// Fill and stroke are handled separately, as each may use a raster or user pattern. The commands
// set one tag and clear the other, so the order of the tests decides nothing.
void cpg_set_RF_offset() {
    const TY_HPGL_DB& db = Db();
    if (db.db_FT_RFtag)
        cpg_FT_RF_offset();
    else if (db.db_FT_pclRFtag)
        cpg_FT_pclRF_offset();
    if (db.db_SV_RFtag)
        cpg_SV_RF_offset();
    else if (db.db_SV_pclRFtag)
        cpg_SV_pclRF_offset();
}

// ---- Scaling and rotation ---------------------------------------------------------------------

void cpg_FT_withSC() {
    // Adjusts the anchor and hatch spacings to the current scaling. An anchor in user units is
    // mapped again while scaling is on. If its units no longer apply, it keeps its page position
    // and only the logical one is derived from it.
    TY_HPGL_DB& db = Db();
    const bool user = db.db_AC_type == 2, plotter = db.db_AC_type == 1;
    if (user && db.db_SC_flag) {
        db.db_AC_lx = map_uxtolx(db.db_AC_ux);
        db.db_AC_ly = map_uytoly(db.db_AC_uy);
        calc_uxytolxy_RO(db.db_AC_lx, db.db_AC_ly, &db.db_PaAC_lx, &db.db_PaAC_ly);
    } else if ((user && !db.db_SC_flag) || (plotter && db.db_SC_flag)) {
        db.db_AC_type = 3;  // fixed on the page from now on
        calc_uxytolxy_NRO(db.db_PaAC_lx, db.db_PaAC_ly, &db.db_AC_lx, &db.db_AC_ly);
    }
    AllOffsets();
    SpacingWithSC(db.db_FT_HspaceRat, db.db_FT_SC_Hflag, db.db_FT_Hspacing);
    SpacingWithSC(db.db_FT_CHspaceRat, db.db_FT_SC_CHflag, db.db_FT_CHspacing);
}

void cpg_FT_withRO() {
    TY_HPGL_DB& db = Db();
    // What stays fixed depends on how the anchor was set: types 1 and 2 keep the given coordinates
    // and move on the page, type 3 keeps its page position, and the default keeps its logical
    // position.
    switch (db.db_AC_type) {
        case 1:
        case 2:
            db.db_AC_lx = map_uxtolx(db.db_AC_ux);
            db.db_AC_ly = map_uytoly(db.db_AC_uy);
            calc_uxytolxy_RO(db.db_AC_lx, db.db_AC_ly, &db.db_PaAC_lx, &db.db_PaAC_ly);
            break;
        case 3: calc_uxytolxy_NRO(db.db_PaAC_lx, db.db_PaAC_ly, &db.db_AC_lx, &db.db_AC_ly); break;
        default: calc_uxytolxy_RO(db.db_AC_lx, db.db_AC_ly, &db.db_PaAC_lx, &db.db_PaAC_ly); break;
    }
    AllOffsets();
    // The turned id is made from patIndex, which holds the id as selected. Turning patNum itself
    // would apply the table again at each change of rotation.
    if (db.db_FT_type == kFtShading || db.db_FT_type == kFtPclHatch) db.db_FT_patNum = TurnedId(db.db_FT_patIndex);
    if (db.db_SV_type == kFtShading || db.db_SV_type == kFtPclHatch) db.db_SV_patNum = TurnedId(db.db_SV_patIndex);
}

// A diagonal of 10000 gives a spacing of 100. Only spacings whose stored value is 0 follow it;
// isotropic scaling is left out because SpacingWithSC bases the default on db_SC_length there.
void cpg_FT_defaultSpacing() {
    TY_HPGL_DB& db = Db();
    if (db.db_SC_type == kScIsotropic) return;
    const float spacing = db.db_p1p2_Len * 0.01f;
    if (db.db_FT_HspaceRat == 0.0f) db.db_FT_Hspacing = spacing;
    if (db.db_FT_CHspaceRat == 0.0f) db.db_FT_CHspacing = spacing;
}

// ---- The pattern of a mark --------------------------------------------------------------------

void Set_Pattern(S16 type, S16 id, S16 stroke) {
    // The meaning of id depends on type: a resident pattern for shadings and cross-hatches, a
    // number from 1 for raster fills, a user pattern id for type 22. The stroke argument selects
    // only the offsets; type and id come from the caller.
    const TY_HPGL_DB& db = Db();
    const S32 x = stroke == 1 ? db.db_SV_PtnXoffset : db.db_FT_PtnXoffset;
    const S32 y = stroke == 1 ? db.db_SV_PtnYoffset : db.db_FT_PtnYoffset;
    const U16 pen = PenFlag() ? kPatternBlack : kPatternWhite;  // an absent pattern: the pen
    U16 pattern = 0;
    switch (type) {
        case kFtWhite: pattern = kPatternWhite; break;
        case kFtSolid:
        case kFtSolid2: pattern = kPatternBlack; break;
        case kFtShading:
        case kFtPclHatch:
            // Returns past PrintModelPattern, which in colour mode would let the pen's colour
            // decide.
            if (id == kPatternWhite) return WhitePattern(x, y);
            pattern = U16(id);
            break;
        case kFtRasterFill: {
            const U16 angle = db.db_ROwithOrient;
            // The store is asked for an image in the current rotation, with separate functions for
            // object lists and raster output. Zero means there is none, and the pen stands in.
            const U32 node = id >= 1 && id <= kRFPatterns
                                 ? (ObjectList() ? rf_getRFptr_obj : rf_getRFptr)(U16(id - 1), angle)
                                 : 0;
            if (node) {
                const RFTrashNode& n = *ar_Ptr<RFTrashNode>(node);
                return SetPatternParam(n.image, n.width, n.height, U32(x), U32(y), ColourFlag(n.kind));
            }
            pattern = pen;
            break;
        }
        case kFtPclUser: {
            // Comes first because the object-list call receives only the number of quarter turns
            // (270 becomes 3) and no id, so it depends on the active pattern.
            if (id >= 0) ActivateUserPattern(U16(id));
            const U16 angle = db.db_ROwithOrient;
            const U32 address = ObjectList() ? GetPCLUserDefPat(U16(angle / 90)) : rf_getPCLRFptr(U16(id), angle);
            if (address) {
                const UserDefPtn& r = *ar_Ptr<UserDefPtn>(address);
                return SetPatternParam(r.activeTile, r.tileWidth, r.tileHeight, U32(x), U32(y), ColourFlag(r.colour));
            }
            pattern = pen;
            break;
        }
        default: return SetPatternParam(0, 0, 0, 0, 0, 0);  // no pattern of its own
    }
    PrintModelPattern(pattern, x, y);
}

// ---- The fill dispatcher ----------------------------------------------------------------------

void GpmFillPath() {
    const TY_HPGL_DB& db = Db();
    // The clip rectangle keeps old values when the window is empty, so this flag is what stops the
    // fill.
    if (db.db_IW_flag == 0) return;
    switch (db.db_FT_type) {
        case kFtWhite:
        case kFtSolid:
        case kFtSolid2:
            Set_Pattern(S16(db.db_FT_type), S16(db.db_FT_patNum), 0);
            GpmPaintPath(db.db_FP_mode, DrawScanLine);
            break;
        case kFtShading:
        case kFtRasterFill:
        case kFtPclHatch:
        case kFtPclUser: FillWithPattern(db.db_FT_type); break;
        case kFtHatch:
        case kFtCrossHatch: HatchFill(db.db_FT_type); break;
        default: break;
    }
}

// ---- Commands ---------------------------------------------------------------------------------

void cpg_FT_cmd() {
    // FT remembers its last shade, cross-hatch and pattern index separately, so a type given alone
    // reuses the earlier choice. Unknown types, parser errors and polygon mode leave the fill as
    // it was.
    get_param(3);
    TY_HPGL_DB& db = Db();
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    const int n = db.db_paramNo;
    const float* v = db.db_scan_param;
    const S16 type = n == 0 ? S16(kFtSolid) : clamp_integer_check(v[0]);
    switch (type) {
        case kFtSolid:
        case kFtSolid2:
            // Type 2 is stored as 1, since both mean solid.
            db.db_FT_type = kFtSolid;
            ClearFtTags();
            return FillTail();
        case kFtHatch:
        case kFtCrossHatch:
            FillTail();
            return HatchSelection(U16(type), n, v);
        case kFtShading: {
            if (n >= 2) {
                U16 id = 0;
                // A level outside 0 to 100 selects the plain pen instead of keeping the previous
                // fill, whereas SV ignores such a command.
                if (!calc_shading_level(clamp_real_check(v[1]), &id)) {
                    db.db_FT_type = PenFlag();
                    ClearFtTags();
                    return FillTail();
                }
                db.db_FT_SPindex = id;
            }
            db.db_FT_type = kFtShading;
            ClearFtTags();
            db.db_FT_patIndex = db.db_FT_SPindex;
            db.db_FT_patNum = TurnedId(db.db_FT_SPindex);
            if (db.db_FT_patNum != kPatternBlack && db.db_FT_patNum != kPatternWhite) calc_FT_PAT_offset();
            return FillTail();
        }
        case kFtRasterFill: {
            S16 index = S16(db.db_FT_RF_index);
            // An index given as 0 fails the range test below and changes nothing, but with none
            // given and none remembered the fill becomes the pen.
            if (n >= 2) {
                index = clamp_integer_check(v[1]);
            } else if (index == 0) {
                db.db_FT_type = PenFlag();
                return;
            }
            if (index < 1 || index > kRFPatterns) return;
            // In colour mode the pattern is made now, so a failure can still fall back to the pen.
            // Object lists do without this step.
            if (!ObjectList() && ColourMode() && !MakeRFPattern(U16(index - 1))) {
                db.db_FT_type = PenFlag();
                ClearFtTags();
                return;
            }
            db.db_FT_type = kFtRasterFill;
            db.db_FT_RFtag = 1;
            db.db_FT_pclRFtag = 0;
            // Stored before the call below, which reads the index from here and may turn the type
            // back to the pen.
            db.db_FT_RF_index = U16(index);
            cpg_FT_RF_offset();
            return FillTail();
        }
        case kFtPclHatch:
            FillTail();
            if (n >= 2) {
                // The type number may carry a fraction, which the cast cuts off: 3.7 selects type
                // 3. Outside 1 to 6 the previous fill stays.
                if (v[1] < 1.0f || v[1] > 6.0f) return;
                pm_GetXHatchPtn(&db.db_FT_PCLindex, U16(v[1]));
            }
            db.db_FT_type = kFtPclHatch;
            db.db_FT_patIndex = db.db_FT_PCLindex;
            db.db_FT_patNum = TurnedId(db.db_FT_PCLindex);
            ClearFtTags();
            return calc_FT_PAT_offset();
        case kFtPclUser: {
            const S16 id = n >= 2 ? clamp_integer_check(v[1]) : S16(db.db_FT_pclRF_index);
            if (id < 0) return;
            db.db_FT_type = kFtPclUser;
            db.db_FT_pclRFtag = 1;
            db.db_FT_RFtag = 0;
            db.db_FT_pclRF_index = U16(id);
            // Must precede the offset calculation, which measures the active pattern. If there is
            // none, the type falls back to the pen but the tag stays set, so the next anchor
            // update tries again.
            ActivateUserPattern(U16(id));
            cpg_FT_pclRF_offset();
            return FillTail();
        }
        default: return;
    }
}

// SV numbers shading 1 and raster fill 2, but stores the FT codes 10 and 11. Cases that end with
// break share the tail, which restarts the line type and refreshes the pen ends; those that return
// skip it.
void cpg_SV_cmd() {
    get_param(3);
    TY_HPGL_DB& db = Db();
    if (CpiParams.cpi_ParserError || db.db_PM_mode) return;
    db.db_FP_closeTag = 1;
    const int n = db.db_paramNo;
    const float* v = db.db_scan_param;
    const S16 type = n == 0 ? 0 : clamp_integer_check(v[0]);
    switch (type) {
        case 0:
            gx_CloseStrokePath();
            set_default_SV();
            break;
        case kSvShading: {
            gx_CloseStrokePath();
            if (n >= 2) {
                U16 id = 0;
                // The stroke path is already closed at this point, but the old screen remains
                // selected.
                if (!calc_shading_level(clamp_real_check(v[1]), &id)) return;
                db.db_SV_SPindex = id;
            }
            db.db_SV_type = kFtShading;
            db.db_SV_patType = 1;
            db.db_SV_patIndex = db.db_SV_SPindex;
            db.db_SV_patNum = TurnedId(db.db_SV_SPindex);
            calc_SV_PAT_offset();
            ClearSvTags();
            break;
        }
        case kSvRasterFill: {
            const S16 index = n >= 2 ? clamp_integer_check(v[1]) : S16(db.db_SV_RF_index);
            // An explicit 0 turns the screen off and draws with the pen. The remembered index
            // starts at 1, so SV 2 without an index uses the first pattern.
            if (index == 0) {
                gx_CloseStrokePath();
                db.db_SV_type = PenFlag();
                db.db_SV_patType = 0;
                return;
            }
            if (index < 1 || index > kRFPatterns) return;
            gx_CloseStrokePath();
            // If the pattern cannot be made, strokes fall back to the pen and the tags are
            // cleared, so a later anchor change does not bring the raster screen back.
            if (ColourMode() && !MakeRFPattern(U16(index - 1))) {
                db.db_SV_type = PenFlag();
                ClearSvTags();
                return;
            }
            db.db_SV_type = kFtRasterFill;
            db.db_SV_patType = 1;
            db.db_SV_RFtag = 1;
            db.db_SV_pclRFtag = 0;
            db.db_SV_RF_index = U16(index);
            cpg_SV_RF_offset();
            break;
        }
        case kFtPclHatch:
            gx_CloseStrokePath();
            if (n >= 2) {
                if (v[1] < 1.0f || v[1] > 6.0f) return;
                pm_GetXHatchPtn(&db.db_SV_PCLindex, U16(v[1]));
            }
            db.db_SV_type = kFtPclHatch;
            db.db_SV_patType = 1;
            db.db_SV_patIndex = db.db_SV_PCLindex;
            db.db_SV_patNum = TurnedId(db.db_SV_PCLindex);
            ClearSvTags();
            calc_SV_PAT_offset();
            break;
        case kFtPclUser: {
            const S16 id = n >= 2 ? clamp_integer_check(v[1]) : S16(db.db_SV_pclRF_index);
            if (id < 0) return;
            gx_CloseStrokePath();
            db.db_SV_type = kFtPclUser;
            db.db_SV_patType = 1;
            db.db_SV_pclRFtag = 1;
            db.db_SV_RFtag = 0;
            db.db_SV_pclRF_index = U16(id);
            ActivateUserPattern(U16(id));
            cpg_SV_pclRF_offset();
            break;
        }
        default: return;
    }
    LineTypeTail();
    rj_SetPattern();  // the pen-end pattern follows the screen
}

void cpg_AC_cmd() {
    get_param(2);
    TY_HPGL_DB& db = Db();
    // The anchor takes either both coordinates or none; a single one is ignored.
    if (CpiParams.cpi_ParserError || db.db_PM_mode || db.db_paramNo == 1) return;
    gx_CloseStrokePath();
    if (db.db_paramNo == 2) {
        // The units are recorded with the anchor, because cpg_FT_withSC later uses them to decide
        // whether it moves with the scaling. The coordinates then pass from user to logical to
        // page position, and the offsets come last.
        db.db_AC_type = db.db_SC_flag ? 2 : 1;
        db.db_AC_ux = db.db_scan_param[0];
        db.db_AC_uy = db.db_scan_param[1];
        db.db_AC_lx = map_uxtolx(db.db_AC_ux);
        db.db_AC_ly = map_uytoly(db.db_AC_uy);
        calc_uxytolxy_RO(db.db_AC_lx, db.db_AC_ly, &db.db_PaAC_lx, &db.db_PaAC_ly);
        AllOffsets();
    } else {
        set_default_AC();
    }
    LineTypeTail();
    gx_reset_LT_data();
}

void cpg_TR_cmd() {
    get_param(1);
    if (CpiParams.cpi_ParserError || HpglDb.db_PM_mode) return;
    // Without a parameter the mode is 1, transparent; values other than 0 and 1 are ignored.
    const S16 mode = HpglDb.db_paramNo == 0 ? 1 : clamp_integer_check(HpglDb.db_scan_param[0]);
    if (mode != 0 && mode != 1) return;
    gx_CloseStrokePath();
    if (McHpgl16(kMcTransparencyMode) == U16(mode)) return;
    McHpgl16(kMcTransparencyMode) = U16(mode);
    // The stored ROP is unchanged, but the working code has the transparency mode built in and
    // must be derived from it again.
    SetROP3(U8(McVar.rop3));
    LineTypeTail();
    gx_reset_LT_data();
}

void cpg_MC_cmd() {
    get_param(2);
    if (CpiParams.cpi_ParserError) return;
    const float* v = HpglDb.db_scan_param;
    S16 mode = 0;
    // The merge code applies when a mode is given without a ROP. MC 0 gives 252, MC 1 gives 168,
    // and MC 1 with 300 is out of range and gives 252 too. Unlike FT and SV, this command also
    // takes effect in polygon mode.
    S32 rop = kMergeRop;
    if (HpglDb.db_paramNo >= 1) mode = clamp_integer_check(v[0]);
    if (HpglDb.db_paramNo >= 2) rop = clamp_integer_check(v[1]);
    McVar.mergeControl = U8(mode);
    SetROP3(mode != 0 && rop >= 0 && rop <= 255 ? U8(rop) : kDefaultRop);
}

void cpg_PP_cmd() {
    get_param(1);
    if (CpiParams.cpi_ParserError) return;
    McVar.pixelPlacement = HpglDb.db_paramNo == 0 ? 0 : U16(clamp_integer_check(HpglDb.db_scan_param[0]));
}

void cpg_reset_LT() {
    gx_CloseStrokePath();
    LineTypeTail();
    gx_reset_LT_data();
}

// ---- Defaults and entry -----------------------------------------------------------------------

void set_default_AC() {
    // Puts the anchor at the logical origin and derives its page position. Type 0 means that a
    // rotation carries it along, as the default case of cpg_FT_withRO shows.
    TY_HPGL_DB& db = Db();
    db.db_AC_type = 0;
    db.db_AC_ux = db.db_AC_uy = db.db_AC_lx = db.db_AC_ly = 0.0f;
    calc_uxytolxy_RO(0.0f, 0.0f, &db.db_PaAC_lx, &db.db_PaAC_ly);
    AllOffsets();
}

// Does not compute tile offsets, so it relies on set_default_AC having run before. The spacing is
// one percent of the P1-P2 diagonal, which must be known by then.
void set_default_FT() {
    TY_HPGL_DB& db = Db();
    db.db_FT_type = kFtSolid;
    db.db_FT_Hspacing = db.db_FT_CHspacing = float(0.01 * double(db.db_p1p2_Len));
    db.db_FT_HspaceRat = db.db_FT_CHspaceRat = 0.0f;
    db.db_FT_Htheta = db.db_FT_CHtheta = 0.0f;
    db.db_FT_RF_index = db.db_FT_pclRF_index = 0;
    db.db_FT_SPindex = DefaultShade();
    db.db_FT_PCLindex = DefaultCrossHatch();
    db.db_FT_patIndex = db.db_FT_patNum = 0;
    ClearFtTags();
}

// The type comes straight from the pen flag, so strokes start as solid black or white, and the
// remembered shade and cross-hatch go back to their defaults.
void set_default_SV() {
    TY_HPGL_DB& db = Db();
    db.db_SV_type = PenFlag();
    db.db_SV_patType = 0;
    db.db_SV_SPindex = DefaultShade();
    db.db_SV_PCLindex = DefaultCrossHatch();
    db.db_SV_RF_index = 1;
    db.db_SV_pclRF_index = 0;
    db.db_SV_patIndex = db.db_SV_patNum = 0;
    ClearSvTags();
}

void set_default_PM() { gpm_Bufclear(); }

// Looks the fill's user pattern up again by its stored id. Other fill types need none, and the
// returned id is discarded.
void InitPCL_UDP() {
    if (Db().db_FT_type != kFtPclUser) return;
    U16 unused = 0;
    pm_GetUserDefPtnNoReturn(&unused, Db().db_FT_pclRF_index);
}

namespace {

// PCL's ROP3 changed (ESC * l # O): HP-GL/2's working code is derived anew from it.
void cpg_PclRop3Changed() { SetROP3(U8(McVar.rop3)); }

// kRopChange ranks.
constexpr S32 kRankHpglRop = 100;

}  // namespace

// The hook passes the stored ROP back through SetROP3, so a change made in PCL reaches HP-GL/2
// with the current transparency mode applied.
const ModuleHooks kHooks("cpg_fill", {
    HOOK(kRopChange, kRankHpglRop, cpg_PclRop3Changed),
});
