// Label layout: two passes per line (measure, then draw), the label origin and the cursor moves.
#include "hpgl/lb_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/rq_request.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lb_fonts.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/sl_output.hpp"

namespace {

// Lays out label text in sixteenths of a pixel, with 16.16 factors. lb_Label reads strings, splits
// them at CR and LF and gives each piece to print_label, which runs over it twice. The first pass,
// MeasureStroke or calcLO, collects totals and blank edges in LbLayout; LOcursor turns them into
// the origin shift, and DrawLine then draws from the shifted cursor. The cursor routines serve
// both passes: drawCharFlag decides whether they add to the totals or move the cursor, so it must
// be right before they are called.
constexpr S32 kOne = 65536;
// Marks oldFirstDeltaX as not yet taken, since 0 is a valid left edge.
constexpr S32 kUnknown = 0x7FFFFFFF;
constexpr U8 kBs = 8, kHt = 9, kLf = 10, kCr = 13, kSo = 14, kSi = 15;

bool Drawing() { return LbLayout.drawCharFlag == 1; }
bool Vertical() { return CpfLabels.cpf_DVpath == 1 || CpfLabels.cpf_DVpath == 3; }

// A 64-bit sum kept to 32 bits: a label far off the page saturates instead of wrapping.
S32 Sat(S64 v) { return S32(std::clamp<S64>(v, -INT32_MAX, INT32_MAX)); }
// The steps are 64-bit so callers can negate or add before saturation. Sat stops at -INT32_MAX,
// not INT32_MIN, so a stored position or total can be negated without overflow.
void MoveCursor(S64 dx, S64 dy) {
    LbLayout.cpf_strx = Sat(LbLayout.cpf_strx + dx);
    LbLayout.cpf_stry = Sat(LbLayout.cpf_stry + dy);
}
void AdvanceTotals(S32 dx, S32 dy) {
    LbLayout.total_width = Sat(S64(LbLayout.total_width) + dx);
    LbLayout.total_height = Sat(S64(LbLayout.total_height) + dy);
}
// A length in the label frame turned by the direction and scaled by the ratios.
void Turned(S32 x, S32 y, S32* ox, S32* oy) {
    // A run of 65536 means an unturned label, so the rotation is skipped. With run 0 and rise
    // 65536 the vector (160, 0) becomes (0, 160).
    if (LbFonts.cpf_run != kOne) {
        // The turned x waits in tx because the next line still needs the old x.
        const S32 tx = Sat(S64(longMulFix(x, LbFonts.cpf_run)) - longMulFix(y, LbFonts.cpf_rise));
        y = Sat(S64(longMulFix(x, LbFonts.cpf_rise)) + longMulFix(y, LbFonts.cpf_run));
        x = tx;
    }
    *ox = longMulFix(x, LbFonts.ratioX);
    *oy = longMulFix(y, LbFonts.ratioY);
}

// The distance of a tab's next stop: a zero tab length moves nothing.
S32 TabStep(S64 u, S64 t) {
    // With t 64, u 100 gives 28 (on to 128) and u -100 gives 36 (on to -64). A u of 128, already
    // on a stop, gives a full 64.
    if (t == 0) return 0;
    return S32(u >= 0 ? t - u % t : (-u) % t);
}

S32 CrX16() { return lib_ToS32(double(CpfLabels.cpf_crx) * 16.0); }
S32 CrY16() { return lib_ToS32(double(CpfLabels.cpf_cry) * 16.0); }

// Puts the shared cursor routines into measuring mode and forgets the previous line. tabFlag is
// not touched here; lb_Label and moveHTCursor look after it.
void ClearMeasure() {
    LbLayout.drawCharFlag = 0;
    LbLayout.characters = 0;
    LbLayout.total_width = LbLayout.total_height = LbLayout.rightWidth = LbLayout.topHeight = 0;
    LbLayout.firstDeltaX = LbLayout.firstDeltaY = LbLayout.lastDeltaX = LbLayout.lastDeltaY = 0;
    LbLayout.oldFirstDeltaX = LbLayout.oldFirstDeltaY = kUnknown;
    LbLayout.prev_dx = LbLayout.prev_dy = 0;
    LbLayout.backSpace = 0;
    LbLayout.lastBackspace = 0;
    LbLayout.maxCharWidth = LbLayout.max_height = 0;
    LbLayout.centerOffset = LbLayout.lastco = 0;
    LbLayout.offset_x = LbLayout.offset_y = 0;
}

// 0x20, 0x7F, 0xA0 and 0xFF fall outside both ranges and so are measured as blanks. Symbol set 21
// has no upper half at all.
bool IsStickGlyph(U8 c) {
    return (c >= 0x21 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE && LbFonts.symbolset != 21);
}

// The measuring pass of the stick (kind 0) and arc (kind 3) fonts.
void MeasureStroke(const U8* text, int n) {
    for (int i = 0; i < n; ++i) {
        const U8 c = text[i];
        // Control codes act only when cpf_TDmode is 0. Otherwise they fall through, have no glyph
        // and take the room of a space.
        if (CpfLabels.cpf_TDmode == 0) {
            if (c == kSo || c == kSi) {
                if (LbFonts.fonttype == kKindArc) totalWidthHeight(c, LbFonts.x_spacing, -1);
                continue;
            }
            if (c < 0x20) {
                totalWidthHeight(c, LbFonts.x_spacing, -1);
                continue;
            }
            if (c >= 0x80 && (c <= 0x9F || LbFonts.symbolset == 21)) continue;
        }
        const bool glyph = IsStickGlyph(c);
        if (LbFonts.fonttype == kKindArc) {
            S32 a = 0, l = 0, r = 0;
            if (glyph && lb_ArcMetrics(c, &a, &l, &r)) {
                // The edges are inclusive, hence the + 1, and three quarters of the span counts as
                // the width. With l 16 and r 175 the span is 160 and the width 120, which puts
                // centerOffset at 76.
                const S32 width = S32((S64(r) + 1 - l) * 3 / 4);
                LbLayout.centerOffset = l + width / 2;
                LbLayout.offset_x = l;
                processHeightWidth(a, width, l, Sat(S64(a) - r));
                LbFonts.x_spacing = a;
                totalWidthHeight(c, a, 2);
            } else {
                // Without a glyph record the space's advance stands in. x_spacing must be set
                // before spaceCursor, whose measuring branch takes the step from it; width 0 keeps
                // the blank from raising the line height.
                lb_ArcMetrics(0x20, &a, &l, &r);
                LbFonts.x_spacing = a;
                LbFonts.char_width = 0;
                processHeightWidth(a, 0, 0, a);
                spaceCursor();
            }
            continue;
        }
        // Stick characters share one cell: no blank on the left, and whatever char_width leaves of
        // x_spacing on the right.
        processHeightWidth(LbFonts.x_spacing, LbFonts.char_width, 0,
                           Sat(S64(LbFonts.x_spacing) - LbFonts.char_width));
        if (glyph) {
            LbLayout.centerOffset = LbFonts.char_width;
            LbLayout.offset_x = 0;
            totalWidthHeight(c, LbFonts.x_spacing, 2);
        } else {
            spaceCursor();
        }
    }
}

// The first visible edge after a backspace, overstrike or tab: the blank before the line shrinks.
void LowerFirst(S32 x) {
    // total_width has already been stepped back, so adding x gives this character's left edge from
    // the line start. The minimum means a later character can only move the first edge outwards.
    LbLayout.firstDeltaX = Sat(std::min<S64>(LbLayout.firstDeltaX, S64(x) + LbLayout.total_width));
    LbLayout.firstDeltaY = std::min(LbLayout.firstDeltaY, LbLayout.total_height);
}

void DrawLine(const U8* text, int n) {
    // The measuring pass leaves its last step and backspace state behind. A zero prev_dx and
    // prev_dy also makes prevChCursor ignore a backspace that has no drawn character before it.
    LbLayout.prev_dx = LbLayout.prev_dy = 0;
    LbLayout.centerOffset = 0;
    LbLayout.backSpace = 0;
    LbLayout.lastBackspace = 0;
    LbLayout.drawCharFlag = 1;
    LbLayout.startX = LbLayout.cpf_strx;
    LbLayout.startY = LbLayout.cpf_stry;
    for (int i = 0; i < n; ++i) {
        const U8 c = text[i];
        // With a parsing method set, a byte from 0x80 up is the high half of a two-byte code: 0x88
        // then 0x9F is drawn as 0x889F. The ++i consumes the low byte.
        if (JpcControl.ubTextParsingMethod != 0 && c >= 0x80) {
            if (i + 1 >= n) break;  // a lead byte without its low byte ends the line
            RqRequest.unicode_id = U16((c << 8) | text[++i]);
            drawChar(RqRequest.unicode_id);
            continue;
        }
        RqRequest.unicode_id = c;
        drawChar(c);
    }
}

// Works from sx, sy, the cursor before the origin shift, so the moves made while drawing are
// discarded. The cursor goes past the text only if the label origin lies on the side where the
// path begins; otherwise ex and ey stay 0. On path 0 with run 65536 and ratio 1, position 1 ends
// at sx + total_width, while position 4 ends back at sx.
void EndOfLine(S32 sx, S32 sy) {
    const U16 lo = CpfLabels.cpf_LOposition;
    auto in = [lo](std::initializer_list<U16> set) { return std::find(set.begin(), set.end(), lo) != set.end(); };
    S32 ex = 0, ey = 0;
    switch (CpfLabels.cpf_DVpath) {
        case 0:
            if (in({1, 2, 3, 11, 12, 13, 21}))
                ex = longMulFix(LbLayout.total_width, LbFonts.cpf_run),
                ey = longMulFix(LbLayout.total_width, LbFonts.cpf_rise);
            break;
        case 1:
            // These are the positions of LOcursor's top row. The step is total_height at right
            // angles to the label direction: with run 65536 and rise 0 it is (0, -total_height).
            if (in({3, 6, 9, 13, 16, 19}))
                ex = longMulFix(LbLayout.total_height, LbFonts.cpf_rise),
                ey = -longMulFix(LbLayout.total_height, LbFonts.cpf_run);
            break;
        case 2:
            if (in({7, 8, 9, 17, 18, 19}))
                ex = -longMulFix(LbLayout.total_width, LbFonts.cpf_run),
                ey = -longMulFix(LbLayout.total_width, LbFonts.cpf_rise);
            break;
        default:
            if (in({1, 4, 7, 11, 14, 17, 21}))
                ex = -longMulFix(LbLayout.total_height, LbFonts.cpf_rise),
                ey = longMulFix(LbLayout.total_height, LbFonts.cpf_run);
            break;
    }
    LbLayout.cpf_strx = Sat(S64(sx) + longMulFix(ex, LbFonts.ratioX));
    LbLayout.cpf_stry = Sat(S64(sy) + longMulFix(ey, LbFonts.ratioY));
}

}  // namespace

