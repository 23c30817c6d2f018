// Sine, cosine and arctangent of the HP-GL/2 geometry from tables with one linear
// interpolation: float and 16.16 forms, octant folding for any angle. Angles in degrees.
#pragma once
#include "base/types.hpp"

// 0 to 45 degrees (the angle is used in single precision).
void tbl_sinxcosy(float* sin_out, float* cos_out, double angle);
// Any angle, positive or negative.
void tbl_fullsinxcosy(float* sin_out, float* cos_out, double angle);
// 16.16 angle from 0 to 45 degrees.
void tbl_fixsinxcosy(S32* sin_out, S32* cos_out, S32 angle);
// Any 16.16 angle.
void tbl_fixfullsinxcosy(S32* sin_out, S32* cos_out, S32 angle);
// Arctangent in degrees of t from 0 to 1.
float tbla_arctan(float t);
// Direction of the vector (x, y) in degrees, -180 to 180.
float tbla_Actan(float x, float y);
