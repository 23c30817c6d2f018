// The object builders: glyphs, rectangles, scan runs and patterns become object records.
#pragma once
#include "base/types.hpp"

// The scan-run collector: runs of HP-GL/2 spans gathered into one run object.
struct RunPoolRecord {
    U16 lowestY;
    U16 highestY;
    S32 lastY, lastX0, lastX1;
    S32 band;
    U16 streamLength;
    U8 stream[4002];
};
static_assert(sizeof(RunPoolRecord) == 4024);
inline RunPoolRecord stRunPool = {};