void lb_Label() {
    if (HpglDb.db_PM_mode == 1) {
        // In polygon mode 1 nothing is drawn, but the text must still be read to its end or the
        // label's characters would be left in the input.
        do cpi_getstr();
        while (!CpiParams.cpi_LBend);
        return;
    }
    LbFonts.bitmap_flag = CpfLabels.cpf_slant == 0 || McHpgl16(kMcSBmode) == 1 ? 1 : 0;
    lb_PrepareFonts(true);
    // Round joins are off for the whole label and put back at the end, so each way out after this
    // point has to restore the tag.
    const U16 roundJoin = HpglDb.db_RoundJoinTag;
    HpglDb.db_RoundJoinTag = 0;
    initCF();
    calcPenWidth();
    processCF();
    // Rounds the pen to the nearest sixteenth: 10.53 pixels becomes 168.
    LbLayout.cpf_strx = lib_ToS32(std::round(double(HpglDb.db_cur_penx) * 16.0));
    LbLayout.cpf_stry = lib_ToS32(std::round(double(HpglDb.db_cur_peny) * 16.0));
    LbLayout.SMflag = 0;
    LbLayout.tabFlag = 0;
    RqRequest.rq_Caller = kRqCallerLabel;
    do {
        const int n = cpi_getstr();
        const U8* text = CpiParams.cpi_LBstring;
        // With cpf_TDmode 1, CR and LF are not split off but go to print_label as characters. The
        // continue still tests cpi_LBend, so the loop ends properly.
        if (CpfLabels.cpf_TDmode == 1) {
            print_label(text, n);
            continue;
        }
        int start = 0;
        for (int i = 0; i < n; ++i) {
            if (text[i] != kCr && text[i] != kLf) continue;
            print_label(text + start, i - start);
            if (text[i] == kLf) {
                // A line feed moves the cursor and the carriage return point alike, so a later CR
                // returns to the start of the new line. The return point is kept in pixels, hence
                // the division by 16.
                MoveCursor(LbFonts.lf_dx, LbFonts.lf_dy);
                CpfLabels.cpf_crx += float(LbFonts.lf_dx) / 16.0f;
                CpfLabels.cpf_cry += float(LbFonts.lf_dy) / 16.0f;
            } else {
                LbLayout.cpf_strx = CrX16();
                LbLayout.cpf_stry = CrY16();
            }
            LbLayout.backSpace = 0;
            start = i + 1;
        }
        // Prints what follows the last CR or LF. A label that arrives in several strings is
        // measured string by string, each going on from where the last one left the cursor.
        print_label(text + start, n - start);
    } while (!CpiParams.cpi_LBend);
    RqRequest.rq_Caller = 0;
    restoreCF();
    Set_Pattern(S16(HpglDb.db_SV_type), S16(HpglDb.db_SV_patNum), 1);
    HpglDb.db_RoundJoinTag = roundJoin;
    if (Uev_ObjectList()) flush_scan_run_rgb_objectlist();
    // Only here does the real pen follow the label; until then the position lives in cpf_strx and
    // cpf_stry.
    cpg_LBmove(float(LbLayout.cpf_strx) / 16.0f, float(LbLayout.cpf_stry) / 16.0f);
}

