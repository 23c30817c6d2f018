/*
 * Turns rectangles, wedges and Bezier curves into runs of straight segments. Parameters arrive in
 * db_scan_param, and the points worked out from them go through db_cur to the stroke, into the
 * vertex path, or both. Edged shapes stroke while they build the path; filled ones finish the
 * closed path first and then hand it to GpmFillPath through FillBuffer. Rectangles and wedges
 * force the pen down while they work and put its position back afterwards, whereas curves obey the
 * current pen state and leave the pen at their last computed point.
 */
#include "hpgl/cpg_shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_arcs.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/sl_output.hpp"
#include "hpgl/tbl_trig.hpp"

namespace {

// Chord angle in degrees for a wedge without a fourth parameter.
constexpr float kDefaultChord = 5.0f;
constexpr float kMinSteps = 10.0f, kMaxSteps = 100.0f;

struct Point {
    float x, y;
};

// Reads up to n parameters and fails with cpi_ScanLastExec set on a reader error or too few of
// them. With exact, n must be above minimum, or a surplus parameter would go unnoticed.
bool ReadParams(int n, int minimum, bool exact = false) {
    get_param(n);
    const int got = HpglDb.db_paramNo;
    if (CpiParams.cpi_ParserError || got < minimum || (exact && got != minimum)) {
        CpiParams.cpi_ScanLastExec = 1;
        return false;
    }
    return true;
}

// The rectangle's corners from the pen to the corner (db_cur space), in the order that runs the
// same way on the page whatever the rotation.
std::array<Point, 4> Corners(float cx, float cy) {
    const TY_HPGL_DB& db = HpglDb;
    const float px = db.db_cur_penx, py = db.db_cur_peny;
    // With the pen at 0,0 and the corner at 10,5 the order here is (0,5), (10,5), (10,0), (0,0);
    // otherwise it is (10,0), (10,5), (0,5), (0,0). Both end on the pen, which closes the outline.
    if (db.db_ROwithOrient == 90 || db.db_ROwithOrient == 270)
        return {{{px, cy}, {cx, cy}, {cx, py}, {px, py}}};
    return {{{cx, py}, {cx, cy}, {px, cy}, {px, py}}};
}

// The corner of a rectangle command in user units, relative to the pen when asked.
bool RectangleCorner(bool relative, bool exact, float* cx, float* cy) {
    TY_HPGL_DB& db = HpglDb;
    // The edged commands ask for three parameters so that a third one shows up and is refused; the
    // filled ones ask for two and never see it.
    if (!ReadParams(exact ? 3 : 2, 2, exact)) return false;
    // Tested after the reading, so the parameters are consumed even when polygon mode stops the
    // command.
    if (db.db_PM_mode) return false;
    db.db_getx = db.db_scan_param[0];
    db.db_gety = db.db_scan_param[1];
    if (relative) map_RelAbs();
    *cx = map_uxtolx(db.db_getx);
    *cy = map_uytoly(db.db_gety);
    return true;
}

void EA_routine(bool relative) {
    TY_HPGL_DB& db = HpglDb;
    float cx, cy;
    if (!RectangleCorner(relative, true, &cx, &cy)) return;
    const U8 penDown = McHpgl8(kMcPenDown);
    // Both the mapped and the user-unit position are kept, since the two must agree again once the
    // outline is done.
    const float px = db.db_cur_penx, py = db.db_cur_peny, pux = db.db_cur_penUx, puy = db.db_cur_penUy;
    gx_SaveLineData();
    // The outline is drawn whether or not the pen was down; the old state comes back at the end.
    McHpgl8(kMcPenDown) = 1;
    gx_StrokePath_init();
    gpm_NewPath();
    GpmStartSubPath(px, py);
    // Corners is evaluated once, before the first stroke, so changes to the pen position inside
    // the loop cannot shift the rectangle.
    for (const Point& p : Corners(cx, cy)) {
        db.db_cur[0] = p.x, db.db_cur[1] = p.y;
        gx_StrokePath_to();
        PutVertexPoint(p.x, p.y);
    }
    gx_CloseStrokePath();
    GpmCloseSubPath(McHpgl8(kMcPenDown));
    gx_ResLineData();
    db.db_cur_penx = px, db.db_cur_peny = py, db.db_cur_penUx = pux, db.db_cur_penUy = puy;
    McHpgl8(kMcPenDown) = penDown;
}

// Fills the closed path of the vertex buffer with the fill type, the stroke state kept.
void FillBuffer() {
    gx_SaveLineData();
    BeginPackFill();
    GpmFillPath();
    EndPackFill();
    gx_ResLineData();
}

void RA_routine(bool relative) {
    TY_HPGL_DB& db = HpglDb;
    float cx, cy;
    if (!RectangleCorner(relative, false, &cx, &cy)) return;
    // Saved before anything touches the pen, and restored as the last step, after the fill.
    gx_SaveCurPen();
    const U8 penDown = McHpgl8(kMcPenDown);
    McHpgl8(kMcPenDown) = 1;
    gpm_NewPath();
    GpmStartSubPath(db.db_cur_penx, db.db_cur_peny);
    for (const Point& p : Corners(cx, cy)) PutVertexPoint(p.x, p.y);
    db.db_cur[0] = db.db_cur_penx, db.db_cur[1] = db.db_cur_peny;
    GpmCloseSubPath(McHpgl8(kMcPenDown));
    FillBuffer();
    McHpgl8(kMcPenDown) = penDown;
    gx_ResCurPen();
}

// ---- Wedges -------------------------------------------------------------------------------------

void Wedge(bool edge) {
    TY_HPGL_DB& db = HpglDb;
    // WG leaves polygon mode before reading anything, EW only after its parameters have been read.
    if (!edge && db.db_PM_mode) return;
    if (!ReadParams(4, 3)) return;
    if (db.db_PM_mode) return;
    const float* v = db.db_scan_param;
    float start = clamp_real_check(v[1]);
    // Takes off whole turns and keeps the sign: 800 becomes 80 and -800 becomes -80, while exactly
    // 360 stays.
    if (start > 360.0f || start < -360.0f) start -= 360.0f * float(lib_ToS32(start) / 360);
    const float angle = db.db_paramNo > 3 ? check_chord(clamp_real_check(v[3])) : kDefaultChord;
    const float sweep = clamp_real_check(v[2]);
    // Only the size of the sweep is kept, cut to a full turn; its sign goes to calc_ChordNum as a
    // separate argument.
    CpgArcs.Arcangle = std::min(std::fabs(sweep), 360.0f);
    // Each axis has its own scale, so unequal factors turn the circle into an ellipse.
    CpgArcs.Xradius = v[0] * db.db_factx;
    CpgArcs.Yradius = v[0] * db.db_facty;
    calc_ChordNum(CpgArcs.Arcangle, angle, sweep < 0.0f);
    gx_SaveCurPen();
    const float cx = db.db_cur_penx, cy = db.db_cur_peny;
    const U8 penDown = McHpgl8(kMcPenDown);
    // A filled wedge needs no save here because FillBuffer makes its own.
    if (edge) gx_SaveLineData();
    McHpgl8(kMcPenDown) = 1;
    auto arcPoint = [&](float a) {
        float s, c;
        tbl_fullsinxcosy(&s, &c, double(a));
        return Point{cx + CpgArcs.Xradius * c, cy + CpgArcs.Yradius * s};
    };
    // Each point joins the vertex path; an edged wedge strokes to it as well, so path and drawing
    // stay the same.
    auto to = [&](Point p) {
        PutVertexPoint(p.x, p.y);
        if (!edge) return;
        db.db_cur[0] = p.x, db.db_cur[1] = p.y;
        gx_StrokePath_to();
    };
    const Point first = arcPoint(start);
    const bool whole = CpgArcs.Arcangle >= 360.0f;
    gpm_NewPath();
    if (whole) {
        // A full circle starts on its rim instead of the centre, so no radius is drawn.
        db.db_cur_penx = first.x, db.db_cur_peny = first.y;
        GpmStartSubPath(first.x, first.y);
        if (edge) gx_StrokePath_init();
        // The closing step to the first point stands for the last chord: of 72 chords the loop
        // makes 71. Ending on the stored point avoids a gap from the summed angle.
        --CpgArcs.ChordNum;
    } else {
        GpmStartSubPath(cx, cy);
        if (edge) gx_StrokePath_init();
        to(first);
    }
    float a = start;
    for (S32 i = 0; i < CpgArcs.ChordNum; ++i) {
        a += CpgArcs.chord;
        to(arcPoint(a));
    }
    // A partial wedge returns to the centre, which adds its second radius.
    to(whole ? first : Point{cx, cy});
    if (edge) {
        gx_CloseStrokePath();
        GpmCloseSubPath(McHpgl8(kMcPenDown));
        gx_ResLineData();
    } else {
        GpmCloseSubPath(McHpgl8(kMcPenDown));
        FillBuffer();
        McHpgl8(kMcPenDown) = penDown;
    }
    gx_ResCurPen();
}

// ---- Bezier curves ------------------------------------------------------------------------------

void BZ_routine() {
    TY_HPGL_DB& db = HpglDb;
    const bool relative = McHpgl16(kMcPlotRelative) == 1;
    const bool penDown = McHpgl8(kMcPenDown) == 1;
    // Opened once for the whole list, so successive curves belong to one stroke.
    if (!db.db_PM_mode && penDown) gx_StrokePath_init();
    for (;;) {
        if (cpi_nextIsTerm()) break;
        get_param(6);
        if (CpiParams.cpi_ParserError || db.db_paramNo < 6) {
            CpiParams.cpi_ScanLastExec = 1;
            break;
        }
        const float* v = db.db_scan_param;
        // Read anew for each curve: the end of one curve is the start of the next.
        const Point p0{db.db_cur_penUx, db.db_cur_penUy};
        Point p[3] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}};
        // All three points are offsets from the start of this curve, not from one another.
        if (relative)
            for (Point& q : p) q.x += p0.x, q.y += p0.y;
        const float xmin = std::min({p0.x, p[0].x, p[1].x, p[2].x}), xmax = std::max({p0.x, p[0].x, p[1].x, p[2].x});
        const float ymin = std::min({p0.y, p[0].y, p[1].y, p[2].y}), ymax = std::max({p0.y, p[0].y, p[1].y, p[2].y});
        const float n = GetInterval(xmax - xmin, ymax - ymin);
        // The margin lets a t that rounding has carried just past 1 still run. For n of 10, dt is
        // 0.1 and end 1.01, so 1.1 stays out.
        const float dt = 1.0f / n, end = 1.0f + 1.0f / (10.0f * n);
        for (float t = dt; t < end; t += dt) {
            const float u = 1.0f - t;
            // The weights add up to 1; at t of 1 only b3 is left and the point is p[2].
            const float b0 = u * u * u, b1 = 3.0f * t * u * u, b2 = 3.0f * t * t * u, b3 = t * t * t;
            db.db_getx = b0 * p0.x + b1 * p[0].x + b2 * p[1].x + b3 * p[2].x;
            db.db_gety = b0 * p0.y + b1 * p[0].y + b2 * p[1].y + b3 * p[2].y;
            db.db_cur[0] = map_uxtolx(db.db_getx);
            db.db_cur[1] = map_uytoly(db.db_gety);
            if (db.db_PM_mode) {
                gx_MoveCurto();
                PutVertexPoint(db.db_cur[0], db.db_cur[1]);
            } else {
                if (penDown) gx_StrokePath_to();
                gx_MoveCurto();
            }
        }
    }
    cpf_setCRcursor();
}

