// Label glyphs: the stick, arc and outline characters of HP-GL/2 labels.
#pragma once

// The font ROM addresses were set: the stick and arc fonts and the font version data are found.
void InitStickArcFont();
