#include "graphics/pf_fill.hpp"

#include <algorithm>
#include <cstdint>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/trace.hpp"
#include "base/uev.hpp"
#include "contone/rgb_rop3.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/pm_userpattern.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/rgbr_raster.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"

namespace {

struct PfFillState {
    U16 pfInFillSorter = 0;  // set while a rectangle is being painted
};
constinit PfFillState PfFill;

enum FillType : U16 {
    kFillBlack = 0,
    kFillWhite = 1,
    kFillShade = 2,
    kFillHatch = 3,
    kFillUser = 4,
    kFillCurrent = 5
};

// The rectangle size is a 16-bit dot count: larger values stop at its limit.
U16 ToRectSize(int64_t dots) { return U16(std::clamp<int64_t>(dots, 0, 0xFFFF)); }

U16 PclUnitsToDots() {
    const S32 unit = McVar.unitOfMeasure ? McVar.unitOfMeasure : kDefaultUnitOfMeasure;
    return ToRectSize((int64_t(PaValue.pi__ValField.integer) * (7200 / unit) + 6) / 12);
}

U16 DeciPointsToDots() { return ToRectSize((int64_t(crp_GetDeciPtParm()) + 11) / 12); }

// The non-negative remainder of a by n.
U16 Mod(S32 a, U32 n) {
    const S32 r = a % S32(n);
    return U16(r < 0 ? r + S32(n) : r);
}

void ClearRectangle() {
    McVar.rectWidth = 0;
    McVar.rectHeight = 0;
    McVar.fillPattern = 0;
    McVar.spare[0] = McVar.spare[1] = 0;
    PfFill.pfInFillSorter = 0;
}

void PaintBand(S32 w, S32 h, U16 id) {
    const S32 x = CrpPage.crp_PaintPaX, y = CrpPage.crp_PaintPaY;
    const PatternTile tile = pm_PatternTile(id);
    if (!tile.address || !tile.width || !tile.height) return;
    const S32 first = y / S32(kBandLines), last = (y + h - 1) / S32(kBandLines);
    const U8 r = pm_DisplayListRop(id == kPatternWhite ? 1 : McVar.ptnTransparency);
    dl_SET_BOOL_SHD_Value(U8((r & 0xCC) | ((r & 0xCC) >> 2)), first, last);  // the source black everywhere
    dl_SET_HTBMAP(tile.width, tile.height, tile.address / 4, first, last);
    dl_SET_SBMAP(1, first, last);
    U16 px, py;
    if (id == kPatternBlack || id == kPatternWhite) {
        px = Mod(x, tile.width);
        py = Mod(y, tile.height);
    } else {
        set_ptnmod(x, y, &px, &py, tile.width, tile.height);
    }
    Blt2bb_shd_new(x, y, w, h, pm_ResidentTile(0), 0, U16(tile.width - px), U16(tile.height - py));
}

// One rectangle object, filled as text is: black (the foreground grey in a colour mode with a
// palette) or white (a white fill erases whatever the pattern mode), or the grey tile of a shading,
// cross-hatch or the user pattern anchored at the pattern reference point.
void PaintObject(S32 w, S32 h, U16 id) {
    const S32 x = CrpPage.crp_PaintPaX, y = CrpPage.crp_PaintPaY;
    const U32 patternMode = id == kPatternWhite ? 1 : McVar.ptnTransparency;
    const U32 rop = SetRGBROP3(McVar.rop3, patternMode, McVar.srcTransparency);
    if (id > kPatternUser) return;
    ObjectFill fill;
    if (!RGBR_PatternFill(id, x, y, &fill)) return;  // no memory for the tile: not filled
    RGBR_ObjectCaller_Rectangle_objectlist(x, y, w, h, rop, fill.colour, fill.tileWidth, fill.tileHeight,
                                           fill.phaseX, fill.phaseY, 0);
}

}  // namespace

void pf_Initial() {
    ClearRectangle();
    pm_BuildResidentTiles(false);
}

void pf_RGB_Initial() {
    ClearRectangle();
    pm_BuildResidentTiles(true);
}

void pf_CmdWidthPU() { McVar.rectWidth = PclUnitsToDots(); }
void pf_CmdHeightPU() { McVar.rectHeight = PclUnitsToDots(); }
void pf_CmdWidthDeci() { McVar.rectWidth = DeciPointsToDots(); }
void pf_CmdHeightDeci() { McVar.rectHeight = DeciPointsToDots(); }