void print_label(const U8* text, int n) {
    if (CpfLabels.cpf_TDmode == 0) {
        while (n > 0 && text[0] == kBs) ++text, --n;
        // Leading backspaces have nothing to step over and all go, but only one trailing backspace
        // is dropped.
        if (n > 0 && text[n - 1] == kBs) --n;
    }
    // An empty piece, such as the one between CR and LF, leaves the cursor alone.
    if (n <= 0) return;
    const S32 sx = LbLayout.cpf_strx, sy = LbLayout.cpf_stry;
    // Shift codes met while measuring can switch fonts, so the slot is remembered and selected
    // again below. The origin and the drawing pass then start from the font the line began with.
    const U16 slot = McVar.activeSlot;
    ClearMeasure();
    if (LbFonts.fonttype == kKindStick || LbFonts.fonttype == kKindArc)
        MeasureStroke(text, n);
    else
        calcLO(text, n);
    if (slot == 2)
        shiftIn(false);
    else
        shiftOut(false);
    // On a mirrored axis the measured lengths change sign, so the origin arithmetic below shifts
    // the opposite way without cases of its own.
    if (LbFonts.grid_x < 0) {
        LbLayout.total_width = -LbLayout.total_width, LbLayout.firstDeltaX = -LbLayout.firstDeltaX,
        LbLayout.lastDeltaX = -LbLayout.lastDeltaX;
        LbLayout.maxCharWidth = -LbLayout.maxCharWidth;
    }
    if (LbFonts.grid_y < 0) {
        LbLayout.max_height = -LbLayout.max_height, LbLayout.total_height = -LbLayout.total_height,
        LbLayout.firstDeltaY = -LbLayout.firstDeltaY;
        LbLayout.lastDeltaY = -LbLayout.lastDeltaY;
    }
    if (!Vertical()) {
        // The width handed over is the visible one, without the blanks at both ends: a total of
        // 500 with blanks of 10 and 20 gives 470.
        LOcursor(LbLayout.max_height,
                 Sat(S64(LbLayout.total_width) - LbLayout.firstDeltaX - LbLayout.lastDeltaX));
        // Removes the leading blank so that the visible edge meets the origin. In the 500 example
        // position 7 gives -470 - 10 = -480, and the last visible edge, at 480, lands on the pen.
        if (CpfLabels.cpf_DVpath == 0)
            LbLayout.lo_dx -= LbLayout.firstDeltaX;
        else
            LbLayout.lo_dx = Sat(S64(LbLayout.total_width) + LbLayout.lo_dx - LbLayout.lastDeltaX);
    } else {
        // The same scheme turned: stacked characters use total_height and its end blanks for the
        // length, and the widest character for the width.
        LOcursor(Sat(S64(LbLayout.total_height) - LbLayout.firstDeltaY - LbLayout.lastDeltaY),
                 LbLayout.maxCharWidth);
        if (CpfLabels.cpf_DVpath == 1)
            LbLayout.lo_dy = Sat(S64(LbLayout.total_height) + LbLayout.lo_dy - LbLayout.lastDeltaY);
        else
            LbLayout.lo_dy -= LbLayout.firstDeltaY;
    }
    // Moving a slanted label up or down must also move it sideways along the slant. With slant
    // 16384 (a quarter) and a vertical shift of -160, x changes by -40.
    if (LbFonts.cpf_LBslant != 0 && McHpgl16(kMcSBmode) == 0 && !Vertical())
        LbLayout.offset_x =
            Sat(S64(LbLayout.offset_x) +
                longMulFix(Sat(S64(LbLayout.offset_y) + LbLayout.lo_dy), LbFonts.cpf_LBslant));
    S32 dx, dy;
    Turned(Sat(S64(LbLayout.offset_x) + LbLayout.lo_dx), Sat(S64(LbLayout.offset_y) + LbLayout.lo_dy), &dx,
           &dy);
    // The shift must be made before DrawLine, which records the cursor as the line's start.
    MoveCursor(dx, dy);
    // Half the widest character is the axis of a stacked column. vertPathAdjust moves each
    // narrower character over until its middle lies on it.
    LbLayout.lastWidth = LbLayout.maxCharWidth / 2;
    if (LbFonts.fonttype == kKindStick && Vertical())
        vertPathAdjust(LbFonts.grid_x < 0 ? -(LbFonts.char_width / 2) : LbFonts.char_width / 2);
    DrawLine(text, n);
    EndOfLine(sx, sy);
}

