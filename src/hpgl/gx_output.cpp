#include "hpgl/gx_output.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stddef.h>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/types.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/sl_output.hpp"

namespace {

S32 Saturate(S64 v) { return S32(std::clamp<S64>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Frame pixels to page pixels (16.16), saturating: pens thousands of pixels wide reach far off.
FixPt gx_ToPage(FixPt p) {
    const TY_HPGL_DB& db = HpglDb;
    S64 x, y;
    map_FrameToPage(db.db_ROwithOrient, p.x, p.y, db.db_PaPF_fixX1, db.db_PaPF_fixY1, db.db_PaPF_fixX2,
                    db.db_PaPF_fixY2, std::plus<S64>(), std::minus<S64>(), &x, &y);
    return {Saturate(x), Saturate(y)};
}

namespace {

FixPt ToPage(FixPt p) { return gx_ToPage(p); }

// A straight edge from a to b: its x at y (a.y != b.y).
S32 XAt(FixPt a, FixPt b, S32 y) { return x_pos_at_cy(a.x, a.y, b.x, b.y, y); }

// The corners' distinct y values, greatest first (n <= 4); their count.
int DistinctRows(const FixPt* p, int n, S32* ys) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const S32 y = p[i].y;
        if (std::find(ys, ys + m, y) != ys + m) continue;
        int at = m++;
        for (; at > 0 && ys[at - 1] < y; --at) ys[at] = ys[at - 1];
        ys[at] = y;
    }
    return m;
}

// Clip codes of a point against the sixteenth window.
U16 gx2_caclClipCode(S32 x, S32 y) {
    const TY_HPGL_DB& db = HpglDb;
    U16 c = 0;
    if (x < db.db_win_LLxmin)
        c |= 1;
    else if (x > db.db_win_LLxmax)
        c |= 2;
    if (y < db.db_win_LLymin)
        c |= 4;
    else if (y > db.db_win_LLymax)
        c |= 8;
    return c;
}

}  // namespace

S32 y_pos_at_cx(S32 x1, S32 y1, S32 x2, S32 y2, S32 x) { return x_pos_at_cy(y1, x1, y2, x2, x); }

// Slices a convex polygon of page points into flat-topped trapezoids between the y values of
// its corners, from the greatest y up; on each slice the two edges that span it give its rows.
// An edge's x at the foot of one slice is its x at the head of the next: it is taken once.
void gx_Slice(const FixPt* p, int n) {
    S32 ys[4];
    const int distinct = DistinctRows(p, n, ys);
    // The edges from their higher corner, horizontal ones left out.
    FixPt his[4], los[4];
    int edges = 0;
    for (int i = 0; i < n; ++i) {
        const FixPt a = p[i], b = p[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y) continue;
        his[edges] = a.y > b.y ? a : b, los[edges] = a.y > b.y ? b : a;
        ++edges;
    }
    S32 footY[4], footX[4];
    bool footKnown[4] = {};
    for (int s = 0; s + 1 < distinct; ++s) {
        const S32 y0 = ys[s], y1 = ys[s + 1];  // y0 > y1
        S32 x0[2], x1[2];
        int found = 0;
        for (int e = 0; e < edges && found < 2; ++e) {
            const FixPt hi = his[e], lo = los[e];
            if (hi.y < y0 || lo.y > y1) continue;
            x0[found] = hi.y == y0 ? hi.x : footKnown[e] && footY[e] == y0 ? footX[e] : XAt(hi, lo, y0);
            x1[found] = lo.y == y1 ? lo.x : XAt(hi, lo, y1);
            footY[e] = y1, footX[e] = x1[found], footKnown[e] = true;
            ++found;
        }
        if (found == 2) Clip4(x0[0], x0[1], y0, x1[0], x1[1], y1);
    }
}

// The plain slicer: every row sorted, every x taken anew, every piece clipped in full.
void gx_SliceReference(const FixPt* p, int n) {
    std::vector<S32> ys;
    for (int i = 0; i < n; ++i) ys.push_back(p[i].y);
    std::sort(ys.begin(), ys.end(), std::greater<S32>());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (size_t s = 0; s + 1 < ys.size(); ++s) {
        const S32 y0 = ys[s], y1 = ys[s + 1];  // y0 > y1
        S32 x0[2], x1[2];
        int found = 0;
        for (int i = 0; i < n && found < 2; ++i) {
            const FixPt a = p[i], b = p[(i + 1) % n];
            if (a.y == b.y || std::max(a.y, b.y) < y0 || std::min(a.y, b.y) > y1) continue;
            const FixPt hi = a.y > b.y ? a : b, lo = a.y > b.y ? b : a;  // from the higher corner
            x0[found] = hi.y == y0 ? hi.x : XAt(hi, lo, y0);
            x1[found] = lo.y == y1 ? lo.x : XAt(hi, lo, y1);
            ++found;
        }
        if (found == 2) gx_Clip4Reference(x0[0], x0[1], y0, x1[0], x1[1], y1);
    }
}

void Put4(FixPt a, FixPt b, FixPt c, FixPt d) {
    if (!HpglDb.db_IW_flag) return;
    const FixPt p[4] = {ToPage(a), ToPage(b), ToPage(c), ToPage(d)};
    gx_Slice(p, 4);
}

void Put3(FixPt a, FixPt b, FixPt c) {
    if (!HpglDb.db_IW_flag) return;
    const FixPt p[3] = {ToPage(a), ToPage(b), ToPage(c)};
    gx_Slice(p, 3);
}

void Clip4(S32 xLow1, S32 xLow2, S32 yLow, S32 xHigh1, S32 xHigh2, S32 yHigh) {
    const TY_HPGL_DB& db = HpglDb;
    if (yHigh < yLow) {
        std::swap(yHigh, yLow);
        std::swap(xHigh1, xLow1);
        std::swap(xHigh2, xLow2);
    }
    // Inside the window, with differences that fit: no side cuts an edge, so the piece is the
    // trapezoid itself, each edge's ends its corners.
    auto inside = [&](S32 x) { return x >= db.db_win_Lxmin && x <= db.db_win_Lxmax; };
    auto fits = [](S32 a, S32 b) { return S64(b) - a >= INT32_MIN && S64(b) - a <= INT32_MAX; };
    if (yLow < db.db_win_Lymin || yHigh > db.db_win_Lymax || !fits(yLow, yHigh) || !inside(xLow1) ||
        !inside(xLow2) || !inside(xHigh1) || !inside(xHigh2) || !fits(xLow1, xHigh1) || !fits(xLow2, xHigh2))
        return gx_Clip4Reference(xLow1, xLow2, yLow, xHigh1, xHigh2, yHigh);
    if (S64(xLow1) + xHigh1 > S64(xLow2) + xHigh2) std::swap(xLow1, xLow2), std::swap(xHigh1, xHigh2);
    if (yLow == yHigh) xHigh1 = xLow1, xHigh2 = xLow2;  // a flat piece: its low row twice
    sort_TrapPCLUser(xLow1, yLow, xHigh1, yHigh, xLow2, xHigh2);
}

void gx_Clip4Reference(S32 xLow1, S32 xLow2, S32 yLow, S32 xHigh1, S32 xHigh2, S32 yHigh) {
    const TY_HPGL_DB& db = HpglDb;
    // Rows: "high" is the greater y.
    if (yHigh < yLow) {
        std::swap(yHigh, yLow);
        std::swap(xHigh1, xLow1);
        std::swap(xHigh2, xLow2);
    }
    if (yHigh < db.db_win_Lymin || yLow > db.db_win_Lymax) return;
    // The two edges, left and right by their middle.
    FixPt e1a{xLow1, yLow}, e1b{xHigh1, yHigh}, e2a{xLow2, yLow}, e2b{xHigh2, yHigh};
    if (S64(xLow1) + xHigh1 > S64(xLow2) + xHigh2) std::swap(e1a, e2a), std::swap(e1b, e2b);
    auto at = [](FixPt a, FixPt b, S32 y) { return a.y == b.y ? a.x : XAt(a, b, y); };
    const S32 top = std::min(yHigh, db.db_win_Lymax), bottom = std::max(yLow, db.db_win_Lymin);
    // Where an edge crosses a side of the window the piece is split. The cuts are kept in order as
    // they come (a crossing lies strictly between bottom and top).
    S32 cuts[6] = {std::min(bottom, top), std::max(bottom, top)};
    int nc = 2;
    for (const auto& [a, b] : {std::pair{e1a, e1b}, std::pair{e2a, e2b}}) {
        if (a.x == b.x || a.y == b.y) continue;
        for (S32 side : {db.db_win_Lxmin, db.db_win_Lxmax}) {
            if ((side > a.x) == (side > b.x)) continue;
            const S32 y = y_pos_at_cx(a.x, a.y, b.x, b.y, side);
            if (y <= bottom || y >= top) continue;
            int at = nc++;
            for (; cuts[at - 1] > y; --at) cuts[at] = cuts[at - 1];
            cuts[at] = y;
        }
    }
    for (int i = 0; i + 1 < nc; ++i) {
        const S32 y0 = cuts[i], y1 = cuts[i + 1];
        if (y1 < y0 || (y1 == y0 && nc > 2)) continue;
        S32 l0 = at(e1a, e1b, y0), l1 = at(e1a, e1b, y1), r0 = at(e2a, e2b, y0), r1 = at(e2a, e2b, y1);
        const S64 lm = (S64(l0) + l1) / 2, rm = (S64(r0) + r1) / 2;
        if (rm < db.db_win_Lxmin || lm > db.db_win_Lxmax) continue;
        if (std::max(r0, r1) < db.db_win_Lxmin || std::min(l0, l1) > db.db_win_Lxmax) continue;
        l0 = std::max(l0, db.db_win_Lxmin), l1 = std::max(l1, db.db_win_Lxmin);
        r0 = std::min(r0, db.db_win_Lxmax), r1 = std::min(r1, db.db_win_Lxmax);
        sort_TrapPCLUser(l0, y0, l1, y1, r0, r1);
    }
}

void PutVec(FixPt a, FixPt b) {
    if (!HpglDb.db_IW_flag) return;
    const TY_HPGL_DB& db = HpglDb;
    constexpr S32 kSixteenth = ~S32(0xFFF);
    a = ToPage(a), b = ToPage(b);
    a.x &= kSixteenth, a.y &= kSixteenth, b.x &= kSixteenth, b.y &= kSixteenth;
    bool swapped = false;
    for (int pass = 0; pass < 8; ++pass) {
        U16 ca = gx2_caclClipCode(a.x, a.y), cb = gx2_caclClipCode(b.x, b.y);
        if (ca & cb) return;
        if ((ca | cb) == 0) {
            if (swapped) std::swap(a, b);
            sort_LinePCLUser(a.x, a.y, b.x, b.y);
            return;
        }
        if (ca == 0) {
            std::swap(a, b);
            std::swap(ca, cb);
            swapped = !swapped;
        }
        if (ca & 8) {
            a.x = x_pos_at_cy(a.x, a.y, b.x, b.y, db.db_win_LLymax), a.y = db.db_win_LLymax;
        } else if (ca & 4) {
            a.x = x_pos_at_cy(a.x, a.y, b.x, b.y, db.db_win_LLymin), a.y = db.db_win_LLymin;
        } else if (ca & 2) {
            a.y = y_pos_at_cx(a.x, a.y, b.x, b.y, db.db_win_LLxmax), a.x = db.db_win_LLxmax;
        } else {
            a.y = y_pos_at_cx(a.x, a.y, b.x, b.y, db.db_win_LLxmin), a.x = db.db_win_LLxmin;
        }
    }
}

void Put_Dot_Full(S32 x, S32 y) {
    if (!HpglDb.db_IW_flag) return;
    const TY_HPGL_DB& db = HpglDb;
    FixPt p = ToPage({x, y});
    p.x &= ~S32(0xFFFF), p.y &= ~S32(0xFFFF);
    if (p.x < db.db_win_LDxmin || p.x > db.db_win_LDxmax || p.y < db.db_win_LDymin || p.y > db.db_win_LDymax)
        return;
    sort_DotPCLUser(p.x, p.y);
}
