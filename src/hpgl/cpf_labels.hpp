// HP-GL/2 label commands: the label state (terminator, fonts, sizes, direction, origin), the
// label command LB and symbol mode SM.
#pragma once
#include "base/types.hpp"

inline U16 cpf_TDmode = 0;  // transparent data: ESC inside label text is text

// The label defaults of DF and IN.
void cpf_Init();
// The pen position becomes the label carriage-return point.
void cpf_setCRcursor();

void cpf_DT_cmd();
void cpf_LB_cmd();
void cpf_SM_cmd();
