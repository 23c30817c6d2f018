// The HP-GL/2 polygon filler: the vertex path snapped to whole device pixels, an edge table
// swept row by row with exact integer stepping under the odd-even or non-zero winding rule, runs
// handed to the span output; axis-aligned rectangles go out as one block order.
#pragma once
#include "base/types.hpp"
#include "hpgl/sl_output.hpp"

// One edge of the filler, whole device pixels, y down.
struct GpmEdge {
    U32 next;  // all ones: none
    S32 x, y;  // x at the start (the smaller y); while active, x at the current row
    S32 xEnd, yEnd;
    S64 remainder;
    S64 dx, dy;    // dy 0: horizontal; 64 bits: the ends may lie at the far sides of the coordinate range
    S32 slope;     // dx / dy in 16.16; 0x7FFFFFFF horizontal
    S8 direction;  // +1 the path runs down, -1 up, 0 horizontal
};

inline constexpr int kGpmDefEdges = 512;
inline constexpr U16 kGpmRuns = 500;

using GpmPaintOut = void (*)(const TY_SCAN_RUN* runs, U16 count);

// The run buffer of the display-list path.
struct TY_GPM_RUNS {
    U16 count;
    TY_SCAN_RUN runs[kGpmRuns];
};

struct GpmFillState {
    // The filler's areas for one fill: the static ones below up to 512 vertices, block memory above.
    struct FillBuffers {
        GpmEdge* edges = nullptr;
        GpmEdge** table = nullptr;
        S32* rows = nullptr;
        U32 units[3] = {};
        bool requested = false;
    };
    struct EdgeState {
        U32 edges = 0, rows = 0;
        S32 ymin = 0, ymax = 0;
        S32 clipMin = 0, clipMax = 0;
    };

    GpmPaintOut pfGpmPaintOut = DrawScanLine;
    U32 en_gpm_fill_mode = 1;  // nonzero odd-even, 0 non-zero winding

    // Module-private
    TY_GPM_RUNS stGpmRuns = {};

    GpmEdge staDefEdge[kGpmDefEdges] = {};
    GpmEdge* pstaDefEdge[2 * kGpmDefEdges] = {};
    S32 staVposScan[2 * kGpmDefEdges] = {};
    FillBuffers stSavEdge = {staDefEdge, pstaDefEdge, staVposScan};
    EdgeState stCurEdge = {};
};
inline constinit GpmFillState GpmFill;

// Fills the current vertex path (fill_mode nonzero: odd-even).
void GpmPaintPath(U32 fill_mode, GpmPaintOut out);
// The rectangle between two opposite corners in vertex-path space, as one block order.
void paint_rectangle(float x0, float y0, float x1, float y1);
void put_scan_run(S32 x0, S32 x1, S32 y);
void flush_scan_run();
