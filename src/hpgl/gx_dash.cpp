/*
 * Draws strokes in dash patterns, carrying the phase (the current element, what is left of it and
 * what is left of the repetition) in GxDash from one segment to the next. Stroke geometry arrives
 * through GxStroke.gx_state: gx_StrokeDashPath sets the band corners and any join at p1, DashLine
 * walks from p1 to p2 and moves the phase, and gx_CloseDashPath joins or ends the path.
 * gx_pseudoDraw moves the phase by similar arithmetic without output. The residues are lengths
 * within one particular pattern, so a changed pattern calls for a restart.
 */
#include "hpgl/gx_dash.hpp"

#include <algorithm>
#include <cmath>

#include "base/hooks.hpp"
#include "base/types.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_output.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lib_fixed.hpp"

namespace {

constexpr S64 kNotWalked = 656;     // 0.01 pixel: shorter distances are not walked
constexpr S32 kHalfPixel = 0x8000;  // a dash this far along earns the path's end line end

TY_LINE_STATE& L() { return CpiPens.cpi_Line; }
StrokeState& gx = GxStroke.gx_state;

bool IsGap(int k) { return (k & 1) != 0; }
S16 PenTypeOf(int k) { return IsGap(k) ? 0 : 1; }
// The clamp keeps element indexes inside the table whatever length is stored; zero or less counts
// as an empty pattern, which DashLine draws solid.
int Count() { return std::max<int>(0, std::min<int>(L().db_LT_Act_length, kLtEntries)); }
// Line type 1 with its fixed pattern: dots only.
bool FixedDots() { return L().db_LT_type == 1 && L().db_LT_typeTag == 1 && L().db_LT_patternB_length[1] == 0; }
bool Adaptive() { return L().db_LT_typeTag == 0; }
// The current dash has already begun (less than its full length is left).
bool DashBegun(const S32* pattern) {
    return GxDash.db_DashPenType == 1 && GxDash.gx_LT_gapResidue != pattern[GxDash.gx_LT_gapPtr];
}
// Element 0 of a pattern with an odd element count: the half dashes of an adaptive pattern meet.
bool HalfDashesMeet() { return GxDash.gx_LT_gapPtr == 0 && (Count() & 1) != 0; }

void Restart(const S32* pattern) {
    // The repetition length comes from db_LT_length_PF and is not summed from the elements, so the
    // pattern passed in must be the one that length describes.
    GxDash.gx_LT_patResidue = L().db_LT_length_PF;
    GxDash.gx_LT_gapPtr = 0;
    GxDash.gx_LT_gapResidue = pattern[0];
    GxDash.db_DashPenType = 1;
}

// Steps to the next element; past the end of the pattern the phase restarts.
void NextElement(const S32* pattern) {
    // Only a restart changes db_DashPenType here. After any other step it still tells what was
    // drawn last, which DashLine relies on when it looks for a dot at p2.
    if (++GxDash.gx_LT_gapPtr >= Count()) {
        Restart(pattern);
        return;
    }
    GxDash.gx_LT_gapResidue = pattern[GxDash.gx_LT_gapPtr];
}

// The walk along the current segment: positions are distances from p1 (16.16) along its
// direction.
class DashWalk {
public:
    // length is the distance from p1 to p2 in 16.16 units and must not be zero; DashLine returns
    // before this for an empty segment.
    DashWalk(const S32* pattern, bool thin, double length) : pattern_(pattern), thin_(thin) {
        const FixPt v = gx_FixSub(gx.p2, gx.p1);
        ux_ = double(v.x) / length;
        uy_ = double(v.y) / length;
    }

    S64 pos = 0;

