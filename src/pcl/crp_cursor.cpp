// Cursor movement, control codes and the underline.
#include "pcl/crp_cursor.hpp"

#include <algorithm>
#include <cstdint>

#include "band/sb_bandstore.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/uev.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

// The value comes in as 64 bits so that a sum past 32 bits is clamped before it is narrowed.
// std::max(lo, hi) keeps the range valid when hi lies below lo; the result is then lo.
S32 ClampS32(int64_t v, S32 lo, S32 hi) { return S32(std::clamp<int64_t>(v, lo, std::max(lo, hi))); }

bool UnderlineOn() { return McVar.underlineMode != 0; }

// Each deliberate move calls this. Leaving crpCapJustBSed set would make the next character
// overstrike: crp_PtxGetChkMoveCap would centre it on the last backspace step instead of placing
// it at the CAP.
void ClearMoveFlags() {
    CrpPage.crp__CapYIsFloat = 0;
    CrpCursor.crpCapJustBSed = 0;
}

// The floating underline's distance follows the font's when not set yet.
void UnderlineDistanceFromFont() {
    if (CrpCursor.crpTxUndLnDY == kUnderlineDistanceUnset) CrpCursor.crpTxUndLnDY = McVar.underlineDistance;
}

// A move to the right (or a tab) extends the pending underline to x.
void ExtendUnderlineTo(S32 x) {
    if (!UnderlineOn()) return;
    CrpCursor.crpTxUndLnX1 = std::max(CrpCursor.crpTxUndLnX1, x);
    UnderlineDistanceFromFont();
    // The line is not painted yet, but the page must already count as holding marks, or
    // mm_EjectForMemory would pass it over.
    SbBandstore.sb__DataExist = 1;
}

// Paints the segment from crpTxUndLnX to crpTxUndLnX1 below the CAP's current y. Callers must
// therefore flush before they change y, or the line lands under the wrong text.
void paintUnderLine() {
    if (CrpCursor.crpInPaintUnderLine) return;
    CrpPage.crp__CapYIsFloat = 0;
    if (McVar.patternId == kPatternWhite && McVar.ptnTransparency == 0) return;
    // A later segment on the same line is not drawn higher than the one before it: with 30 saved
    // and 20 wanted, it is drawn at 30. This shows only for the floating underline, as mode 1 uses
    // the fixed distance.
    if (CrpCursor.crp__CAP.y == CrpCursor.saved_und_y && CrpCursor.crpTxUndLnDY < CrpCursor.saved_und_dis)
        CrpCursor.crpTxUndLnDY = CrpCursor.saved_und_dis;

    const S16 x0 = crp_Dots(CrpCursor.crpTxUndLnX);
    const S32 y =
        CrpCursor.crp__CAP.y + (McVar.underlineMode == 1 ? kFixedUnderlineDistance : CrpCursor.crpTxUndLnDY);
    if (x0 >= McVar.dirWidth || crp_Dots(y) > McVar.dirHeight) return;

    // Both ends are converted to dots before subtracting. The next segment starts at this
    // segment's end, so the two meet without a gap or an overlap.
    const S32 length = S32(crp_Dots(CrpCursor.crpTxUndLnX1)) - x0;
    crpPaintTxRpToPa(x0, crp_Dots(y));
    S32 px = CrpPage.crp_PaintPaX, py = CrpPage.crp_PaintPaY, w, h;
    // Direction and orientation add up to quarter turns. The painted point is the line's start, so
    // where the line runs towards smaller coordinates the rectangle's corner is its far end: in
    // case 1, y 500 and length 100 give 401, covering 401 to 500. The thickness is shifted in the
    // same way.
    switch ((McVar.printDirection + McVar.orientation) & 3) {
        case 0:
            w = length;
            h = kUnderlineThickness;
            break;
        case 1:
            py += 1 - length;
            w = kUnderlineThickness;
            h = length;
            break;
        case 2:
            py -= kUnderlineThickness - 1;
            px += 1 - length;
            w = length;
            h = kUnderlineThickness;
            break;
        default:
            px -= kUnderlineThickness - 1;
            w = kUnderlineThickness;
            h = length;
            break;
    }
    if (!crp_ClipToPrintable(&px, &py, &w, &h)) return;
    CrpPage.crp_PaintPaX = S16(px);
    CrpPage.crp_PaintPaY = S16(py);
    // The fill may run out of memory and have the page ejected, and crp_CodeFf flushes the
    // underline again. The flag turns that nested call away at the top of this function.
    CrpCursor.crpInPaintUnderLine = 1;
    if (CrpCursor.crp_pfnFillRect) CrpCursor.crp_pfnFillRect(U16(w), U16(h), McVar.patternId);
    CrpCursor.crpInPaintUnderLine = 0;
    CrpCursor.saved_und_y = CrpCursor.crp__CAP.y;
    CrpCursor.saved_und_dis = CrpCursor.crpTxUndLnDY;
}

