// Dashed lines: the dash phase kept from segment to segment and from path to path, adaptive
// patterns fitted to each segment, the phase advanced over clipped-away parts, dashes drawn as
// bands of the pen's width with LA's line ends or as one-pixel lines, dashes joined through
// corners, and the phase that LT without parameters suspends and LT99 resumes.
//
// Pattern elements are signed 16.16 lengths in device pixels; even indexes are dashes (a dash of
// length 0 is a dot), odd indexes gaps.
#pragma once
#include "base/types.hpp"

struct GxDashState {
    // The dash phase.
    S32 gx_LT_patResidue = 0;  // what is left of the current repetition (16.16)
    S16 gx_LT_gapPtr = 0;      // the current element
    S32 gx_LT_gapResidue = 0;  // what is left of the current element (16.16)
    S16 db_DashPenType = 1;    // 1 in a dash, 0 in a gap
    S16 db_DashPenType2 = 1;   // the pen type at the start of the path
    // The nominal pattern length while a segment uses the fitted one.
    S32 db_LT_NegLen_PF = 0;
    float db_LT_NegLen_Flt = 0.0f;

    // Module-private
    // The phase that LT without parameters suspends.
    S32 gx_LT2_patResidue = 0;
    S16 gx_LT2_gapPtr = 0;
    S32 gx_LT2_gapResidue = 0;
};
inline constinit GxDashState GxDash;

// Restarts the phase on a pattern; gx_reset_LT_data on the active pattern while a line type is
// in force.
void reset_LT_data(const S32* pattern);
void gx_reset_LT_data();
// Suspends the phase with the pen position (LT without parameters); resumes it (LT99).
void gx_save_LT_residue();
void gx_restore_LT_residue();
// Fits the adaptive pattern to a segment of the given length in pixels.
void calc_length_Neg(float length);
// Advances the phase over the distance between two frame points without drawing.
void gx_pseudoDraw(const S32* pattern, float x1, float y1, float x2, float y2);
// True when the active line type draws dashes: a type other than 0 whose pattern is at least one
// pixel long (a shorter pattern draws solid).
bool gx_Dashed();

// The dashes of the current segment (the stroke state's p1 to p2): as bands of the pen's width,
// or as one-pixel lines.
void gx_DrawDashLine(const S32* pattern);
void gx_DashVec(const S32* pattern);
// One dashed segment of a path with a 16.16 half width; the end of a dashed path.
void gx_StrokeDashPath();
void gx_CloseDashPath();
// The join at the start of a segment that begins inside a dash.
void gx_DashJoin();
// The line of a dot across the pen at a 16.16 frame point.
void gx_DrawDashVec(S32 x, S32 y);
// The dot of line type 0 at the stroke state's p1 when it is inside.
void gx_DrawType0();
// A line end at (x, y) between the current band corners (side 2 the start of a dash, 1 its end).
void gx_PutEndPair(int side, S32 x, S32 y);