void pf_CmdFillArea() {
    const U16 type = PaValue.pi__ValField.integer;
    U16 pattern = McVar.patternId;
    bool found = true;
    switch (type) {
        case kFillBlack: pattern = kPatternBlack; break;
        case kFillWhite: pattern = kPatternWhite; break;
        case kFillShade: found = pm_GetShadePtn(&pattern, McVar.areaFillId); break;
        case kFillHatch: found = pm_GetXHatchPtn(&pattern, McVar.areaFillId); break;
        case kFillUser: found = pm_GetUserDefPtn(&pattern, McVar.areaFillId); break;
        case kFillCurrent: break;
        default: return;
    }
    if (!found) return;
    if (type != kFillCurrent) pattern = pm_TurnPattern(pattern);
    U16 width = McVar.rectWidth, height = McVar.rectHeight;
    if (!crp_PfChkCapClipRect(&width, &height)) return;
    pf_FillSorter(width, height, pattern);
}

void pf_FillSorter(U16 width, U16 height, U16 patternId) {
    if (PfFill.pfInFillSorter) return;
    PfFill.pfInFillSorter = 1;
    S32 w = width, h = height;
    if (McVar.pixelPlacement) {
        --w;
        --h;
        if (w <= 0 || h <= 0) {
            PfFill.pfInFillSorter = 0;
            return;
        }
    }
    // Pattern 15 without a live record (deleted since it was selected) fills black.
    if (patternId == kPatternUser && !pm_ActiveUserPattern()) patternId = kPatternBlack;
    McVar.spare[0] = U16(w);
    McVar.spare[1] = U16(h);
    McVar.fillPattern = patternId;
    if (patternId == kPatternWhite || McVar.ptnTransparency == 1) {
        prb_Paint();
        SbBandstore.sb__OpaquePainted = 1;
    }
    if (Uev_ObjectList()) {
        PaintObject(w, h, patternId);
    } else if (patternId <= kPatternUser) {
        PaintBand(w, h, patternId);
    }
    PfFill.pfInFillSorter = 0;
}

void set_ptnmod(S32 x, S32 y, U16* phaseX, U16* phaseY, U32 tileWidth, U32 tileHeight) {
    const S16 rx = S16((PmPrintmodel.prp__CAP.x + 6) / 12);
    const S16 ry = S16((PmPrintmodel.prp__CAP.y + McVar.topMargin + 6) / 12);
    const U32 q = (McVar.printDirection + McVar.orientation) & 3;
    const S32 a = McVar.lpXOffset + McVar.leftOffset, b = McVar.lpYOffset + McVar.topOffset;
    const S32 wl = McVar.dirWidth, hl = McVar.dirHeight;
    S16 x0, y0;
    switch (q) {
        case 0: x0 = S16(a + rx), y0 = S16(b + ry); break;
        case 1: x0 = S16(a + ry), y0 = S16(b + wl - 1 - rx); break;
        case 2: x0 = S16(a + wl - 1 - rx), y0 = S16(b + hl - 1 - ry); break;
        default: x0 = S16(a + hl - 1 - ry), y0 = S16(b + rx); break;
    }
    const S16 dx = S16(x - x0), dy = S16(y - y0);
    *phaseX = Mod(dx - (q >= 2 ? 1 : 0), tileWidth);
    *phaseY = Mod(dy - (q == 1 || q == 2 ? 1 : 0), tileHeight);
}

namespace {

// The fill of the job's path (object list or display list): an overlay starts with it, last of
// the modules it resets; ESC E resets it after raster graphics, before the job layer.
void pf_PathInitial() {
    if (Uev_Byte(kUevObjectList) == 1)
        pf_RGB_Initial();
    else
        pf_Initial();
}
constexpr S32 kRankOverlay = 500;
constexpr S32 kRankReset = 500;

// Power-up: the fill of the job's path, after the HP-GL/2 environment, before the seed row.
void pf_PowerUp() {
    if (Uev_ObjectList())
        TRACE_CALL(pf_RGB_Initial());
    else
        TRACE_CALL(pf_Initial());
}
constexpr S32 kRankPowerUp = 2300;

}  // namespace

namespace {

// The cursor paints its underline with this fill, installed at power-up (before the cursor's own
// power-up) and again when the state is made fresh.
void pf_InstallUnderlineFill() { CrpCursor.crp_pfnFillRect = pf_FillSorter; }
constexpr S32 kRankPowerUpUnderline = 1550;

}  // namespace

const ModuleHooks kHooks("pf_fill", {
    FRESH_HOOK(PfFill),
    HOOK(kFresh, kFreshSetUp, pf_InstallUnderlineFill),
    HOOK(kOverlay, kRankOverlay, pf_PathInitial),
    HOOK(kReset, kRankReset, pf_PathInitial),
    HOOK(kPowerUp, kRankPowerUpUnderline, pf_InstallUnderlineFill),
    HOOK(kPowerUp, kRankPowerUp, pf_PowerUp),
});
