// The one FreeType library of the process, shared by the stand-ins that render with it.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H  // IWYU pragma: keep

// Started on first use; nullptr when FreeType does not start.
FT_Library pf_FreeType();
