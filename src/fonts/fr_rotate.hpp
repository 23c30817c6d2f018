// Glyph and font rotation: rotated copies of bitmap fonts for the orientations their ROM or
// download does not have.
#pragma once
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"

// Power-up and font reset.
void fr_Init();
// A rotated copy of the font (walked back to its unrotated source) in the orientation, linked
// behind the source; nullptr when it cannot be made (the caller prints in the unrotated font).
FontTabEntry* fr_Font(FontTabEntry* font, U8 orientation);
