// The PCL parser: turns the byte stream read through pi__GetC into calls of the handlers of the
// action table `dispatch` (pcl/job/pa_actions.hpp), prints text through text placement, records
// macros while one is defined, ends raster graphics implicitly and executes the universal exit.
//
// One parser step reads one byte and runs the escape-sequence state machine; a run of text and
// control codes is handled within one step by the text loop.
#pragma once
#include "base/pa_value.hpp"
#include "base/types.hpp"

// Escape states (pa_EscFlag).
inline constexpr U16 kEscText = 0;        // text
inline constexpr U16 kEscStart = 1;       // after ESC
inline constexpr U16 kEscPercent = 2;     // ESC %
inline constexpr U16 kEscAmpersand = 3;   // ESC &
inline constexpr U16 kEscParenOpen = 4;   // ESC (
inline constexpr U16 kEscParenClose = 5;  // ESC )
inline constexpr U16 kEscStar = 6;        // ESC *
inline constexpr U16 kEscDel = 7;         // ESC DEL
inline constexpr U16 kEscDropping = 8;    // unrecognised intermediate byte: drop to a control byte
inline constexpr U16 kEscState9 = 9;      // entered by no byte; returns to text
inline constexpr U16 kEscBracket = 10;    // ESC [ (emulation switch)
inline constexpr U16 kEscHash = 12;       // ESC # (emulation switch)

// Number states (paNumberFlag).
inline constexpr U16 kNumNone = 0;
inline constexpr U16 kNumInteger = 1;
inline constexpr U16 kNumFraction = 2;
inline constexpr U16 kNumClosed = 3;

inline constexpr int kPaStringKept = 51;  // string-parameter bytes kept
inline constexpr int kPaTempSize = 256;   // bytes of one sequence kept for macro recording

// What the parser calls directly rather than through `dispatch`: the text loop, the implicit end
// of raster, macro recording, the universal exit, the barcode and the hex dump (tests point them
// at recorders).
struct PaDirectCalls {
    void (*print)();         // ptx_PrintData: the byte in pi_Ch
    void (*space)();         // ptx_CodeSpace
    void (*backspace)();     // ptx_CodeBackspace
    void (*ht)();            // crp_CodeHt
    void (*lf)();            // crp_CodeLf
    void (*ff)();            // crp_CodeFf
    void (*cr)();            // crp_CodeCr
    void (*shiftOut)();      // fc_CmdShiftOut
    void (*shiftIn)();       // fc_CmdShiftIn
    void (*farsi)();         // Print_Farsi_Char
    void (*endRaster)();     // prc_CmdEndRaster
    void (*barcode)();       // Barcode_draw
    void (*reset)();         // jpc_CmdReset
    void (*macroByte)(U8);   // mc_PutChar
    void (*stopMacro)();     // mc_CmdStopMacro
    void (*hexDump)();       // pp_HexDumpProcess; never returns
    void (*emulation)(U32);  // Emulation_Change
};
extern const PaDirectCalls kPaDirectCalls;

struct PaParserState {
    U16 pa_EscFlag = kEscText;
    U16 pa_GroupFlag = 0;  // parameter group of the sequence, 0 none, 1 .. 25
    U16 paEntryNo = 0;     // entry selected by the current byte, 0 none
    U16 paNumberFlag = kNumNone;
    U16 paPower = 1000;    // weight of the next fraction digit
    U16 paDeciCnt = 0;     // fraction digits taken
    U16 paStringFlag = 0;  // 0 no string parameter, 1 inside one, 2 after "<" inside one
    U16 paStringCnt = 0;
    U8 pa_StringAry[kPaStringKept] = {};
    U16 paTempBuf[kPaTempSize] = {};
    U16 paTempCnt = 0;
    U16 paNoDispatch = 0;                     // 1 while a lower-case font attribute waits for the next byte
    U16 pa_TerminateFlag = 0;                 // the current parameter letter is upper case
    U16 paTerminateFlag = 0;                  // pa_TerminateFlag of the command being dispatched
    U16 paEndRaster = 0;                      // the sequence belongs to ESC * b, ESC * r or ESC * t
    U16 pa_Exit = 0;                          // exit request raised by the macro reader
    PaDirectCalls paDirect = kPaDirectCalls;  // tests point these at recorders

    // Module-private
    // 1 while the digits of an ESC ) value still go to pi_LValField (its integer part may already
    // have overflowed: the byte count of a large font header keeps all its digits).
    U16 paLValOpen = 0;
};
extern PaParserState PaParser;  // pa_parser.cpp

// Everything the parser keeps between bytes, with the command value: kept across the overlay that
// a page eject may play in the middle of a step.
struct PaState {
    U16 escFlag, groupFlag, entryNo, numberFlag, power, deciCnt, stringFlag, stringCnt;
    U16 tempCnt, noDispatch, terminateFlag, terminateFlagRun, endRaster, exitRequest, lvalOpen;
    U8 string[kPaStringKept];
    U16 temp[kPaTempSize];
    PiValField value;
    U32 lvalue;
    U8 ch;
};
PaState pa_SaveState();
void pa_RestoreState(const PaState& state);

// Runs parser steps until one returns 0.
void pa_Parser();
// One step: 1 to go on; 0 when a command switched to HP-GL/2 or the exit request is set.
U16 pa_GetAndParseAChar();
// Abandons a partial sequence (an open string parameter stays open).
void pa_Initial();
void pa_ClearFlag();
// Called by HP-GL/2; nothing to do.
void pa_PanHandling();

// Payload bytes the handler of `entry` reads for the current value (0 for commands without one).
U32 pa_PayloadCount(U16 entry);
