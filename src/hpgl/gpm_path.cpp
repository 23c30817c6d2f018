/*
 * Stores the polygon path as tagged vertices in chunks, the first one static and later ones from
 * block memory, and runs the commands that record, edge and fill it. gpm_VT_initTag carries the
 * state of the open sub-path: a first vertex, more vertices, or closed. In cpg_PM_cmd, mode 0
 * starts a path at the pen position, mode 1 closes a sub-path and mode 2 closes the last one and
 * ends recording. GpmCloseSubPath sets db_PM_EtTag once vertices remain, and cpg_EP_cmd and
 * cpg_FP_cmd do nothing without it.
 */
#include "hpgl/gpm_path.hpp"

#include "base/fatal.hpp"
#include "base/hooks.hpp"
#include "base/mm_memory.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/sl_output.hpp"

namespace {

constexpr U8 kTagFirst = 'I', kTagMore = 'M', kTagClose = 'C';
// The states describe the open sub-path, not a vertex: 'I' at most one vertex so far, 'M' at least
// two, 'S' closed, so that the next point opens a new sub-path.
constexpr U16 kStateFirst = 'I', kStateMore = 'M', kStateClosed = 'S';
// Edging is possible while a polygon is still being recorded, so it needs a slot of its own to
// leave the state saved by mode 0 alone.
constexpr int kSaveSlotPolygon = 0, kSaveSlotEdge = 1;

// The index counts from 1; with index 0 there is no slot, and callers must not ask for one.
PathVertex* Slot(U16 chunk, U16 index) { return GpmPath.staVertexTP[chunk].vertices + (index - 1); }

// Advances to the next slot; false (nothing changes) past the last chunk or without memory.
bool get_next_pvertex() {
    PathHeader& p = GpmPath.stCurPath;
    if (p.index < kVertexChunk) {
        ++p.index;
    } else {
        if (p.chunk + 1 >= kVertexChunks) return false;
        // The block is requested before any field changes, so a failure leaves the path usable as
        // it is.
        void* block = mm_ReqBlk(kVertexChunkUnits);
        if (!block) return false;
        GpmPath.staVertexTP[p.chunk].count = kVertexChunk;
        ++p.chunk;
        GpmPath.staVertexTP[p.chunk] = {static_cast<PathVertex*>(block), 0};
        p.index = 1;
    }
    p.current = Slot(p.chunk, p.index);
    // Readers loop up to the chunk's count, so it has to follow the index.
    GpmPath.staVertexTP[p.chunk].count = p.index;
    return true;
}

void put_vertex_point(float x, float y, U8 tag) {
    *GpmPath.stCurPath.current = {x, y, McHpgl8(kMcPenDown), tag, 0};
}

// Takes the next slot for a vertex (the first slot of an empty path); false when none is left.
bool NextVertex() {
    // An empty path has no current slot to advance from, so its first vertex is set up directly.
    PathHeader& p = GpmPath.stCurPath;
    if (p.count == 0) {
        p.chunk = 0;
        p.index = 1;
        p.current = Slot(0, 1);
        GpmPath.staVertexTP[0].count = 1;
    } else if (!get_next_pvertex()) {
        return false;
    }
    ++p.count;
    return true;
}

void PenToSubPathStart() {
    TY_HPGL_DB& db = HpglDb;
    db.db_cur_penx = GpmPath.stCurPath.startX;
    db.db_cur_peny = GpmPath.stCurPath.startY;
    map_cur_LtoU();
}

}  // namespace

// Gives back the added chunks and keeps the static one. The vertex count is left alone;
// gpm_NewPath resets it.
void gpm_VTBufclear() {
    // Chunks are taken in order and given back from the last one: the first empty one ends them.
    for (int c = 1; c < kVertexChunks && GpmPath.staVertexTP[c].vertices; ++c) {
        mm_RlsBlk(GpmPath.staVertexTP[c].vertices, kVertexChunkUnits);
        GpmPath.staVertexTP[c] = {nullptr, 0};
    }
    GpmPath.staVertexTP[0] = {GpmPath.staDefVertexTable, 0};
    GpmPath.stCurPath.chunk = 0;
    GpmPath.stCurPath.current = GpmPath.staDefVertexTable;
    HpglDb.db_PM_EtTag = 0;
}

void gpm_NewPath() {
    gpm_VTBufclear();
    GpmPath.stCurPath.count = 0;
    GpmPath.stCurPath.index = 0;
    GpmPath.gpm_VT_initTag = kStateFirst;
}

