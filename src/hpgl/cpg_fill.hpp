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

// Fills the closed path of the vertex buffer with the fill type.
void GpmFillPath();

void cpg_TR_cmd();
void cpg_MC_cmd();
void cpg_PP_cmd();

// Screened vectors: only solid strokes (types 0 and 1, the pen flag) until screens are built.
void set_default_SV();

// Fill types: solid, hatch, cross-hatch and raster fill; the anchor corner of patterns.
void cpg_FT_cmd();
void cpg_AC_cmd();
void set_default_FT();
void set_default_AC();
// The anchor pixel from the anchor's page position.
void calc_AC_PA_offset();
// The raster-fill offsets of the fill type: the anchor pixel modulo the pattern's size.
void cpg_FT_RF_offset();
// a modulo b made non-negative (b not 0).
S16 MOD_I(S32 a, S32 b);
