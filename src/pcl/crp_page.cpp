// The page model: paper, logical page, print direction, margins and transforms.
#include "pcl/crp_page.hpp"

#include <algorithm>
#include <cstdint>

#include "band/sb_bandstore.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/kcall.hpp"
#include "base/pa_value.hpp"
#include "base/uev.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_paper.hpp"

namespace {

// A paper whose rows hold no page is printed as Letter.
U32 crp_PaperOrLetter(U32 paper) { return crp_PaperHasGeometry(paper) ? paper : kPaperLetter; }

}  // namespace

// The dots are only stored here: the margins in units change at the next crp__SetupLP, which adds
// CRP_PuDefTaVMarg to the top one and takes the left one as it is.
void crp_SetMargin(U32 topDots, U32 leftDots) {
    CrpPage.ulTopMarginDot = topDots;
    CrpPage.ulLeftMarginDot = leftDots;
}

// Whole dots per line and the remainder are converted separately, so the fraction of a dot
// survives without multiplying the full text length: 1000 dots over 60 lines give 16 dots' worth
// of units plus 40 x kUnitsPerDot / 60. The result is cut to 16 bits.
U16 crp_SysVmi(U32 textLengthDots, U32 formLines) {
    // A form length of 0 would divide by zero: the job configuration's default applies.
    if (formLines == 0) formLines = kDefaultFormLines;
    return U16((textLengthDots / formLines) * kUnitsPerDot +
               ((textLengthDots % formLines) * kUnitsPerDot) / formLines);
}

U16 crp_ComputeSysVMI() {
    // The text length of the job's paper for portrait-type or landscape-type orientation.
    const U32 t = crp_TextLength(Uev_Byte(kUevPaperSize), Uev_Byte(kUevOrientation) & 1);
    return crp_SysVmi(t, Uev_Byte(kUevFormLines));
}

// The order matters: crp_SetPage adds orientation and printDirection, so both are set first;
// crp_SetVMI needs the top margin that crp_SetPage leaves; and crpPgSizeSet is cleared last
// because crp_SetPage sets it.
void crSysInitial() {
    McVar.orientation = Uev_Byte(kUevOrientation) & 3;
    McVar.printDirection = 0;
    crp_SetPage(ChangeDefaultLPSize(Uev_Byte(kUevPaperSize)));
    McVar.topOffset = 0;
    McVar.leftOffset = 0;
    McVar.perfSkip = 1;
    crp_SetVMI(CrpPage.nvr_SysVMI);
    CrpPage.crpPgSizeSet = 0;
}

// Exchanges a paper code for its turned counterpart, 0 becoming 22 for example, and notes the
// exchange in ubEnablePaperLand. Other codes come back unchanged and leave the flag alone. The
// turned codes are all above 14, so a second pass does not change them again.
U32 ChangeDefaultLPSize(U32 paperCode) {
    if (!CheckNvrPaperLand() || paperCode >= 15) return paperCode;
    U32 turned;
    switch (paperCode) {
        case 0: turned = 22; break;
        case 2: turned = 23; break;
        case 3: turned = 26; break;
        case 5: turned = 44; break;
        case 13: turned = 25; break;
        case 14: turned = 27; break;
        default: return paperCode;
    }
    CrpPage.ubEnablePaperLand = 1;
    return turned;
}

