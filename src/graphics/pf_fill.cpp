// Rectangular area fill. Solid fills (black and white) are painted through the display-list
// writers; the shading, cross-hatch and user patterns are not painted yet.
#include "graphics/pf_fill.hpp"

#include <algorithm>
#include <cstdint>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/uev.hpp"
#include "contone/rgb_rop3.hpp"
#include "graphics/prc_raster.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"

namespace {

constexpr U16 kFillCurrentPattern = 5;

// The rectangle size is a 16-bit dot count: larger values stop at its limit.
U16 ToRectSize(int64_t dots) { return U16(std::clamp<int64_t>(dots, 0, 0xFFFF)); }

U16 PclUnitsToDots() {
    const S32 unit = McVar.unitOfMeasure ? McVar.unitOfMeasure : kDefaultUnitOfMeasure;
    return ToRectSize((int64_t(pi__ValField.integer) * (7200 / unit) + 6) / 12);
}

U16 DeciPointsToDots() { return ToRectSize((int64_t(crp_GetDeciPtParm()) + 11) / 12); }

}  // namespace

void pf_Initial() {
    McVar.rectWidth = 0;
    McVar.rectHeight = 0;
    McVar.fillPattern = 0;
    McVar.spare[0] = McVar.spare[1] = 0;
    pfInFillSorter = 0;
}

void pf_RGB_Initial() { pf_Initial(); }

void pf_CmdWidthPU() { McVar.rectWidth = PclUnitsToDots(); }
void pf_CmdHeightPU() { McVar.rectHeight = PclUnitsToDots(); }
void pf_CmdWidthDeci() { McVar.rectWidth = DeciPointsToDots(); }
void pf_CmdHeightDeci() { McVar.rectHeight = DeciPointsToDots(); }

void pf_CmdFillArea() {
    U16 pattern;
    switch (pi__ValField.integer) {
        case 0: pattern = kPatternBlack; break;
        case 1: pattern = kPatternWhite; break;
        case kFillCurrentPattern: pattern = McVar.patternId; break;
        default: return;  // shadings, cross-hatches and user patterns: not painted yet
    }
    U16 width = McVar.rectWidth, height = McVar.rectHeight;
    if (!crp_PfChkCapClipRect(&width, &height)) return;
    pf_FillSorter(width, height, pattern);
}

void pf_FillSorter(U16 width, U16 height, U16 patternId) {
    if (pfInFillSorter) return;
    pfInFillSorter = 1;
    S32 w = width, h = height;
    if (McVar.pixelPlacement) {
        --w;
        --h;
        if (w <= 0 || h <= 0) {
            pfInFillSorter = 0;
            return;
        }
    }
    McVar.spare[0] = U16(w);
    McVar.spare[1] = U16(h);
    McVar.fillPattern = patternId;
    if (patternId == kPatternWhite || McVar.ptnTransparency == 1) {
        prb_Paint();
        sb__OpaquePainted = 1;
    }

    const bool solid = patternId == kPatternBlack || patternId == kPatternWhite;
    if (solid && Uev_ObjectList()) {
        // One rectangle object, black or white; a white fill erases whatever the pattern mode.
        const U32 patternMode = patternId == kPatternWhite ? 1 : McVar.ptnTransparency;
        const U32 rop = SetRGBROP3(McVar.rop3, patternMode, McVar.srcTransparency);
        const U32 grey = patternId == kPatternWhite ? 0xFFFFFFFFu : 0;
        RGBR_ObjectCaller_Rectangle_objectlist(crp_PaintPaX, crp_PaintPaY, w, h, rop, grey, 1, 1, 0, 0, 0);
    } else if (solid && crp_PaintPaX >= 0 && crp_PaintPaY >= 0) {
        const S32 x = crp_PaintPaX, y = crp_PaintPaY;
        const S32 first = y / S32(kBandLines), last = (y + h - 1) / S32(kBandLines);
        dl_SET_BOOL_D(patternId == kPatternBlack ? 255 : 0, first, last);
        Blt2bb_d(x, y, w, h);
    }
    pfInFillSorter = 0;
}
