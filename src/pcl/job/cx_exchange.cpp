/*
 * Passes state between PCL and HP-GL/2. The plot size, anchor and picture frame commands leave
 * their values in McVar and CxExchange and raise the change level; entering HP-GL/2 saves the PCL
 * font slot, HMI and transparency modes and works out the page and frame boxes in physical
 * coordinates. Leaving it puts the saved values back, and the cursor when its transfer flag is
 * set. The job loop reads cx_Mode to choose which parser runs next.
 */
#include "pcl/job/cx_exchange.hpp"

#include <algorithm>
#include <initializer_list>

#include "base/context_exchange.hpp"
#include "base/font_selection.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_parser.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/job/jpc_control.hpp"

namespace {

constexpr float kUnitsPerInch = 7200.0f;

// The level only rises until cx_CmdEnterPCL clears it, so a smaller change that follows a bigger
// one cannot hide it.
void Raise(U32 level) { CxExchange.cx_Change = std::max(CxExchange.cx_Change, level); }

U32 DefaultFrameWidth() { return U32(S32(McVar.lpWidth) * kUnitsPerDot); }
U32 DefaultFrameHeight() { return U32(McVar.textBottom - McVar.topMargin); }

// Reads the logical page and the margins, so those must be set up first. A plot size of 0 means
// none was given, and cx_CmdEnterHPGL then takes it from the frame.
void DefaultFrame() {
    CxExchange.HPlotSize = CxExchange.VPlotSize = 0;
    McVar.pictureFrameWidth = DefaultFrameWidth();
    McVar.pictureFrameHeight = DefaultFrameHeight();
    McVar.anchorX = 0;
    McVar.anchorY = U32(McVar.topMargin);
}

// The plot size of the command value, in inches; the sign is not used.
float PlotSizeOfValue() {
    // The fraction counts ten-thousandths: integer 5 with fraction 2500 gives 5.25 inches.
    return float(PaValue.pi__ValField.integer + PaValue.pi__ValField.fraction / 10000.0);
}

// The corners of a w x h box whose top-left corner on the logical page lies at `at` on the
// physical page: corner 1 the smaller, corner 2 the larger coordinates.
void Corners(const CrpPoint& at, S32 w, S32 h, CrpPoint* one, CrpPoint* two) {
    // In odd orientations w runs along physical y and h along x. With orientation 1, `at` (100,
    // 900), w 300 and h 200, corner 1 is (100, 600) and corner 2 is (300, 900).
    switch (McVar.orientation & 3) {
        case 0: *one = at, *two = {at.x + w, at.y + h}; break;
        case 1: *one = {at.x, at.y - w}, *two = {at.x + h, at.y}; break;
        case 2: *one = {at.x - w, at.y - h}, *two = at; break;
        default: *one = {at.x - h, at.y}, *two = {at.x, at.y + w}; break;
    }
}

}  // namespace

void cx_Reset() {
    // Unlike cx_CmdEnterPCL, this drops the mode without restoring the values saved on entry.
    CxExchange.cx_Mode = 0;
    DefaultFrame();
    Raise(kCxChangeReset);
}

void cx_SetPage() {
    DefaultFrame();
    Raise(kCxChangePageSetup);
}

U32 CxHpglMode() { return CxExchange.cx_Mode == 1 ? 1 : 0; }

void cx_CmdHoriPictFrame() {
    Raise(kCxChangeFrameSize);
    const U32 width = U32(crp_GetDeciPtParm());
    McVar.pictureFrameWidth = width != 0 ? width : DefaultFrameWidth();
    SetPCLEnvironmentValue(kChangePictureFrame);
}

void cx_CmdVertPictFrame() {
    Raise(kCxChangeFrameSize);
    U32 height = U32(crp_GetDeciPtParm());
    // With text turned by 90 or 270 degrees, the default height is the distance between the left
    // and right margins.
    if (height == 0)
        height = McVar.printDirection & 1 ? U32(McVar.rightMargin - McVar.leftMargin) : DefaultFrameHeight();
    McVar.pictureFrameHeight = height;
    SetPCLEnvironmentValue(kChangePictureFrame);
}

void cx_CmdSetAnchor() {
    // Only the value 0 moves the anchor to the cursor; other values leave it, though the picture
    // frame change is still recorded below.
    if (PaValue.pi__ValField.integer == 0) {
        Raise(kCxChangeAnchor);
        CrpPoint lp;
        crp_CxGetLpCap(&lp);
        McVar.anchorX = U32(lp.x);
        McVar.anchorY = U32(lp.y);
    }
    SetPCLEnvironmentValue(kChangePictureFrame);
}

void cx_CmdPlotHoriSize() {
    Raise(kCxChangePlotSize);
    CxExchange.HPlotSize = PlotSizeOfValue();
    SetPCLEnvironmentValue(kChangePlotSize);
}

