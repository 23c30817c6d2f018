/*
 * Turns pen moves into filled bands or one-pixel lines. gx_StrokePath_init opens a path,
 * gx_StrokePath_to clips and draws one segment per call, and gx_CloseStrokePath adds what depends
 * on the whole path: line ends, the closing join, or a mark for a path without a drawn segment.
 * All steps share gx: the segment fields are set first, get_StrokePara derives the pen offset from
 * them, and the band and join code reads that offset. The end point, clip code and direction of
 * one segment carry over as the start of the next. Solid joins are drawn while two band corners
 * still belong to the previous segment, so the order of the corner updates matters.
 */
#include "hpgl/gx_stroke.hpp"

#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "base/hooks.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_dash.hpp"
#include "hpgl/gx_output.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/rj_round.hpp"
#include "hpgl/tbl_tables.hpp"
#include "hpgl/tbl_trig.hpp"
#include "objectlist/rgbr_builders.hpp"

namespace {

constexpr float kShortest = 0.01f;      // segments below this in both coordinates are not drawn
constexpr double kTolerance = 0.001;    // a point this far beyond the stroke window is still in
constexpr S32 kMinHalfAngle = 0x12A3E;  // 1.165 degrees: a sharper join is beveled
constexpr S32 kDefaultPenFix = 0x42244;
constexpr S32 kDeg = 65536;

StrokeState& gx = GxStroke.gx_state;

using LineSave = GxStrokeState::LineSave;
using PenSave = GxStrokeState::PenSave;

template <class T>
U16 ClipCode(T x, T y, T xmin, T ymin, T xmax, T ymax) {
    // Bits 1 and 2 mark x below and above the window, 4 and 8 the same for y, and a point on the
    // border counts as inside. Two codes with a common bit lie beyond the same side, so their
    // segment cannot be visible.
    U16 c = 0;
    if (x < xmin)
        c |= 1;
    else if (x > xmax)
        c |= 2;
    if (y < ymin)
        c |= 4;
    else if (y > ymax)
        c |= 8;
    return c;
}

FixPt Add(FixPt a, FixPt b) { return gx_FixAdd(a, b); }
FixPt Sub(FixPt a, FixPt b) { return gx_FixSub(a, b); }
// The product is taken in double, where scaling a float by 65536 loses no digits: 1.5 gives 98304.
S32 ToFix(float v) { return lib_ToS32(double(v) * 65536.0); }
FixPt ToFix(float x, float y) { return {ToFix(x), ToFix(y)}; }

TY_LINE_STATE& L() { return CpiPens.cpi_Line; }
bool Wide() { return HpglDb.db_LA_typeTag == 0; }
bool Dots() { return HpglDb.db_LT_noType == 0 && L().db_LT_type == 0; }
// A fixed (positive) dashed line type is in force, whatever its pattern length.
bool FixedDashed() { return HpglDb.db_LT_noType == 0 && L().db_LT_type != 0 && L().db_LT_typeTag == 1; }

}  // namespace

// ---- Direction and offsets --------------------------------------------------------------------

void get_StrokePara() {
    const TY_HPGL_DB& db = HpglDb;
    bool negX, posY;
    S32 t;
    bool steep;
    // A clipped segment (db_clip_check 0) takes its direction from the unclipped float deltas, so
    // the angle does not depend on how short or rounded the visible remainder is. Callers skip a
    // zero fixdel before coming here, since there is no direction to derive from it.
    if (db.db_clip_check == 0) {
        const float a = std::fabs(gx.delx), b = std::fabs(gx.dely);
        steep = a <= b;
        t = lib_ToS32((steep ? a / b : b / a) * 65536.0f);
        negX = gx.delx<0.0f, posY = gx.dely> 0.0f;
    } else {
        // Magnitudes in 64 bits (a delta may be INT32_MIN); the quotient of the smaller by the
        // larger is at most 1.0 and the divider works on magnitudes.
        const S32 x = gx.fixdel.x, y = gx.fixdel.y;
        steep = std::llabs(x) <= std::llabs(y);
        t = std::abs(steep ? lib_FixDiv(x, y) : lib_FixDiv(y, x));
        negX = gx.fixdel.x<0, posY = gx.fixdel.y> 0;
    }
    // The ratio of the smaller to the larger delta is held to 0 through 1.0, which keeps the table
    // index below at 1023 or less and its neighbour i + 1 at 1024 or less.
    t = std::clamp(t, 0, kFixOne);
    S32 phi, k;
    if (t >= kFixOne) {
        phi = tbl2_fix[1024];
        k = 1024;
    } else {
        const S32 i = t / 64;
        phi = tbl2_fix[i] + lib_FixMul(t % 64, tbl2_fix[i + 1] - tbl2_fix[i]);
        // phi is an angle of 0 to 45 degrees in 16.16, and the factor is 1024/45 in 16.16, so k is
        // the step among 1024 over that range. For example, 10 degrees gives 227.
        k = std::clamp(lib_FixMul(phi, 0x16C16C) >> 16, 0, 1024);
    }
    const S32 w = HpglDb.db_pen_fixwidth;
    S32 ws, wc;
    // For this one width the table values are used without multiplying, so tbl3_fix has to hold
    // sines and cosines already scaled by kDefaultPenFix; changing the constant alone would break
    // the offset.
    if (w == kDefaultPenFix) {
        ws = tbl3_fix[k].sin, wc = tbl3_fix[k].cos;
    } else {
        ws = lib_FixMul(w, tbl_fix[k].sin), wc = lib_FixMul(w, tbl_fix[k].cos);
    }
    S32 theta;
    // The table covers one octant; the swap of sine and cosine here and the sign changes below
    // unfold it to the full circle. The offset ends up as the direction turned from +x towards +y
    // by 90 degrees: a segment to +x gets (0, w), one to +y gets (-w, 0).
    if (steep) {
        theta = 90 * kDeg - phi;
        gx.width = {wc, ws};
    } else {
        theta = phi;
        gx.width = {ws, wc};
    }
    if (negX) {
        gx.width.y = -gx.width.y;
        theta = 180 * kDeg - theta;
    }
    if (posY)
        gx.width.x = -gx.width.x;
    else
        theta = -theta;
    // The angle lies within -180 to 180 degrees, positive towards +y. A segment exactly along -x
    // gets -180, as posY is false for it; gx_Joint has to cope with that wrap.
    gx.curTheta = theta;
    // The offset turned by another 90 degrees points backwards along the segment with the length
    // of the half width. It is refreshed only for the two end types whose gx_PutEnd cases use it.
    if (L().db_endType == 2 || L().db_endType == 3) gx.cap = {-gx.width.y, gx.width.x};
}

