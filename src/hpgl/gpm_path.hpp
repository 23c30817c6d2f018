// The HP-GL/2 polygon buffer: a vertex path of sub-paths in chunks of 512 vertices, built by
// polygon mode (PM) and the vector commands, stroked by EP and filled by FP.
#pragma once
#include "base/types.hpp"

struct PathVertex {
    float x, y;  // frame pixels (the db_cur space)
    U8 pen;      // 1: the edge arriving at this vertex is drawn by EP
    U8 tag;      // 'I' first vertex of a sub-path, 'M' further, 'C' closing
    U16 reserved;
};
static_assert(sizeof(PathVertex) == 12);

inline constexpr int kVertexChunk = 512;
inline constexpr int kVertexChunks = 2000;
inline constexpr U32 kVertexChunkUnits = 96;  // 512 x 12 bytes in 64-byte units

struct VertexChunk {
    PathVertex* vertices;  // nullptr: not in use
    U16 count;
};

struct PathHeader {
    U32 count;
    U16 index;  // position of the current vertex in the current chunk, 1..512; 0 empty
    U16 chunk;
    PathVertex* current;
    float startX, startY;
};
struct GpmPathState {
    VertexChunk staVertexTP[kVertexChunks] = {};
    PathHeader stCurPath = {};

    // Module-private
    U16 gpm_VT_initTag = 'I';

    PathVertex staDefVertexTable[kVertexChunk] = {};
};
inline constinit GpmPathState GpmPath;

void gpm_NewPath();
void gpm_VTBufclear();
void gpm_Bufclear();
void GpmStartSubPath(float x, float y);
void PutVertexPoint(float x, float y);
void GpmCloseSubPath(U8 pen);
bool CheckRectPath(const PathVertex* v);
void MapPosLP_FLXY(const PathVertex& point, float* x, float* y);
// The polygon-mode body of PA, PR, PD and PU: every pair becomes a vertex.
void PM_moveVT(bool relative);
// Walks the path stroking its drawn edges (EP).
void GpmStrokePath();

void cpg_PM_cmd();
void cpg_EP_cmd();
void cpg_FP_cmd();