// Carries one measured code into the totals; cls 2 is a character with a glyph. lbDeltaX is stored
// first because nextChCursor takes its step from it. Codes that are neither handled here nor have
// a glyph add nothing.
void totalWidthHeight(U16 code, S32 advance, int cls) {
    LbFonts.lbDeltaX = advance;
    if (CpfLabels.cpf_TDmode == 1) {
        if (cls == 2)
            nextChCursor();
        else
            spaceCursor();
        return;
    }
    switch (code) {
        case kBs: prevChCursor(); break;
        case kHt: moveHTCursor(); break;
        case kSo: shiftOut(false); break;
        case kSi: shiftIn(false); break;
        case 0x20: spaceCursor(); break;
        default:
            if (cls == 2) nextChCursor();
            break;
    }
}

// Updates the end blanks and extents for a character of advance a, width w, left blank l and right
// blank r. Call it before the totals advance, because it takes total_width and total_height as the
// character's start.
void processHeightWidth(S32 a, S32 w, S32 l, S32 r) {
    const bool first = LbLayout.characters++ == 0;
    auto last = [&](S32 side) {
        // After a backspace a narrow character may end short of the farthest visible edge. Take a
        // character with advance 100 and right blank 10, stepped back over: rightWidth is 90 and
        // lastDeltaX -90. Overstriking it with advance 100 and right blank 30 reaches only 70, so
        // lastDeltaX becomes -90 + 100 = 10, still the wider character's blank.
        const bool behind = LbLayout.total_width < LbLayout.rightWidth &&
                            S64(LbLayout.total_width) + a - r < LbLayout.rightWidth;
        LbLayout.lastDeltaX = behind ? Sat(S64(LbLayout.lastDeltaX) + a) : side;
    };
    switch (CpfLabels.cpf_DVpath) {
        case 0:
            // Zero-width blanks do not settle the left edge, except in a scalable font, where the
            // first character does so whatever its width.
            if (LbLayout.oldFirstDeltaX == kUnknown && (w != 0 || LbFonts.fonttype == kKindScalable))
                LbLayout.firstDeltaX = LbLayout.oldFirstDeltaX = l;
            if (w > 0) LbLayout.max_height = std::max(LbLayout.max_height, LbFonts.char_height);
            last(r);
            break;
        case 2:
            // Path 2 begins at the right, so the right blank is the leading one and the left blank
            // the trailing one.
            if (first) LbLayout.firstDeltaX = LbLayout.oldFirstDeltaX = r;
            if (w > 0) LbLayout.max_height = std::max(LbLayout.max_height, LbFonts.char_height);
            last(l);
            break;
        default: {
            // During a tab the vertical step is the tab's own distance, which moveHTCursor has
            // just put in prev_dy.
            const S32 s = LbLayout.tabFlag ? LbLayout.prev_dy : LbFonts.y_spacing;
            // On path 1 the line begins with the gap above the first character: spacing 200 and
            // height 140 give 60. Path 3 and a leading tab begin with none.
            if (first)
                LbLayout.firstDeltaY = LbLayout.oldFirstDeltaY =
                    CpfLabels.cpf_DVpath == 1 && !LbLayout.tabFlag ? LbFonts.y_spacing - LbFonts.char_height
                                                                   : 0;
            LbLayout.maxCharWidth = std::max(LbLayout.maxCharWidth, w);
            const bool behind = LbLayout.total_height < LbLayout.topHeight &&
                                S64(LbLayout.total_height) + s < LbLayout.topHeight;
            LbLayout.lastDeltaY = behind ? Sat(S64(LbLayout.lastDeltaY) + s) : 0;
            break;
        }
    }
}