// Paints a pending underline and moves its start to its end.
void FlushUnderline() {
    if (!crp_UnderLinePending()) return;
    paintUnderLine();
    // The start moves on even when paintUnderLine returned without painting, so a segment that was
    // clipped away is not tried again.
    CrpCursor.crpTxUndLnX = CrpCursor.crpTxUndLnX1;
}

// Line feed by d units; past the text bottom the page is ejected.
void crpLf(S32 d) {
    // The column is taken before any eject and put back together with the new y, so a line feed
    // across pages keeps its horizontal position.
    const S32 x = CrpCursor.crp__CAP.x;
    const S32 y = CrpCursor.crp__CAP.y + d;
    CrpCursor.crp__CAP.y = y;
    if (y <= McVar.textBottom) return;
    if (McVar.perfSkip) {
        crp__FfPage();
        CrpCursor.crp__CAP = {x, McVar.firstBaseline};
        return;
    }
    // Without perfSkip, text may run on below the text bottom as far as the page height, and the
    // excess is carried over: with H 7000, a y of 7100 becomes 100 on the next page.
    const S32 H = crp_H();
    if (y <= H) return;
    crp__FfPage();
    CrpCursor.crp__CAP = {x, y - H};
}

// The sign code decides: no sign absolute, plus and minus relative to the CAP.
int64_t Relative(int64_t absolute, S32 cap, int64_t v) {
    switch (PaValue.pi__ValField.sign) {
        case kSignPlus: return int64_t(cap) + v;
        case kSignMinus: return int64_t(cap) - v;
        default: return absolute;
    }
}

// A move to the left paints the underline and starts a new segment at the new x. A move to the
// right lets the pending segment grow across the gap, so skipped space is underlined too.
void crpHoriMove(int64_t v) {
    ClearMoveFlags();
    const S32 x = ClampS32(Relative(v, CrpCursor.crp__CAP.x, v), 0, crp_W());
    if (x < CrpCursor.crp__CAP.x) {
        FlushUnderline();
        CrpCursor.crp__CAP.x = x;
        crp_ResetUnderLineStart();
        return;
    }
    ExtendUnderlineTo(x);
    CrpCursor.crp__CAP.x = x;
}

// Only a plus move in rows can leave the page; the other moves are clamped to 0 to H.
void crpVertMove(int64_t v, bool rows) {
    ClearMoveFlags();
    const S32 oldY = CrpCursor.crp__CAP.y;
    const S32 H = crp_H();
    int64_t y;
    switch (PaValue.pi__ValField.sign) {
        case kSignMinus: y = int64_t(oldY) - v; break;
        case kSignPlus:
            y = int64_t(oldY) + v;
            // With H 7000, a y of 7500 ejects once and lands at 500. A y of 15000 still leaves
            // 8000 after the first eject, so a second page is ejected and the CAP goes to the
            // first baseline.
            if (rows && y > H) {
                crp__FfPage();
                y -= H;
                if (y > H) {
                    crp__FfPage();
                    y = McVar.firstBaseline;
                }
            }
            break;
        // Absolute rows count from the first baseline, other absolute moves from the top margin.
        default: y = int64_t(rows ? McVar.firstBaseline : McVar.topMargin) + v; break;
    }
    const S32 newY = ClampS32(y, 0, H);
    if (newY == oldY) return;
    FlushUnderline();  // on the old line
    CrpCursor.crp__CAP.y = newY;
    crp_ResetUnderLineStart();
}

