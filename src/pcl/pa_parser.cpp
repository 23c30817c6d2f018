#include "pcl/pa_parser.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/hooks.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/uev.hpp"

PaParserState PaParser;

namespace {

// ---- The sequences and the lookup tables built from them ----

using enum PaPayload;
constexpr bool kKeep = true;  // the command keeps raster graphics active (colour mode 1)

// Introducers of the commands that no sequence selects by a letter.
constexpr std::string_view kNever = "-";     // selected by nothing
constexpr std::string_view kBarcode = "*z";  // ESC * z: run at once by the parser

#define PA(introducer, letter, entry, ...) \
    PaSequence { introducer, U8(letter), entry __VA_OPT__(, ) __VA_ARGS__ }

// clang-format off
constexpr PaSequence kSequences[] = {
    PA(kPaControl, 0x00, 1),                    // NUL
    PA(kPaControl, 0x07, 2),                    // BEL
    PA(kPaControl, 0x08, 3),                    // BS
    PA(kPaControl, 0x09, 4),                    // HT
    PA(kPaControl, 0x0A, 5),                    // LF
    PA(kPaControl, 0x0B, 6),                    // VT
    PA(kPaControl, 0x0C, 7),                    // FF
    PA(kPaControl, 0x0D, 8),                    // CR
    PA(kPaControl, 0x0E, 9),                    // SO
    PA(kPaControl, 0x0F, 10),                   // SI
    PA("", '9', 11),
    PA("", 'E', 12),
    PA("", '=', 13),
    PA("", 'Y', 14),
    PA("", 'Z', 15),
    PA("", 'z', 16),
    PA("", ' ', 17),
    PA("%", 'A', 18),
    PA("%", 'B', 19),
    PA("%", 'K', 20),
    PA("\x7f", '0', 20),                        // ESC DEL 0
    PA("&a", 'C', 22),
    PA("&a", 'H', 23),
    PA("&a", 'L', 24),
    PA("&a", 'M', 25),
    PA("&a", 'P', 26),
    PA("&a", 'R', 27),
    PA("&a", 'V', 28),
    PA("&a", 'G', 29),
    PA("&d", '@', 31),
    PA("&d", 'D', 32),
    PA("&f", 'S', 35),
    PA("&f", 'X', 36),
    PA("&f", 'Y', 37),
    PA("&k", 'G', 40),
    PA("&k", 'H', 41),
    PA("&k", 'S', 42),
    PA("&l", 'G', 43),
    PA(kNever, 0, 44),
    PA("&l", 'A', 45),
    PA("&l", 'C', 46),
    PA("&l", 'D', 47),
    PA("&l", 'E', 48),
    PA("&l", 'F', 49),
    PA("&l", 'H', 50),
    PA("&l", 'L', 51),
    PA("&l", 'O', 52),
    PA("&l", 'P', 53),
    PA("&l", 'U', 54),
    PA("&l", 'X', 55),
    PA("&l", 'Z', 56),
    PA("&l", 'W', 57),
    PA("&l", 'S', 58),
    PA("&p", 'X', 59, kCount),
    PA("&u", 'D', 60),
    PA("&r", 'F', 61),
    PA("&s", 'C', 62),
    PA("(", kPaDesignator, 65),
    PA("(", 'X', 66),
    PA("(", 'x', 67),
    PA("(", '@', 68),
    PA("(f", 'W', 69, kCount),
    PA("(s", 'B', 71),
    PA("(s", 'b', 72),
    PA("(s", 'H', 73),
    PA("(s", 'h', 74),
    PA("(s", 'P', 75),
    PA("(s", 'p', 76),
    PA("(s", 'S', 77),
    PA("(s", 's', 78),
    PA("(s", 'T', 79),
    PA("(s", 't', 80),
    PA("(s", 'V', 81),
    PA("(s", 'v', 82),
    PA("(s", 'W', 83, kCount),
    PA("(s", 'w', 83, kCount),
    PA(")", kPaDesignator, 86),
    PA(")", 'X', 87),
    PA(")", 'x', 88),
    PA(")", '@', 89),
    PA(")s", 'B', 92),
    PA(")s", 'b', 93),
    PA(")s", 'H', 94),
    PA(")s", 'h', 95),
    PA(")s", 'P', 96),
    PA(")s", 'p', 97),
    PA(")s", 'S', 98),
    PA(")s", 's', 99),
    PA(")s", 'T', 100),
    PA(")s", 't', 101),
    PA(")s", 'V', 102),
    PA(")s", 'v', 103),
    PA(")s", 'W', 104, kFontHeader),
    PA(")s", 'w', 104, kFontHeader),
    PA("*b", 'M', 107),
    PA("*b", 'W', 108, kCount),
    PA("*b", 'Y', 109),
    PA("*r", 'Y', 109),
    PA("*c", 'R', 110),
    PA("*c", 'S', 111),
    PA("*c", 'A', 112),
    PA("*c", 'B', 113),
    PA("*c", 'D', 114),
    PA("*c", 'E', 115),
    PA("*c", 'F', 116),
    PA("*c", 'G', 117),
    PA("*c", 'H', 118),
    PA("*c", 'K', 119),
    PA("*c", 'L', 120),
    PA("*c", 'P', 121),
    PA("*c", 'T', 122),
    PA("*c", 'V', 123),
    PA("*c", 'X', 124),
    PA("*c", 'Y', 125),
    PA("*c", 'Q', 126),
    PA("*c", 'W', 127, kPattern),
    PA("*p", 'X', 128),
    PA("*p", 'Y', 129),
    PA("*p", 'R', 130),
    PA("*r", 'A', 132, kNone, kKeep),
    PA("*r", 'B', 133),
    PA("*r", 'F', 134, kNone, kKeep),
    PA("*r", 'S', 135, kNone, kKeep),
    PA("*r", 'T', 136, kNone, kKeep),
    PA("*r", 'C', 137),
    PA("*t", 'R', 139, kNone, kKeep),
    PA("*v", 'N', 141),
    PA("*v", 'O', 142),
    PA("*v", 'T', 143),
    PA("*s", 'T', 144),
    PA("*s", 'U', 145),
    PA("*s", 'I', 146),
    PA("*s", 'M', 147),
    PA("*s", 'X', 148),
    PA("*l", 'O', 149, kNone, kKeep),
    PA("*l", 'R', 150, kNone, kKeep),
    PA("&n", 'W', 151, kMediaName),
    PA("*v", 'W', 152, kCount, kKeep),
    PA("*o", 'W', 153, kCount),
    PA("&f", 'I', 154),
    PA("&f", 'J', 155),
    PA("*t", 'V', 156, kNone, kKeep),
    PA("*t", 'H', 157, kNone, kKeep),
    PA("*b", 'V', 160, kCount),
    PA("*v", 'I', 161, kNone, kKeep),
    PA("*v", 'A', 162, kNone, kKeep),
    PA("*v", 'B', 163, kNone, kKeep),
    PA("*v", 'C', 164, kNone, kKeep),
    PA("*l", 'W', 165, kCount, kKeep),
    PA("*m", 'W', 166, kCount, kKeep),
    PA("*v", 'S', 167, kNone, kKeep),
    PA("*t", 'I', 168, kNone, kKeep),
    PA("&p", 'C', 169, kNone, kKeep),
    PA("&p", 'I', 170, kNone, kKeep),
    PA("*p", 'P', 171, kNone, kKeep),
    PA("*t", 'J', 172, kNone, kKeep),
    PA("&p", 'S', 173, kNone, kKeep),
    PA("*r", 'U', 174, kNone, kKeep),
    PA("&b", 'M', 176, kNone, kKeep),
    PA("*i", 'W', 177, kCount, kKeep),
    PA("&t", 'W', 177, kCount, kKeep),
    PA("*i", 'P', 178),
    PA("&t", 'P', 178),
    PA(kBarcode, 0, 179),
};
// clang-format on
#undef PA

// Entries in ascending order, each within the table; the sequences of one entry share its rules.
constexpr bool TableIsSound() {
    for (size_t i = 0; i < std::size(kSequences); ++i) {
        const PaSequence& c = kSequences[i];
        if (c.entry == 0 || c.entry >= kPaEntryCount) return false;
        if (i == 0) continue;
        const PaSequence& before = kSequences[i - 1];
        if (c.entry < before.entry) return false;
        if (c.entry == before.entry && (c.payload != before.payload || c.keepsRaster != before.keepsRaster))
            return false;
    }
    return true;
}
static_assert(TableIsSound());

constexpr bool IsLower(U8 c) { return c >= 'a' && c <= 'z'; }

// Letters match case-blind, except in ESC ( s and ESC ) s, where the table lists both cases, and
// "@", which matches only itself.
constexpr PaLookup BuildLookup() {
    PaLookup t{};
    for (const PaGroupLetter& g : kPaGroups)
        t.groupOf[kPaGroupIntroducers.find(g.introducer[0])][U8(g.introducer[1])] = U8(g.group);
    for (std::string_view raster : {"*b", "*r", "*t"}) t.rasterGroup[pa_GroupOf(raster)] = true;
    for (const PaSequence& c : kSequences) {
        const U8 entry = U8(c.entry);
        t.payload[entry] = c.payload;
        t.keepsRaster[entry] = c.keepsRaster;
        if (c.introducer == kPaControl) {
            t.controlEntry[c.letter] = entry;
            continue;
        }
        if (c.introducer.empty()) {
            t.escEntry[c.letter] = entry;
            continue;
        }
        const U16 group = pa_GroupOf(c.introducer);
        const bool letterGroup = group != 0 || c.introducer == "%";
        if (!letterGroup) continue;  // ESC ( and ESC ) without a group, ESC DEL, ESC * z
        const bool caseSensitive = group == kPaGroupPrimaryS || group == kPaGroupSecondaryS;
        t.letterEntry[group][c.letter - 0x40] = entry;
        if (!caseSensitive && c.letter != '@') t.letterEntry[group][c.letter - 0x40 + 0x20] = entry;
        if (caseSensitive && IsLower(c.letter) && c.letter != 'w') t.deferred[entry] = true;
    }
    return t;
}

// The entries that the header names select what their names say.
constexpr bool Selects(U16 entry, std::string_view introducer, U8 letter) {
    for (const PaSequence& c : kSequences)
        if (c.entry == entry && c.introducer == introducer && c.letter == letter) return true;
    return false;
}
static_assert(Selects(kEntryEsc_E, "", 'E') && Selects(kEntryEscDel0, "\x7f", '0'));
static_assert(Selects(kEntryMacroCtrl, "&f", 'X') && Selects(kEntryTransPrintData, "&p", 'X'));
static_assert(Selects(kEntryPrimSymbolSet, "(", kPaDesignator) && Selects(kEntrySecSymbolSet, ")", kPaDesignator));
static_assert(Selects(kEntryPrimFontIdX, "(", 'X') && Selects(kEntryPrimFontIdLowerX, "(", 'x'));
static_assert(Selects(kEntrySecFontIdX, ")", 'X') && Selects(kEntrySecFontIdLowerX, ")", 'x'));
static_assert(Selects(kEntryPrimFontDef, "(", '@') && Selects(kEntrySecFontDef, ")", '@'));
static_assert(Selects(kEntrySymbSetDef, "(f", 'W') && Selects(kEntryCharDesc, "(s", 'W'));
static_assert(Selects(kEntryFontDesc, ")s", 'W') && Selects(kEntryTxferRasterData, "*b", 'W'));
static_assert(Selects(kEntryUserDefPtn, "*c", 'W') && Selects(kEntryPaperType, "&n", 'W'));
static_assert(Selects(kEntryConfigImageData, "*v", 'W') && Selects(kEntryDriverFunctionConfig, "*o", 'W'));
static_assert(Selects(kEntryTxferDataByPlane, "*b", 'V') && Selects(kEntryColorLookupTbl, "*l", 'W'));
static_assert(Selects(kEntryDitherMatrix, "*m", 'W') && Selects(kEntryViewingIllum, "*i", 'W'));

constexpr U8 kNul = 0x00, kBel = 0x07, kBs = 0x08, kHt = 0x09, kLf = 0x0A, kVt = 0x0B, kFf = 0x0C, kCr = 0x0D,
             kSo = 0x0E, kSi = 0x0F, kEsc = 0x1B, kSp = 0x20, kDel = 0x7F;
constexpr U16 kSymbolSetValueLimit = 2048;
constexpr U16 kIntegerLimit = 65534;      // largest integer part built by digits
constexpr U16 kFontIntegerLimit = 65535;  // the same in ESC ) sequences

// The group that a letter after ESC &, ESC *, ESC ( or ESC ) opens, 0 none.
U16 GroupOfLetter(char introducer, U8 letter) {
    return letter < 0x80 ? kPaLookup.groupOf[kPaGroupIntroducers.find(introducer)][letter] : 0;
}

bool IsControl(U8 b) { return b < 0x20 || (b >= 0x80 && b < 0xA0); }
bool IsDigit(U8 b) { return b >= '0' && b <= '9'; }

// ---- The sequence buffer (kept for macro recording) ----

void RecordBuffered(U16 count) {
    for (U16 i = 0; i < count; ++i) PaParser.paDirect.macroByte(U8(PaParser.paTempBuf[i]));
    PaParser.paTempCnt = 0;
}

void Buffer(U8 b) {
    if (PaParser.paTempCnt == kPaTempSize) {
        // A sequence longer than the buffer: while recording, what is kept so far goes to the
        // macro now, in order; otherwise its bytes are not needed.
        if (McMacro.pi_McState != kMcDefining) return;
        RecordBuffered(PaParser.paTempCnt);
    }
    PaParser.paTempBuf[PaParser.paTempCnt++] = b;
}

// Forgets the value, the string and the buffered bytes of the command just handled.
void ClearCommand() {
    PaValue.pi__ValField = {};
    PaValue.pi_LValField = 0;
    PaParser.paLValOpen = 0;
    PaParser.paStringCnt = 0;
    PaParser.paDeciCnt = 0;
    PaParser.paNumberFlag = kNumNone;
    PaParser.paNoDispatch = 0;
    PaParser.paPower = 1000;
    PaParser.paEntryNo = 0;
    PaParser.paTempCnt = 0;
}

void PostCommandReset(bool reseedMacroIntroducer) {
    ClearCommand();
    if (reseedMacroIntroducer) {
        // The rest of a combined macro-control sequence is recorded with its own introducer.
        PaParser.paTempBuf[0] = kEsc;
        PaParser.paTempBuf[1] = '&';
        PaParser.paTempBuf[2] = 'f';
        PaParser.paTempCnt = 3;
    }
}

// Ends the sequence without losing an exit request raised while it read bytes of its own.
void EndSequence() {
    const U16 exitRequest = PaParser.pa_Exit;
    pa_Initial();
    PaParser.pa_Exit = exitRequest;
}

// While a macro is being defined, a byte that a sequence would skip, drop or print ends the
// sequence instead: the buffered bytes, this one included, go to the macro and the parser is
// back in text. Returns true when it did so.
bool RecordBreak() {
    if (McMacro.pi_McState != kMcDefining) return false;
    RecordBuffered(PaParser.paTempCnt);
    EndSequence();
    return true;
}

// ---- Text ----

// The text loop: prints text and acts on the common control codes without the action table,
// until ESC or the end of a playing macro.
void TextLoop() {
    if (McMacro.pi_McState == kMcDefining) {
        RecordBuffered(PaParser.paTempCnt);
        PostCommandReset(false);
        return;
    }
    if (McVar.rasterActive) PaParser.paDirect.endRaster();
    for (;;) {
        const bool farsi = PaParser.paDirect.farsiText();
        switch (PaValue.pi_Ch) {
            case kNul:
            case kBel:
            case kVt: break;
            case kBs: PaParser.paDirect.backspace(); break;
            case kSo: PaParser.paDirect.shiftOut(); break;
            case kSi: PaParser.paDirect.shiftIn(); break;
            case kHt:
                if (farsi) PaParser.paDirect.farsi();
                PaParser.paDirect.ht();
                break;
            case kLf:
                if (farsi) PaParser.paDirect.farsi();
                PaParser.paDirect.lf();
                break;
            case kFf:
                if (farsi) PaParser.paDirect.farsi();
                PaParser.paDirect.ff();
                break;
            case kCr:
                if (farsi) PaParser.paDirect.farsi();
                PaParser.paDirect.cr();
                break;
            case kSp:
                if (farsi) PaParser.paDirect.farsi();
                PaParser.paDirect.space();
                break;
            case kEsc:
                if (farsi) PaParser.paDirect.farsi();
                pa_Initial();
                PaParser.pa_EscFlag = kEscStart;
                return;
            default:
                if (farsi)
                    PaParser.paDirect.farsi();
                else
                    PaParser.paDirect.print();
        }
        // A multi-byte character may have met the end of a macro's text already.
        if (!PaParser.pa_Exit) PaValue.pi_Ch = PaValue.pi__GetC();
        if (PaParser.pa_Exit) {
            PaParser.pa_Exit = 0;
            PostCommandReset(false);
            return;
        }
    }
}

// A byte printed where a sequence cannot use it; the sequence ends.
void PrintAndEnd() {
    if (RecordBreak()) return;
    PaParser.paDirect.print();
    EndSequence();
}

// An upper-case byte that names nothing: the sequence ends with no command.
void DropAndEnd() {
    if (RecordBreak()) return;
    EndSequence();
}

// ---- Commands ----

void Select(U16 entry, bool upper) {
    PaParser.paEntryNo = entry;
    PaParser.pa_TerminateFlag = upper;
    if (!upper && kPaLookup.deferred[entry]) PaParser.paNoDispatch = 1;
}

void UniversalExit() {
    PaParser.paDirect.reset();
    PaParser.paDirect.exit();
}

// A command recorded into the macro being defined instead of being run.
void RecordCommand() {
    switch (PaParser.paEntryNo) {
        case kEntryMacroCtrl: {
            const U16 value = PaValue.pi__ValField.integer;
            if (value == 1) {
                PaParser.paDirect.stopMacro();
                PaParser.paTempCnt = 0;
            } else if (value == 2 || value == 3) {
                RecordBuffered(PaParser.paTempCnt);
            } else {
                PaParser.paTempCnt = 0;  // neither recorded nor executed
            }
            return;
        }
        case kEntryEsc_E:
            if (!PaParser.paDirect.replaying()) PaParser.paDirect.stopMacro();
            PaParser.paDirect.reset();
            PaParser.paTempCnt = 0;
            return;
        default: {
            RecordBuffered(PaParser.paTempCnt);
            // The payload goes into the macro as it is: its bytes are never parsed here.
            for (U32 n = pa_PayloadCount(PaParser.paEntryNo); n != 0; --n) {
                PaValue.pi_Ch = PaValue.pi__GetC();
                PaParser.paDirect.macroByte(PaValue.pi_Ch);
            }
        }
    }
}

void ImplicitEndOfRaster() {
    if (!McVar.rasterActive || PaParser.paEndRaster) return;
    if (McVar.colorMode != 1 || PaParser.paDirect.rasterSent()) {
        PaParser.paDirect.endRaster();
        return;
    }
    if (!kPaLookup.keepsRaster[PaParser.paEntryNo]) McVar.rasterActive = 0;
}

// Runs (or records) the entry the byte selected. Returns false when the step must return 0.
bool RunSelectedEntry() {
    ImplicitEndOfRaster();
    const bool terminated = PaParser.pa_TerminateFlag != 0;
    const bool reseed = PaParser.paEntryNo == kEntryMacroCtrl && !terminated;
    if (McMacro.pi_McState == kMcDefining) {
        RecordCommand();
        PostCommandReset(reseed);
        if (terminated) {
            PaParser.paEndRaster = 0;
            pa_ClearFlag();
        }
        return true;
    }
    if (PaParser.paNoDispatch) return true;  // runs when the next byte is read
    PaParser.paTerminateFlag = PaParser.pa_TerminateFlag;
    if (terminated) {
        PaParser.paEndRaster = 0;
        pa_ClearFlag();
    }
    PaParser.paDispatch[PaParser.paEntryNo]();
    PostCommandReset(reseed);
    return CxExchange.cx_Mode == 0;
}

// A deferred lower-case font attribute runs now; a byte that cannot continue the sequence makes
// it the Act twin, which also selects the font.
void RunDeferred() {
    const bool ends = PaValue.pi_Ch < 0x20 || PaValue.pi_Ch >= 0x80;
    PaParser.paTerminateFlag = ends;
    if (ends) {
        --PaParser.paEntryNo;
        PaParser.paEndRaster = 0;
        pa_ClearFlag();
    }
    PaParser.paDispatch[PaParser.paEntryNo]();
    PostCommandReset(false);
}

// ---- Values ----

U32 Accumulate(U32 value, U8 digit) {
    const uint64_t next = uint64_t(value) * 10 + digit;
    return next > 0xFFFFFFFFu ? 0xFFFFFFFFu : U32(next);
}

void Evaluate(U8 b) {
    const bool fontCount = PaParser.pa_EscFlag == kEscParenClose;
    const bool digit = IsDigit(b);
    const U8 d = digit ? U8(b - '0') : 0;
    switch (PaParser.paNumberFlag) {
        case kNumNone:
            if (b == '+' || b == '-') {
                PaValue.pi__ValField.sign = b == '+' ? kSignPlus : kSignMinus;
                PaParser.paNumberFlag = kNumInteger;
                PaParser.paLValOpen = fontCount;
            } else if (b == '.') {
                PaValue.pi__ValField.sign = kSignNone;
                PaParser.paNumberFlag = kNumFraction;
            } else if (digit) {
                PaValue.pi__ValField.sign = kSignNone;
                PaValue.pi__ValField.integer = d;
                PaParser.paNumberFlag = kNumInteger;
                if (fontCount) {
                    PaValue.pi_LValField = d;
                    PaParser.paLValOpen = 1;
                }
            } else if (b == '<') {
                PaParser.paStringFlag = 1;
            }
            return;
        case kNumInteger:
            if (digit) {
                if (PaParser.paLValOpen) PaValue.pi_LValField = Accumulate(PaValue.pi_LValField, d);
                const U32 next = U32(PaValue.pi__ValField.integer) * 10 + d;
                if (next <= (fontCount ? kFontIntegerLimit : kIntegerLimit)) {
                    PaValue.pi__ValField.integer = U16(next);
                } else {
                    PaValue.pi__ValField.integer = fontCount ? 0 : 65535;
                    PaValue.pi__ValField.fraction = 0;
                    PaParser.paNumberFlag = kNumClosed;
                }
            } else if (b == '.') {
                PaParser.paNumberFlag = kNumFraction;
                PaParser.paLValOpen = 0;
            } else if (b == kSp) {
                if (PaValue.pi__ValField.integer != 0) {
                    PaParser.paNumberFlag = kNumFraction;
                    PaParser.paLValOpen = 0;
                }
            } else {  // "+", "-", "<"
                PaParser.paNumberFlag = kNumClosed;
                PaParser.paLValOpen = 0;
            }
            return;
        case kNumFraction:
            if (digit) {
                PaValue.pi__ValField.fraction = U16(PaValue.pi__ValField.fraction + PaParser.paPower * d);
                PaParser.paPower /= 10;
                if (++PaParser.paDeciCnt == 4) PaParser.paNumberFlag = kNumClosed;
            }
            return;
        default:
            // Closed: only the digits of an overflowed ESC ) byte count still count.
            if (digit && PaParser.paLValOpen)
                PaValue.pi_LValField = Accumulate(PaValue.pi_LValField, d);
            else
                PaParser.paLValOpen = 0;
            return;
    }
}

bool IsValueChar(U8 b) {
    return IsDigit(b) || b == '+' || b == '-' || b == '.' || b == '<' ||
           (b == kSp && PaParser.paNumberFlag != kNumNone);
}

// ---- Escape states ----

void TwoCharacterCommand(U16 entry) { Select(entry, true); }

// After ESC, or after ESC DEL: a byte that names nothing.
void UnrecognisedSecondByte(U8 b) {
    if (b >= 0x21 && b <= 0x2F) {
        if (!RecordBreak()) PaParser.pa_EscFlag = kEscDropping;
        return;
    }
    if ((b >= 0x30 && b <= 0x7E) || b == 0xA0) return DropAndEnd();
    if (b == kSp) {  // only after ESC DEL
        if (RecordBreak()) return;
        PaParser.paDirect.space();
        EndSequence();
        return;
    }
    PrintAndEnd();  // DEL, 0xA1 .. 0xFF
}

void AfterEsc(U8 b) {
    if (b < 0x80 && kPaLookup.escEntry[b]) return TwoCharacterCommand(kPaLookup.escEntry[b]);
    switch (b) {
        case '#': PaParser.pa_EscFlag = kEscHash; return;
        case '%': PaParser.pa_EscFlag = kEscPercent; return;
        case '&': PaParser.pa_EscFlag = kEscAmpersand; return;
        case '(': PaParser.pa_EscFlag = kEscParenOpen; return;
        case ')': PaParser.pa_EscFlag = kEscParenClose; return;
        case '*': PaParser.pa_EscFlag = kEscStar; return;
        case '[': PaParser.pa_EscFlag = kEscBracket; return;
        case kDel: PaParser.pa_EscFlag = kEscDel; return;
        default: return UnrecognisedSecondByte(b);
    }
}

void AfterEscDel(U8 b) {
    if (b == '0') return Select(kEntryEscDel0, false);  // the state stays: ESC DEL 0 0 runs it twice
    UnrecognisedSecondByte(b);
}

// ESC [ then "K" 0x03 0x00 0x00 "1" 0x13 switches the emulation; the bytes are consumed either way.
void EmulationSwitchBracket(U8 b) {
    static constexpr U8 kSwitch[6] = {'K', 0x03, 0x00, 0x00, '1', 0x13};
    bool match = b == kSwitch[0];
    for (int i = 1; i < 6; ++i) match = (PaValue.pi__GetC() == kSwitch[i]) && match;
    if (match) PaParser.paDirect.emulation(1);
    EndSequence();
}

void EmulationSwitchHash(U8 b) {
    if (b == 'E' && PaValue.pi__GetC() == '(') PaParser.paDirect.emulation(5);
    EndSequence();
}

// The first byte after ESC & or ESC *.
void GroupLetter(U8 b) {
    const bool star = PaParser.pa_EscFlag == kEscStar;
    if (star && b == 'z') {
        // The barcode command reads its bytes itself; it is acted on at once, also while a
        // macro is being defined.
        PaParser.paDirect.barcode();
        EndSequence();
        return;
    }
    if (const U16 group = GroupOfLetter(star ? '*' : '&', b)) {
        PaParser.pa_GroupFlag = group;
        if (kPaLookup.rasterGroup[group]) PaParser.paEndRaster = 1;  // never ended implicitly
        return;
    }
    if (b <= 0x3F || (b >= 0x60 && b <= 0x7E)) {
        RecordBreak();  // skipped: the next byte is tried as the group letter
        return;
    }
    if (b <= 0x5E) return DropAndEnd();
    PrintAndEnd();  // "_", DEL, 0xA0 .. 0xFF
}

// A lower-case letter that names no command clears the sign and integer part and the sequence
// goes on; an upper-case one ends the sequence.
void NoCommandLetter(bool upper) {
    if (RecordBreak()) return;
    if (upper) return EndSequence();
    PaValue.pi__ValField.sign = kSignNone;
    PaValue.pi__ValField.integer = 0;
}

// ESC ( and ESC ) before any group letter.
void FontLetterWithoutGroup(U8 b, bool primary) {
    if (b >= 0x60) {
        if (PaValue.pi__ValField.integer == 0) {
            const U16 group = GroupOfLetter(primary ? '(' : ')', b);
            if (group) {
                PaParser.pa_GroupFlag = group;
                return;
            }
        }
        if (b == 'x') return Select(primary ? kEntryPrimFontIdLowerX : kEntrySecFontIdLowerX, false);
        return NoCommandLetter(false);
    }
    if (b == 'X') return Select(primary ? kEntryPrimFontIdX : kEntrySecFontIdX, true);
    if (b == '@') return Select(primary ? kEntryPrimFontDef : kEntrySecFontDef, true);
    // A symbol-set designator: value x 32 + letter - 64.
    if (PaValue.pi__ValField.integer >= kSymbolSetValueLimit) return DropAndEnd();
    PaValue.pi__ValField.integer = U16(PaValue.pi__ValField.integer * 32 + (b - 64));
    Select(primary ? kEntryPrimSymbolSet : kEntrySecSymbolSet, true);
}

void ParameterLetter(U8 b) {
    const bool upper = b < 0x60;
    if (PaParser.pa_EscFlag == kEscPercent && (b | 0x20) == 'x') UniversalExit();
    if (PaParser.pa_EscFlag == kEscParenOpen || PaParser.pa_EscFlag == kEscParenClose) {
        const bool primary = PaParser.pa_EscFlag == kEscParenOpen;
        if (PaParser.pa_GroupFlag == 0) return FontLetterWithoutGroup(b, primary);
        if (b == 'x') {
            if (primary) return Select(kEntryPrimFontIdLowerX, false);
            // After ESC ) s the font-ID letter runs with integer part 0.
            PaValue.pi__ValField.sign = kSignNone;
            PaValue.pi__ValField.integer = 0;
            return Select(kEntrySecFontIdLowerX, false);
        }
    }
    const U16 entry = kPaLookup.letterEntry[PaParser.pa_GroupFlag][b - 0x40];
    if (entry == 0) return NoCommandLetter(upper);
    Select(entry, upper);
}

// A printable byte in ESC %, ESC &, ESC (, ESC ) and ESC *.
void ParameterByte(U8 b) {
    if ((PaParser.pa_EscFlag == kEscAmpersand || PaParser.pa_EscFlag == kEscStar) &&
        PaParser.pa_GroupFlag == 0)
        return GroupLetter(b);
    if (IsValueChar(b)) return Evaluate(b);
    if (b == kSp || (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x3F)) {
        // A stray byte among the parameters is skipped; it closes a number that has started.
        if (RecordBreak()) return;
        if (b != kSp && (PaParser.paNumberFlag == kNumInteger || PaParser.paNumberFlag == kNumFraction)) {
            PaParser.paNumberFlag = kNumClosed;
            PaParser.paLValOpen = 0;
        }
        return;
    }
    if (b == 0x5F || b == kDel || b >= 0xA0) return PrintAndEnd();
    ParameterLetter(b);
}

void StringByte(U8 b) {
    auto keep = [](U8 c) {
        if (PaParser.paStringCnt < kPaStringKept) PaParser.pa_StringAry[PaParser.paStringCnt++] = c;
    };
    if (PaParser.paStringFlag == 2) {
        keep(b);
        PaParser.paStringFlag = 1;
    } else if (b == '>') {
        PaParser.paStringFlag = 0;
    } else if (b == '<') {
        PaParser.paStringFlag = 2;  // the next byte is taken literally
    } else {
        keep(b);
    }
}

void PrintableByte(U8 b) {
    switch (PaParser.pa_EscFlag) {
        case kEscStart: return AfterEsc(b);
        case kEscPercent:
        case kEscAmpersand:
        case kEscParenOpen:
        case kEscParenClose:
        case kEscStar: return ParameterByte(b);
        case kEscDel: return AfterEscDel(b);
        case kEscDropping:
            RecordBreak();  // dropped up to the next control byte
            return;
        case kEscState9: pa_ClearFlag(); return;
        case kEscBracket: return EmulationSwitchBracket(b);
        case kEscHash: return EmulationSwitchHash(b);
        default: return TextLoop();
    }
}

// A control byte breaks any sequence in progress and then acts.
void ControlByte(U8 b) {
    if (McVar.rasterActive && PaParser.pa_EscFlag != kEscText) PaParser.paDirect.endRaster();
    if (McMacro.pi_McState == kMcDefining && PaParser.paTempCnt > 0)
        RecordBuffered(U16(PaParser.paTempCnt - 1));
    pa_Initial();
    Buffer(b);
    if (b == kEsc) {
        PaParser.pa_EscFlag = kEscStart;
        return;
    }
    if (b < 0x20 && kPaLookup.controlEntry[b]) {
        PaParser.paEntryNo = kPaLookup.controlEntry[b];
        return;
    }
    TextLoop();
}

}  // namespace