namespace {

// ---- Joins and ends ----------------------------------------------------------------------------

// A direction with its larger component made +-1.0 and the other their 16.16 ratio.
FixPt gx_setupSlop(FixPt v) {
    // Magnitudes in 64 bits: a component may be INT32_MIN.
    if (std::llabs(v.x) >= std::llabs(v.y)) {
        // Dividing by the larger magnitude keeps the ratio within 1.0, so the products in
        // Intersect stay small whatever the segment's length. For example, (-300, 150) becomes
        // (-1.0, 0.5).
        const S32 r = std::abs(lib_FixDiv(v.y, v.x));
        return {v.x < 0 ? -kFixOne : kFixOne, v.y < 0 ? -r : r};
    }
    const S32 r = std::abs(lib_FixDiv(v.x, v.y));
    return {v.x < 0 ? -r : r, v.y < 0 ? -kFixOne : kFixOne};
}

// The meeting point of the line through a along c and the line through b along o.
bool Intersect(FixPt a, FixPt c, FixPt b, FixPt o, FixPt* out) {
    const FixPt d = Sub(b, a);
    // With d = b - a, t = (d x o) / (c x o) is the distance along c in units of c; both cross
    // products carry the same reversed sign, which cancels. For a = (0,0), c = (1,0), b = (4,-3),
    // o = (0,1): n = -4, den = -1, t = 4, and the lines meet at (4,0).
    const S32 n = gx_Add(lib_FixMul(o.x, d.y), -lib_FixMul(o.y, d.x));
    const S32 den = gx_Add(lib_FixMul(c.y, o.x), -lib_FixMul(c.x, o.y));
    // Parallel lines have no single meeting point; out stays unwritten, so callers must test the
    // result.
    if (den == 0) return false;
    const S32 t = lib_FixDiv(n, den);
    *out = {gx_Add(a.x, lib_FixMul(c.x, t)), gx_Add(a.y, lib_FixMul(c.y, t))};
    return true;
}

// The order of the arguments matters: a must lie on an edge of the current band and b on an edge
// of the previous one, because each is paired with that band's direction.
bool gx_CalMitCoor(FixPt a, FixPt b, FixPt* out) {
    return Intersect(a, gx_setupSlop(gx.curDel), b, gx_setupSlop(gx.oldDel), out);
}

// The wedge is filled on the outer side of the turn only. Orientation 0 has it on the +offset side
// (j1 to j0), orientation 1 on the -offset side (j2 to j3).
void gx_BevelJoin(int orient) {
    if (orient == 0)
        Put3(gx.p1, gx.j1, gx.j0);
    else
        Put3(gx.p1, gx.j3, gx.j2);
}

// Extends the two outer edges until they meet and fills the quadrilateral from the centre to that
// tip. With parallel edges nothing is drawn.
void gx_FullMiter(int orient) {
    FixPt m;
    if (orient == 0) {
        if (gx_CalMitCoor(gx.j0, gx.j1, &m)) Put4(gx.p1, gx.j1, m, gx.j0);
    } else {
        if (gx_CalMitCoor(gx.j3, gx.j2, &m)) Put4(gx.p1, gx.j3, m, gx.j2);
    }
}

void gx_CalMitCut(FixPt u, FixPt v, S32 beta, int orient) {
    // The bevel is laid down first, so each early return below still leaves a closed join; the
    // rest only adds the part between the bevel and the cut.
    gx_BevelJoin(orient);
    // The middle of the bevel's outer edge. The sum is taken in 64 bits because two 16.16
    // coordinates can exceed 32 bits before halving.
    const FixPt m = {S32((S64(u.x) + v.x) / 2), S32((S64(u.y) + v.y) / 2)};
    const S64 dx = S64(m.x) - gx.mit.x, dy = S64(m.y) - gx.mit.y;
    const TY_LINE_STATE& l = L();
    // gx.mit is the inner corner, from which the miter length is measured. If the bevel's edge is
    // already that far away, there is no room for a cut tip.
    if (std::llabs(dx) >= l.db_miterfixLen || std::llabs(dy) >= l.db_miterfixLen) return;
    const float fx = float(dx) / 65536.0f, fy = float(dy) / 65536.0f;
    // The limit is compared with a squared distance, so db_miterDLen must be a squared length in
    // pixels. With offsets of 3 and 4 the distance counts as 25, and a limit of 25.004 stops here.
    if (double(l.db_miterDLen - (fx * fx + fy * fy)) <= 0.005) return;
    S32 s, c;
    tbl_fixfullsinxcosy(&s, &c, beta);
    const FixPt q = {gx_Add(gx.mit.x, lib_FixMul(l.db_miterfixLen, c)),
                     gx_Add(gx.mit.y, lib_FixMul(l.db_miterfixLen, s))};
    // (s, -c) is perpendicular to the bisector (c, s), so the tip is cut off square at the miter
    // length.
    const FixPt along = gx_setupSlop({s, -c});
    FixPt cu, cv;
    // u is the previous band's outer corner and v the current one's, hence the different
    // directions. Both meeting points must exist before anything is added to the bevel.
    if (!Intersect(q, along, u, gx_setupSlop(gx.oldDel), &cu) ||
        !Intersect(q, along, v, gx_setupSlop(gx.curDel), &cv))
        return;
    if (orient == 0)
        Put4(u, cu, cv, v);
    else
        Put4(v, cv, cu, u);
}

void gx_CalTriJoin(FixPt u, FixPt v, S32 beta, int orient) {
    S32 s, c;
    tbl_fixfullsinxcosy(&s, &c, beta);
    const S32 w = HpglDb.db_pen_fixwidth;
    // The tip lies one half width from the centre along the outer bisector.
    const FixPt t = {gx_Add(gx.p1.x, lib_FixMul(w, c)), gx_Add(gx.p1.y, lib_FixMul(w, s))};
    if (orient == 0)
        Put4(gx.p1, u, t, v);
    else
        Put4(gx.p1, v, t, u);
}

}  // namespace