// Whole and fractional rows or columns of a motion index.
int64_t IndexMotion(S32 index) {
    // The fraction is in ten-thousandths: an index of 720 and a value of 1.5 give 720 + 720 * 5000
    // / 10000 = 1080. The 64-bit product is formed before the division, so only the last unit is
    // cut off.
    return int64_t(index) * PaValue.pi__ValField.integer +
           int64_t(index) * PaValue.pi__ValField.fraction / 10000;
}

int64_t PclUnitMotion() {
    // A unit of 0 would divide by zero, so it falls back to the default. With a unit of 300 one
    // step is 24, and a value of 3 moves by 72.
    const S32 unit = McVar.unitOfMeasure ? McVar.unitOfMeasure : kDefaultUnitOfMeasure;
    return int64_t(7200 / unit) * PaValue.pi__ValField.integer;
}

}  // namespace

bool crp_UnderLinePending() { return UnderlineOn() && CrpCursor.crpTxUndLnX != CrpCursor.crpTxUndLnX1; }

// Makes the segment empty at the CAP, so it must come after the CAP has been set; called earlier,
// the next segment would start at the old position and underline the jump.
void crp_ResetUnderLineStart() {
    CrpCursor.crpTxUndLnX = CrpCursor.crpTxUndLnX1 = CrpCursor.crp__CAP.x;
    CrpCursor.crpTxUndLnDY = kUnderlineDistanceUnset;
    CrpCursor.crpTxPrtedAfterEnUndLn = 0;
}

void crp_EndUnderLine() { FlushUnderline(); }

// Clips in place: x -10 with width 50 becomes x 0 with width 40. A rectangle wholly outside
// returns false with its values untouched.
bool crp_ClipToPrintable(S32* x, S32* y, S32* width, S32* height) {
    const S32 pw = McVar.printableWidth, ph = McVar.printableHeight;
    if (*x >= pw || *x + *width <= 0 || *y >= ph || *y + *height <= 0) return false;
    if (*x < 0) {
        *width += *x;
        *x = 0;
    }
    if (*y < 0) {
        *height += *y;
        *y = 0;
    }
    *width = std::min(*width, pw - *x);
    *height = std::min(*height, ph - *y);
    // Catches sizes of 0 that start inside the page, which the first test lets through.
    return *width > 0 && *height > 0;
}

void crp_CodeCr() {
    if (EmuEntry.ubCheckFMU) return;
    ClearMoveFlags();
    // The flush comes before crpLf because the underline is painted at the CAP's current y.
    FlushUnderline();
    CrpCursor.crp__CAP.x = McVar.leftMargin;
    if (McVar.crToCrLf) crpLf(McVar.vmi);
    crp_ResetUnderLineStart();
}

void crp_CodeLf() {
    if (EmuEntry.ubCheckFMU) return;
    ClearMoveFlags();
    FlushUnderline();
    if (McVar.lfFfWithCr || Uev_Byte(kUevAutoCR)) CrpCursor.crp__CAP.x = McVar.leftMargin;
    // A vmi of 0 must not reach crpLf: with the CAP already below the text bottom, even a feed of
    // 0 would eject the page when perfSkip is set.
    if (McVar.vmi != 0) crpLf(McVar.vmi);
    crp_ResetUnderLineStart();
}

void crp_CodeFf() {
    if (EmuEntry.ubCheckFMU) return;
    ClearMoveFlags();
    FlushUnderline();
    if (McVar.lfFfWithCr) CrpCursor.crp__CAP.x = McVar.leftMargin;
    const S32 x = CrpCursor.crp__CAP.x;
    crp__FfPage();
    CrpCursor.crp__CAP = {x, McVar.firstBaseline};
    crp_ResetUnderLineStart();
}

void crp_CmdHalfLf() {
    ClearMoveFlags();
    FlushUnderline();
    crpLf(McVar.vmi >> 1);
    crp_ResetUnderLineStart();
}

// Feeds a line whatever crToCrLf says and, unlike crp_CodeCr, does not look at ubCheckFMU.
void crp_DspFuncCr() {
    ClearMoveFlags();
    FlushUnderline();
    CrpCursor.crp__CAP.x = McVar.leftMargin;
    crpLf(McVar.vmi);
    crp_ResetUnderLineStart();
}

