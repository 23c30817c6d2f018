/*
 * Fills the current path with parallel stroked lines. GpmHatchPath derives the sines, the pen
 * width vector and the anchor from db_FT_theta, builds a sorted edge table and sweeps it towards
 * larger y. Inside stretches go through draw_hatch_line, which turns them back to frame space and
 * hands them to the solid or dashed stroker in the gx_gpm fields of GpmHatch. These fields are
 * shared, so the set-up order in GpmHatchPath matters. The fixed dash patterns are not set up
 * there: gx_Gpm_setLTarray has to have run for the active line type.
 */
#include "hpgl/gpm_hatch.hpp"

#include <stdint.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <memory>
#include <utility>

#include "base/hooks.hpp"
#include "base/types.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_fill.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/gx_output.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/sl_output.hpp"
#include "hpgl/tbl_trig.hpp"

namespace {

constexpr S32 kGrid = ~S32(0xFFF);          // whole sixteenths of a pixel
constexpr S32 kPhaseNear = 656;             // 0.01 pixel
constexpr S64 kWideStep = 0x40000000;       // 16384 pixels
constexpr float kWideSpacing = 16383.0f;    // from this spacing on the step is kWideStep
constexpr S32 kShortestPattern = 0x10000;   // patterns below a pixel hatch solid
constexpr double kCoordLimit = 32767.0;

S32 Grid(double v) { return lib_ToS32(v * 65536.0) & kGrid; }

// b - a, saturating: far vertices stand at the ends of the 16.16 range.
S32 Distance(S32 a, S32 b) { return S32(std::clamp<S64>(S64(b) - a, INT32_MIN, INT32_MAX)); }

// Stores the edge with its smaller y first, since the sweep runs towards larger y; direction
// remembers which way the path ran, for the winding rule.
void put_hedge(S32 x0, S32 y0, S32 x1, S32 y1) {
    if (y0 == y1) return;  // never active: horizontal edges do not cross a hatch line
    S8 direction = 1;
    if (y0 > y1) {
        std::swap(x0, x1), std::swap(y0, y1);
        direction = -1;
    }
    // An edge from (0, 0) to (2, 4) gets slope 0.5. The last two values put the running position
    // at the start of the edge.
    GpmHatch.gEdges.push_back(
        {x0, y0, y1, lib_FixDiv(Distance(x0, x1), Distance(y0, y1)), direction, x0, y0});
}

// Turns neighbouring vertices into edges, chunk by chunk. The closing vertex of a sub-path repeats
// its start, so the closing edge needs no case of its own.
void build_hedge_table() {
    GpmHatch.gEdges.clear();
    const TY_HPGL_DB& db = HpglDb;
    bool havePrevious = false;
    S32 px = 0, py = 0;
    for (U32 c = 0; c <= GpmPath.stCurPath.chunk && GpmPath.stCurPath.count; ++c) {
        for (U32 i = 0; i < GpmPath.staVertexTP[c].count; ++i) {
            const PathVertex& v = GpmPath.staVertexTP[c].vertices[i];
            float fx = v.x, fy = v.y;
            if (db.db_FT_rotate) rotate_coordi(&fx, &fy, v.x, v.y);
            const S32 x = Grid(fx), y = Grid(fy);
            // The first vertex of a sub-path only sets the previous point; an edge here would join
            // two separate sub-paths.
            if (v.tag == 'I' || !havePrevious) {
                px = x, py = y, havePrevious = true;
                continue;
            }
            if (x == px && y == py) continue;
            put_hedge(px, py, x, y);
            px = x, py = y;
        }
    }
    // Order by y0 lets the sweep take new edges with one index that moves forward; order by x0
    // within it adds edges that start together from left to right.
    std::stable_sort(GpmHatch.gEdges.begin(), GpmHatch.gEdges.end(),
                     [](const HatchEdge& a, const HatchEdge& b) {
                         if (a.y0 != b.y0) return a.y0 < b.y0;
                         return a.x0 < b.x0;
                     });
}

// Steps from the line last computed, not from the start of the edge: at slope 0.5, going from y 1
// to y 3 adds 1 to x. The x has to be updated first because it needs the old e.y.
void calc_xmin_vs_fixy(HatchEdge& e, S32 y) {
    e.x = gx_Add(e.x, lib_FixMul(Distance(e.y, y), e.slope));
    e.y = y;
}

// Moves every active edge to the hatch line y; true when the list is no longer in x order.
bool calc_edges_x_vs_cur_fixy(std::vector<HatchEdge*>& active, S32 y) {
    bool crossed = false;
    for (size_t i = 0; i < active.size(); ++i) {
        calc_xmin_vs_fixy(*active[i], y);
        // The left neighbour has already been moved to y, so both x values belong to the same
        // line. One pair out of order is enough to call for a sort.
        if (i > 0 && active[i]->x < active[i - 1]->x) crossed = true;
    }
    return crossed;
}

// ---- Drawing one hatch line ------------------------------------------------------------------

FixPt Add(FixPt a, FixPt b) { return {gx_Add(a.x, b.x), gx_Add(a.y, b.y)}; }
// The negative of INT32_MIN does not fit in 32 bits, so it saturates.
FixPt Neg(FixPt a) { return {a.x == INT32_MIN ? INT32_MAX : -a.x, a.y == INT32_MIN ? INT32_MAX : -a.y}; }
bool Wide() { return HpglDb.db_LA_typeTag == 0; }

// A stretch [p1, p2] of a hatch line after clipping, its ends in frame 16.16; the flags say which
// end was cut by the window.
struct Clipped {
    FixPt p1, p2;
    bool cut1, cut2;
};

// The stretch clipped to the stroke window; false when nothing is left.
bool ClipStretch(FixPt a, FixPt b, Clipped* out) {
    TY_HPGL_DB& db = HpglDb;
    const U16 c1 = calcClipCode2(a.x, a.y), c2 = calcClipCode2(b.x, b.y);
    *out = {a, b, false, false};
    if ((c1 | c2) == 0) return true;
    // The clipper takes the two end codes from HpglDb and leaves the clipped ends in db_rx1 to
    // db_ry2, in whole pixels with a fraction; hence the scaling by 65536 on both ways.
    db.db_clip_code1 = c1;
    db.db_clip_code2 = c2;
    if (!clip_lineClipper(float(a.x / 65536.0), float(a.y / 65536.0), float(b.x / 65536.0), float(b.y / 65536.0)))
        return false;
    out->p1 = {lib_ToS32(double(db.db_rx1) * 65536.0), lib_ToS32(double(db.db_ry1) * 65536.0)};
    out->p2 = {lib_ToS32(double(db.db_rx2) * 65536.0), lib_ToS32(double(db.db_ry2) * 65536.0)};
    // A nonzero code means that this end lay outside the window, so the new end is a cut and must
    // not get a line end.
    out->cut1 = c1 != 0;
    out->cut2 = c2 != 0;
    return true;
}

FixPt Width() { return {GpmHatch.gx_widthx, GpmHatch.gx_widthy}; }
FixPt Cap() { return {GpmHatch.gx_capx, GpmHatch.gx_capy}; }

// A dot across the pen at p with both line ends (wide pens), or one pixel.
void DrawDot(FixPt p) {
    if (HpglDb.db_pen_fixwidth == 0) return Put_Dot_Full(p.x, p.y);
    // The width vector is applied to both sides of p, so the dot spans twice its length across the
    // hatch line.
    const FixPt a = Add(p, Width()), b = Add(p, Neg(Width()));
    PutVec(a, b);
    if (Wide()) {
        gx_PutEnd(2, a, b, p, Cap());
        gx_PutEnd(1, a, b, p, Cap());
    }
}

// A solid piece from p1 to p2 (already inside the window) with the line ends of uncut ends.
void DrawPiece(FixPt p1, FixPt p2, bool end1, bool end2) {
    // A piece without length would give a quad without area, so it is drawn as a dot.
    if (p1.x == p2.x && p1.y == p2.y) return DrawDot(p1);
    if (HpglDb.db_pen_fixwidth == 0) return PutVec(p1, p2);
    const FixPt w = Width(), mw = Neg(w);
    // The corners run round the quad: j0 and j1 on one side, j2 and j3 on the other. The end at p1
    // therefore lies between j0 and j3, the end at p2 between j1 and j2.
    const FixPt j0 = Add(p1, w), j1 = Add(p2, w), j2 = Add(p2, mw), j3 = Add(p1, mw);
    Put4(j0, j1, j2, j3);
    if (!Wide()) return;
    if (end1) gx_PutEnd(2, j0, j3, p1, Cap());
    if (end2) gx_PutEnd(1, j1, j2, p2, Cap());
}

void gx_GpmSolidDraw() {
    Clipped c;
    if (!ClipStretch({GpmHatch.gx_gpm_x1, GpmHatch.gx_gpm_y1}, {GpmHatch.gx_gpm_x2, GpmHatch.gx_gpm_y2}, &c))
        return;
    HpglDb.db_joinTag = c.cut1 ? 0 : 1;
    DrawPiece(c.p1, c.p2, !c.cut1, !c.cut2);
}

// The point at distance t (16.16, may be 64-bit) along the clipped stretch from its start.
FixPt Along(const Clipped& c, S64 t, S64 length) {
    // Avoids dividing by zero for a stretch clipped to a point. The differences below are taken in
    // double because they can exceed 32 bits.
    if (length == 0) return c.p1;
    const double f = double(t) / double(length);
    return {lib_ToS32(c.p1.x + (double(c.p2.x) - c.p1.x) * f), lib_ToS32(c.p1.y + (double(c.p2.y) - c.p1.y) * f)};
}

// The dashes of one hatch line: the pattern's elements (dashes at even positions) repeat from the
// phase origin; `skipFirst` leaves element 0 out of every repetition (the shifted pattern that
// starts in a gap).
void DrawDashes(const Clipped& c, S64 phaseAtStart, const S32* elements, S16 count, bool skipFirst) {
    const double dx = double(c.p2.x) - c.p1.x, dy = double(c.p2.y) - c.p1.y;
    const S64 length = S64(std::sqrt(dx * dx + dy * dy));
    S64 period = 0;
    // Negative elements count as zero, here and in the drawing loop, so that the period matches
    // the distance one repetition really advances.
    for (S16 i = skipFirst ? 1 : 0; i < count; ++i) period += std::max<S32>(elements[i], 0);
    // This also keeps the loop below from running forever on a period of zero.
    if (period < kShortestPattern) return DrawPiece(c.p1, c.p2, !c.cut1, !c.cut2);
    // Starts at or before the stretch, at the beginning of a repetition: with phase 25 and period
    // 10, pos is -5, and a first dash of 6 shows from 0 to 1.
    S64 pos = -(phaseAtStart % period);
    if (pos > 0) pos -= period;
    while (pos <= length) {
        for (S16 i = skipFirst ? 1 : 0; i < count && pos <= length; ++i) {
            const S64 e = std::max<S32>(elements[i], 0);
            // Skipping element 0 starts i at 1 and does not renumber the rest, so odd positions
            // stay gaps.
            if (i % 2 == 0) {
                // The dash is trimmed to the stretch. A zero-length dash inside it leaves a equal
                // to b and comes out as a dot. A dash trimmed at a window cut gets no line end
                // there.
                const S64 a = std::max<S64>(pos, 0), b = std::min<S64>(pos + e, length);
                if (a <= b && (pos + e >= 0))
                    DrawPiece(Along(c, a, length), Along(c, b, length), a > 0 || !c.cut1, b < length || !c.cut2);
            }
            pos += e;
        }
    }
}

void gx_GpmDashDraw() {
    Clipped c;
    if (!ClipStretch({GpmHatch.gx_gpm_x1, GpmHatch.gx_gpm_y1}, {GpmHatch.gx_gpm_x2, GpmHatch.gx_gpm_y2}, &c))
        return;
    const TY_LINE_STATE& l = CpiPens.cpi_Line;
    if (l.db_LT_type == 0) {  // dots at the line's ends only
        if (HpglDb.db_pen_fixwidth != 0 && Wide()) {
            if (!c.cut2) DrawDot(c.p2);
            if (!c.cut1) DrawDot(c.p1);
        } else if (!c.cut1) {
            DrawDot(c.p1);
        }
        return;
    }
    // The phase at the clipped start: its distance from the phase origin.
    const double ox = double(c.p1.x) - GpmHatch.gx_gpm_x0, oy = double(c.p1.y) - GpmHatch.gx_gpm_y0;
    // The distance has no sign, so it is right only because draw_hatch_line puts the phase origin
    // at or before the start of the stretch.
    const S64 phase = S64(std::sqrt(ox * ox + oy * oy));
    if (l.db_LT_typeTag == 1) {
        const bool odd = GpmHatch.gx_gpm_LTtag & 1;
        const S32* elements = odd ? GpmHatch.gx_gpm_LT_array2 : GpmHatch.gx_gpm_LT_array1;
        const S16 count = odd ? GpmHatch.gx_gpm_Act_length2 : GpmHatch.gx_gpm_Act_length1;
        // A leading zero in the shifted pattern is just a place holder that keeps dashes at even
        // positions; drawn, it would leave a dot in every repetition.
        return DrawDashes(c, phase, elements, count, odd && elements[0] == 0);
    }
    // Adaptive: a whole number of patterns fitted to the stretch, half dashes at its ends.
    const double dx = double(GpmHatch.gx_gpm_x2) - GpmHatch.gx_gpm_x1,
                 dy = double(GpmHatch.gx_gpm_y2) - GpmHatch.gx_gpm_y1;
    const double whole = std::sqrt(dx * dx + dy * dy);
    const S16 count = l.db_LT_Act_length;
    if (count <= 0 || l.db_LT_length_PF <= 0) return DrawPiece(c.p1, c.p2, !c.cut1, !c.cut2);
    // Rounds to the nearest count, at least one: a line of 100 with a pattern of 30 gets 3
    // patterns of 33.3 each. The length before clipping is used, so the window does not change the
    // fit.
    const S64 n = std::max<S64>(1, S64(whole / l.db_LT_length_PF + 0.5));
    const S32 fitted = lib_ToS32(whole / double(n));
    S32 elements[kLtEntries];
    for (S16 i = 0; i < count && i < kLtEntries; ++i) elements[i] = lib_FixMul(l.db_LT_Act_array2[i], fitted);
    // The phase is measured from the unclipped start, so clipping does not shift the dashes.
    const double sx = double(c.p1.x) - GpmHatch.gx_gpm_x1, sy = double(c.p1.y) - GpmHatch.gx_gpm_y1;
    DrawDashes(c, S64(std::sqrt(sx * sx + sy * sy)), elements, std::min<S16>(count, kLtEntries), false);
}

// ---- The sweep -------------------------------------------------------------------------------

void hatch_current_scanline(std::vector<HatchEdge*>& active, S32 y) {
    if (GpmFill.en_gpm_fill_mode) {
        // Edges pair up in x order, which is why the list has to be sorted before this call.
        for (size_t i = 0; i + 1 < active.size(); i += 2) draw_hatch_line(active[i]->x, active[i + 1]->x, y);
        return;
    }
    int winding = 0;
    S32 start = 0;
    for (HatchEdge* e : active) {
        const int before = winding;
        // With directions +1, +1, -1, -1 at x 1, 3, 5, 7 the sum returns to zero only at 7, giving
        // one stretch from 1 to 7; odd-even would give 1 to 3 and 5 to 7.
        winding += e->direction;
        if (before == 0 && winding != 0) start = e->x;
        if (before != 0 && winding == 0) draw_hatch_line(start, e->x, y);
    }
}

void hatch_fill() {
    if (GpmHatch.gEdges.empty()) return;
    const TY_HPGL_DB& db = HpglDb;
    S64 ymin = INT64_MAX, ymax = INT64_MIN;
    for (const HatchEdge& e : GpmHatch.gEdges)
        ymin = std::min<S64>(ymin, e.y0), ymax = std::max<S64>(ymax, e.y1);
    const S64 ay = GpmHatch.gpm_AC_y;
    S64 step, line;
    if (db.db_FT_spacing >= kWideSpacing) {
        step = kWideStep;
        line = ay;
        GpmHatch.gx_gpm_LTtag = S16(S64(double(ymax - ay) / 65536.0 / double(db.db_FT_spacing)));
    } else {
        step = S64(double(db.db_FT_spacing) * 65536.0);
        if (step < kFixOne / 2) return;  // denser lines are a solid fill, the dispatcher's choice
        // The tag drops by one per hatch line and gx_GpmDashDraw reads its lowest bit, so
        // neighbouring lines alternate; cutting the count to 16 bits does not change that bit.
        GpmHatch.gx_gpm_LTtag = S16((ymax - ay) / step);
        // Finds the first line at or above ymin. Division truncates towards zero, which already
        // rounds up for negative distances: with step 10, a distance of -25 gives line -20, while
        // 25 gives 2 and needs the extra one to reach 30.
        S64 k = (ymin - ay) / step;
        if (ymin - ay > 0 && (ymin - ay) % step) ++k;
        line = ay + k * step;
    }
    // Holds pointers into gEdges, so the table must not grow or be sorted again during the sweep.
    std::vector<HatchEdge*> active;
    size_t next = 0;
    bool first = true;
    for (; line <= ymax; line += step, --GpmHatch.gx_gpm_LTtag, first = false) {
        const S32 y = S32(line);
        // The first line takes the edges starting on it; later lines the edges ending on them.
        while (next < GpmHatch.gEdges.size() &&
               (GpmHatch.gEdges[next].y0 < y || (first && GpmHatch.gEdges[next].y0 == y)))
            active.push_back(&GpmHatch.gEdges[next++]);
        // Where an edge from 0 to 5 meets one from 5 to 9, a line at 5 must count just one of
        // them: the upper one if it is the first line, otherwise the lower one. Counting both
        // would upset the pairing.
        std::erase_if(active, [&](const HatchEdge* e) { return first ? e->y1 <= y : e->y1 < y; });
        // Newly added edges are moved from their start to y here as well, so the order is checked
        // after the move.
        if (calc_edges_x_vs_cur_fixy(active, y))
            std::stable_sort(active.begin(), active.end(),
                             [](const HatchEdge* a, const HatchEdge* b) { return a->x < b->x; });
        hatch_current_scanline(active, y);
    }
}

}  // namespace

