// Font copy, delete and font control: ESC * c # F and ESC * c # S, and the deletion of the
// downloaded characters at the end of the job.
#pragma once

void fc_CmdFontControl();     // ESC * c # F
void fc_CmdSymbSetControl();  // ESC * c # S
// The end of the job: the downloaded-character cache is deleted.
void fd_DeleteCache();
