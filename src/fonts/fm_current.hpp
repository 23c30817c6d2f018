// The current font state: what text placement needs of the font in force (symbol set, height,
// pitch, spacing), derived from the active slot.
#pragma once
#include "base/types.hpp"

// The Farsi symbol set (its text is shaped a word at a time).
inline constexpr U16 kFarsiSymbolSet = 374;
// Symbol set of the current font.
inline U16 fm_SymbolSet = 0;

// The unit of measure changed: the current font's derived values follow.
void fmUpdateFontInfo();
