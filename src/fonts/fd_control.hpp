// Font copy, delete and font control: ESC * c # F and ESC * c # S, and the deletion of the
// downloaded characters at the end of the job.
#pragma once

void fc_CmdFontControl();     // ESC * c # F
void fc_CmdSymbSetControl();  // ESC * c # S
// The end of the job: the downloaded-character cache is deleted.
void fd_DeleteCache();
// Power-up: the deleted-glyph list is emptied.
void fd_Init();
// ESC E: the temporary soft fonts and the temporary symbol sets are deleted.
void fd_DeleteTempFont();
void fd_DeleteTempSymbolSet();
