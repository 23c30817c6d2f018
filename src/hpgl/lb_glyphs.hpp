// Label glyphs: the stick, arc and outline characters of HP-GL/2 labels.
#pragma once
#include "base/types.hpp"

// The font ROM addresses were set: the stick and arc fonts and the font version data are found.
void InitStickArcFont();
// The label font of a slot (2 standard, any other alternate) takes the slot's style and stroke
// weight.
void lb_update_font_info(U16 slot);
