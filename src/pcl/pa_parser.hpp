// The PCL parser: turns the byte stream read through pi__GetC into calls of the handlers of the
// action table `dispatch`, prints text through text placement, records macros while one is
// defined, ends raster graphics implicitly and executes the universal exit.
//
// The command syntax is the parser's: every escape sequence and control code it recognises, with
// its entry number and what follows it (`kPaSequences`), and the lookup tables built from them.
// What an entry runs is the job layer's (pcl/job/pa_actions.hpp): it installs its handler table
// and the parser's direct calls into the parser's state (`paDispatch`, `paDirect`).
//
// One parser step reads one byte and runs the escape-sequence state machine; a run of text and
// control codes is handled within one step by the text loop.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "base/pa_value.hpp"
#include "base/types.hpp"

// Every handler takes no arguments and returns nothing; it reads its value from pi__ValField and
// any payload through pi__GetC and pi__GetS (base/pa_value.hpp).
using PaAction = void (*)();
inline constexpr int kPaEntryCount = 180;

// What follows a command's sequence as its payload (its byte count is the value).
enum class PaPayload : U8 {
    kNone,
    kCount,       // as many bytes as the integer part says
    kFontHeader,  // the full count, beyond 16 bits too; its first three bytes always
    kPattern,     // the count, when it is below 32768
    kMediaName,   // the count, when it is 1 to 20
};

// One sequence. `introducer` is what follows ESC before the value: "&l", "*c", "(s", "%" ... For
// the sequences without a value it is "" (ESC E: letter 'E'), for control codes kPaControl (the
// letter is the control byte). The letter is given in the case that ends the sequence; where the
// two cases select different entries (ESC ( s, ESC ) s) both are listed. kPaDesignator stands for
// the letter of a symbol-set designator (ESC ( 8 U).
struct PaSequence {
    std::string_view introducer;
    U8 letter;
    U16 entry;
    PaPayload payload = PaPayload::kNone;
    bool keepsRaster = false;  // leaves raster graphics active in colour mode 1 (no row sent)
};
inline constexpr std::string_view kPaControl = "^";
inline constexpr U8 kPaDesignator = 0;

// The sequences, in entry order (pa_parser.cpp).
extern const std::span<const PaSequence> kPaSequences;

// Parameter groups (`pa_GroupFlag`): the letter after ESC & or ESC *, or "s" and "f" after ESC (
// and ESC ). ESC & t and ESC * i share group 23. 0 is ESC %, or no group yet.
inline constexpr int kPaGroupCount = 26;
inline constexpr U16 kPaGroupPrimaryS = 8;    // ESC ( s
inline constexpr U16 kPaGroupSecondaryS = 9;  // ESC ) s
inline constexpr U16 kPaGroupPrimaryF = 19;   // ESC ( f
struct PaGroupLetter {
    std::string_view introducer;
    U16 group;
};
inline constexpr PaGroupLetter kPaGroups[] = {
    {"&a", 1},
    {"&d", 2},
    {"&f", 3},
    {"&k", 4},
    {"&l", 5},
    {"&p", 6},
    {"&s", 7},
    {"(s", kPaGroupPrimaryS},
    {")s", kPaGroupSecondaryS},
    {"*b", 10},
    {"*c", 11},
    {"*p", 12},
    {"*r", 13},
    {"*t", 14},
    {"*v", 15},
    {"&u", 16},
    {"&r", 17},
    {"*s", 18},
    {"(f", kPaGroupPrimaryF},
    {"*l", 20},
    {"&n", 21},
    {"*o", 22},
    {"&t", 23},
    {"*i", 23},
    {"*m", 24},
    {"&b", 25},
};
// The group of an introducer; 0 for one without a group.
constexpr U16 pa_GroupOf(std::string_view introducer) {
    for (const PaGroupLetter& g : kPaGroups)
        if (g.introducer == introducer) return g.group;
    return 0;
}

// What the parser looks up, built from the sequences and the groups: the group that a letter
// after ESC &, ESC *, ESC ( and ESC ) opens, and whether it is a raster group (ESC * b, r, t); the
// entry of each parameter letter (0x40 .. 0x7F) in each group, of each byte after ESC, and of each
// control byte; and by entry, the payload rule, whether the command keeps raster graphics active,
// and whether a lower-case letter defers it to the next byte (ESC ( s 12 v).
inline constexpr std::string_view kPaGroupIntroducers = "&*()";
struct PaLookup {
    U8 groupOf[4][128];  // by the introducer's place in kPaGroupIntroducers, then the letter
    bool rasterGroup[kPaGroupCount];
    U8 letterEntry[kPaGroupCount][64];
    U8 escEntry[128];
    U8 controlEntry[32];
    PaPayload payload[kPaEntryCount];
    bool keepsRaster[kPaEntryCount];
    bool deferred[kPaEntryCount];
};
extern const PaLookup kPaLookup;

// Entries the parser or the handlers name.
inline constexpr U16 kEntryEsc_E = 12;
inline constexpr U16 kEntryEscDel0 = 20;  // ESC DEL 0
inline constexpr U16 kEntryMacroCtrl = 36;
inline constexpr U16 kEntryTransPrintData = 59;
inline constexpr U16 kEntryPrimSymbolSet = 65;
inline constexpr U16 kEntryPrimFontIdX = 66;
inline constexpr U16 kEntryPrimFontIdLowerX = 67;
inline constexpr U16 kEntryPrimFontDef = 68;
inline constexpr U16 kEntrySymbSetDef = 69;
inline constexpr U16 kEntryCharDesc = 83;
inline constexpr U16 kEntrySecSymbolSet = 86;
inline constexpr U16 kEntrySecFontIdX = 87;
inline constexpr U16 kEntrySecFontIdLowerX = 88;
inline constexpr U16 kEntrySecFontDef = 89;
inline constexpr U16 kEntryFontDesc = 104;
inline constexpr U16 kEntryTxferRasterData = 108;
inline constexpr U16 kEntryUserDefPtn = 127;
inline constexpr U16 kEntryPaperType = 151;
inline constexpr U16 kEntryConfigImageData = 152;
inline constexpr U16 kEntryDriverFunctionConfig = 153;
inline constexpr U16 kEntryTxferDataByPlane = 160;
inline constexpr U16 kEntryColorLookupTbl = 165;
inline constexpr U16 kEntryDitherMatrix = 166;
inline constexpr U16 kEntryViewingIllum = 177;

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
// of raster, macro recording, the universal exit, the barcode and the hex dump, and what it asks
// of the layers above it (the job layer installs them; tests point them at recorders).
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
    bool (*farsiText)();     // the current symbol set is the Farsi one (FmCurrent.fm_SymbolSet)
    bool (*rasterSent)();    // raster graphics has sent a row (PrcRaster.u8IsTxferRaster)
    U8 (*replaying)();       // CheckFMU: stored resources are being replayed
    void (*exit)();          // ExitPCL5E; never returns
};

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
    PaDirectCalls paDirect = {};              // installed by the job layer; tests point them at recorders
    const PaAction* paDispatch = nullptr;     // the action table `dispatch`, by entry (installed likewise)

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
// The first sequence that selects `entry`, nullptr for none.
const PaSequence* pa_SequenceOf(U16 entry);
