// The font ROM scan: the resident fonts of the font ROM entered into the font table at power-up,
// the optional script fonts found in the ROM, and the job's default font.
#pragma once
#include "base/types.hpp"

// Power-up of the font layer: the font table and the resident fonts.
void fi_InitFont();
// The default font of the job (after the resource store was replayed).
void fiSetDefaultFont();
// ESC E: the fonts of the job's default state.
void fi_Reset();
// Whether the ROM holds each script font (1) or not (0); each records where its font lies.
U8 CheckHebrewFont();
U8 CheckHebrewSecFont();
U8 CheckOcrFont();
U8 CheckArabicFont();