void pa_ClearFlag() {
    PaParser.pa_GroupFlag = 0;
    PaParser.pa_EscFlag = kEscText;
    PaParser.pa_TerminateFlag = 0;
}

void pa_Initial() {
    ClearCommand();
    PaParser.paEndRaster = 0;
    PaParser.pa_Exit = 0;
    pa_ClearFlag();
}

void pa_PanHandling() {}

PaState pa_SaveState() {
    PaState s = {PaParser.pa_EscFlag,
                 PaParser.pa_GroupFlag,
                 PaParser.paEntryNo,
                 PaParser.paNumberFlag,
                 PaParser.paPower,
                 PaParser.paDeciCnt,
                 PaParser.paStringFlag,
                 PaParser.paStringCnt,
                 PaParser.paTempCnt,
                 PaParser.paNoDispatch,
                 PaParser.pa_TerminateFlag,
                 PaParser.paTerminateFlag,
                 PaParser.paEndRaster,
                 PaParser.pa_Exit,
                 PaParser.paLValOpen,
                 {},
                 {},
                 PaValue.pi__ValField,
                 PaValue.pi_LValField,
                 PaValue.pi_Ch};
    std::copy(std::begin(PaParser.pa_StringAry), std::end(PaParser.pa_StringAry), s.string);
    std::copy(std::begin(PaParser.paTempBuf), std::end(PaParser.paTempBuf), s.temp);
    return s;
}

