#include "pcl/pa_parser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/fm_current.hpp"
#include "graphics/prc_raster.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/job/pa_actions.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::kEsc;
using namespace std::string_literals;
using Events = std::vector<std::string>;

// ---- Input: the bytes of one test; the end of them ends the job as the end of data does ----
std::string gInput;
size_t gPos = 0;

U8 TestGetC() {
    if (gPos == gInput.size()) JumpHandleStart(kEndOfData);
    return U8(gInput[gPos++]);
}
void TestGetS(U32 mode, U8* buffer, U32 count) {
    for (U32 i = 0; i < count; ++i) {
        const U8 b = TestGetC();
        if (mode) buffer[i] = b;
    }
}

void UseTestInput() {
    PaValue.pi__GetC = TestGetC;
    PaValue.pi__GetS = TestGetS;
}

// ---- What the parser did: commands with their values, the direct calls, text and macro bytes ----
Events gEvents;
std::string gMacro;

void Event(const std::string& name) { gEvents.push_back(name); }

void Printed(char c) {
    if (gEvents.empty() || gEvents.back().front() != '\'') gEvents.push_back("''");
    gEvents.back().insert(gEvents.back().size() - 1, 1, c);
}

std::string ValueText() {
    const PiValField& v = PaValue.pi__ValField;
    if (v.sign == 0 && v.integer == 0 && v.fraction == 0 && PaValue.pi_LValField == 0) return "";
    std::string s = "=";
    if (v.sign == kSignPlus) s += '+';
    if (v.sign == kSignMinus) s += '-';
    s += std::to_string(v.integer);
    if (v.fraction) {
        const std::string f = std::to_string(v.fraction);
        s += "." + std::string(4 - f.size(), '0') + f;
    }
    if (PaValue.pi_LValField && PaValue.pi_LValField != v.integer)
        s += " L" + std::to_string(PaValue.pi_LValField);  // a count beyond 16 bits
    return s;
}

// Every dispatch entry records its handler's name and the command value.
template <int N>
void RecordEntry() {
    const PaCommand* command = pa_CommandOf(N);
    Event(std::string(command ? command->name : "no_act") + ValueText());
}
template <size_t... N>
std::array<PaAction, kPaEntryCount> Recorders(std::index_sequence<N...>) {
    return {&RecordEntry<int(N)>...};
}
template <int N>
void RecordAndRun() {
    RecordEntry<N>();
    if (N != kEntryEsc_E) kPaDefaultDispatch[N]();
}
template <size_t... N>
std::array<PaAction, kPaEntryCount> Runners(std::index_sequence<N...>) {
    return {&RecordAndRun<int(N)>...};
}

// The direct calls, written short; those whose work the parser relies on still do it.
PaDirectCalls Recording() {
    PaDirectCalls d = kPaDirectCalls;
    d.print = [] { Printed(char(PaValue.pi_Ch)); };
    d.space = [] { Event("SP"); };
    d.backspace = [] { Event("BS"); };
    d.ht = [] { Event("HT"); };
    d.lf = [] { Event("LF"); };
    d.ff = [] { Event("FF"); };
    d.cr = [] { Event("CR"); };
    d.shiftOut = [] { Event("SO"); };
    d.shiftIn = [] { Event("SI"); };
    d.farsi = [] { Event("Print_Farsi_Char"); };
    d.endRaster = [] {
        Event("EndRaster");
        kPaDirectCalls.endRaster();
    };
    d.barcode = [] {
        Event("Barcode_draw");
        kPaDirectCalls.barcode();  // reads its own bytes
    };
    d.reset = [] {
        Event("jpc_CmdReset");
        if (!CheckFMU() && McMacro.pi_McState != kMcExecuting) CxExchange.cx_Mode = 0;  // leaves HP-GL/2
    };
    d.macroByte = [](U8 byte) { gMacro += char(byte); };
    d.stopMacro = [] {
        Event("mc_CmdStopMacro");
        McMacro.pi_McState = kMcIdle;
        UseTestInput();  // the test keeps its own input
    };
    return d;
}

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        PaActions.dispatch = Recorders(std::make_index_sequence<kPaEntryCount>());
        PaParser.paDirect = Recording();
        gEvents.clear();
        gMacro.clear();
        UseTestInput();
        pa_Initial();
    }

    // Parses the bytes to their end. Returns the handlers run (with their values), the printed
    // text (consecutive bytes joined in quotes) and the direct calls on the way; bytes appended
    // to a macro go to macro_.
    Events Parse(std::string_view bytes) {
        gInput.assign(bytes);
        gPos = 0;
        return Run();
    }

    // Parses what is left of the input.
    Events Run() {
        endCode_ = 0;
        try {
            for (;;) {
                pa_Parser();
                if (CxExchange.cx_Mode) {
                    Event("HP-GL/2");
                    CxExchange.cx_Mode = 0;
                }
            }
        } catch (const HandleStartJump& jump) {
            endCode_ = jump.code;
        }
        macro_ = std::exchange(gMacro, {});
        return std::exchange(gEvents, {});
    }

    std::string macro_;
    S32 endCode_ = 0;
};

