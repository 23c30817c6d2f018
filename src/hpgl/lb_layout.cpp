// Label layout: two passes per line (measure, then draw), the label origin and the cursor moves.
#include "hpgl/lb_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lb_fonts.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lib_fixed.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/rq_request.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "base/pa_value.hpp"
#include "pcl/jpc_control.hpp"

namespace {

constexpr S32 kOne = 65536;
constexpr S32 kUnknown = 0x7FFFFFFF;
constexpr U8 kBs = 8, kHt = 9, kLf = 10, kCr = 13, kSo = 14, kSi = 15;

bool Drawing() { return drawCharFlag == 1; }
bool Vertical() { return cpf_DVpath == 1 || cpf_DVpath == 3; }
int characters = 0;  // characters measured in the line so far

// A 64-bit sum kept to 32 bits: a label far off the page saturates instead of wrapping.
S32 Sat(S64 v) { return S32(std::clamp<S64>(v, -INT32_MAX, INT32_MAX)); }
void MoveCursor(S64 dx, S64 dy) {
    cpf_strx = Sat(cpf_strx + dx);
    cpf_stry = Sat(cpf_stry + dy);
}
void AdvanceTotals(S32 dx, S32 dy) {
    total_width = Sat(S64(total_width) + dx);
    total_height = Sat(S64(total_height) + dy);
}
// A length in the label frame turned by the direction and scaled by the ratios.
void Turned(S32 x, S32 y, S32* ox, S32* oy) {
    if (cpf_run != kOne) {
        const S32 tx = Sat(S64(longMulFix(x, cpf_run)) - longMulFix(y, cpf_rise));
        y = Sat(S64(longMulFix(x, cpf_rise)) + longMulFix(y, cpf_run));
        x = tx;
    }
    *ox = longMulFix(x, ratioX);
    *oy = longMulFix(y, ratioY);
}

// The distance of a tab's next stop: a zero tab length moves nothing.
S32 TabStep(S64 u, S64 t) {
    if (t == 0) return 0;
    return S32(u >= 0 ? t - u % t : (-u) % t);
}

S32 CrX16() { return lib_ToS32(double(cpf_crx) * 16.0); }
S32 CrY16() { return lib_ToS32(double(cpf_cry) * 16.0); }

void ClearMeasure() {
    drawCharFlag = 0;
    characters = 0;
    total_width = total_height = rightWidth = topHeight = 0;
    firstDeltaX = firstDeltaY = lastDeltaX = lastDeltaY = 0;
    oldFirstDeltaX = oldFirstDeltaY = kUnknown;
    prev_dx = prev_dy = 0;
    backSpace = 0;
    lastBackspace = 0;
    maxCharWidth = max_height = 0;
    centerOffset = lastco = 0;
    offset_x = offset_y = 0;
}

bool IsStickGlyph(U8 c) { return (c >= 0x21 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE && symbolset != 21); }

// The measuring pass of the stick (kind 0) and arc (kind 3) fonts.
void MeasureStroke(const U8* text, int n) {
    for (int i = 0; i < n; ++i) {
        const U8 c = text[i];
        if (cpf_TDmode == 0) {
            if (c == kSo || c == kSi) {
                if (fonttype == kKindArc) totalWidthHeight(c, x_spacing, -1);
                continue;
            }
            if (c < 0x20) {
                totalWidthHeight(c, x_spacing, -1);
                continue;
            }
            if (c >= 0x80 && (c <= 0x9F || symbolset == 21)) continue;
        }
        const bool glyph = IsStickGlyph(c);
        if (fonttype == kKindArc) {
            S32 a = 0, l = 0, r = 0;
            if (glyph && lb_ArcMetrics(c, &a, &l, &r)) {
                const S32 width = S32((S64(r) + 1 - l) * 3 / 4);
                centerOffset = l + width / 2;
                offset_x = l;
                processHeightWidth(a, width, l, Sat(S64(a) - r));
                x_spacing = a;
                totalWidthHeight(c, a, 2);
            } else {
                lb_ArcMetrics(0x20, &a, &l, &r);
                x_spacing = a;
                char_width = 0;
                processHeightWidth(a, 0, 0, a);
                spaceCursor();
            }
            continue;
        }
        processHeightWidth(x_spacing, char_width, 0, Sat(S64(x_spacing) - char_width));
        if (glyph) {
            centerOffset = char_width;
            offset_x = 0;
            totalWidthHeight(c, x_spacing, 2);
        } else {
            spaceCursor();
        }
    }
}

// The first visible edge after a backspace, overstrike or tab: the blank before the line shrinks.
void LowerFirst(S32 x) {
    firstDeltaX = Sat(std::min<S64>(firstDeltaX, S64(x) + total_width));
    firstDeltaY = std::min(firstDeltaY, total_height);
}

void DrawLine(const U8* text, int n) {
    prev_dx = prev_dy = 0;
    centerOffset = 0;
    backSpace = 0;
    lastBackspace = 0;
    drawCharFlag = 1;
    startX = cpf_strx;
    startY = cpf_stry;
    for (int i = 0; i < n; ++i) {
        const U8 c = text[i];
        if (ubTextParsingMethod != 0 && c >= 0x80) {
            if (i + 1 >= n) break;  // a lead byte without its low byte ends the line
            unicode_id = U16((c << 8) | text[++i]);
            drawChar(unicode_id);
            continue;
        }
        unicode_id = c;
        drawChar(c);
    }
}

void EndOfLine(S32 sx, S32 sy) {
    const U16 lo = cpf_LOposition;
    auto in = [lo](std::initializer_list<U16> set) { return std::find(set.begin(), set.end(), lo) != set.end(); };
    S32 ex = 0, ey = 0;
    switch (cpf_DVpath) {
        case 0:
            if (in({1, 2, 3, 11, 12, 13, 21})) ex = longMulFix(total_width, cpf_run), ey = longMulFix(total_width, cpf_rise);
            break;
        case 1:
            if (in({3, 6, 9, 13, 16, 19}))
                ex = longMulFix(total_height, cpf_rise), ey = -longMulFix(total_height, cpf_run);
            break;
        case 2:
            if (in({7, 8, 9, 17, 18, 19}))
                ex = -longMulFix(total_width, cpf_run), ey = -longMulFix(total_width, cpf_rise);
            break;
        default:
            if (in({1, 4, 7, 11, 14, 17, 21}))
                ex = -longMulFix(total_height, cpf_rise), ey = longMulFix(total_height, cpf_run);
            break;
    }
    cpf_strx = Sat(S64(sx) + longMulFix(ex, ratioX));
    cpf_stry = Sat(S64(sy) + longMulFix(ey, ratioY));
}

}  // namespace

