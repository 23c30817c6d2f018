// Font copy, delete and font control: ESC * c # F and ESC * c # S, and the deletion of the
// downloaded characters at the end of the job.
#pragma once
#include "fonts/fi_fonttab.hpp"

void fc_CmdFontControl();     // ESC * c # F
void fc_CmdSymbSetControl();  // ESC * c # S
// The end of the job: the downloaded-character cache is deleted.
void fd_DeleteCache();
// Power-up: the deleted-glyph list is emptied.
void fd_Init();
// ESC E: the temporary soft fonts and the temporary symbol sets are deleted.
void fd_DeleteTempFont();
void fd_DeleteTempSymbolSet();
// Deletes one soft font (with its rotated copies and characters) and reselects the slots it
// leaves empty.
void fd_DeleteFontF(FontTabEntry* font);
// Deletes the current character (McVar's character code) from a font and its rotated copies.
void fd_DeleteCharF(FontTabEntry* font);
