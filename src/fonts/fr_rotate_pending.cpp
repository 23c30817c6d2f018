// Stand-in until rotation is built: no rotated copy is ever made.
#include "fonts/fr_rotate.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"

void fr_Init() {}
FontTabEntry* fr_Font(FontTabEntry*, U8) { return nullptr; }