void lb_Label() {
    if (HpglDb.db_PM_mode == 1) {
        do cpi_getstr();
        while (!cpi_LBend);
        return;
    }
    bitmap_flag = cpf_slant == 0 || McHpgl16(kMcSBmode) == 1 ? 1 : 0;
    lb_PrepareFonts(true);
    const U16 roundJoin = HpglDb.db_RoundJoinTag;
    HpglDb.db_RoundJoinTag = 0;
    initCF();
    calcPenWidth();
    processCF();
    cpf_strx = lib_ToS32(std::round(double(HpglDb.db_cur_penx) * 16.0));
    cpf_stry = lib_ToS32(std::round(double(HpglDb.db_cur_peny) * 16.0));
    SMflag = 0;
    tabFlag = 0;
    rq_Caller = kRqCallerLabel;
    do {
        const int n = cpi_getstr();
        const U8* text = cpi_LBstring;
        if (cpf_TDmode == 1) {
            print_label(text, n);
            continue;
        }
        int start = 0;
        for (int i = 0; i < n; ++i) {
            if (text[i] != kCr && text[i] != kLf) continue;
            print_label(text + start, i - start);
            if (text[i] == kLf) {
                MoveCursor(lf_dx, lf_dy);
                cpf_crx += float(lf_dx) / 16.0f;
                cpf_cry += float(lf_dy) / 16.0f;
            } else {
                cpf_strx = CrX16();
                cpf_stry = CrY16();
            }
            backSpace = 0;
            start = i + 1;
        }
        print_label(text + start, n - start);
    } while (!cpi_LBend);
    rq_Caller = 0;
    restoreCF();
    Set_Pattern(S16(HpglDb.db_SV_type), S16(HpglDb.db_SV_patNum), 1);
    HpglDb.db_RoundJoinTag = roundJoin;
    if (Uev_ObjectList()) flush_scan_run_rgb_objectlist();
    cpg_LBmove(float(cpf_strx) / 16.0f, float(cpf_stry) / 16.0f);
}

