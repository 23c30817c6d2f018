// HP-GL/2 fill types, screened vectors, the anchor corner, transparency and the working ROP3: FT,
// SV, AC, TR, MC, PP, the pattern offsets, the pattern handed to the span writer and the fill
// dispatcher.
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

// 1 and the shading pattern id of a level (100 black, 0 white), or 0.
U16 calc_shading_level(float level, U16* pattern);
// The pattern id for the current rotation: cross-hatches exchanged on a turned page.
void FT_patRO(U16* pattern, U16 id);
// a modulo b made non-negative; 0 for b of 0.
S16 MOD_I(S32 a, S32 b);

// The anchor pixel and the pattern offsets.
void calc_AC_PA_offset();
void calc_FT_PAT_offset();
void calc_SV_PAT_offset();
void cpg_FT_RF_offset();
void cpg_FT_pclRF_offset();
void cpg_SV_RF_offset();
void cpg_SV_pclRF_offset();
void cpg_set_RF_offset();

// Upkeep after a change of scaling and of rotation: the anchor corner, the offsets, the hatch
// spacings and the turned pattern ids.
void cpg_FT_withSC();
void cpg_FT_withRO();
// Default hatch spacings (spacing value 0) become 1 % of the P1-P2 diagonal unless scaling is
// isotropic.
void cpg_FT_defaultSpacing();

// Defaults of DF and IN.
void set_default_AC();
void set_default_FT();
void set_default_SV();
void set_default_PM();

// On entry into HP-GL/2: fill type 22 makes its PCL user pattern active again.
void InitPCL_UDP();
// Closes the open stroke and restarts the line type.
void cpg_reset_LT();

void cpg_FT_cmd();
void cpg_SV_cmd();
void cpg_AC_cmd();
void cpg_TR_cmd();
void cpg_MC_cmd();
void cpg_PP_cmd();