// Leaves the vertices in place but stops edging and filling until a sub-path is closed again.
void gpm_Bufclear() { HpglDb.db_PM_EtTag = 0; }

void GpmStartSubPath(float x, float y) {
    if (!NextVertex()) return;  // the path is full: the point is dropped
    GpmPath.gpm_VT_initTag = kStateFirst;
    put_vertex_point(x, y, kTagFirst);
    // GpmCloseSubPath closes to this point and sends the pen back to it.
    GpmPath.stCurPath.startX = x;
    GpmPath.stCurPath.startY = y;
}

void PutVertexPoint(float x, float y) {
    if (GpmPath.gpm_VT_initTag == kStateClosed || GpmPath.stCurPath.count == 0) {
        GpmStartSubPath(x, y);
        return;
    }
    PathVertex* v = GpmPath.stCurPath.current;
    // A repeated point adds no vertex, but the stored one takes over the present pen state.
    if (v->x == x && v->y == y) {
        v->pen = McHpgl8(kMcPenDown);
        return;
    }
    if (!NextVertex()) return;
    GpmPath.gpm_VT_initTag = kStateMore;
    put_vertex_point(x, y, kTagMore);
}

void GpmCloseSubPath(U8 pen) {
    PathHeader& p = GpmPath.stCurPath;
    switch (GpmPath.gpm_VT_initTag) {
        case kStateMore:
            // A path already back at its start gets its last vertex retagged; otherwise a closing
            // vertex is added.
            if (p.current->x == p.startX && p.current->y == p.startY) {
                p.current->tag = kTagClose;
            } else if (NextVertex()) {
                put_vertex_point(p.startX, p.startY, kTagClose);
                // put_vertex_point stored the current pen state; a pen of 0 makes the closing edge
                // one that GpmStrokePath moves along without drawing.
                if (pen == 0) p.current->pen = 0;
            }
            GpmPath.staVertexTP[p.chunk].count = p.index;
            break;
        case kStateFirst:
            // A lone vertex encloses nothing and is taken back, so that the next sub-path reuses
            // its slot.
            if (p.count > 0) {
                --p.count;
                if (p.index > 1 || p.chunk == 0) {
                    --p.index;
                } else {
                    // The sub-path's only vertex opened this chunk: give the chunk back.
                    mm_RlsBlk(GpmPath.staVertexTP[p.chunk].vertices, kVertexChunkUnits);
                    GpmPath.staVertexTP[p.chunk] = {nullptr, 0};
                    --p.chunk;
                    // A further chunk is opened only when the one before is full, so stepping back
                    // lands on its last slot.
                    p.index = kVertexChunk;
                }
                GpmPath.staVertexTP[p.chunk].count = p.index;
                p.current = p.index ? Slot(p.chunk, p.index) : GpmPath.staDefVertexTable;
            }
            break;
        case kStateClosed: break;
        default: FATAL_ASSERT(false);
    }
    GpmPath.gpm_VT_initTag = kStateClosed;
    HpglDb.db_PM_EtTag = p.count > 0 ? 1 : 0;
    PenToSubPathStart();
}

// Needs five vertices and accepts sides that alternate between upright and level, starting with
// either: (0,0), (0,2), (3,2), (3,0), (0,0) passes. The fifth is not compared with the first, so
// the caller has to pass a closed path.
bool CheckRectPath(const PathVertex* v) {
    return (v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[4].y) ||
           (v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[4].x);
}

void MapPosLP_FLXY(const PathVertex& point, float* x, float* y) { calc_uxytolxy_RO(point.x, point.y, x, y); }

void PM_moveVT(bool relative) {
    TY_HPGL_DB& db = HpglDb;
    for (;;) {
        if (cpi_nextIsTerm()) return;
        get_param(2);
        // An error or an incomplete pair ends the command; points already read stay in the path.
        if (CpiParams.cpi_ParserError || db.db_paramNo != 2) {
            CpiParams.cpi_ScanLastExec = 1;
            return;
        }
        db.db_getx = db.db_scan_param[0];
        db.db_gety = db.db_scan_param[1];
        if (relative) map_RelAbs();
        db.db_cur[0] = map_uxtolx(db.db_getx);
        db.db_cur[1] = map_uytoly(db.db_gety);
        gx_MoveCurto();
        // Each point both moves the pen and joins the path, so a following relative pair can build
        // on it.
        PutVertexPoint(db.db_cur[0], db.db_cur[1]);
    }
}