void crp_CodeHt() {
    ClearMoveFlags();
    // A zero hmi would divide by zero below.
    if (McVar.hmi == 0) return;
    const S32 x = CrpCursor.crp__CAP.x;
    S32 newX;
    if (x < McVar.leftMargin) {
        newX = McVar.leftMargin;
    } else {
        // Tab stops lie every 8 columns from the left margin. With margin 0, hmi 720 and x 3000, n
        // is 4 and the stop is column 8, at 5760. A CAP already on column 8 goes to column 16.
        const S32 n = (x - McVar.leftMargin) / McVar.hmi;
        const S16 column = S16((n + 8) & ~7);
        // From beyond the right margin a tab may run to the page width; otherwise it stops at the
        // margin.
        const S32 limit = x > McVar.rightMargin ? crp_W() : McVar.rightMargin;
        newX = S32(std::min<int64_t>(int64_t(McVar.leftMargin) + int64_t(column) * McVar.hmi, limit));
    }
    CrpCursor.crp__CAP.x = newX;
    ExtendUnderlineTo(newX);
}

void crp_CmdHMoveCols() { crpHoriMove(IndexMotion(McVar.hmi)); }
void crp_CmdHMoveDeciPts() { crpHoriMove(crp_GetDeciPtParm()); }
void crp_CmdHMovePUs() { crpHoriMove(PclUnitMotion()); }
void crp_CmdVMoveRows() { crpVertMove(IndexMotion(McVar.vmi), true); }
void crp_CmdVMoveDeciPts() { crpVertMove(crp_GetDeciPtParm(), false); }
void crp_CmdVMovePUs() { crpVertMove(PclUnitMotion(), false); }

// Positions are converted by crpTxRpToLp on a push and back by crpITxLpToRp on a pop. A push onto
// a full stack and a pop from an empty one leave the stack and the CAP as they are.
void crp_CmdPushPop() {
    switch (PaValue.pi__ValField.integer) {
        case 0:
            if (CrpCursor.crpPosStackIx < kPosStackSize) {
                crpTxRpToLp(&CrpCursor.crpPosStack[CrpCursor.crpPosStackIx], CrpCursor.crp__CAP.x,
                            CrpCursor.crp__CAP.y);
                ++CrpCursor.crpPosStackIx;
            }
            break;
        case 1:
            if (CrpCursor.crpPosStackIx > 0) {
                FlushUnderline();
                --CrpCursor.crpPosStackIx;
                const CrpPoint lp = CrpCursor.crpPosStack[CrpCursor.crpPosStackIx];
                crpITxLpToRp(&CrpCursor.crp__CAP, lp.x, lp.y);
                crp_ResetUnderLineStart();
            }
            break;
        default: return;
    }
    ClearMoveFlags();
}

void crp_CmdLineTerm() {
    const U16 v = PaValue.pi__ValField.integer;
    // Bit 0 gives CR a line feed, bit 1 gives LF and FF a carriage return: 2 sets only the latter,
    // 3 sets both. Larger values change nothing.
    if (v > 3) return;
    McVar.crToCrLf = v & 1;
    McVar.lfFfWithCr = (v >> 1) & 1;
}

void crp_CmdEolWrap() {
    switch (PaValue.pi__ValField.integer) {
        // The values run backwards: 0 turns wrapping on and 1 turns it off.
        case 0: McVar.eolWrap = 1; break;
        case 1: McVar.eolWrap = 0; break;
        default: break;
    }
}

void crp_CmdEnableUnderLine() {
    // While an underline is on, the mode cannot change; it has to be disabled first. After that 3
    // selects the floating underline, any other value the fixed one.
    if (UnderlineOn()) return;
    McVar.underlineMode = PaValue.pi__ValField.integer == 3 ? 2 : 1;
    crp_ResetUnderLineStart();
}

void crp_CmdDisableUnderLine() {
    // Must precede clearing the mode: crp_UnderLinePending is false once the mode is 0, and the
    // last segment would be lost.
    FlushUnderline();
    McVar.underlineMode = 0;
}

void crp_PtxBsCapX(U16 proportional) {
    CrpPage.crp__CapYIsFloat = 0;
    FlushUnderline();
    CrpCursor.crpCapJustBSed = 1;
    CrpCursor.crpLastBsDx = proportional ? CrpCursor.crpLastChDx : McVar.hmi;
    // From the left margin or to its right, a backspace stops at the margin; a CAP already left of
    // it can go back to 0.
    const S32 floor = CrpCursor.crp__CAP.x < McVar.leftMargin ? 0 : McVar.leftMargin;
    CrpCursor.crp__CAP.x = std::max(CrpCursor.crp__CAP.x - CrpCursor.crpLastBsDx, floor);
    crp_ResetUnderLineStart();
}