// The sine and cosine belong to minus the hatch angle: at 90 degrees the point (0, 1) goes to (1,
// 0), so an upright hatch line lies flat. GpmHatchPath has to set them first.
void rotate_coordi(float* xr, float* yr, float x, float y) {
    *xr = x * GpmHatch.gpm_cosTheta - y * GpmHatch.gpm_sinTheta;
    *yr = x * GpmHatch.gpm_sinTheta + y * GpmHatch.gpm_cosTheta;
}

// The way back from rotate_coordi, in 16.16 with the positive angle; the sums saturate.
void Nrotate_coordi(S32* xr, S32* yr, S32 x, S32 y) {
    *xr = gx_Add(lib_FixMul(x, GpmHatch.gpm_cosNTheta), -lib_FixMul(y, GpmHatch.gpm_sinNTheta));
    *yr = gx_Add(lib_FixMul(x, GpmHatch.gpm_sinNTheta), lib_FixMul(y, GpmHatch.gpm_cosNTheta));
}

void gx_CalHatchWidthVec(S32 theta) {
    // Brings the angle into -180 to 180 degrees, so 270 becomes -90.
    S64 t = theta % (360 * S64(kFixOne));
    if (t > 180 * S64(kFixOne)) t -= 360 * S64(kFixOne);
    if (t < -180 * S64(kFixOne)) t += 360 * S64(kFixOne);
    GpmHatch.gx_curTheta = S32(t);
    S32 s, c;
    tbl_fixfullsinxcosy(&s, &c, GpmHatch.gx_curTheta);
    const S32 w = HpglDb.db_pen_fixwidth;
    // The vector stands at a right angle to the hatch line: at 0 degrees it is (0, w).
    GpmHatch.gx_widthx = -lib_FixMul(w, s);
    GpmHatch.gx_widthy = lib_FixMul(w, c);
    const S16 end = CpiPens.cpi_Line.db_endType;
    if (end == 2 || end == 3) {
        // A quarter turn of the width vector, pointing back along the line: at 0 degrees it is
        // (-w, 0).
        GpmHatch.gx_capx = -GpmHatch.gx_widthy;
        GpmHatch.gx_capy = GpmHatch.gx_widthx;
    } else {
        GpmHatch.gx_capx = GpmHatch.gx_capy = 0;
    }
}

