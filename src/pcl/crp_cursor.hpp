// The cursor: the current active position (CAP) of the PCL page, moved by the control codes,
// the move commands, push and pop, and by text, rectangles and raster as they ask where an item
// lands; and the pending underline, painted as a rectangle when its line is left.
//
// Positions are in units (1/7200 inch) in the frame of the current print direction.
#pragma once
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "pcl/crp_page.hpp"

inline constexpr int kPosStackSize = 20;
inline constexpr S32 kUnderlineDistanceUnset = -393216;  // -6 x 65536
inline constexpr S32 kFixedUnderlineDistance = 120;      // units below the baseline
inline constexpr S32 kUnderlineThickness = 6;            // dots

struct CrpCursorState {
    CrpPoint crp__CAP = {};
    S16 crpCapJustBSed = 0;                    // 1 right after a backspace
    S32 crpLastBsDx = 0;                       // width of the last backspace, units
    S32 crpLastChDx = 0;                       // advance of the last character tested, units
    CrpPoint crpPosStack[kPosStackSize] = {};  // logical-page coordinates
    U16 crpPosStackIx = 0;

    S32 crpTxUndLnX = 0;                         // start x of the pending underline
    S32 crpTxUndLnX1 = 0;                        // end x of the pending underline
    S32 crpTxUndLnDY = kUnderlineDistanceUnset;  // floating underline below the baseline
    S16 crpTxPrtedAfterEnUndLn = 0;
    S16 crpInPaintUnderLine = 0;
    S32 saved_und_y = 0;
    S32 saved_und_dis = 0;

    // Paints the underline: a width x height dot rectangle at (crp_PaintPaX, crp_PaintPaY) in a
    // pattern id. The rectangle fill installs it (graphics/pf_fill: pf_FillSorter) at power-up.
    void (*crp_pfnFillRect)(U16 width, U16 height, U16 patternId) = nullptr;
};
inline constinit CrpCursorState CrpCursor;

// Control codes and commands (read `pi__ValField`).
void crp_CodeCr();
void crp_CodeLf();
void crp_CodeFf();
void crp_CodeHt();
void crp_CmdHalfLf();
void crp_CmdHMoveCols();
void crp_CmdHMoveDeciPts();
void crp_CmdHMovePUs();
void crp_CmdVMoveRows();
void crp_CmdVMoveDeciPts();
void crp_CmdVMovePUs();
void crp_CmdPushPop();
void crp_CmdLineTerm();
void crp_CmdEolWrap();
void crp_CmdEnableUnderLine();
void crp_CmdDisableUnderLine();

// For text placement: 1 when the character is painted at (crp_PaintPaX, crp_PaintPaY).
S16 crp_PtxGetChkMoveCap(S32 advance, S32 extent);
void crp_PtxBsCapX(U16 proportional);
void crp_DspFuncCr();
// For the rectangle fill: 1 with the clipped physical size and corner, 0 when nothing is left.
S16 crp_PfChkCapClipRect(U16* width, U16* height);
// For raster graphics.
void crp_PrcEnterRasMode(U32 axis, S32 position);
void crp_PrcEndRaster();
// The cursor moved by a raster row (by x along its x and to y, or to x and by y along its y, as the
// axis says): 1 when it lay inside the logical page. Asked for every row: inline.
inline S16 crp_PrcChkMoveCap(S32 x, S32 y, U32 axis);

void crp_HomeCAP();
void crp__JpcMoveX(S32 x);
void crp_EndUnderLine();
// Start = end = the CAP's x, distance not set, nothing printed since.
void crp_ResetUnderLineStart();
// 1 while an underline is pending on the current line.
bool crp_UnderLinePending();

// Context exchange with HP-GL/2, in units: crp_CxSetCap and crp_CxGetPaCap take and give the
// physical-page position, crp_CxGetLpCap the logical-page position.
void crp_CxSetCap(S32 x, S32 y);
void crp_CxGetLpCap(CrpPoint* out);
void crp_CxGetPaCap(CrpPoint* out);

void crp_Initial();
void crp_McReset();

// Clips a physical rectangle (dots) to the printable area; false when nothing is left.
bool crp_ClipToPrintable(S32* x, S32* y, S32* width, S32* height);

inline S16 crp_PrcChkMoveCap(S32 x, S32 y, U32 axis) {
    CrpCursor.crpCapJustBSed = 0;
    const S16 inside =
        crp_Dots(CrpCursor.crp__CAP.x) < McVar.dirWidth && crp_Dots(CrpCursor.crp__CAP.y) < McVar.dirHeight;
    if (axis == 0)
        CrpCursor.crp__CAP = {CrpCursor.crp__CAP.x + x, y};
    else
        CrpCursor.crp__CAP = {x, CrpCursor.crp__CAP.y + y};
    return inside;
}