// Sets the paint position for one character and moves the CAP past it. Returns 1 when the
// character is to be painted and 0 when it is dropped; the CAP then does not advance.
S16 crp_PtxGetChkMoveCap(S32 advance, S32 extent) {
    CrpPage.crp__CapYIsFloat = 0;
    // A damaged font's escapement or a long run of negative advances must not carry the cursor
    // sums past 32 bits: moves and positions stay within a range far beyond any page.
    constexpr S32 kFar = 1 << 28, kFarMove = 1 << 24;
    advance = ClampS32(advance, -kFarMove, kFarMove);
    extent = ClampS32(extent, -kFarMove, kFarMove);
    CrpCursor.crp__CAP.x = ClampS32(CrpCursor.crp__CAP.x, -kFar, kFar);
    CrpCursor.crpLastChDx = advance;
    S32 paintX, rightEnd;
    if (CrpCursor.crpCapJustBSed) {
        CrpCursor.crpCapJustBSed = 0;
        // Centres the character in the step the backspace took: a step of 720 and an advance of
        // 600 shift it by 60. The CAP then moves by the full 720, so overstriking with a narrower
        // character does not shift the text after it.
        paintX = CrpCursor.crp__CAP.x + ((CrpCursor.crpLastBsDx - advance) >> 1);
        advance = CrpCursor.crpLastBsDx;
        rightEnd = CrpCursor.crp__CAP.x + CrpCursor.crpLastBsDx;
    } else {
        paintX = CrpCursor.crp__CAP.x;
        rightEnd = CrpCursor.crp__CAP.x + extent;
    }
    const S32 W = crp_W();
    // Characters with a zero advance pass this test and the right margin test below, so a mark
    // over the preceding character is not lost at the edge.
    if (paintX >= W && !McVar.eolWrap && advance != 0) return 0;
    if (crp_Dots(CrpCursor.crp__CAP.y) > McVar.dirHeight) return 0;
    if (McVar.eolWrap) {
        // Wraps when the character would cross the right margin from within it, or the page width
        // from anywhere. The old line's underline is painted before the feed, and cap is read only
        // afterwards, so it holds the new position.
        if ((rightEnd > McVar.rightMargin && CrpCursor.crp__CAP.x <= McVar.rightMargin) || rightEnd > W) {
            FlushUnderline();
            CrpCursor.crp__CAP.x = McVar.leftMargin;
            crpLf(McVar.vmi);
            crp_ResetUnderLineStart();
            paintX = CrpCursor.crp__CAP.x;
        }
    } else if (CrpCursor.crp__CAP.x == McVar.rightMargin && advance != 0) {
        // A character that crosses the right margin leaves the CAP exactly on it (see the end of
        // this function), so the rest of the line is dropped here.
        return 0;
    }
    crpPaintTxRpToPa(crp_Dots(paintX), crp_Dots(CrpCursor.crp__CAP.y));

    const S32 cap = CrpCursor.crp__CAP.x;
    if (UnderlineOn()) {
        const S32 limit = cap >= McVar.rightMargin ? W : McVar.rightMargin;
        S32 grow;
        // The underline normally grows by the advance, cut at the limit: cap 5000, limit 5600,
        // advance 720 and extent 600 grow it by 600. When the extent itself passes the limit and
        // is no larger than the advance, it grows by the extent.
        if (advance < extent || cap + extent <= limit) {
            grow = cap + advance > limit ? limit - cap : advance;
        } else {
            grow = extent;
        }
        CrpCursor.crpTxUndLnX1 += grow;
        // The first character of a segment sets the distance and later ones can only increase it,
        // so the largest distance among its fonts holds for the whole segment.
        if (McVar.underlineMode == 2) {
            if (!CrpCursor.crpTxPrtedAfterEnUndLn)
                CrpCursor.crpTxUndLnDY = McVar.underlineDistance;
            else
                CrpCursor.crpTxUndLnDY = std::max(CrpCursor.crpTxUndLnDY, McVar.underlineDistance);
        }
        CrpCursor.crpTxPrtedAfterEnUndLn = 1;
        SbBandstore.sb__DataExist = 1;
    }

    // Text that began beyond the right margin is held at the page width, other text at the margin.
    if (cap > McVar.rightMargin) {
        CrpCursor.crp__CAP.x = (cap + extent > W || cap + advance > W) ? W : cap + advance;
    } else {
        CrpCursor.crp__CAP.x = (cap + advance > McVar.rightMargin || cap + extent > McVar.rightMargin)
                                   ? McVar.rightMargin
                                   : ClampS32(int64_t(cap) + advance, -kFar, kFar);
    }
    return 1;
}