// BZ and BR fix the mode themselves, so the setting of PA or PR is put back afterwards, also when
// BZ_routine stops on bad parameters.
void Bezier(U16 mode) {
    const U16 saved = McHpgl16(kMcPlotRelative);
    McHpgl16(kMcPlotRelative) = mode;
    BZ_routine();
    McHpgl16(kMcPlotRelative) = saved;
}

}  // namespace

float GetInterval(float width, float height) {
    const TY_HPGL_DB& db = HpglDb;
    // Scales below 1 do not reduce the step count.
    const float factor = std::max(1.0f, std::min(db.db_factx, db.db_facty));
    // The shorter side decides: 200 by 30 at factor 1 gives 30 steps, and a flat box of height 0
    // gives the minimum of 10.
    return std::clamp(std::min(width, height) * factor, kMinSteps, kMaxSteps);
}

void cpg_EA_cmd() { EA_routine(false); }
void cpg_ER_cmd() { EA_routine(true); }
void cpg_RA_cmd() { RA_routine(false); }
void cpg_RR_cmd() { RA_routine(true); }
void cpi_RQ_cmd() { cpg_RR_cmd(); }
void cpg_EW_cmd() { Wedge(true); }
void cpg_WG_cmd() { Wedge(false); }
void cpg_BZ_cmd() { Bezier(0); }
void cpg_BR_cmd() { Bezier(1); }