    // Each point is computed from p1 rather than from the point before it, so rounding does not
    // build up along a segment with many dashes.
    FixPt At(S64 d) const {
        return {gx_Add(gx.p1.x, lib_ToS32(double(d) * ux_)), gx_Add(gx.p1.y, lib_ToS32(double(d) * uy_))};
    }
    // A gap over len; the line end closing the dash before it when asked.
    void Gap(S64 len, bool closeEnd) {
        // The line end goes at the old position, where the dash stopped, so it must come before
        // pos advances.
        if (closeEnd) End(1, At(pos));
        pos += len;
        GxDash.db_DashPenType = 0;
    }
    // A dash over len, with its start line end when asked.
    void Dash(S64 len, bool startEnd) {
        const FixPt a = At(pos), b = At(pos + len);
        if (thin_) {
            PutVec(a, b);
        } else {
            gx_DrawDashRec(a, b);
            if (startEnd) End(2, a);
        }
        pos += len;
        GxDash.db_DashPenType = 1;
    }
    void Dot(FixPt p, bool startEnd) {
        if (thin_) {
            Put_Dot_Full(p.x, p.y);
        } else {
            gx_DrawDashVec(p.x, p.y);
            if (startEnd) End(2, p);
        }
        GxDash.db_DashPenType = 1;
    }
    // Element k from `rest` of it on, drawn whole: gaps close the dash before them when they are
    // at their start, dashes and dots get their start line end.
    void Whole(int k, S64 rest) {
        // A gap entered partway closed its dash when it began, perhaps on an earlier segment, so
        // the line end is asked for only when the whole gap is still ahead.
        const S32 full = pattern_[k];
        if (IsGap(k))
            Gap(rest, rest == full || full == 0);
        else if (full == 0)
            Dot(At(pos), true);
        else
            Dash(rest, true);
    }

private:
    void End(int side, FixPt p) const {
        if (thin_ || !gx_Wide()) return;
        gx_PutEndPair(side, p.x, p.y);
    }