void crp_SetPage(U32 paper) {
    // The platform may refuse the paper; the job's own paper is used then.
    U32 support[2] = {paper, kResolutionCode};
    // The call gets the array itself, so an answer that differs from the request shows up in
    // support[0].
    if (Kcall.pfaOsCall) KcCall(KcCommon::GetSupportInfo, support);
    if (support[0] != paper) paper = Uev_Byte(kUevPaperSize);
    paper = crp_PaperOrLetter(paper);

    McVar.paperCode = paper;
    // A ulPaperSource of 255 means no source is selected, and the job record's source is used. The
    // lookup refreshes ubMediaSourceOrientation, on which CheckNvrPaperLand relies.
    GetMediaSourceOrientation(
        paper, JpcControl.ulPaperSource != 255 ? JpcControl.ulPaperSource : Uev_Byte(kUevSource),
        JpcControl.ubPaperType);
    McVar.printableWidth = CrpPaper.CRP_PaTab[paper].width;
    McVar.printableHeight = CrpPaper.CRP_PaTab[paper].height;

    if (!crp_AllocPageRecords()) {
        // Without memory for the page geometry the page has no bands: nothing is printed.
        McVar.printableWidth = McVar.printableHeight = 0;
        // The logical page is still set up, so margins and cursor have values, but the return must
        // come before the band pointers are used: they are null after a failed allocation.
        // crpPgSizeSet keeps its old value.
        crp__SetupLP(paper, (McVar.printDirection + McVar.orientation) & 3);
        return;
    }
    CrpPage.stBandInfo.paperCode = paper;
    CrpPage.stBandInfo.resolutionCode = kResolutionCode;
    // The custom size is put in place before the page-info call, which receives the same two
    // addresses.
    if (paper == kPaperCustom) {
        *CrpPage.puwBandWidth = U16(MilliToDot(Uev_U16(kUevCustomShortEdge)));
        *CrpPage.puwBandHeight = U16(MilliToDot(Uev_U16(kUevCustomLongEdge)));
    }
    if (Kcall.pfaOsCall)
        KcCall(KcCommon::PageInfo, paper, kResolutionCode, CrpPage.puwBandWidth, CrpPage.puwBandHeight,
               SbBandstore.pulBandNumber);
    // Every mark is clipped to the printable area; it must also lie inside the band images.
    McVar.printableWidth = S16(std::min<S32>(McVar.printableWidth, *CrpPage.puwBandWidth));
    // The product is taken in 64 bits because a 16-bit height times a 32-bit count can exceed 32
    // bits; the minimum then fits the S16 field again.
    McVar.printableHeight = S16(std::min<int64_t>(
        McVar.printableHeight, int64_t(*CrpPage.puwBandHeight) * *SbBandstore.pulBandNumber));
    sb_InitFlexBandWidth(*CrpPage.puwBandWidth);

    // The print direction is folded into the orientation, since crp__SetupLP resets the direction
    // to 0: orientation 3 with direction 2 becomes orientation 1.
    crp__SetupLP(paper, (McVar.printDirection + McVar.orientation) & 3);
    CrpPage.crpPgSizeSet = 1;
}

void crp__SetupLP(U32 paper, U32 orientation) {
    paper = crp_PaperOrLetter(paper);
    // The custom rows must be built before the table entry is read below.
    if (paper == kPaperCustom) crp_BuildCustomLp(CrpPage.ubEnablePaperLand != 0);
    const CrpLpPosSize& lp =
        (orientation & 1) ? CrpPaper.LANDLpPosSizeTab[paper] : CrpPaper.PORTLpPosSizeTab[paper];
    McVar.lpXOffset = lp.x;
    McVar.lpYOffset = lp.y;
    McVar.lpWidth = lp.width;
    McVar.lpHeight = lp.height;
    McVar.orientation = orientation & 3;

    McVar.printDirection = 0;
    McVar.dirWidth = McVar.lpWidth;
    McVar.dirHeight = McVar.lpHeight;

    // Margins are rebuilt from the stored dots, so changes made to them by crp_SetRpDir or
    // crp_SetDefaultVMargins are lost here.
    McVar.topMargin = CRP_PuDefTaVMarg + S32(CrpPage.ulTopMarginDot) * kUnitsPerDot;
    McVar.firstBaseline = McVar.topMargin + McVar.vmi3q;
    if (CrpPage.crp__CapYIsFloat) CrpCursor.crp__CAP.y = McVar.firstBaseline;
    McVar.textBottom = S32(McVar.lpHeight) * kUnitsPerDot - CRP_PuDefTaVMarg;
    McVar.leftMargin = S32(CrpPage.ulLeftMarginDot) * kUnitsPerDot;
    McVar.rightMargin = S32(McVar.lpWidth) * kUnitsPerDot;
    crp_HomeCAP();
}

