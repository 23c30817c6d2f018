/*
 * Turns arc commands into chords. Parameters come in user units and the centre is found there;
 * map_uxtolx and map_uytoly then give frame positions, and db_factx and db_facty scale the one
 * radius into separate X and Y radii. CpgArcs carries the arc between the steps, so the radii and
 * calc_ChordNum must be set before Arc_routine or PutArcVertices runs. Arcs that must end on a
 * known point drop their last chord and draw a line to that exact point, which keeps summed angle
 * rounding out of the joint. Outside polygon mode the chords are stroked; in polygon mode they
 * become vertices.
 */
#include "hpgl/cpg_arcs.hpp"

#include <algorithm>
#include <cmath>

#include "base/hooks.hpp"
#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/gx_dash.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/tbl_trig.hpp"

namespace {

constexpr float kDefaultChord = 5.0f;
constexpr double kFar = 4000.0;  // far points of the oblique collinear arcs, pixels along the line

bool PenDown() { return McHpgl8(kMcPenDown) == 1; }

// Holds user units as well as frame pixels: in the three-point code p0, p1, p2 are user points and
// q0, q1, q2 the same points in db_cur space. Mixing the two gives wrong distances as soon as the
// scale is not 1.
struct Point {
    double x, y;
};

// The arc point at angle a around (cx, cy).
void ArcPoint(float cx, float cy, float a) {
    float s, c;
    tbl_fullsinxcosy(&s, &c, double(a));
    HpglDb.db_cur[0] = cx + CpgArcs.Xradius * c;
    HpglDb.db_cur[1] = cy + CpgArcs.Yradius * s;
}

// The chord ends of an arc from angle `start` around (cx, cy), each a vertex of the path.
void PutArcVertices(float cx, float cy, float start) {
    // The start point itself is not put, so callers put it first. The angle is summed chord by
    // chord: start 0, chord 5 and ChordNum 3 give vertices at 5, 10 and 15 degrees.
    float a = start;
    for (S32 i = 0; i < CpgArcs.ChordNum; ++i) {
        a += CpgArcs.chord;
        ArcPoint(cx, cy, a);
        PutVertexPoint(HpglDb.db_cur[0], HpglDb.db_cur[1]);
    }
}

// The target and pen set to a user point (both spaces).
void SetTarget(double ux, double uy) {
    TY_HPGL_DB& db = HpglDb;
    db.db_getx = float(ux), db.db_gety = float(uy);
    db.db_cur[0] = map_uxtolx(db.db_getx);
    db.db_cur[1] = map_uytoly(db.db_gety);
}
// The frame position is set first, because map_cur_LtoU then brings the user position in line with
// it.
void PenToCur() {
    TY_HPGL_DB& db = HpglDb;
    db.db_cur_penx = db.db_cur[0], db.db_cur_peny = db.db_cur[1];
    map_cur_LtoU();
}

// On false the caller must return at once without drawing; cpi_ScanLastExec has then been set
// already. The minimum leaves out the optional chord angle, as in 4 read and 3 required for AA.
bool ReadParams(int n, int minimum) {
    get_param(n);
    if (CpiParams.cpi_ParserError || HpglDb.db_paramNo < minimum) {
        CpiParams.cpi_ScanLastExec = 1;
        return false;
    }
    return true;
}

// The index counts from zero, so with three parameters given index 3 is absent and the default
// applies. Only a given angle passes through check_chord.
float ChordParam(int index) {
    const TY_HPGL_DB& db = HpglDb;
    return db.db_paramNo > index ? check_chord(clamp_real_check(db.db_scan_param[index])) : kDefaultChord;
}

// ---- AA and AR ----------------------------------------------------------------------------------

void AA_routine(bool relative) {
    TY_HPGL_DB& db = HpglDb;
    if (!ReadParams(4, 3)) return;
    const float* v = db.db_scan_param;
    const float angle = ChordParam(3);
    const float sweep = clamp_real_check(v[2]);
    const bool clockwise = sweep < 0.0f;
    CpgArcs.Arcangle = std::fabs(sweep);
    double ux = v[0], uy = v[1];
    if (relative) ux += db.db_cur_penUx, uy += db.db_cur_penUy;
    const float cx = map_uxtolx(float(ux)), cy = map_uytoly(float(uy));
    // db_cur starts at the pen, so a sweep of 0, which leaves no chords to generate, still has a
    // valid current point.
    db.db_cur[0] = db.db_cur_penx, db.db_cur[1] = db.db_cur_peny;
    const double dx = double(db.db_cur_penUx) - ux, dy = double(db.db_cur_penUy) - uy;
    const double radius = std::sqrt(dx * dx + dy * dy);
    // One user radius becomes two frame radii, so under unequal scaling the arc is an ellipse. The
    // factors keep their sign here, which lets a mirrored axis mirror the arc too.
    CpgArcs.Xradius = float(radius * db.db_factx);
    CpgArcs.Yradius = float(radius * db.db_facty);
    const float start = tbla_Actan(float(dx), float(dy));
    calc_ChordNum(CpgArcs.Arcangle, angle, clockwise);
    // True for any multiple of 360, zero included: -720 leaves 0, while 450 leaves 90. The last
    // chord is then dropped, and the turn is closed on the saved pen position instead.
    const bool wholeTurn = sweep - 360.0f * std::trunc(sweep / 360.0f) == 0.0f;
    if (wholeTurn) --CpgArcs.ChordNum;
    const float penx = db.db_cur_penx, peny = db.db_cur_peny;
    if (db.db_PM_mode) {
        PutVertexPoint(penx, peny);
        PM_moveArc(cx, cy, start);
        if (wholeTurn) {
            PutVertexPoint(penx, peny);
            db.db_cur[0] = penx, db.db_cur[1] = peny;
            PenToCur();
        }
        cpf_setCRcursor();
        return;
    }
    if (PenDown()) gx_StrokePath_init();
    // Runs with the pen up as well, since it leaves db_cur on the arc's end, from where PenToCur
    // takes the new pen position. After a whole turn that step is skipped, because db_cur would be
    // one chord short of the start.
    Arc_routine(cx, cy, start);
    if (wholeTurn) {
        if (PenDown()) {
            db.db_cur[0] = penx, db.db_cur[1] = peny;
            gx_StrokePath_to();
        }
    } else {
        PenToCur();
    }
    cpf_setCRcursor();
}

// ---- AT and RT ----------------------------------------------------------------------------------

// The pen ends on P2, the label carriage-return point with it.
void EndOnP2(const Point& p2) {
    SetTarget(p2.x, p2.y);
    gx_MoveCurto();
    cpf_setCRcursor();
}

// A straight line to P2 (stroked, or a vertex in polygon mode).
void LineTo(const Point& p2) {
    SetTarget(p2.x, p2.y);
    if (HpglDb.db_PM_mode)
        PutVertexPoint(HpglDb.db_cur[0], HpglDb.db_cur[1]);
    else
        gx_StrokePath_to();
}

// Two free-standing segments out to the far points a and b (db_cur space), or their vertices.
void FarLines(Point p0, Point a, Point b, const Point& p2) {
    TY_HPGL_DB& db = HpglDb;
    const double x2 = map_uxtolx(float(p2.x)), y2 = map_uytoly(float(p2.y));
    if (db.db_PM_mode) {
        PutVertexPoint(float(a.x), float(a.y));
        PutVertexPoint(float(b.x), float(b.y));
        PutVertexPoint(float(x2), float(y2));
        return;
    }
    gx_CloseStrokePath();
    if (db.db_LT_noType == 0 && CpiPens.cpi_Line.db_LT_typeTag == 1)
        reset_LT_data(CpiPens.cpi_Line.db_LT_Act_array);
    gx_AT_COL_path(p0.x, p0.y, a.x, a.y);
    gx_AT_COL_path(b.x, b.y, x2, y2);
}

// Vertical (compare y) and horizontal (compare x) collinear points; P0, P1, P2 in db_cur space.
void Collinear1(Point q0, Point q1, Point q2, const Point& p2) {
    // With P1 between the ends a plain line passes through it. Otherwise the first segment leaves
    // P0 away from P2: for y values 100, 300, 200 it goes from 100 down to db_win_ymin, and the
    // second comes from db_win_ymax to 200, passing P1 at 300.
    const TY_HPGL_DB& db = HpglDb;
    if ((q0.y < q1.y && q1.y < q2.y) || (q0.y >= q1.y && q1.y >= q2.y)) return LineTo(p2);
    const Point top{q2.x, db.db_win_ymax}, bottom{q2.x, db.db_win_ymin};
    // Takes x from P2, so that the segment is exactly vertical even if the pen's x differs
    // slightly after mapping.
    const Point start{q2.x, q0.y};
    if (q0.y >= q2.y)
        FarLines(start, top, bottom, p2);
    else
        FarLines(start, bottom, top, p2);
}
void Collinear2(Point q0, Point q1, Point q2, const Point& p2) {
    // The same rule along x: for 100, 50, 200 the first segment runs from 100 to the left edge
    // through P1, and the second from the right edge to 200.
    const TY_HPGL_DB& db = HpglDb;
    if ((q0.x <= q1.x && q1.x <= q2.x) || (q0.x > q1.x && q1.x > q2.x)) return LineTo(p2);
    const Point right{db.db_win_xmax, q2.y}, left{db.db_win_xmin, q2.y};
    const Point start{q0.x, q2.y};
    if (q0.x >= q2.x)
        FarLines(start, right, left, p2);
    else
        FarLines(start, left, right, p2);
}
// Oblique collinear points: positions u along and v across the direction from the pen to P1.
void Colinear(Point q0, Point q1, Point q2, const Point& p2) {
    const float theta = tbla_Actan(float(q1.x - q0.x), float(q1.y - q0.y));
    float sf, cf;
    tbl_fullsinxcosy(&sf, &cf, double(theta));
    const double s = sf, c = cf;
    // u and v rotate a point into the line's own axes and back undoes it. At 90 degrees (3, 4)
    // gives u = 4, v = -3, and back returns (3, 4).
    auto u = [&](Point p) { return p.x * c + p.y * s; };
    auto v = [&](Point p) { return -p.x * s + p.y * c; };
    auto back = [&](double uu, double vv) { return Point{uu * c - vv * s, uu * s + vv * c}; };
    const double u0 = u(q0), u1 = u(q1), u2 = u(q2);
    // When both steps along the line are within 0.8 pixels, u can't order the points reliably, so
    // the order and the far points are taken from v.
    if (std::fabs(u1 - u0) <= 0.8 && std::fabs(u2 - u1) <= 0.8) {
        const double v0 = v(q0), v1 = v(q1), v2 = v(q2);
        if ((v0 < v1 && v1 < v2) || (v0 >= v1 && v1 >= v2)) return LineTo(p2);
        const Point plus = back(u0, kFar), minus = back(u0, -kFar);
        if (v0 <= v2)
            FarLines(q0, minus, plus, p2);
        else
            FarLines(q0, plus, minus, p2);
        return;
    }
    if ((u0 <= u1 && u1 <= u2) || (u0 > u1 && u1 > u2)) return LineTo(p2);
    const double v0 = v(q0);
    // The far points lie at u = 4000 and -4000 measured from the origin of db_cur space, not from
    // P0; v0 keeps them on the line.
    const Point plus = back(kFar, v0), minus = back(-kFar, v0);
    if (u0 <= u2)
        FarLines(q0, minus, plus, p2);
    else
        FarLines(q0, plus, minus, p2);
}

// The arc through P0, P1, P2 around centre c (user units).
void ThreePointArc(const Point& p0, const Point& p1, const Point& p2, const Point& c, float angle) {
    TY_HPGL_DB& db = HpglDb;
    const float a0 = tbla_Actan(float(p0.x - c.x), float(p0.y - c.y));
    const float a1 = tbla_Actan(float(p1.x - c.x), float(p1.y - c.y));
    const float a2 = tbla_Actan(float(p2.x - c.x), float(p2.y - c.y));
    float sweep = a2 - a0;
    bool clockwise;
    // The direction is chosen so that the arc passes P1. P1's angle above both others or below
    // both means the arc crosses the zero angle. For a0 = 10, a1 = 200, a2 = 100 it runs clockwise
    // over 360 - 90 = 270 degrees; for 100, 200, 10 counterclockwise over -90 + 360 = 270. With a1
    // between the other two, the plain difference is the sweep.
    if (a1 > a0 && a1 > a2) {
        clockwise = sweep > 0.0f;
        sweep = clockwise ? 360.0f - sweep : sweep + 360.0f;
    } else if (a1 > a0) {
        clockwise = false;
    } else if (a1 > a2) {
        clockwise = true;
        sweep = -sweep;
    } else {
        clockwise = sweep > 0.0f;
        sweep = clockwise ? 360.0f - sweep : sweep + 360.0f;
    }
    CpgArcs.Arcangle = std::min(std::fabs(sweep), 360.0f);
    const double radius = std::hypot(p0.x - c.x, p0.y - c.y);
    CpgArcs.Xradius = float(radius * db.db_factx);
    CpgArcs.Yradius = float(radius * db.db_facty);
    calc_ChordNum(CpgArcs.Arcangle, angle, clockwise);
    // LineTo(p2) stands in for the last chord, so the arc ends exactly on P2. A sweep of 90 at 5
    // degrees makes 17 chords and that line; a one-chord arc is the line alone.
    --CpgArcs.ChordNum;
    const float cx = map_uxtolx(float(c.x)), cy = map_uytoly(float(c.y));
    if (db.db_PM_mode) {
        PutVertexPoint(db.db_cur_penx, db.db_cur_peny);
        PutArcVertices(cx, cy, a0);
        LineTo(p2);
        return;
    }
    Arc_routine(cx, cy, a0);
    LineTo(p2);
    if (db.db_LT_noType == 0 && CpiPens.cpi_Line.db_LT_type == 0) gx_DrawType0();
}

// Sorts out the point layouts that have no single circle before computing a centre: coinciding
// points, P0 equal to P2, then collinear points. The order matters, since the later divisions rely
// on the earlier returns.
void AT_routine(bool relative) {
    TY_HPGL_DB& db = HpglDb;
    if (!ReadParams(5, 4)) return;
    const float* v = db.db_scan_param;
    const Point p0{db.db_cur_penUx, db.db_cur_penUy};
    Point p1{v[0], v[1]}, p2{v[2], v[3]};
    if (relative) p1.x += p0.x, p1.y += p0.y, p2.x += p0.x, p2.y += p0.y;
    const float angle = ChordParam(4);
    // p0 was copied before this, and must be: from here on the user pen holds P2, while q0 below
    // takes P0 from the frame pen.
    db.db_cur_penUx = float(p2.x), db.db_cur_penUy = float(p2.y);
    if (!db.db_PM_mode) {
        if (!PenDown()) return EndOnP2(p2);
        gx_StrokePath_init();
    }
    const Point d1{p1.x - p0.x, p1.y - p0.y}, d2{p2.x - p1.x, p2.y - p1.y};
    const bool d1zero = d1.x == 0.0 && d1.y == 0.0, d2zero = d2.x == 0.0 && d2.y == 0.0;
    if (d1zero && d2zero) {
        cpf_setCRcursor();
        return;
    }
    // Two neighbouring points coincide, so no circle is determined and a straight line to P2 is
    // drawn.
    if (d1zero || d2zero) {
        LineTo(p2);
        return EndOnP2(p2);
    }
    auto mapped = [](const Point& p) { return Point{map_uxtolx(float(p.x)), map_uytoly(float(p.y))}; };
    const Point q0{db.db_cur_penx, db.db_cur_peny}, q1 = mapped(p1), q2 = mapped(p2);
    Point c;
    // The start and end coincide, so the segment from P0 to P1 is taken as the diameter: the
    // centre is its midpoint and the sweep a full 360 degrees, closed by LineTo.
    if (p0.x == p2.x && p0.y == p2.y) {
        c = {(p0.x + p1.x) / 2.0, (p0.y + p1.y) / 2.0};
        const float a0 = tbla_Actan(float(p0.x - c.x), float(p0.y - c.y));
        CpgArcs.Arcangle = 360.0f;
        const double radius = std::hypot(p0.x - c.x, p0.y - c.y);
        CpgArcs.Xradius = float(radius * db.db_factx);
        CpgArcs.Yradius = float(radius * db.db_facty);
        calc_ChordNum(360.0f, angle, false);
        --CpgArcs.ChordNum;
        const float cx = map_uxtolx(float(c.x)), cy = map_uytoly(float(c.y));
        if (db.db_PM_mode) {
            PutVertexPoint(q0.x, q0.y);
            PutArcVertices(cx, cy, a0);
        } else {
            Arc_routine(cx, cy, a0);
        }
        LineTo(p2);
        return EndOnP2(p2);
    }
    if (d1.x == 0.0 && d2.x == 0.0) {
        Collinear1(q0, q1, q2, p2);
        return EndOnP2(p2);
    }
    if (d1.y == 0.0 && d2.y == 0.0) {
        Collinear2(q0, q1, q2, p2);
        return EndOnP2(p2);
    }
    // The centre is where the perpendicular bisectors of P0P1 and P1P2 meet; m1 and m2 are points
    // on them, s1 and s2 their slopes. For (0,0), (4,0), (4,2) the midpoints are (2,0) and (4,1),
    // s2 is 0 and the centre is (2,1).
    const Point m1{(p0.x + p1.x) / 2.0, (p0.y + p1.y) / 2.0}, m2{(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0};
    if (d1.y == 0.0) {  // the first bisector is vertical
        const double s2 = -(d2.x / d2.y);
        c = {m1.x, m2.y + s2 * (m1.x - m2.x)};
    } else if (d2.y == 0.0) {
        const double s1 = -(d1.x / d1.y);
        c = {m2.x, m1.y + s1 * (m2.x - m1.x)};
    } else {
        const double s1 = -(d1.x / d1.y), s2 = -(d2.x / d2.y);
        // Equal slopes mean parallel bisectors. As both segments share P1, the points are then
        // collinear, and the general formula would divide by zero.
        if (s1 == s2) {
            Colinear(q0, q1, q2, p2);
            return EndOnP2(p2);
        }
        // A zero slope is a horizontal bisector, which gives the centre's y directly. The other
        // slope can't be zero too, since equal slopes have returned above.
        if (s1 == 0.0) {
            c = {m2.x + (m1.y - m2.y) / s2, m1.y};
        } else if (s2 == 0.0) {
            // P0 and P2 share x and the slopes are opposite, so the figure is symmetric about P1's
            // y and the centre lies at that height. For (0,0), (2,1), (0,2) the slopes are -2 and
            // 2 and the centre is (0.75, 1).
            c = {m1.x + (m2.y - m1.y) / s1, m2.y};
        } else if (p0.x == p2.x && std::fabs(s1 + s2) <= 1.999e-7) {
            c = {m1.x + (p1.y - m1.y) / s1, p1.y};
        } else if (p0.y == p2.y && std::fabs(s1 + s2) <= 1.999e-7) {
            c = {p1.x, m1.y + s1 * (p1.x - m1.x)};
        } else {
            const double x = (m2.y - m1.y + s1 * m1.x - s2 * m2.x) / (s1 - s2);
            c = {x, m1.y + s1 * (x - m1.x)};
        }
    }
    ThreePointArc(p0, p1, p2, c, angle);
    EndOnP2(p2);
}

}  // namespace

// 725 becomes 5, and 270 folds to 90. An exact 360 folds to 0 and is raised to 0.5, so the result
// can always be used as a divisor.
float check_chord(float angle) {
    float a = std::fabs(angle);
    if (a > 360.0f) a -= 360.0f * float(S32(lib_ToS16(a)) / 360);
    if (a > 180.0f) a = 360.0f - a;
    if (a < 0.5f) a = 0.5f;
    return a;
}

// A remainder above the threshold adds one chord, and the sweep is then shared out evenly: 92
// degrees at 5 gives 19 chords of about 4.84, not 18 of 5 and one of 2. A sweep too small for one
// step, or 0, gives a single chord of the whole sweep.
void calc_ChordNum(float sweep, float angle, bool clockwise, float threshold) {
    const S32 n = lib_ToS32(sweep / angle);
    if (n == 0) {
        CpgArcs.ChordNum = 1;
        CpgArcs.chord = sweep;
    } else {
        CpgArcs.ChordNum = std::fabs(sweep - float(n) * angle) > threshold ? n + 1 : n;
        CpgArcs.chord = sweep / float(CpgArcs.ChordNum);
    }
    if (clockwise) CpgArcs.chord = -CpgArcs.chord;
}

void Arc_routine(float cx, float cy, float start) {
    float a = start;
    for (S32 i = 0; i < CpgArcs.ChordNum; ++i) {
        a += CpgArcs.chord;
        ArcPoint(cx, cy, a);
        if (PenDown()) gx_StrokePath_to();
    }
}

void PM_moveArc(float cx, float cy, float start) {
    PutArcVertices(cx, cy, start);
    // With no chords generated db_cur was not set by this arc, so the pen stays where it is.
    if (CpgArcs.ChordNum > 0) PenToCur();
}

void cpg_AA_cmd() { AA_routine(false); }
void cpg_AR_cmd() { AA_routine(true); }
void cpg_AT_cmd() { AT_routine(false); }
void cpg_RT_cmd() { AT_routine(true); }

void cpg_CI_cmd() {
    TY_HPGL_DB& db = HpglDb;
    if (!ReadParams(2, 1)) return;
    const float radius = db.db_scan_param[0];
    const float angle = ChordParam(1);
    const float rx = radius * db.db_factx;
    CpgArcs.Xradius = std::fabs(rx);
    CpgArcs.Yradius = std::fabs(radius * db.db_facty);
    // A negative X radius starts on the opposite side: rx = -50 begins at 180 degrees, which
    // matches sx = cx - 50. The radii themselves are made positive.
    const float start = rx < 0.0f ? 180.0f : 0.0f;
    calc_ChordNum(360.0f, angle, false);
    // At the default 5 degrees 71 of the 72 chords are generated, up to 355 degrees; the closing
    // step goes back to the exact start point.
    --CpgArcs.ChordNum;
    const float cx = db.db_cur_penx, cy = db.db_cur_peny;
    const float sx = cx + rx, sy = cy;
    const U8 penDown = McHpgl8(kMcPenDown);
    if (db.db_PM_mode) {
        // The circle is a subpath of its own, so the current one is closed first. The pen flag is
        // 0 for the vertex at the start point and 1 for the chords, and goes back to 0 before the
        // closing.
        GpmCloseSubPath(penDown);
        GpmStartSubPath(cx, cy);
        McHpgl8(kMcPenDown) = 0;
        PutVertexPoint(sx, sy);
        McHpgl8(kMcPenDown) = 1;
        PM_moveArc(cx, cy, start);
        PutVertexPoint(sx, sy);
        McHpgl8(kMcPenDown) = 0;
        GpmCloseSubPath(0);
    } else {
        // The circle is drawn whatever the pen state: Arc_routine strokes only with the flag at 1,
        // so it is forced here and restored at the end.
        McHpgl8(kMcPenDown) = 1;
        db.db_cur_penx = sx, db.db_cur_peny = sy;
        gx_SaveLineData();
        gx_StrokePath_init();
        Arc_routine(cx, cy, start);
        db.db_cur[0] = sx, db.db_cur[1] = sy;
        gx_StrokePath_to();
        gx_CloseStrokePath();
        gx_ResLineData();
    }
    McHpgl8(kMcPenDown) = penDown;
    // The pen returns to the centre, as the drawing above has moved it; the user position is
    // derived again to match.
    db.db_cur_penx = cx, db.db_cur_peny = cy;
    map_cur_LtoU();
}

const ModuleHooks kHooks("cpg_arcs", {
    FRESH_HOOK(CpgArcs),
});