void nextChCursor() {
    if (Drawing()) {
        LbLayout.backSpace = 0;
        LbLayout.lastBackspace = 0;
        MoveCursor(LbFonts.next_dx, LbFonts.next_dy);
        // The step is kept so that a following backspace can take exactly this move back.
        LbLayout.prev_dx = LbFonts.next_dx, LbLayout.prev_dy = LbFonts.next_dy;
        return;
    }
    // A character after a backspace steps by the stored distance, not by its own advance, so an
    // overstrike ends where the first character ended.
    if (LbLayout.backSpace == 0) {
        LbLayout.prev_dx = LbFonts.lbDeltaX, LbLayout.prev_dy = LbFonts.y_spacing;
    } else {
        if (LbLayout.lastBackspace) {
            // In proportional text on path 0 an overstrike is centred on the character below. With
            // lastco 50, centerOffset 30 and offset_x 10 its left edge is at 30, not 10.
            const bool prop = CpfLabels.cpf_DVpath == 0 && LbFonts.spacing == 1;
            LowerFirst(prop ? LbLayout.offset_x + LbLayout.lastco - LbLayout.centerOffset
                            : LbLayout.offset_x);
        }
        --LbLayout.backSpace;
    }
    LbLayout.lastBackspace = 0;
    AdvanceTotals(LbLayout.prev_dx, LbLayout.prev_dy);
}