void print_label(const U8* text, int n) {
    if (cpf_TDmode == 0) {
        while (n > 0 && text[0] == kBs) ++text, --n;
        if (n > 0 && text[n - 1] == kBs) --n;
    }
    if (n <= 0) return;
    const S32 sx = cpf_strx, sy = cpf_stry;
    const U16 slot = McVar.activeSlot;
    ClearMeasure();
    if (fonttype == kKindStick || fonttype == kKindArc)
        MeasureStroke(text, n);
    else
        calcLO(text, n);
    if (slot == 2)
        shiftIn(false);
    else
        shiftOut(false);
    if (grid_x < 0) {
        total_width = -total_width, firstDeltaX = -firstDeltaX, lastDeltaX = -lastDeltaX;
        maxCharWidth = -maxCharWidth;
    }
    if (grid_y < 0) {
        max_height = -max_height, total_height = -total_height, firstDeltaY = -firstDeltaY;
        lastDeltaY = -lastDeltaY;
    }
    if (!Vertical()) {
        LOcursor(max_height, Sat(S64(total_width) - firstDeltaX - lastDeltaX));
        if (cpf_DVpath == 0)
            lo_dx -= firstDeltaX;
        else
            lo_dx = Sat(S64(total_width) + lo_dx - lastDeltaX);
    } else {
        LOcursor(Sat(S64(total_height) - firstDeltaY - lastDeltaY), maxCharWidth);
        if (cpf_DVpath == 1)
            lo_dy = Sat(S64(total_height) + lo_dy - lastDeltaY);
        else
            lo_dy -= firstDeltaY;
    }
    if (cpf_LBslant != 0 && McHpgl16(kMcSBmode) == 0 && !Vertical())
        offset_x = Sat(S64(offset_x) + longMulFix(Sat(S64(offset_y) + lo_dy), cpf_LBslant));
    S32 dx, dy;
    Turned(Sat(S64(offset_x) + lo_dx), Sat(S64(offset_y) + lo_dy), &dx, &dy);
    MoveCursor(dx, dy);
    lastWidth = maxCharWidth / 2;
    if (fonttype == kKindStick && Vertical()) vertPathAdjust(grid_x < 0 ? -(char_width / 2) : char_width / 2);
    DrawLine(text, n);
    EndOfLine(sx, sy);
}