void gpm_calc_ACpoint() {
    const TY_HPGL_DB& db = HpglDb;
    float x = db.db_AC_lx, y = db.db_AC_ly;
    if (db.db_FT_rotate) rotate_coordi(&x, &y, db.db_AC_lx, db.db_AC_ly);
    double dx = x, dy = y;
    // Far anchors are brought near by whole patterns (x) and whole spacings (y); a zero length
    // brings them to 0.
    auto reduce = [](double v, double unit) {
        if (v >= -kCoordLimit - 1.0 && v <= kCoordLimit) return v;
        if (!(unit > 0.0)) return 0.0;
        // Taking off whole units leaves the lines and dashes where they were: 40050 with a unit of
        // 100 becomes 50.
        return v - unit * std::trunc(v / unit);
    };
    const bool dashed = db.db_LT_noType == 0;
    // Solid lines have no phase, so a far x can simply drop to 0.
    dx = dashed ? reduce(dx, std::fabs(double(CpiPens.cpi_Line.db_LT_FltLen_PF))) : reduce(dx, 0.0);
    dy = reduce(dy, double(db.db_FT_spacing));
    GpmHatch.gpm_AC_x = Grid(dx);
    GpmHatch.gpm_AC_y = Grid(dy);
}

// Takes a flat stretch in the turned space and leaves its ends, turned back, in the shared fields
// that the strokers read.
void draw_hatch_line(S32 x1, S32 x2, S32 y) {
    const TY_HPGL_DB& db = HpglDb;
    if (db.db_FT_rotate) {
        Nrotate_coordi(&GpmHatch.gx_gpm_x1, &GpmHatch.gx_gpm_y1, x1, y);
        Nrotate_coordi(&GpmHatch.gx_gpm_x2, &GpmHatch.gx_gpm_y2, x2, y);
    } else {
        GpmHatch.gx_gpm_x1 = x1, GpmHatch.gx_gpm_y1 = y, GpmHatch.gx_gpm_x2 = x2, GpmHatch.gx_gpm_y2 = y;
    }
    if (db.db_LT_noType == 1) return gx_GpmSolidDraw();
    S32 ox = x1;
    const S64 d = S64(x1) - GpmHatch.gpm_AC_x;
    const S64 L = CpiPens.cpi_Line.db_LT_length_PF;
    // A start this close to the anchor counts as lying on it, and the phase begins at x1.
    if (std::llabs(d) > kPhaseNear && L > 0) {
        if (d > 0) {
            ox = GpmHatch.gpm_AC_x;
        } else {
            S64 q = d / L;
            // Keeps the origin a whole number of patterns from the anchor and before x1. With
            // anchor 10, x1 3 and L 4, q goes from -1 to -2 and the origin is -2; the start is
            // then 5 along, which is 1 into the pattern.
            if (d % L) --q;  // floor
            ox = S32(std::clamp<S64>(GpmHatch.gpm_AC_x + L * (q - 1), INT32_MIN, INT32_MAX));
        }
    }
    if (db.db_FT_rotate)
        Nrotate_coordi(&GpmHatch.gx_gpm_x0, &GpmHatch.gx_gpm_y0, ox, y);
    else
        GpmHatch.gx_gpm_x0 = ox, GpmHatch.gx_gpm_y0 = y;
    gx_GpmDashDraw();
}