void gx_Joint() {
    // Both angles lie within 180 degrees either way, so the difference can reach 360. The branches
    // fold it into the interior angle a, and orient names the outer side. From -170 to 170 degrees
    // d is 340, really a turn of -20: a is 160 and orient 0.
    const S32 d = gx.curTheta - gx.oldTheta;
    S32 a;
    int orient;
    if (d >= 0 && d <= 180 * kDeg) {
        a = 180 * kDeg - d, orient = 1;
    } else if (d > 180 * kDeg) {
        a = d - 180 * kDeg, orient = 0;
    } else if (d != -180 * kDeg && -d > 180 * kDeg - 1) {
        a = -d - 180 * kDeg, orient = 1;
    } else {
        a = d + 180 * kDeg, orient = 0;
    }
    const S32 h = a / 2;
    const FixPt u = orient == 0 ? gx.j1 : gx.j2;
    const FixPt v = orient == 0 ? gx.j0 : gx.j3;
    // When the outer corners differ by at most two whole pixels, x and y together, a bevel fills
    // the gap for each join type, round ones included.
    if (std::abs((u.x >> 16) - (v.x >> 16)) + std::abs((u.y >> 16) - (v.y >> 16)) <= 2) {
        gx_BevelJoin(orient);
        return;
    }
    // The outward bisector of the join. Going from 0 to 90 degrees, h is 45 and orient 1, so beta
    // is -45, pointing away from the inside of the turn.
    const S32 beta = orient == 0 ? gx.oldTheta + h : gx.oldTheta - h;
    const TY_LINE_STATE& l = L();
    switch (l.db_joinType) {
        case 1:
            if (h < kMinHalfAngle) {
                gx_BevelJoin(orient);
            } else if (h >= l.db_miterfixTheta) {
                // A larger half angle means a shorter tip, so from the limit angle upwards the
                // full miter fits; below it the tip is cut, using the inner edges' meeting point
                // stored in gx.mit.
                gx_FullMiter(orient);
            } else if (orient == 0 ? gx_CalMitCoor(gx.j3, gx.j2, &gx.mit)
                                   : gx_CalMitCoor(gx.j0, gx.j1, &gx.mit)) {
                gx_CalMitCut(u, v, beta, orient);
            }
            break;
        // Same limit as type 1, but a miter that would be too long falls back to a bevel instead
        // of being cut.
        case 2:
            if (h < kMinHalfAngle || h < l.db_miterfixTheta)
                gx_BevelJoin(orient);
            else
                gx_FullMiter(orient);
            break;
        case 3: gx_CalTriJoin(u, v, beta, orient); break;
        case 4: gx_PutRoundEnd(gx.p1); break;
        default: gx_BevelJoin(orient); break;
    }
}

