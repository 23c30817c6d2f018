// HP-GL/2 pen moves: PA, PR, PD, PU and PE, and the clean-up when HP-GL/2 is left or reset.
#pragma once

void cpg_PA_cmd();
void cpg_PR_cmd();
void cpg_PD_cmd();
void cpg_PU_cmd();
void cpg_PE_cmd();
// ESC E inside HP-GL/2: an unfinished polygon is dropped, the open stroke ended.
void cpg_printHandler();
// HP-GL/2 is left: the open stroke ended, the open scanline order emitted.
void cpg_closePath();
