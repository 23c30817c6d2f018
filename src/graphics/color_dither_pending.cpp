// Stand-in until dither and gamma are built.
#include "graphics/color_dither.hpp"

void SetDitherMethod() {}
void HighAdd_Mask_Initialize() {}