namespace {

// The body of one segment. On object-list pages its runs become an object of their own before
// anything else is drawn, so that what follows (a join, a line end, the next body's rectangle)
// lands on it in drawing order.
void gx_DrawSolidLine() {
    Put4(gx.j0, gx.j1, gx.j2, gx.j3);
    if (Uev_ObjectList()) flush_scan_run_rgb_objectlist();
}

// Gives a segment line ends of its own. An end cut off by the window gets none, since it is not
// the real end of the line.
void gx_No_Join() {
    if (gx.code1 == 0) gx_PutEnd(2, gx.j0, gx.j3, gx.p1, gx.cap);
    if (gx.code2 == 0) gx_PutEnd(1, gx.j1, gx.j2, gx.p2, gx.cap);
}

void BandCorners() {
    gx.j0 = Add(gx.p1, gx.width);
    gx.j3 = Sub(gx.p1, gx.width);
    gx.j1 = Add(gx.p2, gx.width);
    gx.j2 = Sub(gx.p2, gx.width);
}

void gx_StrokeSolidPath() {
    const TY_LINE_STATE& l = L();
    if (gx.headTag == 1) {
        gx.headTag = 2;
        gx.curDel = gx.fixdel;
        BandCorners();
        // With joins in force the line ends wait until the path closes, because a later segment
        // may return to the start and need a join there. The head is kept for that.
        if (Wide() && l.db_joinType != 6) {
            gx_KeepHead();
            gx.oldDel = gx.fixdel;
            gx_DrawSolidLine();
            return;
        }
        gx_DrawSolidLine();
        if (Wide() && l.db_endType != 1) gx_No_Join();
        gx.oldTheta = gx.curTheta;
        return;
    }
    gx.headTag = 0;
    gx.oldDel = gx.curDel;
    gx.curDel = gx.fixdel;
    // Only the start corners are replaced before the join: gx_Joint needs j1 and j2 of the
    // previous band together with j0 and j3 of this one. Setting the end corners earlier would
    // destroy the join.
    gx.j0 = Add(gx.p1, gx.width);
    gx.j3 = Sub(gx.p1, gx.width);
    // db_joinTag is set only if the segment's start is unclipped; at a start on the window border
    // there is no previous band to join.
    if (Wide() && l.db_joinType != 6 && HpglDb.db_joinTag) gx_Joint();
    gx.j1 = Add(gx.p2, gx.width);
    gx.j2 = Sub(gx.p2, gx.width);
    if (Wide() && l.db_joinType == 6 && l.db_endType != 1) gx_No_Join();
    gx.oldTheta = gx.curTheta;
    gx_DrawSolidLine();
}

// A dot of line type 0: a one-pixel line across the pen, with the line ends of a wide pen.
void DotAcrossPen(FixPt p) {
    const FixPt a = Add(p, gx.width), b = Sub(p, gx.width);
    PutVec(a, b);
    if (Wide() && L().db_endType != 1) {
        // Both ends start from the same pair of corners, so the caps extend to either side of the
        // dot's line.
        gx_PutEnd(2, a, b, p, gx.cap);
        gx_PutEnd(1, a, b, p, gx.cap);
    }
}

void gx_CloseSolidPath() {
    const TY_LINE_STATE& l = L();
    // The path's first start corners take the place of a new band's, while j1 and j2 still hold
    // the last band's end, just the arrangement gx_Joint expects.
    gx.j0 = Add(gx.headfix, gx.headWidth);
    gx.j3 = Sub(gx.headfix, gx.headWidth);
    // Only one segment was drawn, so both line ends come from the kept head, each left out if its
    // point was outside the window.
    if (gx.headTag == 2) {
        if (l.db_endType == 1) return;
        if (gx.headjoinTag) gx_PutEnd(2, gx.j0, gx.j3, gx.headfix, gx.headCap);
        if (gx.headClipCode == 0)
            gx_PutEnd(1, Add(gx.head2, gx.headWidth), Sub(gx.head2, gx.headWidth), gx.head2, gx.headCap);
        return;
    }
    // Drops the low 8 bits, so points in the same 1/256 pixel cell count as equal: 0x10080 and
    // 0x100FF match, but 0x100FF and 0x10100 do not.
    constexpr S32 kNear = ~S32(0xFF);
    const bool closed =
        (gx.p1.x & kNear) == (gx.headfix.x & kNear) && (gx.p1.y & kNear) == (gx.headfix.y & kNear);
    if (closed) {
        // The first segment plays the part of the current one and the last that of the previous
        // one, so the closing corner is joined like an inner corner.
        if (gx.headjoinTag && gx.code1 == 0) {
            gx.oldTheta = gx.curTheta;
            gx.oldDel = gx.curDel;
            gx.curTheta = gx.headTheta;
            gx.curDel = gx.headDel;
            gx_Joint();
        }
        return;
    }
    if (l.db_endType == 1) return;
    if (gx.headjoinTag) gx_PutEnd(2, gx.j0, gx.j3, gx.headfix, gx.headCap);
    if (gx.code1 == 0) gx_PutEnd(1, gx.j1, gx.j2, gx.p1, gx.cap);
}

}  // namespace

