// Stand-in until the context exchange is built: the mode switches, the picture frame, anchor and
// plot size, and the page, frame and cursor handed to HP-GL/2 and back. The PCL font, pattern
// and transparency state is not saved and restored yet.
#include <algorithm>

#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/cx_exchange.hpp"

namespace {

float HPlotSize = 0.0f;  // set by ESC * c # K and L; 0: the picture frame's size
float VPlotSize = 0.0f;

void Raise(U32 level) { cx_Change = std::max(cx_Change, level); }

void DefaultFrame() {
    HPlotSize = VPlotSize = 0.0f;
    McVar.pictureFrameWidth = U32(McVar.lpWidth) * 12;
    McVar.pictureFrameHeight = U32(McVar.textBottom - McVar.topMargin);
    McVar.anchorX = 0;
    McVar.anchorY = U32(McVar.topMargin);
}

float PlotSizeValue() { return float(pi__ValField.integer) + float(pi__ValField.fraction / 10000.0); }

// Corners of a rectangle of extents w (along the orientation's x) and h placed at a physical
// point, as the orientation turns it.
void Corners(const CrpPoint& at, S32 w, S32 h, CrpPoint* c1, CrpPoint* c2) {
    switch (cx_Orient & 3) {
        case 0: *c1 = at, *c2 = {at.x + w, at.y + h}; break;
        case 1: *c1 = {at.x, at.y - w}, *c2 = {at.x + h, at.y}; break;
        case 2: *c1 = {at.x - w, at.y - h}, *c2 = at; break;
        default: *c1 = {at.x - h, at.y}, *c2 = {at.x, at.y + w}; break;
    }
}

}  // namespace

void cx_Reset() {
    cx_Mode = 0;
    DefaultFrame();
    Raise(5);
}

void cx_SetPage() {
    DefaultFrame();
    Raise(4);
}

void cx_CmdEnterHPGL() {
    if (cx_Mode == 1) return;
    cx_Mode = 1;
    CrpPoint cap;
    crp_CxGetPaCap(&cap);
    cx_TxferCap = U16(pi__ValField.integer & 1);
    if (cx_TxferCap) cx_CapX = cap.x, cx_CapY = cap.y;
    cx_Orient = McVar.orientation;
    cx_PaXmax = U16(McVar.printableWidth);
    cx_PaYmax = U16(McVar.printableHeight);
    cx_HPlotSize = HPlotSize != 0.0f ? HPlotSize : float(McVar.pictureFrameWidth / 7200.0);
    cx_VPlotSize = VPlotSize != 0.0f ? VPlotSize : float(McVar.pictureFrameHeight / 7200.0);
    CrpPoint origin, anchor;
    crp_CxTxLpToPa(&origin, 0, 0);
    Corners(origin, S32(McVar.lpWidth) * 12, S32(McVar.lpHeight) * 12, &cx_PaLp1, &cx_PaLp2);
    crp_CxTxLpToPa(&anchor, S32(McVar.anchorX), S32(McVar.anchorY));
    Corners(anchor, S32(McVar.pictureFrameWidth), S32(McVar.pictureFrameHeight), &cx_PaPf1, &cx_PaPf2);
}

void cx_CmdEnterPCL() {
    if (cx_Mode == 0) return;
    ClearPCLEnvironmentValue();
    cx_Change = 0;
    cx_Mode = 0;
    if (cx_TxferCap == 1) crp_CxSetCap(cx_CapX, cx_CapY);
}

void cx_CmdPlotHoriSize() {
    Raise(1);
    HPlotSize = PlotSizeValue();
    SetPCLEnvironmentValue(kChangePlotSize);
}

void cx_CmdPlotVertSize() {
    Raise(1);
    VPlotSize = PlotSizeValue();
    SetPCLEnvironmentValue(kChangePlotSize);
}

void cx_CmdSetAnchor() {
    if (pi__ValField.integer == 0) {
        Raise(3);
        CrpPoint lp;
        crp_CxGetLpCap(&lp);
        McVar.anchorX = U32(lp.x);
        McVar.anchorY = U32(lp.y);
    }
    SetPCLEnvironmentValue(kChangePictureFrame);
}

void cx_CmdHoriPictFrame() {
    Raise(2);
    const S32 width = crp_GetDeciPtParm();
    McVar.pictureFrameWidth = width != 0 ? U32(width) : U32(McVar.lpWidth) * 12;
    SetPCLEnvironmentValue(kChangePictureFrame);
}

void cx_CmdVertPictFrame() {
    Raise(2);
    const S32 height = crp_GetDeciPtParm();
    const bool across = (McVar.printDirection & 1) != 0;
    const S32 byDirection =
        across ? McVar.rightMargin - McVar.leftMargin : McVar.textBottom - McVar.topMargin;
    McVar.pictureFrameHeight = U32(height != 0 ? height : byDirection);
    SetPCLEnvironmentValue(kChangePictureFrame);
}