struct ParseCase {
    std::string bytes;
    Events events;
};

TEST_F(ParserTest, SequencesSelectTheirEntriesWithTheirValues) {
    const ParseCase kCases[] = {
        // Combined sequences: lower case goes on, upper case ends.
        {"\x1b&l1o2A", {"jpc_CmdOrientation=1", "jpc_CmdPageSize=2"}},
        {"\x1b&l1O2A", {"jpc_CmdOrientation=1", "'2A'"}},
        {"\x1b*c10a20b5P", {"pf_CmdWidthPU=10", "pf_CmdHeightPU=20", "pf_CmdFillArea=5"}},
        {"\x1b&l1o\x1b&l2A", {"jpc_CmdOrientation=1", "jpc_CmdPageSize=2"}},
        // Two-character sequences.
        {"\x1b"
         "9\x1b=\x1bY\x1bZ\x1bz\x1b \x1b"
         "E",
         {"jpc_CmdClrHoriMargins", "crp_CmdHalfLf", "ptx_CmdDisplayOn", "ptx_CmdDisplayOff", "paCmdSelfTest",
          "ptx_CodeSpace", "jpc_CmdReset"}},
        {"\x1b\x7f"
         "00",
         {"paCmdIgnore", "paCmdIgnore"}},
        {"\x1b%0A\x1b%1b\x1b%K", {"cx_CmdEnterPCL", "cx_CmdEnterHPGL=1", "paCmdIgnore"}},
        // Values: sign, fraction, separators, overflow.
        {"\x1b&a-.5H", {"crp_CmdHMoveDeciPts=-0.5000"}},
        {"\x1b&a+5H", {"crp_CmdHMoveDeciPts=+5"}},
        {"\x1b&a1.23456H", {"crp_CmdHMoveDeciPts=1.2345"}},
        {"\x1b&a1 5H", {"crp_CmdHMoveDeciPts=1.5000"}},
        {"\x1b&a0 5H", {"crp_CmdHMoveDeciPts=5"}},
        {"\x1b&a1,5H", {"crp_CmdHMoveDeciPts=1"}},
        {"\x1b&a,5H", {"crp_CmdHMoveDeciPts=5"}},
        {"\x1b&a;5H", {"crp_CmdHMoveDeciPts=5"}},
        {"\x1b&a 5H", {"crp_CmdHMoveDeciPts=5"}},
        {"\x1b&a5-3H", {"crp_CmdHMoveDeciPts=5"}},
        {"\x1b&l65534A", {"jpc_CmdPageSize=65534"}},
        {"\x1b&l65535A", {"jpc_CmdPageSize=65535"}},
        {"\x1b&l70000A", {"jpc_CmdPageSize=65535"}},
        {"\x1b&l70000.5A", {"jpc_CmdPageSize=65535"}},
        // ESC ): the integer part overflows to 0, the full count is kept in 32 bits.
        {"\x1b)s65535W", {"fc_CmdFontDesc=65535"}},
        {"\x1b)s70000W", {"fc_CmdFontDesc=0 L70000"}},
        {"\x1b)s1000000W", {"fc_CmdFontDesc=0 L1000000"}},
        {"\x1b)s+12W", {"fc_CmdFontDesc=+12"}},
        {"\x1b)s99999999999W", {"fc_CmdFontDesc=0 L4294967295"}},
        // Letters that name no command.
        {"\x1b&l5q2A", {"jpc_CmdPageSize=2"}},
        {"\x1b&l5.5q3A", {"jpc_CmdPageSize=0.5300"}},
        {"\x1b&l5QAB", {"'AB'"}},
        {"\x1b&d@\x1b&dD", {"crp_CmdDisableUnderLine", "crp_CmdEnableUnderLine"}},
        {"\x1b&d`1D", {"crp_CmdEnableUnderLine=1"}},
        // Group letters: skipped, ending or printed.
        {"\x1b&,l1O", {"jpc_CmdOrientation=1"}},
        {"\x1b&L1O", {"'1O'"}},
        {"\x1b&_x", {"'_x'"}},
        {"\x1b*\xe9x", {"'\xe9x'"}},
        // Font sequences: symbol sets, font IDs, groups.
        {"\x1b(8U", {"fc_CmdPrimSymbAct=277"}},
        {"\x1b(0N", {"fc_CmdPrimSymbAct=14"}},
        {"\x1b(2047U", {"fc_CmdPrimSymbAct=65525"}},
        {"\x1b(2048UAB", {"'AB'"}},
        {"\x1b)8U", {"fc_CmdSecSymbAct=277 L8"}},
        {"\x1b(10X\x1b)3X", {"fc_CmdAssFontPrim=10", "fc_CmdAssFontSec=3"}},
        {"\x1b(10x\x1b)10x", {"fc_CmdAssFontPrim=10", "fc_CmdAssFontSec=10"}},
        {"\x1b(3@\x1b)4@", {"fc_CmdPrimFontDef=3", "fc_CmdSecFontDef=4"}},
        {"\x1b(s10x\x1b)s10x", {"fc_CmdAssFontPrim=10", "fc_CmdAssFontSec=0 L10"}},
        {"\x1b(f5W", {"fc_CmdSymbSetDef=5"}},
        {"\x1b(s5w\x1b(s6W", {"fc_CmdCharDesc=5", "fc_CmdCharDesc=6"}},
        {"\x1b)s12X", {}},
        {"\x1b(qA", {"fc_CmdPrimSymbAct=1"}},
        // Deferred font attributes and their Act twins.
        {"\x1b(s12v\r", {"fc_CmdActPrimHeight=12", "crp_CodeCr"}},
        {"\x1b(s12vT", {"fc_CmdPrimHeight=12", "fc_CmdActPrimTypeface"}},
        {"\x1b(s3b\x1b(s0T", {"fc_CmdActPrimStroke=3", "fc_CmdActPrimTypeface"}},
        {"\x1b(s1p12v0T", {"fc_CmdPrimSpace=1", "fc_CmdPrimHeight=12", "fc_CmdActPrimTypeface"}},
        {"\x1b)s4h\xa5", {"fc_CmdActSecPitch=4", "'\xa5'"}},
        {"\x1b)s4t2S", {"fc_CmdSecTypeface=4", "fc_CmdActSecStyle=2"}},
        // String parameters.
        {"\x1b&l<ab>1O", {"jpc_CmdOrientation=1"}},
        {"\x1b&l<<>>1O", {"jpc_CmdOrientation=1"}},
        {"\x1b&l<a\rb>Z", {"crp_CodeCr", "'Z'"}},
        // Control codes inside sequences.
        {"\x1b&l1\nO", {"crp_CodeLf", "'O'"}},
        {"\x1b&l1\x85"
         "A",
         {"'\x85"
          "A'"}},
        {"\x1b&l1\x01"
         "A",
         {"'\x01"
          "A'"}},
        {"\x1b(s1\x1b&l2A", {"jpc_CmdPageSize=2"}},
        // Unrecognised second bytes.
        {"\x1b!abc\rX", {"crp_CodeCr", "'X'"}},
        {"\x1bQabc", {"'abc'"}},
        {"\x1b\xe9"
         "a",
         {"'\xe9"
          "a'"}},
        {"\x1b\xa0"
         "a",
         {"'a'"}},
        {"\x1b\x7f \x1b\x7fQa", {"SP", "'a'"}},
        // Text and the control codes of the text loop.
        {"ab\tc\r\n\f\x08\x0e\x0f", {"'ab'", "HT", "'c'", "CR", "LF", "FF", "BS", "SO", "SI"}},
        {"a b\x07\x0b\x00z"s, {"'a'", "SP", "'bz'"}},
        {"\rab", {"crp_CodeCr", "'ab'"}},
        {"\x01\x7f\xff", {"'\x01\x7f\xff'"}},
        // Emulation switches consume their bytes; what follows is text again.
        {"\x1b[K\x03\x00\x00"
         "1\x13"
         "AB"s,
         {"'AB'"}},
        {"\x1b[Z12345AB", {"'AB'"}},
        {"\x1b#E(AB\x1b#XCD", {"'ABCD'"}},
        // The barcode command reads its own bytes.
        {"\x1b*z*AB*ZCD", {"Barcode_draw", "'CD'"}},
        {"\x1b*zQCD", {"Barcode_draw", "'CD'"}},
    };
    for (const ParseCase& c : kCases) {
        EXPECT_EQ(Parse(c.bytes), c.events) << testing::PrintToString(c.bytes);
        EXPECT_EQ(endCode_, kEndOfData);
    }
}