void totalWidthHeight(U16 code, S32 advance, int cls) {
    lbDeltaX = advance;
    if (cpf_TDmode == 1) {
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

void processHeightWidth(S32 a, S32 w, S32 l, S32 r) {
    const bool first = characters++ == 0;
    auto last = [&](S32 side) {
        const bool behind = total_width < rightWidth && S64(total_width) + a - r < rightWidth;
        lastDeltaX = behind ? Sat(S64(lastDeltaX) + a) : side;
    };
    switch (cpf_DVpath) {
        case 0:
            if (oldFirstDeltaX == kUnknown && (w != 0 || fonttype == kKindScalable)) firstDeltaX = oldFirstDeltaX = l;
            if (w > 0) max_height = std::max(max_height, char_height);
            last(r);
            break;
        case 2:
            if (first) firstDeltaX = oldFirstDeltaX = r;
            if (w > 0) max_height = std::max(max_height, char_height);
            last(l);
            break;
        default: {
            const S32 s = tabFlag ? prev_dy : y_spacing;
            if (first) firstDeltaY = oldFirstDeltaY = cpf_DVpath == 1 && !tabFlag ? y_spacing - char_height : 0;
            maxCharWidth = std::max(maxCharWidth, w);
            const bool behind = total_height < topHeight && S64(total_height) + s < topHeight;
            lastDeltaY = behind ? Sat(S64(lastDeltaY) + s) : 0;
            break;
        }
    }
}

void nextChCursor() {
    if (Drawing()) {
        backSpace = 0;
        lastBackspace = 0;
        MoveCursor(next_dx, next_dy);
        prev_dx = next_dx, prev_dy = next_dy;
        return;
    }
    if (backSpace == 0) {
        prev_dx = lbDeltaX, prev_dy = y_spacing;
    } else {
        if (lastBackspace) {
            const bool prop = cpf_DVpath == 0 && spacing == 1;
            LowerFirst(prop ? offset_x + lastco - centerOffset : offset_x);
        }
        --backSpace;
    }
    lastBackspace = 0;
    AdvanceTotals(prev_dx, prev_dy);
}

void prevChCursor() {
    if (prev_dx == 0 && prev_dy == 0) return;
    if (Drawing()) {
        MoveCursor(-S64(prev_dx), -S64(prev_dy));
        if (cpf_DVpath == 0) lastWidth = centerOffset;
    } else {
        rightWidth = std::max(rightWidth, Sat(S64(total_width) - lastDeltaX));
        topHeight = std::max(topHeight, Sat(S64(total_height) - lastDeltaY));
        AdvanceTotals(-prev_dx, -prev_dy);
        lastDeltaX = Sat(S64(lastDeltaX) - prev_dx);
        lastDeltaY = Sat(S64(lastDeltaY) - prev_dy);
        lastco = centerOffset;
    }
    ++backSpace;
    lastBackspace = 1;
}

void spaceCursor() {
    const S32 half = (fonttype == kKindStick ? char_width : hmi) / 2;
    if (Drawing()) {
        if (backSpace > 0 && cpf_DVpath == 0) {
            --backSpace;
            if (spacing == 1) vertPathAdjust(hmi / 2);
        }
        MoveCursor(space_dx, space_dy);
        prev_dx = space_dx, prev_dy = space_dy;
        centerOffset = half;
        backSpace = 0;
        lastBackspace = 0;
        return;
    }
    if (backSpace == 0) {
        prev_dx = x_spacing, prev_dy = y_spacing;
    } else {
        --backSpace;
        LowerFirst(cpf_DVpath == 0 && spacing == 1 ? lastco : 0);
    }
    lastBackspace = 0;
    AdvanceTotals(prev_dx, prev_dy);
    centerOffset = half;
}

void moveHTCursor() {
    backSpace = 0;
    lastBackspace = 0;
    const int req = lb_CurRequest();
    if (Drawing()) {
        const S32 tx = ReqS32(req, kReqTabX), ty = ReqS32(req, kReqTabY);
        auto step = [](S64 u, S32 t) {
            const S64 at = std::llabs(t), au = std::llabs(u);
            const bool same = (u >= 0 && t > 0) || (u <= 0 && t < 0);
            return S32(same ? at - au % at : au % at);
        };
        if (tx != 0) {
            prev_dx = step(S64(cpf_strx) - lo_dx - CrX16(), tx);
            prev_dy = lib_ToS32(std::fabs(double(prev_dx) * double(tangent)));
        } else if (ty != 0) {
            prev_dy = step(S64(cpf_stry) - lo_dy - CrY16(), ty);
            prev_dx = 0;
        } else {
            prev_dx = prev_dy = 0;  // a zero tab moves nothing
        }
        if (tx < 0) prev_dx = -prev_dx;
        if (ty < 0) prev_dy = -prev_dy;
        MoveCursor(prev_dx, prev_dy);
        return;
    }
    if (spacing == 0) firstDeltaX = std::min(firstDeltaX, total_width);
    firstDeltaY = std::min(firstDeltaY, total_height);
    const S64 t = std::llabs(S64(ReqS32(req, kReqTabLen)));
    const S64 dx = S64(cpf_strx) - CrX16(), dy = S64(cpf_stry) - CrY16();
    S64 u, v;
    if (cpf_run == kOne) {
        u = dx + total_width;
        v = dy + total_height;
    } else if (cpf_run == 0) {
        u = dy + total_width;
        v = S64(total_height) - dx;
    } else {
        const double run = double(cpf_run) / 65536.0;
        u = S64(double(dx) / run) + total_width;
        v = S64(double(dy) / run) + total_height;
    }
    prev_dx = TabStep(u, t);
    prev_dy = TabStep(v, 8 * S64(y_spacing));
    tabFlag = 1;
    processHeightWidth(prev_dx, 1, 0, prev_dx);
    tabFlag = 0;
    AdvanceTotals(prev_dx, prev_dy);
}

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
            if (fonttype == kKindStick) vertPathAdjust(grid_x < 0 ? -(char_width / 2) : char_width / 2);
            return 1;
        default: return 0;
    }
}

