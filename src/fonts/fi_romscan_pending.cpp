// Stand-in until the font table is built: no resident font, no script font.
#include "base/types.hpp"
#include "fonts/fi_romscan.hpp"

void fi_InitFont() {}
void fiSetDefaultFont() {}
void fi_Reset() {}
U8 CheckHebrewFont() { return 0; }
U8 CheckHebrewSecFont() { return 0; }
U8 CheckOcrFont() { return 0; }
U8 CheckArabicFont() { return 0; }