TEST_F(ParserTest, SequenceBufferIsBoundedAgainstLongRunsOfDigitsAndJunk) {
    const std::string digits = "\x1b&l" + std::string(100000, '9') + "A";
    EXPECT_EQ(Parse(digits), (Events{"jpc_CmdPageSize=65535"}));
    const std::string junk = "\x1b!" + std::string(5000, '#') + "\rX";
    EXPECT_EQ(Parse(junk), (Events{"crp_CodeCr", "'X'"}));
    const std::string longString = "\x1b&l<" + std::string(5000, 's') + ">1O";
    EXPECT_EQ(Parse(longString), (Events{"jpc_CmdOrientation=1"}));
    EXPECT_LE(PaParser.paStringCnt, kPaStringKept);
}

TEST_F(ParserTest, UniversalExitResetsAndEndsTheJob) {
    for (const std::string_view bytes : {"\x1b%-12345X", "\x1b%X", "\x1b%0x", "\x1b&l1o\x1b%-12345XAB"}) {
        const Events events = Parse(bytes);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "jpc_CmdReset");
        EXPECT_EQ(endCode_, kEndExit) << testing::PrintToString(std::string(bytes));
        EXPECT_EQ(gPos,
                  bytes.find('X') == std::string_view::npos ? bytes.find('x') + 1 : bytes.find('X') + 1);
    }
}