void prevChCursor() {
    // Nothing has been stepped over on this line yet. The stored step is not cleared afterwards,
    // so repeated backspaces go back by the same distance each time.
    if (LbLayout.prev_dx == 0 && LbLayout.prev_dy == 0) return;
    if (Drawing()) {
        MoveCursor(-S64(LbLayout.prev_dx), -S64(LbLayout.prev_dy));
        if (CpfLabels.cpf_DVpath == 0) LbLayout.lastWidth = LbLayout.centerOffset;
    } else {
        // The farthest visible edge has to be noted before the totals step back;
        // processHeightWidth compares overstrikes with it.
        LbLayout.rightWidth =
            std::max(LbLayout.rightWidth, Sat(S64(LbLayout.total_width) - LbLayout.lastDeltaX));
        LbLayout.topHeight =
            std::max(LbLayout.topHeight, Sat(S64(LbLayout.total_height) - LbLayout.lastDeltaY));
        AdvanceTotals(-LbLayout.prev_dx, -LbLayout.prev_dy);
        LbLayout.lastDeltaX = Sat(S64(LbLayout.lastDeltaX) - LbLayout.prev_dx);
        LbLayout.lastDeltaY = Sat(S64(LbLayout.lastDeltaY) - LbLayout.prev_dy);
        LbLayout.lastco = LbLayout.centerOffset;
    }
    ++LbLayout.backSpace;
    LbLayout.lastBackspace = 1;
}

void spaceCursor() {
    const S32 half = (LbFonts.fonttype == kKindStick ? LbFonts.char_width : LbFonts.hmi) / 2;
    if (Drawing()) {
        if (LbLayout.backSpace > 0 && CpfLabels.cpf_DVpath == 0) {
            --LbLayout.backSpace;
            if (LbFonts.spacing == 1) vertPathAdjust(LbFonts.hmi / 2);
        }
        MoveCursor(LbFonts.space_dx, LbFonts.space_dy);
        LbLayout.prev_dx = LbFonts.space_dx, LbLayout.prev_dy = LbFonts.space_dy;
        LbLayout.centerOffset = half;
        LbLayout.backSpace = 0;
        LbLayout.lastBackspace = 0;
        return;
    }
    if (LbLayout.backSpace == 0) {
        // A blank is measured at the font's spacing, but after a backspace it takes the stored
        // step, as in nextChCursor.
        LbLayout.prev_dx = LbFonts.x_spacing, LbLayout.prev_dy = LbFonts.y_spacing;
    } else {
        --LbLayout.backSpace;
        LowerFirst(CpfLabels.cpf_DVpath == 0 && LbFonts.spacing == 1 ? LbLayout.lastco : 0);
    }
    LbLayout.lastBackspace = 0;
    AdvanceTotals(LbLayout.prev_dx, LbLayout.prev_dy);
    LbLayout.centerOffset = half;
}

void moveHTCursor() {
    LbLayout.backSpace = 0;
    LbLayout.lastBackspace = 0;
    const int req = lb_CurRequest();
    if (Drawing()) {
        const S32 tx = ReqS32(req, kReqTabX), ty = ReqS32(req, kReqTabY);
        // Returns an unsigned distance; the signs are put back further down. With t 64, u 100
        // gives 28 and u -100 gives 36. A zero t would divide by zero, so both calls sit behind a
        // test.
        auto step = [](S64 u, S32 t) {
            const S64 at = std::llabs(t), au = std::llabs(u);
            const bool same = (u >= 0 && t > 0) || (u <= 0 && t < 0);
            return S32(same ? at - au % at : au % at);
        };
        if (tx != 0) {
            // lo_dx is taken out again because tab stops count from the carriage return point, not
            // from the shifted label origin.
            LbLayout.prev_dx = step(S64(LbLayout.cpf_strx) - LbLayout.lo_dx - CrX16(), tx);
            LbLayout.prev_dy = lib_ToS32(std::fabs(double(LbLayout.prev_dx) * double(LbFonts.tangent)));
        } else if (ty != 0) {
            LbLayout.prev_dy = step(S64(LbLayout.cpf_stry) - LbLayout.lo_dy - CrY16(), ty);
            LbLayout.prev_dx = 0;
        } else {
            LbLayout.prev_dx = LbLayout.prev_dy = 0;  // a zero tab moves nothing
        }
        if (tx < 0) LbLayout.prev_dx = -LbLayout.prev_dx;
        if (ty < 0) LbLayout.prev_dy = -LbLayout.prev_dy;
        MoveCursor(LbLayout.prev_dx, LbLayout.prev_dy);
        return;
    }
    if (LbFonts.spacing == 0) LbLayout.firstDeltaX = std::min(LbLayout.firstDeltaX, LbLayout.total_width);
    LbLayout.firstDeltaY = std::min(LbLayout.firstDeltaY, LbLayout.total_height);
    const S64 t = std::llabs(S64(ReqS32(req, kReqTabLen)));
    // The cursor stands still while measuring, so the current place is the line start relative to
    // the return point plus the totals so far.
    const S64 dx = S64(LbLayout.cpf_strx) - CrX16(), dy = S64(LbLayout.cpf_stry) - CrY16();
    S64 u, v;
    if (LbFonts.cpf_run == kOne) {
        u = dx + LbLayout.total_width;
        v = dy + LbLayout.total_height;
    } else if (LbFonts.cpf_run == 0) {
        // With run 0 the label's length lies along y, so u comes from dy. The separate case also
        // keeps the division by run below away from zero.
        u = dy + LbLayout.total_width;
        v = S64(LbLayout.total_height) - dx;
    } else {
        const double run = double(LbFonts.cpf_run) / 65536.0;
        u = S64(double(dx) / run) + LbLayout.total_width;
        v = S64(double(dy) / run) + LbLayout.total_height;
    }
    LbLayout.prev_dx = TabStep(u, t);
    LbLayout.prev_dy = TabStep(v, 8 * S64(LbFonts.y_spacing));
    // The flag makes processHeightWidth step by prev_dy, and is valid for that call only. Width 1
    // lets the tab count as visible, so it settles the first edge and raises the line height.
    LbLayout.tabFlag = 1;
    processHeightWidth(LbLayout.prev_dx, 1, 0, LbLayout.prev_dx);
    LbLayout.tabFlag = 0;
    AdvanceTotals(LbLayout.prev_dx, LbLayout.prev_dy);
}