    const S32* pattern_;
    bool thin_;
    double ux_ = 0.0, uy_ = 0.0;
};

// Splits the segment into what is left of the current repetition, whole repetitions, and a
// remainder walked element by element. With P = 10, R = 4 and a length of 27 pixels, 4 finish the
// repetition, whole is 2, rest is 3 and the new R is 7.
void DashLine(const S32* pattern, bool thin) {
    const FixPt v = gx_FixSub(gx.p2, gx.p1);
    if (v.x == 0 && v.y == 0) return;
    const double length = std::sqrt(double(v.x) * double(v.x) + double(v.y) * double(v.y));
    if (!gx_Dashed() || Count() == 0) {  // a pattern shorter than a pixel draws solid
        if (thin)
            PutVec(gx.p1, gx.p2);
        else
            gx_DrawDashRec(gx.p1, gx.p2);
        return;
    }
    const S32 count = Count();
    const S64 P = L().db_LT_length_PF;
    const S64 Lf = S64(float(length / 65536.0) * 65536.0);
    S64 R = GxDash.gx_LT_patResidue;
    // The division truncates toward zero, so d is 0 when the segment ends less than a pixel before
    // or after the end of the repetition. The repetition is then finished, and a negative rest
    // simply skips the last loop.
    const S64 d = (Lf - R) / 65536;
    S64 whole = 0, rest;
    const bool finish = d >= 0;
    if (d < 0) {
        R -= Lf;
        rest = Lf;
    } else if (d == 0) {
        rest = Lf - R;
        R = P;
    } else {
        whole = (Lf - R) / P;
        rest = Lf - R - whole * P;
        R = P - rest;
        if (R == 0 && rest >= kNotWalked) ++whole, R = P, rest = 0;
    }
    DashWalk walk(pattern, thin, length);
    if (finish) {
        // The current repetition: the current element from its rest, then the others in full.
        const int k = GxDash.gx_LT_gapPtr;
        // A dash or dot continued here gets no start line end.
        const S32 full = pattern[k];
        if (IsGap(k))
            walk.Gap(GxDash.gx_LT_gapResidue, GxDash.gx_LT_gapResidue == full || full == 0);
        else if (full == 0)
            walk.Dot(walk.At(walk.pos), false);
        else
            walk.Dash(GxDash.gx_LT_gapResidue, false);
        for (int e = k + 1; e < count; ++e) walk.Whole(e, pattern[e]);
        // Whole repetitions; the hatch lines' patterns pass over their leading dot.
        int first = 0;
        // The gap after the skipped dot is still passed, but without closing a dash: with 4
        // elements each whole repetition is gap 1, dash 2, gap 3.
        if (HpglDb.db_LT_GpmDashTag) {
            first = 1;
            if ((count & 1) == 0 && count > 1) first = 2;
        }
        for (S64 n = 0; n < whole; ++n) {
            if (first == 2) walk.Gap(pattern[1], false);
            for (int e = first; e < count; ++e) walk.Whole(e, pattern[e]);
        }
        GxDash.gx_LT_gapPtr = 0;
        GxDash.gx_LT_gapResidue = pattern[0];
        GxDash.db_DashPenType = 1;
    }
    // The rest of the segment.
    S64 left = rest;
    // Elements of length 0 use up no distance, so the guard bounds the steps where left does not
    // shrink.
    for (int guard = 0; left >= kNotWalked && guard < 4 * kLtEntries + 4; ++guard) {
        const int k = GxDash.gx_LT_gapPtr;
        const S64 r = GxDash.gx_LT_gapResidue;
        if (r > left) {
            if (IsGap(k))
                walk.Gap(left, r == pattern[k]);
            else
                walk.Dash(left, true);
            GxDash.gx_LT_gapResidue = S32(r - left);
            left = 0;
            // Less than 0.01 pixel counts as used up. If the step wraps round to a leading dot,
            // that dot falls on p2: it is drawn now and stepped over, so the next segment does not
            // draw it again.
            if (GxDash.gx_LT_gapResidue < kNotWalked) {
                NextElement(pattern);
                if (!IsGap(GxDash.gx_LT_gapPtr) && pattern[GxDash.gx_LT_gapPtr] == 0 &&
                    GxDash.db_DashPenType == 1) {
                    walk.Dot(gx.p2, true);
                    NextElement(pattern);
                }
            }
            break;
        }
        walk.Whole(k, r);
        left -= r;
        NextElement(pattern);
    }
    if (GxDash.gx_LT_gapPtr >= count) Restart(pattern);
    // Stored last because Restart, also reached through NextElement, overwrites the residue with a
    // full repetition.
    GxDash.gx_LT_patResidue = S32(R);
}

}  // namespace

bool gx_Dashed() {
    // The length test also keeps the repetition length from being zero where DashLine and
    // gx_pseudoDraw divide by it, so both ask this first.
    return HpglDb.db_LT_noType == 0 && L().db_LT_type != 0 && L().db_LT_length_PF >= kFixOne;
}

// Clears the hatch tag as well, so a caller that wants the leading dot passed over has to set the
// tag after this call.
void reset_LT_data(const S32* pattern) {
    Restart(pattern);
    HpglDb.db_LT_GpmDashTag = 0;
}

void gx_reset_LT_data() {
    if (HpglDb.db_LT_noType == 0) reset_LT_data(L().db_LT_Act_array);
}

// There is one slot, so a second save replaces the first. The pen type is not saved, since
// gx_restore_LT_residue derives it from the element index.
void gx_save_LT_residue() {
    GxDash.gx_LT2_patResidue = GxDash.gx_LT_patResidue;
    GxDash.gx_LT2_gapPtr = GxDash.gx_LT_gapPtr;
    GxDash.gx_LT2_gapResidue = GxDash.gx_LT_gapResidue;
    L().db_LT_cursor_x = HpglDb.db_cur_penx;
    L().db_LT_cursor_y = HpglDb.db_cur_peny;
    L().db_LT_restore_flag = 1;
}