void vertPathAdjust(S32 c) {
    if (!(Vertical() || (cpf_DVpath == 0 && backSpace > 0))) return;
    const S32 d = Sat(S64(lastWidth) - c);
    S32 x = longMulFix(d, cpf_run), y = longMulFix(d, cpf_rise);
    if (ratioX != kOne) x = longMulFix(x, ratioX);
    if (ratioY != kOne) y = longMulFix(y, ratioY);
    MoveCursor(x, y);
    lastWidth = c;
}

void LOcursor(S32 h, S32 w) {
    S32 d = std::abs(ReqS32(lb_CurRequest(), kReqSetSize));
    d = fonttype == kKindStick ? d / 3 : d / 4;
    const U16 lo = cpf_LOposition;
    const int col = lo == 21 ? 0 : (lo % 10 - 1) / 3;  // 0 left, 1 centre, 2 right
    const int row = lo == 21 ? 0 : (lo % 10 - 1) % 3;  // 0 bottom, 1 middle, 2 top
    lo_dx = col == 0 ? 0 : col == 1 ? -(w / 2) : -w;
    lo_dy = row == 0 ? 0 : row == 1 ? -(h / 2) : -h;
    offset_x = offset_y = 0;
    if (lo > 10 && lo < 20) {
        offset_x = col == 0 ? d : col == 2 ? -d : 0;
        offset_y = row == 0 ? d : row == 2 ? -d : 0;
    } else if (lo == 21) {
        offset_x = firstDeltaX;
    }
    if (grid_x < 0) offset_x = -offset_x;
    if (grid_y < 0) offset_y = -offset_y;
}

void smCursor(S32 cx, S32 cy) {
    if (cpf_LBslant != 0 && (cpf_DVpath == 0 || cpf_DVpath == 2 || McHpgl16(kMcSBmode) == 0))
        cx = Sat(S64(cx) + longMulFix(cy, cpf_LBslant));
    S32 dx, dy;
    Turned(cx, cy, &dx, &dy);
    MoveCursor(-S64(dx), -S64(dy));
}

int printable() {
    if (ubTextParsingMethod != 0 && unicode_id >= fm_ChFirst) {
        pi_Ch = U8(unicode_id - fm_ChFirst);
        return 2;
    }
    U16 c = pi_Ch;
    if (cpf_TDmode == 0 && (c == 0 || (c >= 7 && c <= 15))) return -1;
    if (fm_Iso != 0) {
        if (c >= 0x80) return cpf_TDmode == 1 ? 1 : -1;
        c = ptx_IsoCode(fm_Iso, c);
    }
    if (c >= fm_ChFirst && S32(c) - fm_ChFirst <= fm_ChLast) {
        pi_Ch = U8(c - fm_ChFirst);
        return 2;
    }
    pi_Ch = 0;
    return cpf_TDmode == 1 ? 1 : -1;
}

void calcLO(const U8* text, int n) {
    for (int i = 0; i < n; ++i) {
        const U8 c = text[i];
        pi_Ch = c;
        unicode_id = c;
        const int cls = c == 0x20 ? 1 : printable();
        if (cls == -1) {
            totalWidthHeight(c, lbDeltaX, -1);
            continue;
        }
        // Outline characters are measured like their bitmaps: the same glyph at the same size.
        if (cls == 2 && rq_HPGLGetChar(2, c) > 0) {
            S32 dx = cpf_deltaX, w = cpf_charWidth, l = cpf_leftOffset;
            if (scalefactor != kOne) dx = longMulFix(dx, scalefactor), w = longMulFix(w, scalefactor), l = longMulFix(l, scalefactor);
            centerOffset = l + w / 2;
            offset_x = l;
            S32 a = x_spacing;
            if (spacing != 0) {
                a = longMulFix(dx, kOne + cpf_ESwidth);
                if (!lb_SizeGiven()) a = a / 16 * 16;
            }
            processHeightWidth(a, w, l, Sat(S64(a) - l - w));
            totalWidthHeight(c, a, 2);
            continue;
        }
        processHeightWidth(x_spacing, 0, 0, x_spacing);
        spaceCursor();
    }
}