void crp_SetVMI(S32 vmi) {
    McVar.vmi = vmi;
    // The first baseline lies three quarters of a line below the top margin: a VMI of 1200 gives
    // 900. While crp__CapYIsFloat is set, the cursor's y follows that baseline.
    McVar.vmi3q = vmi * 9 / 12;
    McVar.firstBaseline = McVar.topMargin + McVar.vmi3q;
    if (CrpPage.crp__CapYIsFloat) CrpCursor.crp__CAP.y = McVar.firstBaseline;
}

// The page height h is in dots. The job's top margin counts tenths of an inch, 720 units each, so
// a value of 5 adds 3600 units to the default margin.
void crp_SetDefaultVMargins(S32 h) {
    McVar.topMargin = S32(Uev_Byte(kUevTopMargin)) * 720 + CRP_PuDefTaVMarg;
    McVar.firstBaseline = McVar.topMargin + McVar.vmi3q;
    if (CrpPage.crp__CapYIsFloat) CrpCursor.crp__CAP.y = McVar.firstBaseline;
    McVar.textBottom = h * kUnitsPerDot - CRP_PuDefTaVMarg;
    // A page of 300 dots or less gets no top margin, so its first line starts at the very edge.
    if (h < 301) {
        McVar.topMargin = 0;
        McVar.firstBaseline = McVar.vmi3q;
        if (CrpPage.crp__CapYIsFloat) CrpCursor.crp__CAP.y = McVar.firstBaseline;
    }
    if (McVar.textBottom >= McVar.firstBaseline) McVar.textBottom = h * kUnitsPerDot;
}

// Turns the frame while the cursor stays at the same spot on the logical page. The underline is
// ended first, while its coordinates still belong to the old direction. The cursor's y stops
// following the first baseline, even when the direction does not change.
void crp_SetRpDir(U32 newDirection) {
    crp_EndUnderLine();
    const U32 d = (newDirection - McVar.printDirection) & 3;
    CrpPage.crp__CapYIsFloat = 0;
    CrpPoint lp;
    // This must run before printDirection changes, because the transform reads it; the way back
    // below needs the new value.
    crpTxRpToLp(&lp, CrpCursor.crp__CAP.x, CrpCursor.crp__CAP.y);

    const S32 W = crp_W(), H = crp_H();
    const S32 top = McVar.topMargin, bottom = McVar.textBottom;
    const S32 left = McVar.leftMargin, right = McVar.rightMargin;
    // The margins stay at the same place on the page and change roles. For a quarter turn with H
    // 6600, top 300 and bottom 6000, the new left is 600 and the new right 6300. The old values
    // are held in locals because the assignments overwrite each other's sources.
    switch (d) {
        case 1:
            McVar.topMargin = left;
            McVar.leftMargin = H - bottom;
            McVar.textBottom = right;
            McVar.rightMargin = H - top;
            break;
        case 2:
            McVar.topMargin = H - bottom;
            McVar.textBottom = H - top;
            McVar.leftMargin = W - right;
            McVar.rightMargin = W - left;
            break;
        case 3:
            McVar.topMargin = W - right;
            McVar.rightMargin = bottom;
            McVar.textBottom = W - left;
            McVar.leftMargin = top;
            break;
        default: break;
    }
    McVar.firstBaseline = McVar.topMargin + McVar.vmi3q;

    const bool across = (newDirection & 1) != 0;
    McVar.dirWidth = across ? McVar.lpHeight : McVar.lpWidth;
    McVar.dirHeight = across ? McVar.lpWidth : McVar.lpHeight;
    McVar.printDirection = newDirection & 3;

    CrpPoint rp;
    crpITxLpToRp(&rp, lp.x, lp.y);
    CrpCursor.crp__CAP = rp;
    crp_ResetUnderLineStart();
}

// The fraction counts ten-thousandths and a decipoint is 10 units, so 2.5 gives 20 + 5000 / 1000 =
// 25. Anything below a unit is dropped.
S32 crp_GetDeciPtParm() {
    return S32(PaValue.pi__ValField.integer) * 10 + S32(PaValue.pi__ValField.fraction) / 1000;
}

