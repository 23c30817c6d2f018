/*
 * Fills a vertex path by turning it into horizontal pixel runs. GpmPaintPath hands a plain
 * rectangle to stroke_rectangle; for other paths it snaps the vertices to pixels, makes edges and
 * breakpoint rows, sorts the edges and walks down the rows, pairing edges into runs. put_scan_run
 * gathers the runs and flush_scan_run delivers them, so a flush must end each fill. All steps
 * share the buffers and counters in GpmFill, which are set up before the edges are built and given
 * back at the end.
 */
#include "hpgl/gpm_fill.hpp"

#include <stdint.h>

#include <algorithm>
#include <utility>

#include "base/fatal.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/sl_output.hpp"

namespace {

constexpr U32 kNoEdge = 0xFFFFFFFF;

using FillBuffers = GpmFillState::FillBuffers;
using EdgeState = GpmFillState::EdgeState;

// The static areas, for a fill of up to 512 vertices.
FillBuffers StaticBuffers() { return {GpmFill.staDefEdge, GpmFill.pstaDefEdge, GpmFill.staVposScan}; }

U32 Units(U64 bytes) { return U32((bytes + 63) / 64); }

// Sizes the buffers by vertex count, as there are never more edges than vertices. Each edge may
// need two rows and two table slots, hence the doubled sizes: 1000 vertices need 8000 bytes of
// rows, 125 units.
bool alloc_fill_buffer(U32 vertices) {
    GpmFill.stSavEdge = StaticBuffers();
    if (vertices <= kGpmDefEdges) return true;
    FillBuffers& b = GpmFill.stSavEdge;
    b.units[0] = Units(U64(vertices) * sizeof(GpmEdge));
    b.units[1] = Units(2 * U64(vertices) * sizeof(GpmEdge*));
    b.units[2] = Units(2 * U64(vertices) * sizeof(S32));
    void* e = mm_ReqBlk(b.units[0]);
    void* t = mm_ReqBlk(b.units[1]);
    void* r = mm_ReqBlk(b.units[2]);
    // Set before the results are tested, so free_fill_buffer also handles a request that succeeded
    // only in part.
    b.requested = true;
    b.edges = static_cast<GpmEdge*>(e), b.table = static_cast<GpmEdge**>(t), b.rows = static_cast<S32*>(r);
    return e && t && r;
}

void free_fill_buffer() {
    FillBuffers& b = GpmFill.stSavEdge;
    if (!b.requested) return;
    mm_RlsBlk(b.edges, b.units[0]);
    mm_RlsBlk(b.table, b.units[1]);
    mm_RlsBlk(b.rows, b.units[2]);
    GpmFill.stSavEdge = StaticBuffers();
}

bool PixelPlacement() { return McVar.pixelPlacement != 0; }

// A vertex on the page in whole pixels: +0.5, truncated toward zero.
void SnapVertex(const PathVertex& v, S32* x, S32* y) {
    float fx = 0, fy = 0;
    MapPosLP_FLXY(v, &fx, &fy);
    *x = lib_ToS32(double(fx) + 0.5);
    *y = lib_ToS32(double(fy) + 0.5);
}

void add_vpos(S32 y) { GpmFill.stSavEdge.rows[GpmFill.stCurEdge.rows++] = y; }

void put_edge(S32 x0, S32 y0, S32 x1, S32 y1) {
    // Under pixel placement a horizontal edge encloses no pixels, so it is dropped.
    if (y0 == y1 && PixelPlacement()) return;
    EdgeState& s = GpmFill.stCurEdge;
    if (s.edges == 0) s.ymin = s.ymax = y0;
    s.ymin = std::min({s.ymin, y0, y1});
    s.ymax = std::max({s.ymax, y0, y1});
    // Both ends are breakpoints, so every edge starts on one even in an open sub-path.
    add_vpos(y0);
    add_vpos(y1);
    GpmEdge& e = GpmFill.stSavEdge.edges[s.edges++];
    if (y0 == y1) {
        if (x0 > x1) std::swap(x0, x1);
        // A horizontal edge ends on its own row, so register_active_edge never makes it active. It
        // counts only when the whole path lies on one row.
        e = {kNoEdge, x0, y0, x1, y1, 0, S64(x1) - x0, 0, 0x7FFFFFFF, 0};
        return;
    }
    // The direction is taken before the ends are swapped to run downward. An edge from (10, 8) to
    // (4, 2) is stored as (4, 2) to (10, 8) with direction -1.
    const S8 direction = y1 > y0 ? 1 : -1;
    if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
    // Widened first, since the difference of two 32-bit values may not fit 32 bits.
    const S64 dx = S64(x1) - x0, dy = S64(y1) - y0;
    // The slope only breaks ties in compare_edge; stepping uses dx and dy.
    e = {kNoEdge, x0, y0, x1, y1, 0, dx, dy, lib_ToS32(double(float(dx) / float(dy)) * 65536.0), direction};
}

// The rows array holds two entries per edge until it is sorted and made unique here.
void build_edge_table() {
    bool havePrevious = false;
    S32 px = 0, py = 0;
    for (U32 c = 0; c <= GpmPath.stCurPath.chunk && GpmPath.stCurPath.count; ++c) {
        for (U32 i = 0; i < GpmPath.staVertexTP[c].count; ++i) {
            const PathVertex& v = GpmPath.staVertexTP[c].vertices[i];
            S32 x = 0, y = 0;
            SnapVertex(v, &x, &y);
            // An 'I' vertex starts a sub-path, so no edge joins it to the one before.
            if (v.tag == 'I' || !havePrevious) {
                px = x, py = y, havePrevious = true;
                continue;
            }
            // Vertices that snap to the same pixel make no edge.
            if (x == px && y == py) continue;
            put_edge(px, py, x, y);
            px = x, py = y;
        }
    }
    for (U32 i = 0; i < GpmFill.stCurEdge.edges; ++i)
        GpmFill.stSavEdge.table[i] = &GpmFill.stSavEdge.edges[i];
}

// The order of the edge table: by y, then x, then slope.
bool compare_edge(const GpmEdge* a, const GpmEdge* b) {
    if (a->y != b->y) return a->y < b->y;
    if (a->x != b->x) return a->x < b->x;
    return a->slope < b->slope;
}

// The order by y lets register_active_edge take edges from the front with a single index.
void sort_pedge_table() {
    std::stable_sort(GpmFill.stSavEdge.table, GpmFill.stSavEdge.table + GpmFill.stCurEdge.edges,
                     compare_edge);
}

// Exact stepping: x + trunc(dx x rows / dy), the remainder carried.
void calc_xmin_vs_y(GpmEdge& e, S32 row) {
    FATAL_ASSERT(e.dy != 0 && row >= e.y);
    // 2^32 columns times 2^32 rows: the product needs more than 64 bits.
    const __int128 total = e.remainder + static_cast<__int128>(e.dx) * (S64(row) - e.y);
    // With x 10, dx 7 and dy 3, single steps give 12, 14 and 17, with remainders 1, 2 and 0, so
    // the edge arrives exactly at its end.
    const __int128 q = total / e.dy;
    e.x = S32(std::clamp<__int128>(e.x + q, INT32_MIN, INT32_MAX));
    e.remainder = S64(total - q * e.dy);
    e.y = row;
}

void calc_xmin_vs_next_y(GpmEdge& e) { calc_xmin_vs_y(e, e.y + 1); }

// The active list: edges in x order.
struct ActiveList {
    GpmEdge** edges = nullptr;  // room for every edge (the pointer table's second use would
    U32 count = 0;              // clobber the sort: the list is kept in its own area)
};

void sort_active_edge(ActiveList& list) {
    // Insertion sort: equal x keeps the order, a few crossings cost a few moves.
    for (U32 i = 1; i < list.count; ++i) {
        GpmEdge* e = list.edges[i];
        U32 j = i;
        while (j > 0 && list.edges[j - 1]->x > e->x) list.edges[j] = list.edges[j - 1], --j;
        list.edges[j] = e;
    }
}

void register_active_edge(ActiveList& list, U32& next, S32 row) {
    while (next < GpmFill.stCurEdge.edges && GpmFill.stSavEdge.table[next]->y <= row) {
        GpmEdge* e = GpmFill.stSavEdge.table[next++];
        // An edge that ends at or above this row, such as one wholly above the clip, is passed
        // over for good.
        if (row >= e->yEnd) continue;
        // An edge that began higher up is brought to this row in one step.
        if (e->y < row) calc_xmin_vs_y(*e, row);
        list.edges[list.count++] = e;
    }
}

// yEnd is exclusive, so where two edges of an outline meet, the upper one leaves as the lower one
// enters and the row is not counted twice.
void unregister_active_edge(ActiveList& list, S32 row) {
    U32 kept = 0;
    for (U32 i = 0; i < list.count; ++i)
        if (list.edges[i]->yEnd > row) list.edges[kept++] = list.edges[i];
    list.count = kept;
}

void fill_current_scanline(const ActiveList& list, S32 row) {
    S32 winding = 0;
    S32 open = 0;
    for (U32 i = 0; i < list.count; ++i) {
        const GpmEdge& e = *list.edges[i];
        FATAL_ASSERT(e.direction != 0);
        const S32 before = winding;
        // A nonzero mode is odd-even, zero is non-zero winding. With edges at 2, 4, 6 and 8 and
        // directions +1, +1, -1, -1, winding gives one run from 2 to 8; odd-even gives 2 to 4 and
        // 6 to 8.
        winding = GpmFill.en_gpm_fill_mode ? winding ^ 1 : winding + e.direction;
        if (before == 0 && winding != 0)
            open = e.x;
        else if (before != 0 && winding == 0)
            put_scan_run(open, e.x, row);
    }
}

void build_trapezoid() {
    EdgeState& s = GpmFill.stCurEdge;
    S32* rows = GpmFill.stSavEdge.rows;
    // Between two neighbouring breakpoints no edge begins or ends, so the active list needs
    // changing only at breakpoints.
    std::sort(rows, rows + s.rows);
    const U32 nb = U32(std::unique(rows, rows + s.rows) - rows);
    s.rows = nb;
    if (nb == 0) return;
    // A path flattened onto one row has only horizontal edges, and each is drawn as its own run.
    if (nb == 1) {
        if (PixelPlacement() || rows[0] < s.clipMin || rows[0] > s.clipMax) return;
        for (U32 i = 0; i < s.edges; ++i)
            put_scan_run(GpmFill.stSavEdge.edges[i].x, GpmFill.stSavEdge.edges[i].xEnd, rows[0]);
        return;
    }
    // Skips bands that end above the clip. With rows 0, 10 and 50 and a clip from 20, the walk
    // starts in the second band at row 20.
    U32 b = 0;
    while (b + 1 < nb && rows[b + 1] <= s.clipMin) ++b;
    if (b + 1 >= nb || rows[b] > s.clipMax) return;
    ActiveList list;
    list.edges = GpmFill.stSavEdge.table + s.edges;  // the table has room for twice the edges
    U32 next = 0;
    S32 row = std::max(rows[b], s.clipMin);
    register_active_edge(list, next, row);
    for (;;) {
        // Newly registered edges were appended at the end, so the list is put in x order before it
        // is used.
        sort_active_edge(list);
        for (; row < rows[b + 1]; ++row) {
            if (row > s.clipMax) return;
            fill_current_scanline(list, row);
            bool crossed = false;
            for (U32 i = 0; i < list.count; ++i) {
                calc_xmin_vs_next_y(*list.edges[i]);
                crossed |= i > 0 && list.edges[i]->x < list.edges[i - 1]->x;
            }
            // Edges may cross inside a band, and pairing them needs x order on every row.
            if (crossed) sort_active_edge(list);
        }
        if (++b + 1 >= nb) return;
        // Finished edges leave before the new ones are added; the next pass of the loop sorts
        // them.
        unregister_active_edge(list, row);
        register_active_edge(list, next, row);
    }
}

}  // namespace

