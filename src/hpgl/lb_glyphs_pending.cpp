// Stand-in until label glyphs are built.
#include "hpgl/lb_glyphs.hpp"

void InitStickArcFont() {}