// Steps of 1/120 inch, 60 units each, with the fraction rounded to the nearest unit: 10.25 gives
// 600 + 7750 / 500 = 615.
S32 crp_GetHMIParm() {
    return S32(PaValue.pi__ValField.integer) * 60 + (S32(PaValue.pi__ValField.fraction) * 3 + 250) / 500;
}

// Steps of 1/48 inch, 150 units each, rounded likewise: 7.8125 gives 1050 + 24475 / 200 = 1172.
S32 crp_GetVMIParm() {
    return S32(PaValue.pi__ValField.integer) * 150 + (S32(PaValue.pi__ValField.fraction) * 3 + 100) / 200;
}

// Exact inverse of crpITxLpToRp as long as printDirection is the same for both. In direction 1
// with W 6600, (100, 200) becomes (200, 6500), and the inverse returns (100, 200). A change to one
// case needs the matching change in the other function.
void crpTxRpToLp(CrpPoint* out, S32 x, S32 y) {
    const S32 W = crp_W(), H = crp_H();
    switch (McVar.printDirection & 3) {
        case 0: *out = {x, y}; break;
        case 1: *out = {y, W - x}; break;
        case 2: *out = {W - x, H - y}; break;
        default: *out = {H - y, x}; break;
    }
}

void crpITxLpToRp(CrpPoint* out, S32 x, S32 y) {
    const S32 W = crp_W(), H = crp_H();
    switch (McVar.printDirection & 3) {
        case 0: *out = {x, y}; break;
        case 1: *out = {W - y, x}; break;
        case 2: *out = {W - x, H - y}; break;
        default: *out = {y, H - x}; break;
    }
}

// Works in dots and leaves the result in crp_PaintPaX and crp_PaintPaY. The rotation is the sum of
// direction and orientation, but the extents PX and PY depend on orientation alone, as the logical
// page does not turn with the print direction.
void crpPaintTxRpToPa(S16 x, S16 y) {
    const U32 r = (McVar.printDirection + McVar.orientation) & 3;
    const bool across = (McVar.orientation & 1) != 0;
    const S32 PX = across ? McVar.lpHeight : McVar.lpWidth;
    const S32 PY = across ? McVar.lpWidth : McVar.lpHeight;
    const S32 ox = S32(McVar.lpXOffset) + McVar.leftOffset;
    const S32 oy = S32(McVar.lpYOffset) + McVar.topOffset;
    S32 px, py;
    switch (r) {
        case 0:
            px = ox + x;
            py = oy + y;
            break;
        case 1:
            px = ox + y;
            // The last dot is at extent - 1: with PY 5100 and oy 0, x = 0 lands on 5099.
            py = oy + PY - 1 - x;
            break;
        case 2:
            px = ox + PX - 1 - x;
            py = oy + PY - 1 - y;
            break;
        default:
            px = ox + PX - 1 - y;
            py = oy + x;
            break;
    }
    CrpPage.crp_PaintPaX = S16(px);
    CrpPage.crp_PaintPaY = S16(py);
}

namespace {

struct CxFrame {
    S32 ox, oy, w, h;  // offsets and extents less one dot, units
};

// Taking one dot off the extents makes the mirrored axes agree with the "- 1" in crpPaintTxRpToPa.
CxFrame crp_CxFrame() {
    return {(S32(McVar.lpXOffset) + McVar.leftOffset) * kUnitsPerDot,
            (S32(McVar.lpYOffset) + McVar.topOffset) * kUnitsPerDot, (S32(McVar.lpWidth) - 1) * kUnitsPerDot,
            (S32(McVar.lpHeight) - 1) * kUnitsPerDot};
}

}  // namespace

