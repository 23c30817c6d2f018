// The printer's own report pages (font list, macro list, cleaning page): each is built as PCL
// text in memory, which the job then parses as its input.
#pragma once
#include "base/types.hpp"

// Build the report text; each returns its length in bytes.
U32 PrintFontList();
U32 PrintOpcCleaning();
U32 PrintMacroList();
// The text built last.
const U8* GetFontListBuffer();
// Frees the report text.
void ReleaseBuffer();