// Returns 1 when the code is used up and 0 when it still has to be drawn. The first group is
// swallowed without effect.
int processCtrlCode(U16 code) {
    switch (code) {
        case 0:
        case 7:
        case kLf:
        case 11:
        case 12:
        case kCr: return 1;
        case kBs: prevChCursor(); return 1;
        case kHt: moveHTCursor(); return 1;
        case kSo:
        case kSi:
            if (code == kSo)
                shiftOut(true);
            else
                shiftIn(true);
            // The new font may have another character width, so a stacked stick column is centred
            // again at once.
            if (LbFonts.fonttype == kKindStick)
                vertPathAdjust(LbFonts.grid_x < 0 ? -(LbFonts.char_width / 2) : LbFonts.char_width / 2);
            return 1;
        default: return 0;
    }
}

// c is the half width of the coming character. With lastWidth 80 and c 50 the cursor moves 30
// along the label direction, and a following 80 moves it back by 30. Storing c makes each move
// relative to the last, so skipping a call would shift the rest of the column.
void vertPathAdjust(S32 c) {
    if (!(Vertical() || (CpfLabels.cpf_DVpath == 0 && LbLayout.backSpace > 0))) return;
    const S32 d = Sat(S64(LbLayout.lastWidth) - c);
    S32 x = longMulFix(d, LbFonts.cpf_run), y = longMulFix(d, LbFonts.cpf_rise);
    if (LbFonts.ratioX != kOne) x = longMulFix(x, LbFonts.ratioX);
    if (LbFonts.ratioY != kOne) y = longMulFix(y, LbFonts.ratioY);
    MoveCursor(x, y);
    LbLayout.lastWidth = c;
}

// Sets the origin shift for a label of visible height h and width w. lo_dx and lo_dy are the
// alignment, offset_x and offset_y the extra gap; print_label adds the two.
void LOcursor(S32 h, S32 w) {
    S32 d = std::abs(ReqS32(lb_CurRequest(), kReqSetSize));
    d = LbFonts.fonttype == kKindStick ? d / 3 : d / 4;
    const U16 lo = CpfLabels.cpf_LOposition;
    // Positions run up each column from the bottom left, and 11 to 19 repeat 1 to 9. Position 17
    // gives 7 - 1 = 6, so column 2 and row 0.
    const int col = lo == 21 ? 0 : (lo % 10 - 1) / 3;  // 0 left, 1 centre, 2 right
    const int row = lo == 21 ? 0 : (lo % 10 - 1) % 3;  // 0 bottom, 1 middle, 2 top
    LbLayout.lo_dx = col == 0 ? 0 : col == 1 ? -(w / 2) : -w;
    LbLayout.lo_dy = row == 0 ? 0 : row == 1 ? -(h / 2) : -h;
    LbLayout.offset_x = LbLayout.offset_y = 0;
    // Positions 11 to 19 hold the text off the point by d: 17 lies to the left of it and above it,
    // so x gets -d and y gets +d. Centred axes get no gap.
    if (lo > 10 && lo < 20) {
        LbLayout.offset_x = col == 0 ? d : col == 2 ? -d : 0;
        LbLayout.offset_y = row == 0 ? d : row == 2 ? -d : 0;
    } else if (lo == 21) {
        // On an unmirrored path 0 this cancels the leading blank print_label subtracts, so
        // position 21 keeps the first character's own left margin.
        LbLayout.offset_x = LbLayout.firstDeltaX;
    }
    // Only the gap is flipped here, because h and w already arrive with the sign of their axis.
    if (LbFonts.grid_x < 0) LbLayout.offset_x = -LbLayout.offset_x;
    if (LbFonts.grid_y < 0) LbLayout.offset_y = -LbLayout.offset_y;
}