// The print direction plays no part here: the input is already in logical-page coordinates, and
// only the orientation turns it.
void crp_CxTxLpToPa(CrpPoint* out, S32 x, S32 y) {
    const CxFrame f = crp_CxFrame();
    switch (McVar.orientation & 3) {
        case 0: *out = {x + f.ox, y + f.oy}; break;
        case 1: *out = {y + f.ox, f.w + f.oy - x}; break;
        case 2: *out = {f.w + f.ox - x, f.h + f.oy - y}; break;
        default: *out = {f.h + f.ox - y, x + f.oy}; break;
    }
}

// Solves the equations of crp_CxTxLpToPa for x and y, so the two must change together.
void crp_CxPaToLp(CrpPoint* out, S32 X, S32 Y) {
    const CxFrame f = crp_CxFrame();
    switch (McVar.orientation & 3) {
        case 0: *out = {X - f.ox, Y - f.oy}; break;
        case 1: *out = {f.oy + f.w - Y, X - f.ox}; break;
        case 2: *out = {f.ox + f.w - X, f.oy + f.h - Y}; break;
        default: *out = {Y - f.oy, f.ox + f.h - X}; break;
    }
}

// The parity of the total rotation, flipped when the paper itself is fed turned: orientation 1
// with direction 0 gives 1, or 0 on turned paper.
U32 crp_PaintPaperDirLandOrRLand() {
    const U32 p = (McVar.printDirection + McVar.orientation) & 1;
    const bool turned = (CheckNvrPaperLand() && CheckDrvPaperLand()) || CheckCustomPaperLand();
    return turned ? 1 - p : p;
}

U8 GetMediaSourceOrientation(U32 paper, U32 source, U32 type) {
    const U8 orientation = U8(KcCall(KcSysInfoRunTime::InstalledPaperInfo, paper, source, type));
    // The comparison must come before the new orientation is stored, otherwise no change would
    // ever be seen.
    CrpPage.ubIsChangeFeedOrg = orientation != CrpPage.ubMediaSourceOrientation;
    CrpPage.ubMediaSourceOrientation = orientation;
    return orientation;
}

U8 CheckNvrPaperLand() {
    if (!CrpPage.ubMediaSourceOrientation) return 0;
    return UevRecord.pstUEV[kUevOrientation] == 0 ? 1 : 0;
}

// Without a paper size command the answer is 1, leaving the decision to CheckNvrPaperLand; after
// one, ubEnablePaperLand decides.
U8 CheckDrvPaperLand() {
    if (!CrpPage.ubEnablePaperSizeCommand) return 1;
    return CrpPage.ubEnablePaperLand ? 1 : 0;
}

U8 CheckCustomPaperLand() { return CrpPage.ubEnablePaperLand && McVar.paperCode == kPaperCustom ? 1 : 0; }

// Only the parity counts: odd is a front side, even a back side. After a reset the first duplex
// page reads 1, and the increment in PageFlags makes the next one read 0.
void ResetPageCounter() { CrpPage.PageCounter = 1; }
void SetPageCounter(U32 count) { CrpPage.PageCounter = count; }
void IncPageCounter() { ++CrpPage.PageCounter; }
U32 GetPageCounter() { return CrpPage.PageCounter & 1; }
namespace {

// Power-up: the system VMI from the job record, after the glyph cache, before block memory's end.
void crp_PowerUpVMI() { CrpPage.nvr_SysVMI = crp_ComputeSysVMI(); }
constexpr S32 kRankPowerUpVMI = 800;

// Power-up: no orientation or paper size command yet, after the job's feed, before the custom
// paper is forgotten.
void crp_PowerUpPageCommands() {
    // With the paper size command flag cleared, CheckDrvPaperLand answers 1 until a command sets
    // it.
    CrpPage.ubEnableOrientCommand = 0;
    CrpPage.ubEnablePaperSizeCommand = 0;
    CrpPage.ubEnablePaperLand = 0;
}
constexpr S32 kRankPowerUpPageCommands = 3400;

}  // namespace

const ModuleHooks kHooks("crp_page", {
    FRESH_HOOK(CrpPage),
    HOOK(kPowerUp, kRankPowerUpVMI, crp_PowerUpVMI),
    HOOK(kPowerUp, kRankPowerUpPageCommands, crp_PowerUpPageCommands),
});