void gx_restore_LT_residue() {
    GxDash.gx_LT_patResidue = GxDash.gx_LT2_patResidue;
    GxDash.gx_LT_gapPtr = GxDash.gx_LT2_gapPtr;
    GxDash.gx_LT_gapResidue = GxDash.gx_LT2_gapResidue;
    L().db_LT_restore_flag = 0;
    GxDash.db_DashPenType = PenTypeOf(GxDash.gx_LT_gapPtr);
}

// Shrinks the pattern so that a whole number of repetitions fills the segment: length 25 with P =
// 10 gives n = 3 and a fitted length of 8.33, and a segment shorter than P gets one repetition.
// The nominal lengths are kept in GxDash and must be put back before the next fit, which would
// otherwise start from the fitted ones. The phase is not restarted here.
void calc_length_Neg(float length) {
    TY_LINE_STATE& l = L();
    GxDash.db_LT_NegLen_PF = l.db_LT_length_PF;
    GxDash.db_LT_NegLen_Flt = l.db_LT_FltLen_PF;
    const float P = l.db_LT_FltLen_PF;
    float fitted = length;
    if (P > 0.0f) {  // a pattern of no length has nothing to fit
        const float q = length / P;
        if (q >= 1.0f) {
            float n = std::floor(q);
            if (q - n > 0.01f || length - P * n > 0.0f) n += 1.0f;
            fitted = length / n;
        }
    }
    l.db_LT_FltLen_PF = fitted;
    l.db_LT_length_PF = lib_ToS32(double(fitted) * 65536.0);
    // The elements are scaled from db_LT_Act_array2 each time, not from the last result, so
    // repeated fits do not add up rounding.
    for (int k = 0; k < Count(); ++k) l.db_LT_Act_array[k] = lib_FixMul(l.db_LT_Act_array2[k], l.db_LT_length_PF);
}

void gx_pseudoDraw(const S32* pattern, float x1, float y1, float x2, float y2) {
    if (x1 == x2 && y1 == y2) return;
    if (!gx_Dashed() || Count() == 0) return;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double P = double(L().db_LT_length_PF) / 65536.0;
    const double R = double(GxDash.gx_LT_patResidue) / 65536.0;
    const double d = std::trunc(length - R);
    double walk;
    // An end less than a pixel from the end of the repetition counts as exactly there, as in
    // DashLine.
    if (d == 0.0) {
        Restart(pattern);
        return;
    }
    if (d < 0.0) {
        GxDash.gx_LT_patResidue = lib_ToS32((R - length) * 65536.0);
        walk = length;
    } else {
        // With P = 10, R = 4 and a length of 27, m is 2 and r is 3: the phase restarts, 7 are left
        // of the repetition, and 3 are walked through the elements below.
        const double m = std::trunc((length - R) / P);
        const double r = m < 1.0 ? length - R : length - R - m * P;
        Restart(pattern);
        GxDash.gx_LT_patResidue = lib_ToS32((P - r) * 65536.0);
        if (m >= 1.0 && std::trunc(r) == 0.0) return;
        walk = r;
    }
    S64 left = S64(walk * 65536.0);
    // Stopping at left == 0 leaves a dot that falls exactly on the end point as the current
    // element, still to be drawn.
    for (int guard = 0; left != 0 && GxDash.gx_LT_gapResidue <= left && guard < 4 * kLtEntries + 4; ++guard) {
        left -= GxDash.gx_LT_gapResidue;
        // Wraps by hand because Restart would overwrite the repetition residue set above.
        if (++GxDash.gx_LT_gapPtr >= Count()) GxDash.gx_LT_gapPtr = 0;
        GxDash.gx_LT_gapResidue = pattern[GxDash.gx_LT_gapPtr];
    }
    if (GxDash.gx_LT_gapResidue > left) GxDash.gx_LT_gapResidue = S32(GxDash.gx_LT_gapResidue - left);
    GxDash.db_DashPenType = PenTypeOf(GxDash.gx_LT_gapPtr);
}

void gx_DrawDashLine(const S32* pattern) { DashLine(pattern, false); }
void gx_DashVec(const S32* pattern) { DashLine(pattern, true); }

