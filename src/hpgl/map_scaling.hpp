// The HP-GL/2 coordinate system: scaling points P1 and P2 (IP, IR), user scaling (SC), rotation
// (RO) with the PCL orientation, the plot-size ratios, the conversions between user units, frame
// pixels and page pixels, and the recomputation every change of these triggers.
#pragma once
#include "base/types.hpp"

inline constexpr double kPixelsPerPlu = 600.0 / 1016.0;  // k, in double precision
inline constexpr float kPixelsPerPluF = 0.5905512f;      // k where a field takes it
inline constexpr double kPluPerPixel = 1016.0 / 600.0;

// User units to frame pixels.
float map_uxtolx(float x);
float map_uytoly(float y);
// The pen's user position from its frame position.
void map_cur_LtoU();
// Adds the pen's user position to (db_getx, db_gety).
void map_RelAbs();

// Frame to page by the combined rotation (0, 90, 180 or 270): the frame's origin lies at a corner
// of the picture frame, whose edges are x1 < x2 and y1 < y2 on the page; from the left or bottom
// edge a frame distance runs along the page's axis, from the right or top edge against it, and
// frame x runs along page y at 90 and 270. along(edge, d) and against(edge, d) place a distance
// from an edge in the caller's units and arithmetic.
template <class D, class E, class Out, class Along, class Against>
void map_FrameToPage(U16 angle, D x, D y, E x1, E y1, E x2, E y2, Along along, Against against, Out* out_x,
                     Out* out_y) {
    switch (angle) {
        case 0: *out_x = along(x1, x), *out_y = against(y2, y); break;
        case 90: *out_x = against(x2, y), *out_y = against(y2, x); break;
        case 180: *out_x = against(x2, x), *out_y = along(y1, y); break;
        default: *out_x = along(x1, y), *out_y = along(y1, x); break;
    }
}

// Frame pixels to page pixels by the combined rotation, and back.
void calc_uxytolxy_RO(float x, float y, float* out_x, float* out_y);
void calc_uxytolxy_fixRO(S32 x, S32 y, S32* out_x, S32* out_y);
// Frame sixteenths of a pixel to whole page pixels (label characters).
void calc_uxytolxy_ROL(S32 x, S32 y, S32* out_x, S32* out_y);
void calc_uxytolxy_NRO(float x, float y, float* out_x, float* out_y);
void calc_ROwithOrient();
// True when the combined rotation is 0 or 180.
bool map_Upright();

// Recomputation steps.
void calc_PF_LenandWid();
void calc_PFtoPlot_ratio();
void calc_SC_ratio();
void calc_deflen();
void calc_p1p2_ratio();
void calc_p1p2_len();
void calc_default_ratio();
void default_p1p2_routine();
void set_default_p1p2();
void sc_type2_def();
void sc_type2_defRO();
void sc_calc();
void ip_routine();
void map_CmdwithIP();
// The scaling points taken into the pixel factors, with user scaling when it is on (IP, IR and a
// change of the picture frame).
void map_ApplyPoints();
void map_CmdwithSC();
void map_CmdwithRO_1();
void map_CmdwithRO_2();

void cpg_IP_cmd();
void cpg_IR_cmd();
void cpg_SC_cmd();
void cpg_RO_cmd();
