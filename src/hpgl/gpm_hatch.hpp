// The HP-GL/2 hatch filler (fill types 3 and 4): the vertex path turned so that the hatch lines
// lie flat, an edge table in 16.16 swept at the lines that the spacing and the anchor corner
// fix, and every inside stretch stroked with the pen and line type, turned back. Dashed hatch
// lines keep their pattern phase on the anchor corner; neighbouring lines alternate between the
// pattern and the pattern shifted by half its length.
#pragma once
#include <vector>

#include "base/types.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/gpm_fill.hpp"
#include "hpgl/lib_fixed.hpp"

// One edge of the hatch table in the turned space, 16.16, y up; (x, y) runs along the edge.
struct HatchEdge {
    S32 x0, y0, y1;
    S32 slope;  // dx / dy, 16.16
    S8 direction;
    S32 x, y;  // the x at the line last computed, and that line
};

struct GpmHatchState {
    S32 gpm_AC_x = 0, gpm_AC_y = 0;  // the turned anchor, 16.16
    S32 gx_gpm_LT_array1[kLtEntries + 2] = {}, gx_gpm_LT_array2[kLtEntries + 2] = {};
    S16 gx_gpm_Act_length1 = 0, gx_gpm_Act_length2 = 0;

    // Module-private
    float gpm_sinTheta = 0.0f, gpm_cosTheta = 1.0f;  // of minus the hatch angle
    S32 gpm_sinNTheta = 0, gpm_cosNTheta = kFixOne;  // of the hatch angle, 16.16
    S32 gpm_FT_theta = 0;                            // 16.16 degrees
    S32 gx_gpm_x0 = 0, gx_gpm_y0 = 0, gx_gpm_x1 = 0, gx_gpm_y1 = 0, gx_gpm_x2 = 0, gx_gpm_y2 = 0;
    S16 gx_gpm_LTtag = 0;
    S32 gx_widthx = 0, gx_widthy = 0, gx_capx = 0, gx_capy = 0, gx_curTheta = 0;
    std::vector<HatchEdge> gEdges = {};  // the edge table
};
inline constinit GpmHatchState GpmHatch;

// One pass of parallel hatch lines over the current path at db_FT_spacing and db_FT_theta.
void GpmHatchPath(U32 fill_mode, GpmPaintOut out);
// Two passes, the second at the angle plus 90 degrees.
void GpmCrossHatchPath(U32 fill_mode, GpmPaintOut out);
// The two dash patterns of hatch lines from the active fixed line type.
void gx_Gpm_setLTarray();
void gx_CalHatchWidthVec(S32 theta);
void gpm_calc_ACpoint();
void rotate_coordi(float* xr, float* yr, float x, float y);
void Nrotate_coordi(S32* xr, S32* yr, S32 x, S32 y);
void draw_hatch_line(S32 x1, S32 x2, S32 y);