void gx_DrawDashVec(S32 x, S32 y) {
    const FixPt p{x, y};
    PutVec(gx_FixAdd(p, gx.width), gx_FixSub(p, gx.width));
}

void gx_PutEndPair(int side, S32 x, S32 y) {
    const FixPt p{x, y};
    gx_PutEnd(side, gx_FixAdd(p, gx.width), gx_FixSub(p, gx.width), p, gx.cap);
}

void gx_DrawType0() {
    if (gx.code1 != 0) return;  // the point lies outside the window
    if (HpglDb.db_pen_fixwidth == 0) {
        Put_Dot_Full(gx.p1.x, gx.p1.y);
        return;
    }
    // A pen with width gives a line across the pen, and a wide one also a line end on either side
    // of it, so a dot without length still gets its shape.
    gx_DrawDashVec(gx.p1.x, gx.p1.y);
    if (gx_Wide() && L().db_endType != 1) {
        gx_PutEndPair(2, gx.p1.x, gx.p1.y);
        gx_PutEndPair(1, gx.p1.x, gx.p1.y);
    }
}

void gx_DashJoin() {
    const S32* pattern = L().db_LT_Act_array;
    gx.oldDel = gx.curDel;
    gx.curDel = gx.fixdel;
    if (gx.code1 == 0) {
        gx.j0 = gx_FixAdd(gx.p1, gx.width);
        gx.j3 = gx_FixSub(gx.p1, gx.width);
        // Join type 6 starts the segment with a line end of its own. Types 1 to 5 make a joint
        // only where a dash runs through the corner.
        if (gx_Wide()) {
            const S16 join = L().db_joinType;
            if (join == 6 && GxDash.db_DashPenType == 1)
                gx_PutEndPair(2, gx.p1.x, gx.p1.y);
            else if (join >= 1 && join <= 5 && (DashBegun(pattern) || HalfDashesMeet()))
                gx_Joint();
        }
    }
    gx.oldTheta = gx.curTheta;
    // Until here j1 and j2 hold the far corners of the previous segment, so they are replaced only
    // after gx_Joint has run.
    gx.j1 = gx_FixAdd(gx.p2, gx.width);
    gx.j2 = gx_FixSub(gx.p2, gx.width);
}

// headTag is 1 for the first segment of a path, 2 once that is drawn and 0 after any further one;
// gx_CloseDashPath reads it to recognise a path of one segment.
void gx_StrokeDashPath() {
    const TY_LINE_STATE& l = L();
    const S32* pattern = l.db_LT_Act_array;
    const bool wide = gx_Wide();
    if (gx.headTag == 1) {
        gx.j0 = gx_FixAdd(gx.p1, gx.width);
        gx.j3 = gx_FixSub(gx.p1, gx.width);
        gx.j1 = gx_FixAdd(gx.p2, gx.width);
        gx.j2 = gx_FixSub(gx.p2, gx.width);
        if (wide && l.db_joinType == 6 && GxDash.db_DashPenType == 1 && gx.code1 == 0 && l.db_endType != 1)
            gx_PutEndPair(2, gx.p1.x, gx.p1.y);
        // The head is kept before gx_DrawDashLine moves the phase. Except for join type 6, the
        // start line end waits for gx_CloseDashPath, since a closed path may need a joint there
        // instead.
        gx_KeepHead();
        gx.curDel = gx.oldDel = gx.fixdel;
        gx.headTag = 2;
    } else {
        gx.headTag = 0;
        // An adaptive pattern may be at the full start of element 0 here and still need a joint:
        // with dash, gap, dash, the last dash of one segment meets the first of the next.
        if (GxDash.db_DashPenType == 1 && (DashBegun(pattern) || Adaptive())) {
            if (FixedDots()) {
                gx.oldDel = gx.curDel;
                gx.curDel = gx.fixdel;
                if (gx.code1 == 0 && wide) gx_PutEndPair(2, gx.p1.x, gx.p1.y);
                gx.oldTheta = gx.curTheta;
                gx.j1 = gx_FixAdd(gx.p2, gx.width);
                gx.j2 = gx_FixSub(gx.p2, gx.width);
            } else {
                gx_DashJoin();
            }
        } else {
            gx.oldDel = gx.curDel;
            gx.curDel = gx.fixdel;
            gx.oldTheta = gx.curTheta;
            gx.j0 = gx_FixAdd(gx.p1, gx.width);
            gx.j3 = gx_FixSub(gx.p1, gx.width);
            gx.j1 = gx_FixAdd(gx.p2, gx.width);
            gx.j2 = gx_FixSub(gx.p2, gx.width);
        }
    }
    gx_DrawDashLine(pattern);
    // The pen type is read after the drawing, so it tells whether p2 lies in a dash. Other joins
    // leave this end to the next segment or to gx_CloseDashPath.
    if (wide && gx.code2 == 0 && GxDash.db_DashPenType == 1 && (l.db_joinType == 6 || FixedDots()))
        gx_PutEnd(1, gx.j1, gx.j2, gx.p2, gx.cap);
}

