// Soft-font downloads: font headers, characters and symbol-set definitions.
#pragma once
#include "fonts/fi_fonttab.hpp"
#include "base/types.hpp"

// Power-up and font reset: the download error register and pending characters forgotten.
void fl_Init();
// ESC ) s # W: a font header and its data, under the current font ID.
void fl_DownloadFont();
// ESC ( s # W: a character descriptor and its data, for the current character code.
void fl_DownloadChar();
// ESC ( f # W: a symbol-set definition, under the current symbol-set ID.
void fl_DownloadSymbolSet();
// Releases every character record of a downloaded scalable font (its slots become -1); a
// record still waiting for continuation blocks is forgotten.
void fl_ReleaseScalableChars(FontTabEntry* font);
// Releases the character of one code of a downloaded scalable font (its slot becomes -1).
void fl_ReleaseScalableChar(FontTabEntry* font, U16 code);
// The character slots of a downloaded scalable font (or a scalable copy): one u32 record address
// per slot (0 empty, 0xFFFFFFFF deleted), then for unbound Intellifont and TrueType fonts the u16
// code list (nullptr for bound fonts, whose slot is the code).
struct FlScalableSlots {
    U32* slots;
    U8* codes;
    U32 count;   // slots
    U32 search;  // code-list entries searched
};
FlScalableSlots fl_ScalableSlots(const FontTabEntry* font);