void put_scan_run(S32 x0, S32 x1, S32 y) {
    if (x1 < 0) return;
    // The end is exclusive. Without pixel placement the last pixel belongs to the run, so 2 to 5
    // ends at 6; with it, at 5. The 64-bit sum avoids overflow at the largest value.
    const S32 end = PixelPlacement() ? x1 : S32(std::min<S64>(S64(x1) + 1, INT32_MAX));
    if (Uev_ObjectList()) return put_scan_run_rgb_objectlist(x0, end, y);  // one object a band
    // The run record is 16 bits wide: its ends are kept inside that range, not wrapped.
    GpmFill.stGpmRuns.runs[GpmFill.stGpmRuns.count++] = {S16(std::clamp<S32>(x0, INT16_MIN, INT16_MAX)),
                                         S16(std::clamp<S32>(end, INT16_MIN, INT16_MAX)), S16(y), 0};
    // Emptied as soon as it is full, so the next run always has room.
    if (GpmFill.stGpmRuns.count == kGpmRuns) flush_scan_run();
}

void flush_scan_run() {
    if (Uev_ObjectList()) return flush_scan_run_rgb_objectlist();
    if (GpmFill.stGpmRuns.count) GpmFill.pfGpmPaintOut(GpmFill.stGpmRuns.runs, GpmFill.stGpmRuns.count);
    GpmFill.stGpmRuns.count = 0;
}

