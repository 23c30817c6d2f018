#include "pcl/pa_parser.hpp"

#include <algorithm>
#include <array>

#include "pcl/crp_mcvar.hpp"
#include "pcl/emu_entry.hpp"
#include "pcl/emu_jump.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_value.hpp"
#include "pcl/pending_modules.hpp"

PaDirectCalls paDirect = {crp_CodeHt, crp_CodeLf, crp_CodeFf, crp_CodeCr, jpc_CmdReset};

namespace {

constexpr U8 kNul = 0x00, kBel = 0x07, kBs = 0x08, kHt = 0x09, kLf = 0x0A, kVt = 0x0B, kFf = 0x0C,
             kCr = 0x0D, kSo = 0x0E, kSi = 0x0F, kEsc = 0x1B, kSp = 0x20, kDel = 0x7F;
constexpr U16 kFarsiSymbolSet = 374;
constexpr U16 kSymbolSetValueLimit = 2048;
constexpr U16 kIntegerLimit = 65534;       // largest integer part built by digits
constexpr U16 kFontIntegerLimit = 65535;   // the same in ESC ) sequences

// 1 while the digits of an ESC ) value still go to pi_LValField (its integer part may already
// have overflowed: the byte count of a large font header keeps all its digits).
U16 paLValOpen = 0;

// ---- Tables ----

// Parameter groups held in pa_GroupFlag.
constexpr U16 kGroupPrimaryS = 8;    // ESC ( s
constexpr U16 kGroupSecondaryS = 9;  // ESC ) s
constexpr U16 kGroupPrimaryF = 19;   // ESC ( f
constexpr int kGroupCount = 26;

U16 AmpersandGroup(U8 b) {
    switch (b) {
        case 'a': return 1;
        case 'b': return 25;
        case 'd': return 2;
        case 'f': return 3;
        case 'k': return 4;
        case 'l': return 5;
        case 'n': return 21;
        case 'p': return 6;
        case 'r': return 17;
        case 's': return 7;
        case 't': return 23;
        case 'u': return 16;
        default: return 0;
    }
}

U16 StarGroup(U8 b) {
    switch (b) {
        case 'b': return 10;
        case 'c': return 11;
        case 'i': return 23;
        case 'l': return 20;
        case 'm': return 24;
        case 'o': return 22;
        case 'p': return 12;
        case 'r': return 13;
        case 's': return 18;
        case 't': return 14;
        case 'v': return 15;
        default: return 0;
    }
}

// The raster groups ESC * b, ESC * r and ESC * t never end raster graphics implicitly.
bool IsRasterGroup(U16 group) { return group == 10 || group == 13 || group == 14; }

struct LetterEntry {
    U8 group;
    U8 letter;   // as written: upper case matches both cases (but "@" only itself); lower case
                 // letters are given only where the two cases select different entries
    U8 entry;
};

// The parameter letters of every group. Group 0 is ESC % (which has no group letter).
constexpr LetterEntry kLetters[] = {
    {0, 'A', 18}, {0, 'B', 19}, {0, 'K', 20},
    {1, 'C', 22}, {1, 'H', 23}, {1, 'L', 24}, {1, 'M', 25}, {1, 'P', 26}, {1, 'R', 27},
    {1, 'V', 28}, {1, 'G', 29},
    {2, '@', 31}, {2, 'D', 32},
    {3, 'S', 35}, {3, 'X', 36}, {3, 'Y', 37}, {3, 'I', 154}, {3, 'J', 155},
    {4, 'G', 40}, {4, 'H', 41}, {4, 'S', 42},
    {5, 'G', 43}, {5, 'A', 45}, {5, 'C', 46}, {5, 'D', 47}, {5, 'E', 48}, {5, 'F', 49},
    {5, 'H', 50}, {5, 'L', 51}, {5, 'O', 52}, {5, 'P', 53}, {5, 'U', 54}, {5, 'X', 55},
    {5, 'Z', 56}, {5, 'W', 57}, {5, 'S', 58},
    {6, 'X', 59}, {6, 'C', 169}, {6, 'I', 170}, {6, 'S', 173},
    {7, 'C', 62},
    {8, 'B', 71}, {8, 'b', 72}, {8, 'H', 73}, {8, 'h', 74}, {8, 'P', 75}, {8, 'p', 76},
    {8, 'S', 77}, {8, 's', 78}, {8, 'T', 79}, {8, 't', 80}, {8, 'V', 81}, {8, 'v', 82},
    {8, 'W', 83}, {8, 'w', 83},
    {9, 'B', 92}, {9, 'b', 93}, {9, 'H', 94}, {9, 'h', 95}, {9, 'P', 96}, {9, 'p', 97},
    {9, 'S', 98}, {9, 's', 99}, {9, 'T', 100}, {9, 't', 101}, {9, 'V', 102}, {9, 'v', 103},
    {9, 'W', 104}, {9, 'w', 104},
    {10, 'M', 107}, {10, 'W', 108}, {10, 'Y', 109}, {10, 'V', 160},
    {11, 'R', 110}, {11, 'S', 111}, {11, 'A', 112}, {11, 'B', 113}, {11, 'D', 114},
    {11, 'E', 115}, {11, 'F', 116}, {11, 'G', 117}, {11, 'H', 118}, {11, 'K', 119},
    {11, 'L', 120}, {11, 'P', 121}, {11, 'T', 122}, {11, 'V', 123}, {11, 'X', 124},
    {11, 'Y', 125}, {11, 'Q', 126}, {11, 'W', 127},
    {12, 'X', 128}, {12, 'Y', 129}, {12, 'R', 130}, {12, 'P', 171},
    {13, 'A', 132}, {13, 'B', 133}, {13, 'F', 134}, {13, 'S', 135}, {13, 'T', 136},
    {13, 'C', 137}, {13, 'Y', 109}, {13, 'U', 174},
    {14, 'R', 139}, {14, 'V', 156}, {14, 'H', 157}, {14, 'I', 168}, {14, 'J', 172},
    {15, 'N', 141}, {15, 'O', 142}, {15, 'T', 143}, {15, 'W', 152}, {15, 'I', 161},
    {15, 'A', 162}, {15, 'B', 163}, {15, 'C', 164}, {15, 'S', 167},
    {16, 'D', 60},
    {17, 'F', 61},
    {18, 'T', 144}, {18, 'U', 145}, {18, 'I', 146}, {18, 'M', 147}, {18, 'X', 148},
    {19, 'W', 69},
    {20, 'O', 149}, {20, 'R', 150}, {20, 'W', 165},
    {21, 'W', 151},
    {22, 'W', 153},
    {23, 'W', 177}, {23, 'P', 178},
    {24, 'W', 166},
    {25, 'M', 176},
};

// Entry selected by a parameter letter (0x40 .. 0x7E, index byte - 0x40) in each group.
using LetterTable = std::array<std::array<U8, 64>, kGroupCount>;

constexpr LetterTable BuildLetterTable() {
    LetterTable table{};
    for (const LetterEntry& e : kLetters) {
        const bool caseSensitive = e.group == kGroupPrimaryS || e.group == kGroupSecondaryS;
        table[e.group][e.letter - 0x40] = e.entry;
        if (!caseSensitive && e.letter != '@') table[e.group][e.letter - 0x40 + 0x20] = e.entry;
    }
    return table;
}
constexpr LetterTable kLetterEntry = BuildLetterTable();

// Lower-case font attributes that wait for the next byte; their Act twin is the entry before.
bool IsDeferredEntry(U16 entry) {
    return (entry >= 72 && entry <= 82 && entry % 2 == 0) || (entry >= 93 && entry <= 103 && entry % 2 == 1);
}

// Entries that keep raster graphics active in colour mode when no rows were transferred.
bool KeepsRasterActive(U16 entry) {
    switch (entry) {
        case 132: case 134: case 135: case 136: case 139: case 149: case 150: case 152:
        case 156: case 157: case 158: case 176: case 177:
            return true;
        default:
            return entry >= 161 && entry <= 174;
    }
}

bool IsControl(U8 b) { return b < 0x20 || (b >= 0x80 && b < 0xA0); }
bool IsDigit(U8 b) { return b >= '0' && b <= '9'; }

// ---- The sequence buffer (kept for macro recording) ----

void RecordBuffered(U16 count) {
    for (U16 i = 0; i < count; ++i) mc_PutChar(U8(paTempBuf[i]));
    paTempCnt = 0;
}

void Buffer(U8 b) {
    if (paTempCnt == kPaTempSize) {
        // A sequence longer than the buffer: while recording, what is kept so far goes to the
        // macro now, in order; otherwise its bytes are not needed.
        if (pi_McState != kMcDefining) return;
        RecordBuffered(paTempCnt);
    }
    paTempBuf[paTempCnt++] = b;
}

// Forgets the value, the string and the buffered bytes of the command just handled.
void ClearCommand() {
    pi__ValField = {};
    pi_LValField = 0;
    paLValOpen = 0;
    paStringCnt = 0;
    paDeciCnt = 0;
    paNumberFlag = kNumNone;
    paNoDispatch = 0;
    paPower = 1000;
    paEntryNo = 0;
    paTempCnt = 0;
}

void PostCommandReset(bool reseedMacroIntroducer) {
    ClearCommand();
    if (reseedMacroIntroducer) {
        // The rest of a combined macro-control sequence is recorded with its own introducer.
        paTempBuf[0] = kEsc;
        paTempBuf[1] = '&';
        paTempBuf[2] = 'f';
        paTempCnt = 3;
    }
}

// Ends the sequence without losing an exit request raised while it read bytes of its own.
void EndSequence() {
    const U16 exitRequest = pa_Exit;
    pa_Initial();
    pa_Exit = exitRequest;
}

// While a macro is being defined, a byte that a sequence would skip, drop or print ends the
// sequence instead: the buffered bytes, this one included, go to the macro and the parser is
// back in text. Returns true when it did so.
bool RecordBreak() {
    if (pi_McState != kMcDefining) return false;
    RecordBuffered(paTempCnt);
    EndSequence();
    return true;
}

// ---- Text ----

// The text loop: prints text and acts on the common control codes without the action table,
// until ESC or the end of a playing macro.
void TextLoop() {
    if (pi_McState == kMcDefining) {
        RecordBuffered(paTempCnt);
        PostCommandReset(false);
        return;
    }
    if (McVar.rasterActive) prc_CmdEndRaster();
    for (;;) {
        const bool farsi = fm_SymbolSet == kFarsiSymbolSet;
        switch (pi_Ch) {
            case kNul:
            case kBel:
            case kVt:
                break;
            case kBs: ptx_CodeBackspace(); break;
            case kSo: fc_CmdShiftOut(); break;
            case kSi: fc_CmdShiftIn(); break;
            case kHt:
                if (farsi) Print_Farsi_Char();
                paDirect.ht();
                break;
            case kLf:
                if (farsi) Print_Farsi_Char();
                paDirect.lf();
                break;
            case kFf:
                if (farsi) Print_Farsi_Char();
                paDirect.ff();
                break;
            case kCr:
                if (farsi) Print_Farsi_Char();
                paDirect.cr();
                break;
            case kSp:
                if (farsi) Print_Farsi_Char();
                ptx_CodeSpace();
                break;
            case kEsc:
                if (farsi) Print_Farsi_Char();
                pa_Initial();
                pa_EscFlag = kEscStart;
                return;
            default:
                if (farsi)
                    Print_Farsi_Char();
                else
                    ptx_PrintData();
        }
        pi_Ch = pi__GetC();
        if (pa_Exit) {
            pa_Exit = 0;
            PostCommandReset(false);
            return;
        }
    }
}

// A byte printed where a sequence cannot use it; the sequence ends.
void PrintAndEnd() {
    if (RecordBreak()) return;
    ptx_PrintData();
    EndSequence();
}

// An upper-case byte that names nothing: the sequence ends with no command.
void DropAndEnd() {
    if (RecordBreak()) return;
    EndSequence();
}

// ---- Commands ----

void Select(U16 entry, bool upper) {
    paEntryNo = entry;
    pa_TerminateFlag = upper;
    if (!upper && IsDeferredEntry(entry)) paNoDispatch = 1;
}

[[noreturn]] void UniversalExit() {
    paDirect.reset();
    ExitPCL5E();
}

// A command recorded into the macro being defined instead of being run.
void RecordCommand() {
    switch (paEntryNo) {
        case kEntryMacroCtrl: {
            const U16 value = pi__ValField.integer;
            if (value == 1) {
                mc_CmdStopMacro();
                paTempCnt = 0;
            } else if (value == 2 || value == 3) {
                RecordBuffered(paTempCnt);
            } else {
                paTempCnt = 0;   // neither recorded nor executed
            }
            return;
        }
        case kEntryEsc_E:
            if (!CheckFMU()) mc_CmdStopMacro();
            paDirect.reset();
            paTempCnt = 0;
            return;
        default: {
            RecordBuffered(paTempCnt);
            // The payload goes into the macro as it is: its bytes are never parsed here.
            for (U32 n = pa_PayloadCount(paEntryNo); n != 0; --n) {
                pi_Ch = pi__GetC();
                mc_PutChar(pi_Ch);
            }
        }
    }
}

void ImplicitEndOfRaster() {
    if (!McVar.rasterActive || paEndRaster) return;
    if (McVar.colorMode != 1 || u8IsTxferRaster == 1) {
        prc_CmdEndRaster();
        return;
    }
    if (!KeepsRasterActive(paEntryNo)) McVar.rasterActive = 0;
}

// Runs (or records) the entry the byte selected. Returns false when the step must return 0.
bool RunSelectedEntry() {
    ImplicitEndOfRaster();
    const bool terminated = pa_TerminateFlag != 0;
    const bool reseed = paEntryNo == kEntryMacroCtrl && !terminated;
    if (pi_McState == kMcDefining) {
        RecordCommand();
        PostCommandReset(reseed);
        if (terminated) {
            paEndRaster = 0;
            pa_ClearFlag();
        }
        return true;
    }
    if (paNoDispatch) return true;   // runs when the next byte is read
    paTerminateFlag = pa_TerminateFlag;
    if (terminated) {
        paEndRaster = 0;
        pa_ClearFlag();
    }
    dispatch[paEntryNo]();
    PostCommandReset(reseed);
    return cx_Mode == 0;
}

// A deferred lower-case font attribute runs now; a byte that cannot continue the sequence makes
// it the Act twin, which also selects the font.
void RunDeferred() {
    const bool ends = pi_Ch < 0x20 || pi_Ch >= 0x80;
    paTerminateFlag = ends;
    if (ends) {
        --paEntryNo;
        paEndRaster = 0;
        pa_ClearFlag();
    }
    dispatch[paEntryNo]();
    PostCommandReset(false);
}

// ---- Values ----

U32 Accumulate(U32 value, U8 digit) {
    const uint64_t next = uint64_t(value) * 10 + digit;
    return next > 0xFFFFFFFFu ? 0xFFFFFFFFu : U32(next);
}

void Evaluate(U8 b) {
    const bool fontCount = pa_EscFlag == kEscParenClose;
    const bool digit = IsDigit(b);
    const U8 d = digit ? U8(b - '0') : 0;
    switch (paNumberFlag) {
        case kNumNone:
            if (b == '+' || b == '-') {
                pi__ValField.sign = b == '+' ? kSignPlus : kSignMinus;
                paNumberFlag = kNumInteger;
                paLValOpen = fontCount;
            } else if (b == '.') {
                pi__ValField.sign = kSignNone;
                paNumberFlag = kNumFraction;
            } else if (digit) {
                pi__ValField.sign = kSignNone;
                pi__ValField.integer = d;
                paNumberFlag = kNumInteger;
                if (fontCount) {
                    pi_LValField = d;
                    paLValOpen = 1;
                }
            } else if (b == '<') {
                paStringFlag = 1;
            }
            return;
        case kNumInteger:
            if (digit) {
                if (paLValOpen) pi_LValField = Accumulate(pi_LValField, d);
                const U32 next = U32(pi__ValField.integer) * 10 + d;
                if (next <= (fontCount ? kFontIntegerLimit : kIntegerLimit)) {
                    pi__ValField.integer = U16(next);
                } else {
                    pi__ValField.integer = fontCount ? 0 : 65535;
                    pi__ValField.fraction = 0;
                    paNumberFlag = kNumClosed;
                }
            } else if (b == '.') {
                paNumberFlag = kNumFraction;
                paLValOpen = 0;
            } else if (b == kSp) {
                if (pi__ValField.integer != 0) {
                    paNumberFlag = kNumFraction;
                    paLValOpen = 0;
                }
            } else {   // "+", "-", "<"
                paNumberFlag = kNumClosed;
                paLValOpen = 0;
            }
            return;
        case kNumFraction:
            if (digit) {
                pi__ValField.fraction = U16(pi__ValField.fraction + paPower * d);
                paPower /= 10;
                if (++paDeciCnt == 4) paNumberFlag = kNumClosed;
            }
            return;
        default:
            // Closed: only the digits of an overflowed ESC ) byte count still count.
            if (digit && paLValOpen)
                pi_LValField = Accumulate(pi_LValField, d);
            else
                paLValOpen = 0;
            return;
    }
}

bool IsValueChar(U8 b) {
    return IsDigit(b) || b == '+' || b == '-' || b == '.' || b == '<' || (b == kSp && paNumberFlag != kNumNone);
}

// ---- Escape states ----

void TwoCharacterCommand(U16 entry) { Select(entry, true); }

// After ESC, or after ESC DEL: a byte that names nothing.
void UnrecognisedSecondByte(U8 b) {
    if (b >= 0x21 && b <= 0x2F) {
        if (!RecordBreak()) pa_EscFlag = kEscDropping;
        return;
    }
    if ((b >= 0x30 && b <= 0x7E) || b == 0xA0) return DropAndEnd();
    if (b == kSp) {   // only after ESC DEL
        if (RecordBreak()) return;
        ptx_CodeSpace();
        EndSequence();
        return;
    }
    PrintAndEnd();   // DEL, 0xA1 .. 0xFF
}

void AfterEsc(U8 b) {
    switch (b) {
        case kSp: return TwoCharacterCommand(17);
        case '9': return TwoCharacterCommand(11);
        case '=': return TwoCharacterCommand(13);
        case 'E': return TwoCharacterCommand(kEntryEsc_E);
        case 'Y': return TwoCharacterCommand(14);
        case 'Z': return TwoCharacterCommand(15);
        case 'z': return TwoCharacterCommand(16);
        case '#': pa_EscFlag = kEscHash; return;
        case '%': pa_EscFlag = kEscPercent; return;
        case '&': pa_EscFlag = kEscAmpersand; return;
        case '(': pa_EscFlag = kEscParenOpen; return;
        case ')': pa_EscFlag = kEscParenClose; return;
        case '*': pa_EscFlag = kEscStar; return;
        case '[': pa_EscFlag = kEscBracket; return;
        case kDel: pa_EscFlag = kEscDel; return;
        default: return UnrecognisedSecondByte(b);
    }
}

void AfterEscDel(U8 b) {
    if (b == '0') return Select(20, false);   // the state stays: ESC DEL 0 0 runs it twice
    UnrecognisedSecondByte(b);
}

// ESC [ then "K" 0x03 0x00 0x00 "1" 0x13 switches the emulation; the bytes are consumed either way.
void EmulationSwitchBracket(U8 b) {
    static constexpr U8 kSwitch[6] = {'K', 0x03, 0x00, 0x00, '1', 0x13};
    bool match = b == kSwitch[0];
    for (int i = 1; i < 6; ++i) match = (pi__GetC() == kSwitch[i]) && match;
    if (match) Emulation_Change(1);
    EndSequence();
}

void EmulationSwitchHash(U8 b) {
    if (b == 'E' && pi__GetC() == '(') Emulation_Change(5);
    EndSequence();
}

// The first byte after ESC & or ESC *.
void GroupLetter(U8 b) {
    const bool star = pa_EscFlag == kEscStar;
    if (star && b == 'z') {
        // The barcode command reads its bytes itself; it is acted on at once, also while a
        // macro is being defined.
        Barcode_draw();
        EndSequence();
        return;
    }
    if (const U16 group = star ? StarGroup(b) : AmpersandGroup(b)) {
        pa_GroupFlag = group;
        if (star && IsRasterGroup(group)) paEndRaster = 1;
        return;
    }
    if (b <= 0x3F || (b >= 0x60 && b <= 0x7E)) {
        RecordBreak();   // skipped: the next byte is tried as the group letter
        return;
    }
    if (b <= 0x5E) return DropAndEnd();
    PrintAndEnd();   // "_", DEL, 0xA0 .. 0xFF
}

// A lower-case letter that names no command clears the sign and integer part and the sequence
// goes on; an upper-case one ends the sequence.
void NoCommandLetter(bool upper) {
    if (RecordBreak()) return;
    if (upper) return EndSequence();
    pi__ValField.sign = kSignNone;
    pi__ValField.integer = 0;
}

// ESC ( and ESC ) before any group letter.
void FontLetterWithoutGroup(U8 b, bool primary) {
    if (b >= 0x60) {
        if (pi__ValField.integer == 0) {
            const U16 group = b == 's' ? (primary ? kGroupPrimaryS : kGroupSecondaryS)
                                       : (b == 'f' && primary ? kGroupPrimaryF : 0);
            if (group) {
                pa_GroupFlag = group;
                return;
            }
        }
        if (b == 'x') return Select(primary ? kEntryPrimFontIdLowerX : kEntrySecFontIdLowerX, false);
        return NoCommandLetter(false);
    }
    if (b == 'X') return Select(primary ? kEntryPrimFontIdX : kEntrySecFontIdX, true);
    if (b == '@') return Select(primary ? kEntryPrimFontDef : kEntrySecFontDef, true);
    // A symbol-set designator: value x 32 + letter - 64.
    if (pi__ValField.integer >= kSymbolSetValueLimit) return DropAndEnd();
    pi__ValField.integer = U16(pi__ValField.integer * 32 + (b - 64));
    Select(primary ? kEntryPrimSymbolSet : kEntrySecSymbolSet, true);
}

void ParameterLetter(U8 b) {
    const bool upper = b < 0x60;
    if (pa_EscFlag == kEscPercent && (b | 0x20) == 'x') UniversalExit();
    if (pa_EscFlag == kEscParenOpen || pa_EscFlag == kEscParenClose) {
        const bool primary = pa_EscFlag == kEscParenOpen;
        if (pa_GroupFlag == 0) return FontLetterWithoutGroup(b, primary);
        if (b == 'x') {
            if (primary) return Select(kEntryPrimFontIdLowerX, false);
            // After ESC ) s the font-ID letter runs with integer part 0.
            pi__ValField.sign = kSignNone;
            pi__ValField.integer = 0;
            return Select(kEntrySecFontIdLowerX, false);
        }
    }
    const U16 entry = kLetterEntry[pa_GroupFlag][b - 0x40];
    if (entry == 0) return NoCommandLetter(upper);
    Select(entry, upper);
}

// A printable byte in ESC %, ESC &, ESC (, ESC ) and ESC *.
void ParameterByte(U8 b) {
    if ((pa_EscFlag == kEscAmpersand || pa_EscFlag == kEscStar) && pa_GroupFlag == 0) return GroupLetter(b);
    if (IsValueChar(b)) return Evaluate(b);
    if (b == kSp || (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x3F)) {
        // A stray byte among the parameters is skipped; it closes a number that has started.
        if (RecordBreak()) return;
        if (b != kSp && (paNumberFlag == kNumInteger || paNumberFlag == kNumFraction)) {
            paNumberFlag = kNumClosed;
            paLValOpen = 0;
        }
        return;
    }
    if (b == 0x5F || b == kDel || b >= 0xA0) return PrintAndEnd();
    ParameterLetter(b);
}

void StringByte(U8 b) {
    auto keep = [](U8 c) {
        if (paStringCnt < kPaStringKept) pa_StringAry[paStringCnt++] = c;
    };
    if (paStringFlag == 2) {
        keep(b);
        paStringFlag = 1;
    } else if (b == '>') {
        paStringFlag = 0;
    } else if (b == '<') {
        paStringFlag = 2;   // the next byte is taken literally
    } else {
        keep(b);
    }
}

void PrintableByte(U8 b) {
    switch (pa_EscFlag) {
        case kEscStart: return AfterEsc(b);
        case kEscPercent:
        case kEscAmpersand:
        case kEscParenOpen:
        case kEscParenClose:
        case kEscStar: return ParameterByte(b);
        case kEscDel: return AfterEscDel(b);
        case kEscDropping:
            RecordBreak();   // dropped up to the next control byte
            return;
        case kEscState9: pa_ClearFlag(); return;
        case kEscBracket: return EmulationSwitchBracket(b);
        case kEscHash: return EmulationSwitchHash(b);
        default: return TextLoop();
    }
}

// A control byte breaks any sequence in progress and then acts.
void ControlByte(U8 b) {
    if (McVar.rasterActive && pa_EscFlag != kEscText) prc_CmdEndRaster();
    if (pi_McState == kMcDefining && paTempCnt > 0) RecordBuffered(U16(paTempCnt - 1));
    pa_Initial();
    Buffer(b);
    switch (b) {
        case kNul: paEntryNo = 1; return;
        case kBel: paEntryNo = 2; return;
        case kBs: paEntryNo = 3; return;
        case kHt: paEntryNo = 4; return;
        case kLf: paEntryNo = 5; return;
        case kVt: paEntryNo = 6; return;
        case kFf: paEntryNo = 7; return;
        case kCr: paEntryNo = 8; return;
        case kSo: paEntryNo = 9; return;
        case kSi: paEntryNo = 10; return;
        case kEsc: pa_EscFlag = kEscStart; return;
        default: return TextLoop();
    }
}

}  // namespace

