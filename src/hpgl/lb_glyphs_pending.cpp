// Stand-in until label glyphs are built.
#include "base/types.hpp"
#include "hpgl/lb_glyphs.hpp"

void InitStickArcFont() {}
void lb_update_font_info(U16) {}