// Steps back from the cursor by (cx, cy), slanted, turned and scaled like label text, so that this
// point of the symbol falls where the cursor was.
void smCursor(S32 cx, S32 cy) {
    if (LbFonts.cpf_LBslant != 0 &&
        (CpfLabels.cpf_DVpath == 0 || CpfLabels.cpf_DVpath == 2 || McHpgl16(kMcSBmode) == 0))
        cx = Sat(S64(cx) + longMulFix(cy, LbFonts.cpf_LBslant));
    S32 dx, dy;
    Turned(cx, cy, &dx, &dy);
    MoveCursor(-S64(dx), -S64(dy));
}

// Sorts the current code: 2 means a glyph whose index is now in pi_Ch, 1 a blank that takes room,
// -1 nothing to print. pi_Ch is overwritten, so a caller must load the code again before each
// call.
int printable() {
    if (JpcControl.ubTextParsingMethod != 0 && RqRequest.unicode_id >= FmCurrent.fm_ChFirst) {
        PaValue.pi_Ch = U8(RqRequest.unicode_id - FmCurrent.fm_ChFirst);
        return 2;
    }
    U16 c = PaValue.pi_Ch;
    if (CpfLabels.cpf_TDmode == 0 && (c == 0 || (c >= 7 && c <= 15))) return -1;
    if (FmCurrent.fm_Iso != 0) {
        if (c >= 0x80) return CpfLabels.cpf_TDmode == 1 ? 1 : -1;
        c = ptx_IsoCode(FmCurrent.fm_Iso, c);
    }
    // fm_ChLast is compared with the distance from fm_ChFirst, not with the code itself. With 32
    // and 95, code 65 passes as index 33 and 127 is the last one accepted.
    if (c >= FmCurrent.fm_ChFirst && S32(c) - FmCurrent.fm_ChFirst <= FmCurrent.fm_ChLast) {
        PaValue.pi_Ch = U8(c - FmCurrent.fm_ChFirst);
        return 2;
    }
    PaValue.pi_Ch = 0;
    return CpfLabels.cpf_TDmode == 1 ? 1 : -1;
}

void calcLO(const U8* text, int n) {
    for (int i = 0; i < n; ++i) {
        const U8 c = text[i];
        // Loaded anew for each character, since printable replaces it with a glyph index.
        PaValue.pi_Ch = c;
        RqRequest.unicode_id = c;
        const int cls = c == 0x20 ? 1 : printable();
        if (cls == -1) {
            // Control codes still act here, as backspace, tab or font shift, but get no width of
            // their own.
            totalWidthHeight(c, LbFonts.lbDeltaX, -1);
            continue;
        }
        // Outline characters are measured like their bitmaps: the same glyph at the same size.
        if (cls == 2 && rq_HPGLGetChar(2, c) > 0) {
            S32 dx = RqCallbacks.cpf_deltaX, w = RqCallbacks.cpf_charWidth, l = RqCallbacks.cpf_leftOffset;
            // The advance, width and left edge must be scaled together, or the right blank worked
            // out below would not fit the character.
            if (LbFonts.scalefactor != kOne)
                dx = longMulFix(dx, LbFonts.scalefactor), w = longMulFix(w, LbFonts.scalefactor),
                l = longMulFix(l, LbFonts.scalefactor);
            LbLayout.centerOffset = l + w / 2;
            LbLayout.offset_x = l;
            S32 a = LbFonts.x_spacing;
            if (LbFonts.spacing != 0) {
                // The extra space is a fraction of the advance: cpf_ESwidth 16384 turns 160 into
                // 200. Without a given size the advance is then cut to whole pixels, here 192.
                a = longMulFix(dx, kOne + CpfLabels.cpf_ESwidth);
                if (!lb_SizeGiven()) a = a / 16 * 16;
            }
            processHeightWidth(a, w, l, Sat(S64(a) - l - w));
            totalWidthHeight(c, a, 2);
            continue;
        }
        // Spaces, and characters for which no glyph was obtained, count as blank over the whole
        // spacing.
        processHeightWidth(LbFonts.x_spacing, 0, 0, LbFonts.x_spacing);
        spaceCursor();
    }
}

const ModuleHooks kHooks("lb_layout", {
    FRESH_HOOK(LbLayout),
});