void GpmStrokePath() {
    TY_HPGL_DB& db = HpglDb;
    bool drawing = false;
    for (U16 c = 0; c <= GpmPath.stCurPath.chunk && GpmPath.stCurPath.count; ++c) {
        for (U16 i = 0; i < GpmPath.staVertexTP[c].count; ++i) {
            const PathVertex& v = GpmPath.staVertexTP[c].vertices[i];
            db.db_cur[0] = v.x, db.db_cur[1] = v.y;
            db.db_getx = db.db_cur_penUx, db.db_gety = db.db_cur_penUy;
            if (v.tag == kTagFirst) {
                // Ends the stroke of the sub-path before, so that the move does not join the two.
                gx_CloseStrokePath();
                gx_MoveCurto();
                if (v.pen == 1) gx_StrokePath_init();
                drawing = v.pen == 1;
                continue;
            }
            if (v.pen == 1) {
                // After a pen-up stretch the stroke starts afresh at the pen, which still stands
                // at the previous vertex.
                if (!drawing) gx_StrokePath_init();
                drawing = true;
                gx_StrokePath_to();
            } else {
                drawing = false;
            }
            // The move comes after the drawing call, since that call needs the pen at the start of
            // the segment.
            gx_MoveCurto();
            if (v.tag == kTagClose) {
                drawing = v.pen == 1;
                gx_CloseStrokePath();
            }
        }
    }
    gx_CloseStrokePath();
}

void cpg_PM_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(1);
    if (CpiParams.cpi_ParserError) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    // A missing parameter means mode 0.
    const S16 mode = db.db_paramNo ? clamp_integer_check(db.db_scan_param[0]) : 0;
    if (mode == 0) {
        db.db_PM_EtTag = 0;
        // Within a polygon, mode 0 does not restart the path or save the pen again, which would
        // overwrite the saved state.
        if (db.db_PM_mode) return;
        gx_CloseStrokePath();
        db.db_PM_mode = 1;
        const U8 penDown = McHpgl8(kMcPenDown);
        gx_SaveCurPen(kSaveSlotPolygon);
        gx_SaveLineData(kSaveSlotPolygon);
        // The pen state is carried over the two saves, because the first vertex records it.
        McHpgl8(kMcPenDown) = penDown;
        gpm_NewPath();
        GpmStartSubPath(db.db_cur_penx, db.db_cur_peny);
    } else if (mode == 1) {
        if (db.db_PM_mode) GpmCloseSubPath(McHpgl8(kMcPenDown));
    } else if (mode == 2) {
        if (!db.db_PM_mode) return;
        // Closing moves the pen to the start of the sub-path, so the saved pen is restored after
        // it.
        GpmCloseSubPath(McHpgl8(kMcPenDown));
        gx_ResLineData(kSaveSlotPolygon);
        gx_ResCurPen(kSaveSlotPolygon);
        db.db_PM_mode = 0;
    }
}

void cpg_EP_cmd() {
    TY_HPGL_DB& db = HpglDb;
    if (db.db_PM_EtTag != 1) return;
    gx_SaveLineData(kSaveSlotEdge);
    gx_SaveCurPen(kSaveSlotEdge);
    BeginPackStroke();
    GpmStrokePath();
    EndPackStroke();
    gx_ResLineData(kSaveSlotEdge);
    gx_ResCurPen(kSaveSlotEdge);
}

void cpg_FP_cmd() {
    TY_HPGL_DB& db = HpglDb;
    get_param(1);
    if (CpiParams.cpi_ParserError) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    const S16 rule = db.db_paramNo ? clamp_integer_check(db.db_scan_param[0]) : 0;
    if (rule != 0 && rule != 1) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    // The rule is stored before the test below, so it changes even when nothing is filled.
    // Parameter 0 selects odd-even, which the filler knows as nonzero.
    db.db_FP_mode = rule == 0 ? 1 : 0;
    if (db.db_PM_mode || db.db_PM_EtTag != 1) return;
    // The fill works on the shared line and pen state, so both are saved first and restored after
    // the fill has been ended.
    gx_SaveLineData(kSaveSlotEdge);
    gx_SaveCurPen(kSaveSlotEdge);
    BeginPackFill();
    GpmFillPath();
    EndPackFill();
    gx_ResLineData(kSaveSlotEdge);
    gx_ResCurPen(kSaveSlotEdge);
    db.db_FP_closeTag = 1;
}

const ModuleHooks kHooks("gpm_path", {
    FRESH_HOOK(GpmPath),
});