// Copies the pattern to array1 and builds array2 as the same cycle started half a length later.
// Dash 4, gap 2 becomes dash 1, gap 2, dash 3; dash 2, gap 4 becomes 0, gap 3, dash 2, gap 1.
void gx_Gpm_setLTarray() {
    const TY_LINE_STATE& l = CpiPens.cpi_Line;
    // The shifted pattern can need two entries more than n, one for the leading zero and one for
    // the split element; the arrays have room for that.
    const S16 n = std::min<S16>(l.db_LT_Act_length, kLtEntries);
    GpmHatch.gx_gpm_Act_length1 = std::max<S16>(n, 0);
    std::copy(l.db_LT_Act_array, l.db_LT_Act_array + GpmHatch.gx_gpm_Act_length1, GpmHatch.gx_gpm_LT_array1);
    GpmHatch.gx_gpm_Act_length2 = 0;
    if (n <= 0) return;
    const S32* e = l.db_LT_Act_array;
    const S32 h = lib_FixMul(l.db_LT_length_PF, 0x8000);
    S64 sum = 0;
    S16 k = 0;
    for (; k < n; ++k) {
        sum += e[k];
        if (sum >= h) break;
    }
    // If the elements add up to less than half the length, the split falls at the end of the last
    // one, with a tail of 0.
    if (k == n) k = S16(n - 1), sum = std::max<S64>(sum, h);
    // Element k holds the halfway point: its tail opens the shifted pattern and its head closes
    // it.
    const S32 tail = S32(sum - h), head = e[k] - tail;
    S32* out = GpmHatch.gx_gpm_LT_array2;
    S16 m = 0;
    if (k % 2) out[m++] = 0;  // a gap first: a zero-length dash in front
    out[m++] = tail;
    for (S16 i = S16(k + 1); i < n; ++i) out[m++] = e[i];
    for (S16 i = 0; i < k; ++i) {
        // With an odd count the last dash and the first dash meet.
        if (i == 0 && n % 2) {
            out[m - 1] += e[0];
            continue;
        }
        out[m++] = e[i];
    }
    // Here the first dash itself was split, and its head runs on from the last dash: 6, 2, 2
    // becomes 1, 2, 7.
    if (k == 0 && n % 2)
        out[m - 1] += head;
    else
        out[m++] = head;
    GpmHatch.gx_gpm_Act_length2 = m;
}