// ---- Clipping ---------------------------------------------------------------------------------

U16 calcClipCode(float x, float y) {
    const TY_HPGL_DB& db = HpglDb;
    U16 c = 0;
    // The tolerance absorbs rounding: with xmin 0, x = -0.0005 is inside and x = -0.002 gets bit
    // 1. clip_lineClipper tests its computed points with the same rule.
    if (x<db.db_win1_xmin&& double(db.db_win1_xmin - x)> kTolerance)
        c |= 1;
    else if (x > db.db_win1_xmax && double(x - db.db_win1_xmax) > kTolerance)
        c |= 2;
    if (y<db.db_win1_ymin&& double(db.db_win1_ymin - y)> kTolerance)
        c |= 4;
    else if (y > db.db_win1_ymax && double(y - db.db_win1_ymax) > kTolerance)
        c |= 8;
    return c;
}

U16 calcClipCode2(S32 x, S32 y) {
    const TY_HPGL_DB& db = HpglDb;
    return ClipCode(x, y, db.db_win1_Lxmin, db.db_win1_Lymin, db.db_win1_Lxmax, db.db_win1_Lymax);
}

U16 calcClipCode3(S32 x, S32 y) {
    const TY_HPGL_DB& db = HpglDb;
    return ClipCode(x, y, db.db_win1_LCxmin, db.db_win1_LCymin, db.db_win1_LCxmax, db.db_win1_LCymax);
}

// The caller must have stored the end codes in db_clip_code1 and db_clip_code2. Each pass moves
// one outside end to a border it violates, until both are inside or share a side.
int clip_lineClipper(float x1, float y1, float x2, float y2) {
    TY_HPGL_DB& db = HpglDb;
    U16 c1 = db.db_clip_code1, c2 = db.db_clip_code2;
    // Taken once: the slope stays valid when the ends are swapped or moved along the line.
    const float dx = x2 - x1, dy = y2 - y1;
    bool swapped = false;
    // The pass limit guarantees an end to the loop; a segment still unsettled after it counts as
    // not visible.
    for (int pass = 0; pass < 8; ++pass) {
        if (c1 & c2) return 0;
        if ((c1 | c2) == 0) {
            // The ends are put back in drawing order, as callers take the first result as the
            // start of the band.
            if (swapped) std::swap(x1, x2), std::swap(y1, y2);
            db.db_rx1 = x1, db.db_ry1 = y1, db.db_rx2 = x2, db.db_ry2 = y2;
            return 1;
        }
        if (c1 == 0) {
            std::swap(x1, x2), std::swap(y1, y2), std::swap(c1, c2);
            swapped = !swapped;
        }
        if ((c1 & 8) && dy != 0.0f) {
            x1 += (db.db_win1_ymax - y1) * dx / dy, y1 = db.db_win1_ymax;
        } else if ((c1 & 4) && dy != 0.0f) {
            x1 += (db.db_win1_ymin - y1) * dx / dy, y1 = db.db_win1_ymin;
        } else if ((c1 & 2) && dx != 0.0f) {
            // With a window of 0 to 100 both ways, a line from (150,20) to (50,60) has dx -100 and
            // dy 40: y1 becomes 20 + (-50)(40)/(-100) = 40 at x1 = 100.
            y1 += (db.db_win1_xmax - x1) * dy / dx, x1 = db.db_win1_xmax;
        } else if ((c1 & 1) && dx != 0.0f) {
            y1 += (db.db_win1_xmin - x1) * dy / dx, x1 = db.db_win1_xmin;
        }
        c1 = calcClipCode(x1, y1);
        c2 = calcClipCode(x2, y2);
    }
    return 0;
}

// cap points backwards along the segment, so a start adds it and an end subtracts it. For a
// segment to +x with half width 2, cap is (-2, 0): a triangular start at (10,5) has its tip at
// (8,5), an end there at (12,5).
void gx_PutEnd(int side, FixPt a, FixPt b, FixPt p, FixPt cap) {
    switch (L().db_endType) {
        case 2:
            if (side == 2)
                Put4(a, b, Add(b, cap), Add(a, cap));
            else
                Put4(b, a, Sub(a, cap), Sub(b, cap));
            break;
        case 3:
            if (side == 2)
                Put3(a, b, Add(p, cap));
            else
                Put3(a, Sub(p, cap), b);
            break;
        case 4: gx_PutRoundEnd(p); break;
        default: break;  // butt ends
    }
}

void gx_PutRoundEnd(FixPt p) {
    if (!HpglDb.db_IW_flag) return;
    // rj_PutRoundEnd is given page coordinates, unlike the Put calls here, which take frame
    // points.
    const FixPt page = gx_ToPage(p);
    rj_PutRoundEnd(page.x, page.y);
}

void gx_DrawVec() {
    if (Dots()) {
        if (gx.code1 == 0) Put_Dot_Full(gx.p1.x, gx.p1.y);
        if (gx.code2 == 0) Put_Dot_Full(gx.p2.x, gx.p2.y);
    } else if (HpglDb.db_LT_noType == 0) {
        gx_DashVec(L().db_LT_Act_array);
    } else {
        PutVec(gx.p1, gx.p2);
    }
}