// Expects p1, code1 and width to describe the last point of the path, and the head fields its
// first.
void gx_CloseDashPath() {
    const TY_LINE_STATE& l = L();
    const S32* pattern = l.db_LT_Act_array;
    const bool wide = gx_Wide();
    gx.j0 = gx_FixAdd(gx.headfix, gx.headWidth);
    gx.j3 = gx_FixSub(gx.headfix, gx.headWidth);
    auto bothEnds = [&] {
        if (l.db_endType == 1 || !wide) return;
        if (GxDash.db_DashPenType2 == 1 && gx.headjoinTag) gx_PutEnd(2, gx.j0, gx.j3, gx.headfix, gx.headCap);
        // Avoids a line end on a dash that has barely begun: of a 5 pixel dash, 4.75 left means
        // 0.25 drawn and no end, while 4.25 left means 0.75 drawn and an end.
        const bool progressed = GxDash.db_DashPenType == 1 &&
                                pattern[GxDash.gx_LT_gapPtr] - GxDash.gx_LT_gapResidue >= kHalfPixel;
        if (gx.code1 == 0 && (Adaptive() || progressed))
            gx_PutEnd(1, gx_FixAdd(gx.p1, gx.width), gx_FixSub(gx.p1, gx.width), gx.p1, gx.cap);
    };
    if (gx.headTag == 2) {
        bothEnds();
        return;
    }
    if (!wide) return;
    if (l.db_joinType == 6) {
        bothEnds();
        return;
    }
    // Dropping the low 8 bits compares positions in steps of 1/256 pixel, so small rounding
    // differences within a step still count as closed.
    constexpr S32 kNear = ~S32(0xFF);
    const bool closed =
        (gx.p1.x & kNear) == (gx.headfix.x & kNear) && (gx.p1.y & kNear) == (gx.headfix.y & kNear);
    if (closed) {
        if ((gx.headjoinTag || gx.code1 == 0) && (DashBegun(pattern) || HalfDashesMeet()) && !FixedDots()) {
            // For the closing joint the last segment takes the old role and the first segment the
            // current one, so the current angle and del must be copied before the head's replace
            // them.
            gx.oldTheta = gx.curTheta;
            gx.oldDel = gx.curDel;
            gx.curTheta = gx.headTheta;
            gx.curDel = gx.headDel;
            gx.j1 = gx_FixAdd(gx.p1, gx.width);
            gx.j2 = gx_FixSub(gx.p1, gx.width);
            gx.j0 = gx_FixAdd(gx.headfix, gx.headWidth);
            gx.j3 = gx_FixSub(gx.headfix, gx.headWidth);
            gx_Joint();
        }
        return;
    }
    bothEnds();
}

const ModuleHooks kHooks("gx_dash", {
    FRESH_HOOK(GxDash),
});