void pa_ClearFlag() {
    pa_GroupFlag = 0;
    pa_EscFlag = kEscText;
    pa_TerminateFlag = 0;
}

void pa_Initial() {
    ClearCommand();
    paEndRaster = 0;
    pa_Exit = 0;
    pa_ClearFlag();
}

void pa_PanHandling() {}

U16 pa_GetAndParseAChar() {
    if (pstUEV && pstUEV[36]) pp_HexDumpProcess();
    // A cancel (SIGUSR1, or the host's answer to a page) ends the job at the next command.
    if (slIntStatus != 0) JumpHandleStart(kEndCancel);

    pi_Ch = pi__GetC();
    if (paNoDispatch) RunDeferred();
    if (pa_Exit) {
        pa_Exit = 0;
        return 1;
    }
    const U8 b = pi_Ch;
    Buffer(b);
    if (IsControl(b))
        ControlByte(b);
    else if (paStringFlag)
        StringByte(b);
    else
        PrintableByte(b);

    if (paEntryNo && !RunSelectedEntry()) return 0;
    return pa_Exit ? 0 : 1;
}

void pa_Parser() {
    while (pa_GetAndParseAChar() != 0) {
    }
}

U32 pa_PayloadCount(U16 entry) {
    const U32 count = pi__ValField.integer;
    switch (entry) {
        case 59:    // transparent print data
        case 69:    // symbol-set definition
        case 83:    // character download
        case 108:   // raster row
        case 152:   // configure image data
        case 153:   // driver function configuration
        case 160:   // raster plane
        case 165:   // colour lookup table
        case 166:   // dither matrix
        case 177:   // viewing illuminant
            return count;
        case 104:   // font header: the full count; its first three bytes are always read
            return std::max<U32>({3, count, pi_LValField});
        case 127:   // user-defined pattern: not read from 32768 bytes on
            return count >= 32768 ? 0 : count;
        case 151:   // media type name: 1 to 20 bytes
            return count >= 1 && count <= 20 ? count : 0;
        default:
            return 0;
    }
}