void gx_DrawDashRec(FixPt a, FixPt b) {
    Put4(Add(a, gx.width), Add(b, gx.width), Sub(b, gx.width), Sub(a, gx.width));
}

void gx_KeepHead() {
    gx.head2 = gx.p2;
    gx.headWidth = gx.width;
    gx.headTheta = gx.curTheta;
    gx.headDel = gx.fixdel;
    gx.headCap = gx.cap;
    gx.headClipCode = gx.code2;
    gx.oldTheta = gx.curTheta;
}

FixPt gx_FixAdd(FixPt a, FixPt b) { return {gx_Add(a.x, b.x), gx_Add(a.y, b.y)}; }
FixPt gx_FixSub(FixPt a, FixPt b) {
    // INT32_MIN cannot be negated in 32 bits, so INT32_MAX stands in for its negative before the
    // saturating sum.
    return {gx_Add(a.x, b.x == INT32_MIN ? INT32_MAX : -b.x), gx_Add(a.y, b.y == INT32_MIN ? INT32_MAX : -b.y)};
}
bool gx_Wide() { return Wide(); }

// ---- Paths ------------------------------------------------------------------------------------

void gx_StrokePath_init() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_closePath) {
        // The test is exact equality of floats: an open path goes on, with its head and dash
        // position, only if the pen stands precisely at its last end.
        if (db.db_cur_penx == gx.oldx && db.db_cur_peny == gx.oldy) return;
        gx_CloseStrokePath();
    }
    if (db.db_LT_reinit) reinit_LT_data(L().db_LT_type, L().db_LT_typeTag);
    db.db_closePath = 1;
    // The value 1 survives until a segment is placed; gx_CloseStrokePath relies on it to recognise
    // a path that needs only a pen mark.
    gx.headTag = 1;
    gx.oldx = gx.headx = db.db_cur_penx;
    gx.oldy = gx.heady = db.db_cur_peny;
    gx.code1 = calcClipCode(gx.oldx, gx.oldy);
    db.db_clip_code1 = gx.code1;
    gx.headjoinTag = gx.code1 == 0;
    gx.p1 = gx.headfix = ToFix(gx.oldx, gx.oldy);
    if (db.db_LT_noType == 0) {
        // A fixed pattern goes on from its present position when db_LT_closePath asks for it, and
        // the request is used up here. Otherwise the pattern restarts.
        if (L().db_LT_typeTag == 1 && db.db_LT_closePath) {
            db.db_LT_closePath = 0;
        } else {
            reset_LT_data(L().db_LT_Act_array);
            GxDash.db_DashPenType = GxDash.db_DashPenType2 = 1;
        }
    }
    Set_Pattern(S16(db.db_SV_type), S16(db.db_SV_patNum), 1);
}

void gx_StrokePath_to() {
    TY_HPGL_DB& db = HpglDb;
    const float curx = db.db_cur[0], cury = db.db_cur[1];
    gx.delx = curx - gx.oldx;
    gx.dely = cury - gx.oldy;
    // oldx and oldy move on but p1 stays, so a following segment that needs no clipping starts at
    // the last drawn point and leaves no gap.
    if (std::fabs(gx.delx) <= kShortest && std::fabs(gx.dely) <= kShortest) {
        gx.oldx = curx, gx.oldy = cury;
        return;
    }
    gx.code2 = calcClipCode(curx, cury);
    db.db_clip_code1 = gx.code1;
    db.db_clip_code2 = gx.code2;
    const S32* pattern = L().db_LT_Act_array;
    const bool dashed = db.db_LT_noType == 0 && L().db_LT_type != 0;
    if (gx.code1 | gx.code2) {
        if (!clip_lineClipper(gx.oldx, gx.oldy, curx, cury)) {
            // A fully hidden segment of a fixed line type still goes through gx_pseudoDraw, as do
            // the hidden parts of a partly visible one, so the pattern follows the whole path.
            if (FixedDashed()) gx_pseudoDraw(pattern, gx.oldx, gx.oldy, curx, cury);
            gx.code1 = gx.code2;
            gx.oldx = curx, gx.oldy = cury;
            return;
        }
        gx.p1 = ToFix(db.db_rx1, db.db_ry1);
        gx.p2 = ToFix(db.db_rx2, db.db_ry2);
        db.db_clip_check = 0;
    } else {
        db.db_clip_check = 1;
        // p1 is not recomputed: it is the previous segment's p2, so adjoining bands share exactly
        // the same point.
        gx.p2 = ToFix(curx, cury);
    }
    gx.fixdel = Sub(gx.p2, gx.p1);
    if (dashed) {
        // With type tag 0 the pattern is set from the whole unclipped length and reset, so it
        // starts anew on each segment.
        if (L().db_LT_typeTag == 0) {
            const double dx = double(gx.delx), dy = double(gx.dely);
            calc_length_Neg(float(std::sqrt(dx * dx + dy * dy)));
            reset_LT_data(pattern);
        }
        if (db.db_clip_check == 0) gx_pseudoDraw(pattern, gx.oldx, gx.oldy, db.db_rx1, db.db_ry1);
    }
    const S32 w = HpglDb.db_pen_fixwidth;
    const bool zero = gx.fixdel.x == 0 && gx.fixdel.y == 0;  // a sub-0.01 remainder: nothing to draw
    if (w != 0) {
        if (!zero) {
            db.db_joinTag = gx.code1 == 0;
            get_StrokePara();
            if (Dots()) {
                // Only the start gets a dot here; the next segment or the closing of the path
                // draws the one at the end.
                gx.headTag = 2;
                if (gx.code1 == 0) DotAcrossPen(gx.p1);
            } else if (dashed) {
                gx_StrokeDashPath();
            } else {
                gx_StrokeSolidPath();
            }
        }
    } else {
        gx_DrawVec();
        gx.headTag = 2;
    }
    if (dashed) {
        if (L().db_LT_typeTag == 0) {
            L().db_LT_length_PF = GxDash.db_LT_NegLen_PF;
            // Needed only for patterns that run on. With type tag 0 the next segment resets the
            // pattern, so the hidden tail need not be followed.
            L().db_LT_FltLen_PF = GxDash.db_LT_NegLen_Flt;
        } else if (db.db_clip_check == 0) {
            gx_pseudoDraw(pattern, db.db_rx2, db.db_ry2, curx, cury);
        }
    }
    // If a zero-width segment ends outside, p1 may stay behind: the next visible segment then has
    // a clipped start and sets p1 itself.
    if (w != 0 || gx.code2 == 0) gx.p1 = gx.p2;
    gx.code1 = gx.code2;
    gx.oldx = curx, gx.oldy = cury;
}

