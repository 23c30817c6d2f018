// Soft-font downloads: font headers, characters and symbol-set definitions.
#pragma once

// Power-up and font reset: the download error register and pending characters forgotten.
void fl_Init();
// ESC ) s # W: a font header and its data, under the current font ID.
void fl_DownloadFont();
// ESC ( s # W: a character descriptor and its data, for the current character code.
void fl_DownloadChar();
// ESC ( f # W: a symbol-set definition, under the current symbol-set ID.
void fl_DownloadSymbolSet();