void pa_RestoreState(const PaState& s) {
    PaParser.pa_EscFlag = s.escFlag;
    PaParser.pa_GroupFlag = s.groupFlag;
    PaParser.paEntryNo = s.entryNo;
    PaParser.paNumberFlag = s.numberFlag;
    PaParser.paPower = s.power;
    PaParser.paDeciCnt = s.deciCnt;
    PaParser.paStringFlag = s.stringFlag;
    PaParser.paStringCnt = s.stringCnt;
    PaParser.paTempCnt = s.tempCnt;
    PaParser.paNoDispatch = s.noDispatch;
    PaParser.pa_TerminateFlag = s.terminateFlag;
    PaParser.paTerminateFlag = s.terminateFlagRun;
    PaParser.paEndRaster = s.endRaster;
    PaParser.pa_Exit = s.exitRequest;
    PaParser.paLValOpen = s.lvalOpen;
    std::copy(std::begin(s.string), std::end(s.string), PaParser.pa_StringAry);
    std::copy(std::begin(s.temp), std::end(s.temp), PaParser.paTempBuf);
    PaValue.pi__ValField = s.value;
    PaValue.pi_LValField = s.lvalue;
    PaValue.pi_Ch = s.ch;
}

U16 pa_GetAndParseAChar() {
    if (UevRecord.pstUEV && UevRecord.pstUEV[kUevHexDump]) PaParser.paDirect.hexDump();
    // A cancel (SIGUSR1, or the host's answer to a page) ends the job at the next command.
    if (Endcode.slIntStatus != 0) JumpHandleStart(kEndCancel);

    PaValue.pi_Ch = PaValue.pi__GetC();
    if (PaParser.paNoDispatch) RunDeferred();
    if (PaParser.pa_Exit) {
        PaParser.pa_Exit = 0;
        return 1;
    }
    const U8 b = PaValue.pi_Ch;
    Buffer(b);
    if (IsControl(b))
        ControlByte(b);
    else if (PaParser.paStringFlag)
        StringByte(b);
    else
        PrintableByte(b);

    if (PaParser.paEntryNo && !RunSelectedEntry()) return 0;
    return PaParser.pa_Exit ? 0 : 1;
}

