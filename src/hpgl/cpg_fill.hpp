// HP-GL/2 fill types, screened vectors, transparency and the working ROP3: TR, MC, PP, the ROP3
// derivation and the pattern handed to the span writer.
#pragma once
#include "base/types.hpp"

// The working code for a ROP3 in the PCL sense: black is 1, transparency folded, source taken
// as black everywhere.
U8 adjust_ROP3(U8 rop, U16 transparent);
// Makes the pattern of a fill or screened-vector type current (stroke 1: the screened-vector
// offsets).
void Set_Pattern(S16 type, S16 id, S16 stroke);

void cpg_TR_cmd();
void cpg_MC_cmd();
void cpg_PP_cmd();

// Screened vectors: only solid strokes (types 0 and 1, the pen flag) until screens are built.
void set_default_SV();