void gx_CloseStrokePath() {
    TY_HPGL_DB& db = HpglDb;
    if (!db.db_closePath) return;
    db.db_closePath = 0;
    const S32 w = HpglDb.db_pen_fixwidth;
    if (gx.headTag != 1) {
        db.db_FP_closeTag = 0;
        const bool dashed = db.db_LT_noType == 0 && L().db_LT_type != 0;
        if (w != 0 && Dots()) {
            // A path that returns to its first point already has its dot there.
            const bool atStart = gx.p1.x == gx.headfix.x && gx.p1.y == gx.headfix.y;
            if (!atStart && gx.code1 == 0) DotAcrossPen(gx.p1);
        } else if (w != 0 && dashed) {
            gx_CloseDashPath();
        } else if (w != 0 && Wide() && L().db_joinType != 6) {
            gx_CloseSolidPath();
        }
        if (Uev_ObjectList()) flush_scan_run_rgb_objectlist();  // the path's runs make their objects
        return;
    }
    // No segment was drawn, so the pen leaves a mark at the first point, provided that it lies in
    // the window and the width is not zero.
    if (gx.headjoinTag && w != 0) {
        const FixPt p = gx.headfix;
        const TY_LINE_STATE& l = L();
        if (db.db_FP_closeTag && l.db_endType == 1 && l.db_joinType == 6) {
            PutVec({gx_Add(p.x, w), p.y}, {gx_Add(p.x, -w), p.y});
        } else if (Wide()) {
            const FixPt a = {p.x, gx_Add(p.y, w)}, b = {p.x, gx_Add(p.y, -w)};
            PutVec(a, b);
            // Offset (0, w) and cap (-w, 0) are what get_StrokePara yields for a segment along +x,
            // so the mark looks like such a segment of no length.
            const FixPt cap = {-w, 0};
            gx_PutEnd(2, a, b, p, cap);
            gx_PutEnd(1, a, b, p, cap);
        } else {
            PutVec({gx_Add(p.x, w), p.y}, {gx_Add(p.x, -w), p.y});
        }
    }
    db.db_FP_closeTag = 0;
}

void gx_MoveCurto() {
    TY_HPGL_DB& db = HpglDb;
    db.db_cur_penx = db.db_cur[0];
    db.db_cur_peny = db.db_cur[1];
    db.db_cur_penUx = db.db_getx;
    db.db_cur_penUy = db.db_gety;
}

void gx_SaveLineData(int slot) {
    TY_HPGL_DB& db = HpglDb;
    LineSave& save = GxStroke.gx_saved[slot & 1];
    save.closePath = db.db_closePath;
    save.penDown = McHpgl8(kMcPenDown);
    save.actLength = CpiPens.cpi_Line.db_LT_Act_length;
    // The path and dash position are worth saving only while a path is open. Clearing db_closePath
    // afterwards makes the nested figure start its own path rather than extend this one.
    if (db.db_closePath) {
        save.path = gx;
        save.penType = GxDash.db_DashPenType, save.penType2 = GxDash.db_DashPenType2,
        save.gapPtr = GxDash.gx_LT_gapPtr;
        save.patResidue = GxDash.gx_LT_patResidue, save.gapResidue = GxDash.gx_LT_gapResidue;
    }
    db.db_closePath = 0;
    McHpgl8(kMcPenDown) = 1;
}