void pa_Parser() {
    while (pa_GetAndParseAChar() != 0) {
    }
}

const PaLookup kPaLookup = BuildLookup();
const std::span<const PaSequence> kPaSequences = kSequences;

const PaSequence* pa_SequenceOf(U16 entry) {
    for (const PaSequence& c : kSequences)
        if (c.entry == entry) return &c;
    return nullptr;
}

U32 pa_PayloadCount(U16 entry) {
    constexpr U32 kFontHeaderLeast = 3;
    constexpr U32 kPatternLimit = 32768;
    constexpr U32 kMediaNameLimit = 20;
    const U32 count = PaValue.pi__ValField.integer;
    switch (entry < kPaEntryCount ? kPaLookup.payload[entry] : PaPayload::kNone) {
        case PaPayload::kCount: return count;
        case PaPayload::kFontHeader: return std::max<U32>({kFontHeaderLeast, count, PaValue.pi_LValField});
        case PaPayload::kPattern: return count >= kPatternLimit ? 0 : count;
        case PaPayload::kMediaName: return count >= 1 && count <= kMediaNameLimit ? count : 0;
        case PaPayload::kNone: return 0;
    }
    return 0;
}

// Power-up: the parser after macros, before readback.
constexpr S32 kRankPowerUp = 2700;

const ModuleHooks kHooks("pa_parser", {
    FRESH_HOOK(PaParser),
    HOOK(kFresh, kFreshSetUp, pa_Initial),
    HOOK(kPowerUp, kRankPowerUp, pa_Initial),
});
