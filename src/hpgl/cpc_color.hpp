// HP-GL/2 colour: the default pen palettes, the pen colour (PC) and colour range (CR) commands,
// and the pen halftone tiles, each a pen's dither tile combined with a print-model pattern.
#pragma once
#include "base/types.hpp"

// The colour part of IN: the default palette for the number of pens and the default range.
void cpc_init_color_mode();
// The default palette for 2, 4 or any other number of pens (palette mode 3).
void SetHPGLColorMode(S16 pens);
// The black and white references of the three components; ignored when a pair is equal.
void SetColorRange(S32 b1, S32 w1, S32 b2, S32 w2, S32 b3, S32 w3);
void SetPenColor(S16 pen, float c1, float c2, float c3);
void cpc_PC_cmd();
void cpc_CR_cmd();

// The pattern of the selected pen in colour mode, handed to the span writer: on the display
// list the pen's colour made the foreground and its tile merged with `id` (14 taken as 13); on
// object-list pages the pen's grey for ids 13 and 14, else its grey tile of the pattern.
void cpc_SetPenPattern(U16 id);