void cx_CmdPlotVertSize() {
    Raise(kCxChangePlotSize);
    CxExchange.VPlotSize = PlotSizeOfValue();
    SetPCLEnvironmentValue(kChangePlotSize);
}

void cx_CmdEnterHPGL() {
    // A second entry must not overwrite the saved PCL values with what HP-GL/2 has made of them
    // since.
    if (CxExchange.cx_Mode == 1) return;
    CxExchange.cx_Mode = 1;
    InitPCL_UDP();

    CxExchange.cxfm_ActIdx = McVar.activeSlot;
    CxExchange.cxcrp_HMI = McVar.hmi;
    CxExchange.cx_SrcMode = McVar.srcTransparency;
    CxExchange.cx_PtnMode = McVar.ptnTransparency;

    CrpPoint cap;
    crp_CxGetPaCap(&cap);
    // Only bit 0 counts, so any odd value carries the PCL cursor over. cx_CmdEnterPCL tests this
    // same field before it moves the cursor.
    CxExchange.cx_TxferCap = U16(PaValue.pi__ValField.integer & 1);
    if (CxExchange.cx_TxferCap) {
        CxExchange.cxCap = cap;
        CxExchange.cx_CapX = cap.x;
        CxExchange.cx_CapY = cap.y;
    }

    CxExchange.cx_Orient = McVar.orientation;
    CxExchange.cx_PaXmax = U16(McVar.printableWidth);
    CxExchange.cx_PaYmax = U16(McVar.printableHeight);
    // A given plot size wins; otherwise the frame is turned into inches, so a frame width of 14400
    // gives 2.0.
    CxExchange.cx_HPlotSize =
        CxExchange.HPlotSize != 0 ? CxExchange.HPlotSize : float(McVar.pictureFrameWidth) / kUnitsPerInch;
    CxExchange.cx_VPlotSize =
        CxExchange.VPlotSize != 0 ? CxExchange.VPlotSize : float(McVar.pictureFrameHeight) / kUnitsPerInch;

    crp_CxTxLpToPa(&CxExchange.cxLogicalOrigin, 0, 0);
    Corners(CxExchange.cxLogicalOrigin, S32(McVar.lpWidth) * kUnitsPerDot, S32(McVar.lpHeight) * kUnitsPerDot,
            &CxExchange.cx_PaLp1, &CxExchange.cx_PaLp2);
    CrpPoint anchor;
    crp_CxTxLpToPa(&anchor, S32(McVar.anchorX), S32(McVar.anchorY));
    Corners(anchor, S32(McVar.pictureFrameWidth), S32(McVar.pictureFrameHeight), &CxExchange.cx_PaPf1,
            &CxExchange.cx_PaPf2);
}

void cx_CmdEnterPCL() {
    // In PCL mode there is nothing to restore, and old saved values must not replace live ones.
    if (CxExchange.cx_Mode == 0) return;
    ClearPCLEnvironmentValue();
    CxExchange.cx_Change = 0;
    CxExchange.cx_Mode = 0;

    McVar.activeSlot = CxExchange.cxfm_ActIdx;
    FmSelect.fm_SBmode = 1;
    McVar.srcTransparency = CxExchange.cx_SrcMode;
    McVar.ptnTransparency = CxExchange.cx_PtnMode;
    FmCurrent.fm_ActiveUniqueId = kNoActiveFont;
    // A slot left without a font gets one selected before the font information is read.
    for (U16 slot : {kSlotPrimary, kSlotSecondary})
        if (McVar.activeFont[slot].font == 0) fm_SelNewFont(slot);
    fm_ReadFontInfo();
    // Restored after the font calls, so the saved HMI stands whatever they leave in its place.
    McVar.hmi = CxExchange.cxcrp_HMI;

    if (CxExchange.cx_TxferCap == 1) {
        CxExchange.cxCap = {CxExchange.cx_CapX, CxExchange.cx_CapY};
        crp_CxSetCap(CxExchange.cx_CapX, CxExchange.cx_CapY);
    }
}

// ESC E resets the context exchange after the fill, before the macros.
constexpr S32 kRankReset = 600;

// Filled by position: the return to PCL first, ESC E second.
void cx_InstallHpglExits() { CpiParser.cpi_Exits = {cx_CmdEnterPCL, jpc_CmdReset}; }

// Power-up: the context exchange after raster blocks, before the HP-GL/2 environment.
constexpr S32 kRankPowerUp = 2100;

// kFresh rank: HP-GL/2's state is restored (to no exits) before this puts them back.
const ModuleHooks kHooks("cx_exchange", {
    FRESH_HOOK(CxExchange),
    HOOK(kFresh, kFreshSetUp, cx_InstallHpglExits),
    HOOK(kReset, kRankReset, cx_Reset),
    HOOK(kPowerUp, kRankPowerUp, cx_Reset),
});