void gx_ResLineData(int slot) {
    TY_HPGL_DB& db = HpglDb;
    const LineSave& save = GxStroke.gx_saved[slot & 1];
    db.db_closePath = save.closePath;
    McHpgl8(kMcPenDown) = save.penDown;
    CpiPens.cpi_Line.db_LT_Act_length = save.actLength;
    // If no path was open, gx keeps the nested figure's values; db_closePath is then 0, so
    // gx_StrokePath_init sets up a new path before they matter.
    if (save.closePath) {
        gx = save.path;
        GxDash.db_DashPenType = save.penType, GxDash.db_DashPenType2 = save.penType2,
        GxDash.gx_LT_gapPtr = save.gapPtr;
        GxDash.gx_LT_patResidue = save.patResidue, GxDash.gx_LT_gapResidue = save.gapResidue;
    }
}

void gx_SaveCurPen(int slot) {
    const TY_HPGL_DB& db = HpglDb;
    // The values go by position and must follow the field order of PenSave.
    GxStroke.gx_savedPen[slot & 1] = {db.db_cur_penx, db.db_cur_peny, db.db_cur_penUx, db.db_cur_penUy};
}

void gx_ResCurPen(int slot) {
    TY_HPGL_DB& db = HpglDb;
    const PenSave& p = GxStroke.gx_savedPen[slot & 1];
    db.db_cur_penx = p.x, db.db_cur_peny = p.y, db.db_cur_penUx = p.ux, db.db_cur_penUy = p.uy;
}

// ---- Free-standing segments -------------------------------------------------------------------

namespace {

// The dashed band of a free-standing segment with a 16.16 half width.
void gx_AT_DashDraw() {
    const TY_LINE_STATE& l = L();
    if (l.db_LT_type != 0) {
        BandCorners();
        if (GxDash.db_DashPenType && Wide()) gx_PutEnd(2, gx.j0, gx.j3, gx.p1, gx.cap);
        gx_DrawDashLine(l.db_LT_Act_array);
        // db_DashPenType is read again after the dashes are drawn, so each line end depends on the
        // pattern's state at that end of the segment.
        if (GxDash.db_DashPenType && Wide()) gx_PutEnd(1, gx.j1, gx.j2, gx.p2, gx.cap);
        return;
    }
    for (const auto& [p, code] : {std::pair{gx.p2, gx.code2}, std::pair{gx.p1, gx.code1}}) {
        if (code != 0) continue;
        DotAcrossPen(p);
    }
}

}  // namespace

// Works in the segment fields of gx (points, codes, deltas, offset, corners); the head fields,
// oldx and oldy are not written here.
void gx_AT_COL_path(double x0, double y0, double x1, double y1) {
    TY_HPGL_DB& db = HpglDb;
    const float fx0 = float(x0), fy0 = float(y0), fx1 = float(x1), fy1 = float(y1);
    gx.code1 = calcClipCode(fx0, fy0);
    gx.code2 = calcClipCode(fx1, fy1);
    db.db_clip_code1 = gx.code1;
    db.db_clip_code2 = gx.code2;
    if (gx.code1 | gx.code2) {
        if (!clip_lineClipper(fx0, fy0, fx1, fy1)) return;
        gx.p1 = ToFix(db.db_rx1, db.db_ry1);
        gx.p2 = ToFix(db.db_rx2, db.db_ry2);
        db.db_clip_check = 0;
    } else {
        gx.p1 = ToFix(fx0, fy0);
        gx.p2 = ToFix(fx1, fy1);
        db.db_clip_check = 1;
    }
    gx.delx = fx1 - fx0;
    gx.dely = fy1 - fy0;
    gx.fixdel = Sub(gx.p2, gx.p1);
    // Must come before get_StrokePara, which cannot derive a direction from a zero segment.
    if (gx.fixdel.x == 0 && gx.fixdel.y == 0) return;
    const S32* pattern = L().db_LT_Act_array;
    const bool lineType = db.db_LT_noType == 0 && L().db_LT_type != 0;
    if (lineType) {
        if (L().db_LT_typeTag == 0) {
            calc_length_Neg(float(std::hypot(double(gx.delx), double(gx.dely))));
            reset_LT_data(pattern);
        }
        if (db.db_clip_check == 0) gx_pseudoDraw(pattern, fx0, fy0, db.db_rx1, db.db_ry1);
    }
    if (db.db_pen_fixwidth != 0) {
        get_StrokePara();
        // This branch also takes line type 0, which gx_AT_DashDraw turns into dots at the
        // unclipped ends.
        if (db.db_LT_noType == 0) {
            gx_AT_DashDraw();
        } else {
            BandCorners();
            Put4(gx.j0, gx.j1, gx.j2, gx.j3);
            if (Wide()) gx_No_Join();
        }
    } else {
        gx_DrawVec();
    }
    if (lineType && L().db_LT_typeTag == 0) {
        L().db_LT_length_PF = GxDash.db_LT_NegLen_PF;
        L().db_LT_FltLen_PF = GxDash.db_LT_NegLen_Flt;
    }
}

const ModuleHooks kHooks("gx_stroke", {
    FRESH_HOOK(GxStroke),
});