void paint_rectangle(float fx0, float fy0, float fx1, float fy1) {
    S32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    SnapVertex({fx0, fy0, 0, 0, 0}, &x0, &y0);
    SnapVertex({fx1, fy1, 0, 0, 0}, &x1, &y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (PixelPlacement()) {
        if (x0 == x1 || y0 == y1) return;
        // stroke_rectangle gets the last pixel, so under pixel placement 10 to 20 becomes 10 to
        // 19.
        --x1, --y1;
    }
    stroke_rectangle(x0, y0, x1, y1);
}

void GpmPaintPath(U32 fill_mode, GpmPaintOut out) {
    const VertexChunk& first = GpmPath.staVertexTP[0];
    if (GpmPath.stCurPath.count == 0 || !first.vertices) return;
    // Four corners and the return to the start; vertices 0 and 2 are opposite corners.
    if (GpmPath.stCurPath.chunk == 0 && first.count == 5 && CheckRectPath(first.vertices)) {
        paint_rectangle(first.vertices[0].x, first.vertices[0].y, first.vertices[2].x, first.vertices[2].y);
        return;
    }
    GpmFill.en_gpm_fill_mode = fill_mode;
    GpmFill.pfGpmPaintOut = out;
    // Room for two breakpoints and two table entries (the sort, then the active list) per edge.
    const U32 vertices = GpmPath.stCurPath.count;
    if (alloc_fill_buffer(vertices)) {
        const TY_HPGL_DB& db = HpglDb;
        GpmFill.stCurEdge = {};
        // Both clip rows are inclusive, which is why the window's maximum is reduced by one.
        GpmFill.stCurEdge.clipMin = db.db_win_Iymin, GpmFill.stCurEdge.clipMax = LastWindowRow();
        GpmFill.stGpmRuns.count = 0;
        build_edge_table();
        sort_pedge_table();
        build_trapezoid();
        // Delivers the runs left in a partly filled buffer.
        flush_scan_run();
    }
    // Runs after a failed allocation too, in which case nothing has been painted.
    free_fill_buffer();
}

const ModuleHooks kHooks("gpm_fill", {
    FRESH_HOOK(GpmFill),
});