void GpmHatchPath(U32 fill_mode, GpmPaintOut out) {
    const TY_HPGL_DB& db = HpglDb;
    GpmHatch.gpm_FT_theta = lib_ToS32(double(db.db_FT_theta) * 65536.0);
    // The sines come first, because the anchor and the edge table are turned with them.
    tbl_fullsinxcosy(&GpmHatch.gpm_sinTheta, &GpmHatch.gpm_cosTheta, -double(db.db_FT_theta));
    tbl_fixfullsinxcosy(&GpmHatch.gpm_sinNTheta, &GpmHatch.gpm_cosNTheta, GpmHatch.gpm_FT_theta);
    gx_CalHatchWidthVec(GpmHatch.gpm_FT_theta);
    gpm_calc_ACpoint();
    // hatch_current_scanline reads the rule from here.
    GpmFill.en_gpm_fill_mode = fill_mode;
    GpmFill.pfGpmPaintOut = out;
    build_hedge_table();
    // One-pixel lines go to the bands whole, each band's after the fill.
    sl_BeginLines();
    hatch_fill();
    sl_EndLines();
    GpmHatch.gEdges.clear();
    GpmHatch.gEdges.shrink_to_fit();
}

void GpmCrossHatchPath(U32 fill_mode, GpmPaintOut out) {
    TY_HPGL_DB& db = HpglDb;
    GpmHatchPath(fill_mode, out);
    const float theta = db.db_FT_theta;
    const U16 rotate = db.db_FT_rotate;
    float turned = theta + 90.0f;
    // An angle of 300 gives 390 and wraps to 30.
    if (turned > 360.0f) turned -= 360.0f;
    db.db_FT_theta = turned;
    // The flag has to follow the new angle, since the edges, the anchor and the drawing all test
    // it before turning anything.
    db.db_FT_rotate = turned != 0.0f;
    GpmHatchPath(fill_mode, out);
    // Both values are put back so that the next fill starts from the angle that was set.
    db.db_FT_theta = theta;
    db.db_FT_rotate = rotate;
}

const ModuleHooks kHooks("gpm_hatch", {
    FRESH_HOOK(GpmHatch),
});
