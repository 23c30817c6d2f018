// HP-GL/2 pens, widths and line types: the pen table (NP, SP, PW, WU), the half width of the
// current pen and whether it is narrow or wide, line attributes (LA) and line types (LT, UL).
#pragma once
#include "base/types.hpp"

inline constexpr int kPenChunks = 5;
inline constexpr int kLtEntries = 22;

// Line attributes and line types.
struct TY_LINE_STATE {
    S16 db_endType, db_joinType;
    float db_miterLim, db_miterLen, db_miterDLen, db_miterTheta;
    S32 db_miterfixLim, db_miterfixLen, db_miterfixTheta;
    S16 db_LT_type, db_LT_typeTag, db_LT_restore_flag;
    float db_LT_FltLen_PF;
    S32 db_LT_length_PF;
    S16 db_LT_Act_length;
    S32 db_LT_Act_array[kLtEntries], db_LT_Act_array2[kLtEntries];
    U16 db_LT_patternB_length[9];
    S32 db_LT_patternB_array[9][kLtEntries];
    float db_LT_cursor_x, db_LT_cursor_y;
};
struct CpiPensState {
    // The pen table.
    S16 cpi_NPindex = 1;  // number of pens: cpi_NPpenNum[index]
    S16 cpi_SPnumber = 0;
    float cpi_SP0width = 0.0f, cpi_SP1width = 0.0f;
    TY_LINE_STATE cpi_Line = {};

    // Module-private
    U32 cpi_NPPWptr[kPenChunks] = {};   // arena addresses of the chunks of pens 2 and up
    U32 cpi_NPPWsize[kPenChunks] = {};  // their sizes in 64-byte units
};
inline constinit CpiPensState CpiPens;

S16 cpi_PenCount();
void cpi_NPdef();
void cpg_PW_def();
float cpi_getPWdef();
void cpi_setPW(S16 pen, float width);
float cpi_getPW();
void cpi_SP_remap();
void cpi_PW_recalc();
void cpi_PW_refresh();
float calc_PW(float width);
// The current pen's width after a change of context: zero below 0.744 pixel when zeroRule.
void cpi_TakePenWidth(bool zeroRule);
// The first chunk of pen widths cleared (every entry into HP-GL/2).
void cpi_ClearFirstChunk();
// Selects a pen (SP, and PE's pen selection): the open stroke ends, the pen's width and the
// screened-vector type follow it (a screen stays). The callers restart the line type.
void cpi_SelectPen(S16 pen);

void set_default_LA();
void set_default_LT();
void set_default_UL();
void calc_LT_length();
void set_LT_type_routine();
void reinit_LT_data(S16 type, S16 fixed);
void set_LT_default_routine();
void set_LT_99_routine();

void cpi_NP_cmd();
void cpg_SP_cmd();
void cpg_PW_cmd();
void cpg_WU_cmd();
void cpg_LA_cmd();
void cpg_LT_cmd();
void cpg_UL_cmd();