// Clips a rectangle at the CAP twice, to the print direction's area and, once turned, to the
// printable page. Width and height are changed only when 1 is returned; the CAP does not move.
S16 crp_PfChkCapClipRect(U16* width, U16* height) {
    CrpPage.crp__CapYIsFloat = 0;
    const S32 x0 = crp_Dots(CrpCursor.crp__CAP.x), y0 = crp_Dots(CrpCursor.crp__CAP.y);
    const S32 dw = McVar.dirWidth, dh = McVar.dirHeight;
    if (x0 >= dw || x0 + *width <= 0 || y0 >= dh || y0 + *height <= 0) return 0;

    const S32 x = std::max(x0, 0), y = std::max(y0, 0);
    // The far end is worked out from the unclipped start: x0 -20 and width 100 end at 80, which
    // leaves 80 dots from 0.
    const S32 w = std::min(x0 + S32(*width), dw) - x;
    const S32 h = std::min(y0 + S32(*height), dh) - y;
    crpPaintTxRpToPa(S16(x), S16(y));

    // Turn the rectangle onto the physical page; the painted corner is its far end when the
    // direction runs backwards along a physical axis.
    S32 px = CrpPage.crp_PaintPaX, py = CrpPage.crp_PaintPaY, pw = w, ph = h;
    auto back = [](S32* p, S32* size) {
        if (*p >= *size && *size >= 0) {
            *p += 1 - *size;
        } else {
            *size = *p;
            *p = 0;
        }
    };
    switch ((McVar.printDirection + McVar.orientation) & 3) {
        case 1:
            pw = h;
            ph = w;
            back(&py, &ph);
            break;
        case 2:
            back(&py, &ph);
            back(&px, &pw);
            break;
        case 3:
            pw = h;
            ph = w;
            back(&px, &pw);
            break;
        default: break;
    }
    if (!crp_ClipToPrintable(&px, &py, &pw, &ph)) return 0;
    CrpPage.crp_PaintPaX = S16(px);
    CrpPage.crp_PaintPaY = S16(py);
    *width = U16(pw);
    *height = U16(ph);
    return 1;
}

// Sets only the paint position: for axis 0 the given position replaces the CAP's y, otherwise its
// x. The CAP itself stays where it is.
void crp_PrcEnterRasMode(U32 axis, S32 position) {
    CrpPage.crp__CapYIsFloat = 0;
    FlushUnderline();
    if (axis == 0)
        crpPaintTxRpToPa(crp_Dots(CrpCursor.crp__CAP.x), crp_Dots(position));
    else
        crpPaintTxRpToPa(crp_Dots(position), crp_Dots(CrpCursor.crp__CAP.y));
}

void crp_PrcEndRaster() {
    CrpCursor.crp__CAP.x = std::clamp(CrpCursor.crp__CAP.x, 0, std::max(0, crp_W()));
    CrpCursor.crp__CAP.y = std::clamp(CrpCursor.crp__CAP.y, 0, std::max(0, crp_H()));
    // Raster may have moved the CAP, and that distance must not be underlined.
    crp_ResetUnderLineStart();
}

void crp_HomeCAP() {
    FlushUnderline();
    CrpCursor.crp__CAP = {McVar.leftMargin, McVar.firstBaseline};
    crp_ResetUnderLineStart();
}

// x is taken unclamped, and unlike crpHoriMove a move to the right is not underlined.
void crp__JpcMoveX(S32 x) {
    FlushUnderline();
    CrpCursor.crp__CAP.x = x;
    crp_ResetUnderLineStart();
}

