// Pattern ids: one numbering of the fill patterns of PCL, HP-GL/2 and text. 0 to 6 are the
// shading levels, 7 to 12 the cross-hatches.
#pragma once
#include "base/types.hpp"

inline constexpr U16 kPatternBlack = 13;
inline constexpr U16 kPatternWhite = 14;
inline constexpr U16 kPatternUser = 15;  // the active user-defined pattern