TEST_F(ParserTest, HpglEntryReturnsFromTheParser) {
    PaActions.dispatch[19] = RecordAndRun<19>;  // ESC % # B switches to HP-GL/2
    EXPECT_EQ(Parse("a\x1b%1BPA;"), (Events{"'a'", "cx_CmdEnterHPGL=1", "HP-GL/2", "'PA;'"}));
}

TEST_F(ParserTest, RasterGraphicsEndsBeforeCommandsThatDoNotBelongToIt) {
    struct RasterCase {
        U16 colorMode;
        U8 transferred;
        std::string_view bytes;
        Events events;
        U16 activeAfter;
    };
    const RasterCase kCases[] = {
        {0, 0, "\x1b*p5X", {"EndRaster", "crp_CmdHMovePUs=5"}, 0},
        {1, 0, "\x1b&p2S", {"color_CmdSelectPalette=2"}, 1},
        {1, 0, "\x1b*p5X", {"crp_CmdHMovePUs=5"}, 0},
        {1, 1, "\x1b&p2S", {"EndRaster", "color_CmdSelectPalette=2"}, 0},
        {0,
         0,
         "\x1b*b5M\x1b*r2F\x1b*t300R",
         {"prc_CmdRasCompress=5", "prc_CmdRasPresent=2", "prc_CmdRasResolution=300"},
         1},
        {0, 0, "A", {"EndRaster", "'A'"}, 0},
        {1, 0, "A", {"EndRaster", "'A'"}, 0},
        {0, 0, "\r", {"EndRaster", "crp_CodeCr"}, 0},
        {0, 0, "\x1b*b\r", {"EndRaster", "crp_CodeCr"}, 0},
        {1, 0, "\x1b*b\r", {"EndRaster", "crp_CodeCr"}, 0},
    };
    for (const RasterCase& c : kCases) {
        McVar.rasterActive = 1;
        McVar.colorMode = c.colorMode;
        PrcRaster.u8IsTxferRaster = c.transferred;
        EXPECT_EQ(Parse(c.bytes), c.events) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(McVar.rasterActive, c.activeAfter) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST_F(ParserTest, FarsiSymbolSetRoutesTextThroughTheWordBuffer) {
    FmCurrent.fm_SymbolSet = 374;
    EXPECT_EQ(Parse("ab \r"), (Events{"Print_Farsi_Char", "Print_Farsi_Char", "Print_Farsi_Char", "SP",
                                      "Print_Farsi_Char", "CR"}));
}

TEST_F(ParserTest, ExitRequestStopsTheTextLoopAndDropsTheByte) {
    static bool raised;
    raised = false;
    PaValue.pi__GetC = [] {
        // A macro's text is used up: its reader raises the exit request with the byte it returns.
        if (gPos == 2 && !raised) {
            raised = true;
            PaParser.pa_Exit = 1;
            return U8('X');
        }
        return TestGetC();
    };
    gInput = "abc";
    gPos = 0;
    EXPECT_EQ(pa_GetAndParseAChar(), 1);
    EXPECT_EQ(PaParser.pa_Exit, 0);
    EXPECT_EQ(gPos, 2u);
    EXPECT_EQ(Run(), (Events{"'abc'"}));
}

// ---- Recording a macro: every byte goes to the macro in input order; nothing runs ----

struct MacroCase {
    std::string bytes;
    std::optional<std::string> macro;  // the bytes recorded; none: all of them
    Events events;                     // what ran all the same
    U32 stateAfter;
};

TEST_F(ParserTest, MacroRecordingKeepsEveryByteAndRunsNothing) {
    const MacroCase kCases[] = {
        {"ab\r\x1b&l1o2A\x1b*c5a\x1b(s12v\x1b(3@", {}, {}, kMcDefining},
        // Byte-count payloads are taken whole, whatever they hold.
        {"\x1b(s10W0123\x1b"
         "E5678AB",
         {},
         {},
         kMcDefining},
        {"\x1b)s12W0123\x1b&f1X567AB", {}, {}, kMcDefining},
        {"\x1b*v6W\x1b&f1XAB", {}, {}, kMcDefining},
        {"\x1b*b3W\x1b"
         "E\rAB",
         {},
         {},
         kMcDefining},
        {"\x1b&p2X\x1b"
         "EAB",
         {},
         {},
         kMcDefining},
        {"\x1b*c2W\x1b"
         "EAB",
         {},
         {},
         kMcDefining},
        {"\x1b&n3WdABxy", {}, {}, kMcDefining},
        // A sequence broken by a byte it would skip ends; the bytes are the same.
        {"\x1b&l 1O\x1b!ab\r\x1b&Lx\x1b&l5q\x1b&l5Q\x1b(2048U", {}, {}, kMcDefining},
        {"\x1b&l" + std::string(1000, '7') + "A", {}, {}, kMcDefining},
        // Macro control: 2 and 3 are recorded; 1 ends the definition; others are dropped.
        {"\x1b&f2X\x1b&f3X", {}, {}, kMcDefining},
        {"\x1b&f2x5Y", kEsc + "&f2x" + kEsc + "&f5Y", {}, kMcDefining},
        {"AB\x1b&f6X\x1b&f0XCD", "ABCD", {}, kMcDefining},
        {"AB\x1b&f1XCD", "AB", {"mc_CmdStopMacro", "'CD'"}, kMcIdle},
        {"AB\x1b"
         "ECD",
         "AB",
         {"mc_CmdStopMacro", "jpc_CmdReset", "'CD'"},
         kMcIdle},
        // Acted on at once and not recorded.
        {"A\x1b[K\x03\x00\x00"
         "1\x13"
         "B"s,
         "AB",
         {},
         kMcDefining},
        {"A\x1b*z*12*ZB", "AB", {"Barcode_draw"}, kMcDefining},
    };
    for (const MacroCase& c : kCases) {
        pa_Initial();
        McMacro.pi_McState = kMcDefining;
        const Events events = Parse(c.bytes);
        EXPECT_EQ(macro_, c.macro.value_or(c.bytes)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(events, c.events) << testing::PrintToString(c.bytes);
        EXPECT_EQ(McMacro.pi_McState, c.stateAfter) << testing::PrintToString(c.bytes);
    }
}

TEST_F(ParserTest, UniversalExitActsEvenWhileAMacroIsDefined) {
    McMacro.pi_McState = kMcDefining;
    EXPECT_EQ(Parse("AB\x1b%-12345X"), (Events{"jpc_CmdReset"}));
    EXPECT_EQ(endCode_, kEndExit);
    EXPECT_EQ(macro_, "AB");
}

// The byte counts that the stand-in handlers drop, so that payload bytes never reach the parser.
TEST_F(ParserTest, ByteCountHandlersDropTheirPayload) {
    // Every handler runs after being recorded, and reads its payload; the printer reset
    // (ESC E) is not under test.
    PaActions.dispatch = Runners(std::make_index_sequence<kPaEntryCount>());
    const std::string payload =
        "\x1b"
        "E\x1b&f1X";  // 7 bytes
    // (A font header, ESC ) s # W, is left out: one of an unknown format hands its bytes back to the
    // parser; the download tests cover it.)
    const std::string kCommands[] = {"\x1b&p7X", "\x1b(f7W", "\x1b(s7W", "\x1b*b7W",
                                     "\x1b*c7W", "\x1b&n7W", "\x1b*v7W", "\x1b*o7W", "\x1b*b7V",
                                     "\x1b*l7W", "\x1b*m7W", "\x1b&t7W", "\x1b*i7W"};
    for (const std::string& command : kCommands) {
        const Events events = Parse(command + payload + "Z");
        ASSERT_FALSE(events.empty()) << testing::PrintToString(command);
        EXPECT_EQ(events.back(), "'Z'") << testing::PrintToString(command);
        // A raster row starts raster graphics, which the text then ends.
        EXPECT_EQ(events.size(), command == "\x1b*b7W" ? 3u : 2u) << testing::PrintToString(events);
        McVar.rasterActive = 0;
    }
    // A pattern of 32768 bytes or more is not read: what follows is parsed.
    EXPECT_EQ(Parse("\x1b*c40000W" + payload),
              (Events{"pm_CmdUserDefPtn=40000", "jpc_CmdReset", "mc_CmdMacroCtrl=1"}));
}

TEST(ParserPayload, CountsFollowTheirHandlers) {
    struct Case {
        U16 entry;
        U16 integer;
        U32 lval;
        U32 count;
    };
    const Case kCases[] = {
        {59, 7, 0, 7},        {108, 40000, 0, 40000}, {104, 0, 0, 3},     {104, 0, 70000, 70000},
        {104, 100, 100, 100}, {127, 32767, 0, 32767}, {127, 32768, 0, 0}, {151, 20, 0, 20},
        {151, 21, 0, 0},      {151, 0, 0, 0},         {52, 9, 0, 0},      {177, 9, 0, 9},
    };
    for (const Case& c : kCases) {
        PaValue.pi__ValField = {0, c.integer, 0};
        PaValue.pi_LValField = c.lval;
        EXPECT_EQ(pa_PayloadCount(c.entry), c.count) << c.entry << " " << c.integer;
    }
    PaValue.pi__ValField = {};
    PaValue.pi_LValField = 0;
}

}  // namespace