void crp_CxSetCap(S32 X, S32 Y) {
    ClearMoveFlags();
    FlushUnderline();
    CrpPoint lp, rp;
    crp_CxPaToLp(&lp, X, Y);
    crpITxLpToRp(&rp, lp.x, lp.y);
    CrpCursor.crp__CAP.x = std::clamp(rp.x, 0, std::max(0, crp_W()));
    CrpCursor.crp__CAP.y = std::clamp(rp.y, 0, std::max(0, crp_H()));
    crp_ResetUnderLineStart();
}

void crp_CxGetLpCap(CrpPoint* out) {
    ClearMoveFlags();
    crpTxRpToLp(out, CrpCursor.crp__CAP.x, CrpCursor.crp__CAP.y);
}

// Unlike crp_CxGetLpCap, this paints the underline up to the CAP and starts a new segment there
// before the position is handed out.
void crp_CxGetPaCap(CrpPoint* out) {
    ClearMoveFlags();
    FlushUnderline();
    crp_ResetUnderLineStart();
    CrpPoint lp;
    crpTxRpToLp(&lp, CrpCursor.crp__CAP.x, CrpCursor.crp__CAP.y);
    crp_CxTxLpToPa(out, lp.x, lp.y);
}

void crp_Initial() {
    // With the mode at 0, crp_HomeCAP below finds no pending underline. It therefore paints
    // nothing and does not reach paintUnderLine, which would clear crp__CapYIsFloat again.
    McVar.underlineMode = 0;
    CrpCursor.crpInPaintUnderLine = 0;
    CrpCursor.crpTxPrtedAfterEnUndLn = 0;
    CrpCursor.crpPosStackIx = 0;
    CrpCursor.crpCapJustBSed = 0;
    CrpCursor.saved_und_y = 0;
    CrpCursor.saved_und_dis = 0;
    CrpPage.nvr_SysVMI = crp_ComputeSysVMI();
    CrpPage.crp__CapYIsFloat = 1;
    crSysInitial();
    McVar.crToCrLf = 0;
    McVar.lfFfWithCr = 0;
    McVar.eolWrap = 0;
    CrpPage.crp__CapYIsFloat = 1;
    crp_HomeCAP();
    McVar.copies = Uev_U16(kUevCopies);
    McVar.unitOfMeasure = kDefaultUnitOfMeasure;
}

void crp_McReset() {
    McVar.unitOfMeasure = kDefaultUnitOfMeasure;
    // Paints what is pending while the old margins and the old CAP still hold.
    crp_CmdDisableUnderLine();
    McVar.leftMargin = S32(Uev_Byte(kUevLeftMargin)) * 720;
    McVar.rightMargin = crp_W();
    crp_SetDefaultVMargins(McVar.dirHeight);
    crp_SetVMI(CrpPage.nvr_SysVMI);
    McVar.crToCrLf = 0;
    McVar.lfFfWithCr = 0;
    McVar.eolWrap = 0;
    // Homing reads the left margin and the first baseline, so it has to follow the margin and VMI
    // settings.
    crp_HomeCAP();
}

// An overlay's cursor is reset after the print model, before the font.
constexpr S32 kRankOverlay = 200;

// ESC E resets the cursor first of the modules.
constexpr S32 kRankReset = 100;

namespace {

// Block memory is short: a page that holds marks is printed so that its memory comes back. The
// block allocator asks for it as a form feed; the sized allocator's retry keeps the cursor.
void mm_EjectForMemory(const HookArgs& args) {
    // Ejecting a page without marks would only put out a blank sheet.
    if (!sb_DataExist()) return;
    if (args.formFeed)
        crp_CodeFf();
    else
        crp__FfPage();
}

// The only kMemoryEject hook: the page is this layer's to end.
constexpr S32 kRankEjectForMemory = 100;

}  // namespace

// Power-up: the cursor after the band store, before the print model.
constexpr S32 kRankPowerUp = 1600;

// crp_Initial serves both power-up and reset, so it has to set its state outright and not rely on
// what was there before.
const ModuleHooks kHooks("crp_cursor", {
    FRESH_HOOK(CrpCursor),
    HOOK(kOverlay, kRankOverlay, crp_McReset),
    HOOK(kReset, kRankReset, crp_Initial),
    {HookEvent::kMemoryEject, kRankEjectForMemory, "mm_EjectForMemory", mm_EjectForMemory},
    HOOK(kPowerUp, kRankPowerUp, crp_Initial),
});
