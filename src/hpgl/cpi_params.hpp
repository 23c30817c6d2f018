// The HP-GL/2 parameter readers: characters with the escape sequences met among them, separators
// and terminators, real, integer and raster-fill numbers, label text and the range checks; and the
// scanner state they share with the command loop (hpgl/cpi_parser) and the handlers.
#pragma once
#include "base/types.hpp"

inline constexpr U16 kNoUngetChar = 0xFFFF;
inline constexpr int kLabelTextMax = 1024;
inline constexpr int kFractionDigitsMax = 30;

struct CpiParamsState {
    // Scanner state.
    U8 cpi_ScanChar1 = 0;  // the mnemonic being recognised, 7 bits
    U8 cpi_ScanChar2 = 0;
    U16 cpi_UngetChar = kNoUngetChar;  // one pushed-back character
    U16 cpi_ScanState = 0;             // 1 first letter, 2 second, 3 dispatched, 5 parameter read, 4 done
    U16 cpi_SeparaGet = 0;             // a separator was seen since the last parameter
    U16 cpi_ParserError = 0;
    U16 cpi_ScanLastExec = 0;  // the last command was cut short by a bad parameter list

    // Exit requests: ESC E, ESC % # A, and the panel's (never raised); cpi_Reset: leave after the
    // current command. cpi_ESCforDT: an ESC was handed to DT as text and is still to be processed.
    U16 cpi_ESCErequest = 0, cpi_PCLrequest = 0, cpi_PANrequest = 0, cpi_Reset = 0;
    U16 cpi_ESCforDT = 0;

    // Label text.
    U8 cpi_LBstring[kLabelTextMax] = {};
    U16 cpi_LBend = 0;  // the label terminator ended the text

    // Module-private
    U8 cpi_NextChar = 0;  // where the last skip or number stopped

    // Number results.
    U16 cpi_atof_sign = 0;  // 1 negative
    U32 cpi_atof_int = 0;   // integer part
    U32 cpi_atof_fract = 0;
    U16 cpi_atof_ovf = 0;
    float cpi_atof_float = 0.0f;
    U32 cpi_HCatof_int = 0;  // the number of ESC % # A / B
    U16 cpi_HCatof_ovf = 0;
    float cpi_fract = 0.0f;
    U16 cpi_LBstrlen = 0;
};
inline constinit CpiParamsState CpiParams;

// Parameter readers. get_param reads up to n reals into db_scan_param, their count into
// db_paramNo; a failed read sets cpi_ParserError.
void get_param(int n);
bool cpi_nextIsTerm();
void cpi_skipToParameter();
void cpi_skipToCommand();
S32 cpi_geti();
S16 cpi_getci();
float cpi_getf();
float cpi_getcf();
S16 cpi_getRFi();       // a raster-fill pixel: 1 or 0
S16 cpi_getColorRFi();  // a raster-fill pen number
U16 cpi_getstr();       // the next piece of label text into cpi_LBstring
U16 cpi_getc();
U16 cpi_getLBc();

// Range checks on a read parameter.
float clamp_real_check(float v);   // to -32768.0 .. 32767.0
S16 clamp_integer_check(float v);  // nearest, halves away from zero, to the 16-bit range
float integer_check(float v);      // v + 0.5 (v - 0.5 when negative), for callers that truncate

// What the command loop reads with the readers: a character with bit 7 cleared, the character
// pushed back (kNoUngetChar none), the number of ESC % # (its terminator returned, the number in
// cpi_HCatof_int), and the exit requests of ESC E and ESC % # A.
U8 cpi_Raw7();
U16 cpi_TakeUnget();
U16 cpi_skipNum();
void cpi_RaiseEscE();
void cpi_RaiseLeave(U32 number);
