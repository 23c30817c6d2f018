#include "pcl/pa_parser.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pcl/crp_mcvar.hpp"
#include "pcl/emu_entry.hpp"
#include "pcl/emu_jump.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_value.hpp"
#include "pcl/pending_modules.hpp"

namespace {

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

// ---- Every dispatch entry records its number and the command value ----
std::string ValueText() {
    const PiValField& v = pi__ValField;
    if (v.sign == 0 && v.integer == 0 && v.fraction == 0 && pi_LValField == 0) return "";
    std::string s = "=";
    if (v.sign == kSignPlus) s += '+';
    if (v.sign == kSignMinus) s += '-';
    s += std::to_string(v.integer);
    if (v.fraction) {
        const std::string f = std::to_string(v.fraction);
        s += "." + std::string(4 - f.size(), '0') + f;
    }
    if (pi_LValField && pi_LValField != v.integer) s += " L" + std::to_string(pi_LValField);   // a count beyond 16 bits
    return s;
}

void UseTestInput() {
    pi__GetC = TestGetC;
    pi__GetS = TestGetS;
}

template <int N>
void RecordEntry() {
    pending_Log.push_back({"#" + std::to_string(N) + ValueText(), pi__ValField, pi_Ch});
}
template <size_t... N>
std::array<PaAction, kPaEntryCount> Recorders(std::index_sequence<N...>) {
    return {&RecordEntry<int(N)>...};
}

// The stand-ins called directly by the text loop, written short.
std::string Short(const std::string& name) {
    static const std::pair<const char*, const char*> kShort[] = {
        {"ptx_CodeSpace", "SP"}, {"crp_CodeCr", "CR"},       {"crp_CodeLf", "LF"},
        {"crp_CodeFf", "FF"},    {"crp_CodeHt", "HT"},       {"ptx_CodeBackspace", "BS"},
        {"fc_CmdShiftOut", "SO"}, {"fc_CmdShiftIn", "SI"},   {"prc_CmdEndRaster", "EndRaster"},
    };
    for (const auto& [from, to] : kShort)
        if (name == from) return to;
    return name;
}

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dispatch;
        dispatch = Recorders(std::make_index_sequence<kPaEntryCount>());
        savedDirect_ = paDirect;
        paDirect = {[] { pending_Record("crp_CodeHt"); }, [] { pending_Record("crp_CodeLf"); },
                    [] { pending_Record("crp_CodeFf"); }, [] { pending_Record("crp_CodeCr"); },
                    [] {
                        pending_Record("jpc_CmdReset");
                        if (!CheckFMU() && pi_McState != kMcExecuting) cx_Mode = 0;   // leaves HP-GL/2
                    }};
        pending_Log.clear();
        pending_LogOn = true;
        UseTestInput();
        // Leaving a macro definition points the input back at the host; the test keeps its own.
        pending_Hook = [](const char* name) {
            if (std::string_view(name) == "mc_CmdStopMacro") UseTestInput();
        };
        pstUEV = nullptr;
        McVar = {};
        u8IsTxferRaster = 0;
        pi_McState = kMcIdle;
        cx_Mode = 0;
        fm_SymbolSet = 0;
        paStringFlag = 0;
        pa_Initial();
    }
    void TearDown() override {
        dispatch = saved_;
        paDirect = savedDirect_;
        pending_LogOn = false;
        pending_Log.clear();
        pending_Hook = nullptr;
        pi__GetC = nullptr;
        pi__GetS = nullptr;
        pi_McState = kMcIdle;
        cx_Mode = 0;
    }

    // Parses the bytes to their end. Returns the handler entries (with their values), the
    // printed text (consecutive bytes joined in quotes) and the stand-ins called on the way;
    // bytes appended to a macro go to macro_.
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
                if (cx_Mode) {
                    pending_Log.push_back({"HP-GL/2", {}, 0});
                    cx_Mode = 0;
                }
            }
        } catch (const HandleStartJump& jump) {
            endCode_ = jump.code;
        }
        Events events;
        macro_.clear();
        bool inText = false;
        for (const PendingCall& call : pending_Log) {
            if (call.name == "mc_PutChar") {
                macro_ += char(call.ch);
                continue;
            }
            if (call.name == "ptx_PrintData") {
                if (!inText) events.push_back("''");
                events.back().insert(events.back().size() - 1, 1, char(call.ch));
                inText = true;
                continue;
            }
            inText = false;
            events.push_back(Short(call.name));
        }
        pending_Log.clear();
        return events;
    }

    std::array<PaAction, kPaEntryCount> saved_;
    PaDirectCalls savedDirect_;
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
        {"\x1b&l1o2A", {"#52=1", "#45=2"}},
        {"\x1b&l1O2A", {"#52=1", "'2A'"}},
        {"\x1b*c10a20b5P", {"#112=10", "#113=20", "#121=5"}},
        {"\x1b&l1o\x1b&l2A", {"#52=1", "#45=2"}},
        // Two-character sequences.
        {"\x1b" "9\x1b=\x1bY\x1bZ\x1bz\x1b \x1b" "E", {"#11", "#13", "#14", "#15", "#16", "#17", "#12"}},
        {"\x1b\x7f" "00", {"#20", "#20"}},
        {"\x1b%0A\x1b%1b\x1b%K", {"#18", "#19=1", "#20"}},
        // Values: sign, fraction, separators, overflow.
        {"\x1b&a-.5H", {"#23=-0.5000"}},
        {"\x1b&a+5H", {"#23=+5"}},
        {"\x1b&a1.23456H", {"#23=1.2345"}},
        {"\x1b&a1 5H", {"#23=1.5000"}},
        {"\x1b&a0 5H", {"#23=5"}},
        {"\x1b&a1,5H", {"#23=1"}},
        {"\x1b&a,5H", {"#23=5"}},
        {"\x1b&a;5H", {"#23=5"}},
        {"\x1b&a 5H", {"#23=5"}},
        {"\x1b&a5-3H", {"#23=5"}},
        {"\x1b&l65534A", {"#45=65534"}},
        {"\x1b&l65535A", {"#45=65535"}},
        {"\x1b&l70000A", {"#45=65535"}},
        {"\x1b&l70000.5A", {"#45=65535"}},
        // ESC ): the integer part overflows to 0, the full count is kept in 32 bits.
        {"\x1b)s65535W", {"#104=65535"}},
        {"\x1b)s70000W", {"#104=0 L70000"}},
        {"\x1b)s1000000W", {"#104=0 L1000000"}},
        {"\x1b)s+12W", {"#104=+12"}},
        {"\x1b)s99999999999W", {"#104=0 L4294967295"}},
        // Letters that name no command.
        {"\x1b&l5q2A", {"#45=2"}},
        {"\x1b&l5.5q3A", {"#45=0.5300"}},
        {"\x1b&l5QAB", {"'AB'"}},
        {"\x1b&d@\x1b&dD", {"#31", "#32"}},
        {"\x1b&d`1D", {"#32=1"}},
        // Group letters: skipped, ending or printed.
        {"\x1b&,l1O", {"#52=1"}},
        {"\x1b&L1O", {"'1O'"}},
        {"\x1b&_x", {"'_x'"}},
        {"\x1b*\xe9x", {"'\xe9x'"}},
        // Font sequences: symbol sets, font IDs, groups.
        {"\x1b(8U", {"#65=277"}},
        {"\x1b(0N", {"#65=14"}},
        {"\x1b(2047U", {"#65=65525"}},
        {"\x1b(2048UAB", {"'AB'"}},
        {"\x1b)8U", {"#86=277 L8"}},
        {"\x1b(10X\x1b)3X", {"#66=10", "#87=3"}},
        {"\x1b(10x\x1b)10x", {"#67=10", "#88=10"}},
        {"\x1b(3@\x1b)4@", {"#68=3", "#89=4"}},
        {"\x1b(s10x\x1b)s10x", {"#67=10", "#88=0 L10"}},
        {"\x1b(f5W", {"#69=5"}},
        {"\x1b(s5w\x1b(s6W", {"#83=5", "#83=6"}},
        {"\x1b)s12X", {}},
        {"\x1b(qA", {"#65=1"}},
        // Deferred font attributes and their Act twins.
        {"\x1b(s12v\r", {"#81=12", "#8"}},
        {"\x1b(s12vT", {"#82=12", "#79"}},
        {"\x1b(s3b\x1b(s0T", {"#71=3", "#79"}},
        {"\x1b(s1p12v0T", {"#76=1", "#82=12", "#79"}},
        {"\x1b)s4h\xa5", {"#94=4", "'\xa5'"}},
        {"\x1b)s4t2S", {"#101=4", "#98=2"}},
        // String parameters.
        {"\x1b&l<ab>1O", {"#52=1"}},
        {"\x1b&l<<>>1O", {"#52=1"}},
        {"\x1b&l<a\rb>Z", {"#8", "'Z'"}},
        // Control codes inside sequences.
        {"\x1b&l1\nO", {"#5", "'O'"}},
        {"\x1b&l1\x85" "A", {"'\x85" "A'"}},
        {"\x1b&l1\x01" "A", {"'\x01" "A'"}},
        {"\x1b(s1\x1b&l2A", {"#45=2"}},
        // Unrecognised second bytes.
        {"\x1b!abc\rX", {"#8", "'X'"}},
        {"\x1bQabc", {"'abc'"}},
        {"\x1b\xe9" "a", {"'\xe9" "a'"}},
        {"\x1b\xa0" "a", {"'a'"}},
        {"\x1b\x7f \x1b\x7fQa", {"SP", "'a'"}},
        // Text and the control codes of the text loop.
        {"ab\tc\r\n\f\x08\x0e\x0f", {"'ab'", "HT", "'c'", "CR", "LF", "FF", "BS", "SO", "SI"}},
        {"a b\x07\x0b\x00z"s, {"'a'", "SP", "'bz'"}},
        {"\rab", {"#8", "'ab'"}},
        {"\x01\x7f\xff", {"'\x01\x7f\xff'"}},
        // Emulation switches consume their bytes; what follows is text again.
        {"\x1b[K\x03\x00\x00" "1\x13" "AB"s, {"'AB'"}},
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
    EXPECT_EQ(Parse(digits), (Events{"#45=65535"}));
    const std::string junk = "\x1b!" + std::string(5000, '#') + "\rX";
    EXPECT_EQ(Parse(junk), (Events{"#8", "'X'"}));
    const std::string longString = "\x1b&l<" + std::string(5000, 's') + ">1O";
    EXPECT_EQ(Parse(longString), (Events{"#52=1"}));
    EXPECT_LE(paStringCnt, kPaStringKept);
}

TEST_F(ParserTest, UniversalExitResetsAndEndsTheJob) {
    for (const std::string_view bytes : {"\x1b%-12345X", "\x1b%X", "\x1b%0x", "\x1b&l1o\x1b%-12345XAB"}) {
        const Events events = Parse(bytes);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "jpc_CmdReset");
        EXPECT_EQ(endCode_, kEndExit) << testing::PrintToString(std::string(bytes));
        EXPECT_EQ(gPos, bytes.find('X') == std::string_view::npos ? bytes.find('x') + 1 : bytes.find('X') + 1);
    }
}

TEST_F(ParserTest, HpglEntryReturnsFromTheParser) {
    dispatch[19] = cx_CmdEnterHPGL;
    EXPECT_EQ(Parse("a\x1b%1BPA;"), (Events{"'a'", "cx_CmdEnterHPGL", "HP-GL/2", "'PA;'"}));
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
        {0, 0, "\x1b*p5X", {"EndRaster", "#128=5"}, 0},
        {1, 0, "\x1b&p2S", {"#173=2"}, 1},
        {1, 0, "\x1b*p5X", {"#128=5"}, 0},
        {1, 1, "\x1b&p2S", {"EndRaster", "#173=2"}, 0},
        {0, 0, "\x1b*b5M\x1b*r2F\x1b*t300R", {"#107=5", "#134=2", "#139=300"}, 1},
        {0, 0, "A", {"EndRaster", "'A'"}, 0},
        {1, 0, "A", {"EndRaster", "'A'"}, 0},
        {0, 0, "\r", {"EndRaster", "#8"}, 0},
        {0, 0, "\x1b*b\r", {"EndRaster", "#8"}, 0},
        {1, 0, "\x1b*b\r", {"EndRaster", "#8"}, 0},
    };
    for (const RasterCase& c : kCases) {
        McVar.rasterActive = 1;
        McVar.colorMode = c.colorMode;
        u8IsTxferRaster = c.transferred;
        EXPECT_EQ(Parse(c.bytes), c.events) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(McVar.rasterActive, c.activeAfter) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST_F(ParserTest, FarsiSymbolSetRoutesTextThroughTheWordBuffer) {
    fm_SymbolSet = 374;
    EXPECT_EQ(Parse("ab \r"), (Events{"Print_Farsi_Char", "Print_Farsi_Char", "Print_Farsi_Char", "SP",
                                      "Print_Farsi_Char", "CR"}));
}

TEST_F(ParserTest, ExitRequestStopsTheTextLoopAndDropsTheByte) {
    static bool raised;
    raised = false;
    pi__GetC = [] {
        // A macro's text is used up: its reader raises the exit request with the byte it returns.
        if (gPos == 2 && !raised) {
            raised = true;
            pa_Exit = 1;
            return U8('X');
        }
        return TestGetC();
    };
    gInput = "abc";
    gPos = 0;
    EXPECT_EQ(pa_GetAndParseAChar(), 1);
    EXPECT_EQ(pa_Exit, 0);
    EXPECT_EQ(gPos, 2u);
    EXPECT_EQ(Run(), (Events{"'abc'"}));
}

// ---- Recording a macro: every byte goes to the macro in input order; nothing runs ----

struct MacroCase {
    std::string bytes;
    std::optional<std::string> macro;   // the bytes recorded; none: all of them
    Events events;                      // what ran all the same
    U32 stateAfter;
};

TEST_F(ParserTest, MacroRecordingKeepsEveryByteAndRunsNothing) {
    const std::string esc = "\x1b";
    const MacroCase kCases[] = {
        {"ab\r\x1b&l1o2A\x1b*c5a\x1b(s12v\x1b(3@", {}, {}, kMcDefining},
        // Byte-count payloads are taken whole, whatever they hold.
        {"\x1b(s10W0123\x1b" "E5678AB", {}, {}, kMcDefining},
        {"\x1b)s12W0123\x1b&f1X567AB", {}, {}, kMcDefining},
        {"\x1b*v6W\x1b&f1XAB", {}, {}, kMcDefining},
        {"\x1b*b3W\x1b" "E\rAB", {}, {}, kMcDefining},
        {"\x1b&p2X\x1b" "EAB", {}, {}, kMcDefining},
        {"\x1b*c2W\x1b" "EAB", {}, {}, kMcDefining},
        {"\x1b&n3WdABxy", {}, {}, kMcDefining},
        // A sequence broken by a byte it would skip ends; the bytes are the same.
        {"\x1b&l 1O\x1b!ab\r\x1b&Lx\x1b&l5q\x1b&l5Q\x1b(2048U", {}, {}, kMcDefining},
        {"\x1b&l" + std::string(1000, '7') + "A", {}, {}, kMcDefining},
        // Macro control: 2 and 3 are recorded; 1 ends the definition; others are dropped.
        {"\x1b&f2X\x1b&f3X", {}, {}, kMcDefining},
        {"\x1b&f2x5Y", esc + "&f2x" + esc + "&f5Y", {}, kMcDefining},
        {"AB\x1b&f6X\x1b&f0XCD", "ABCD", {}, kMcDefining},
        {"AB\x1b&f1XCD", "AB", {"mc_CmdStopMacro", "'CD'"}, kMcIdle},
        {"AB\x1b" "ECD", "AB", {"mc_CmdStopMacro", "jpc_CmdReset", "'CD'"}, kMcIdle},
        // Acted on at once and not recorded.
        {"A\x1b[K\x03\x00\x00" "1\x13" "B"s, "AB", {}, kMcDefining},
        {"A\x1b*z*12*ZB", "AB", {"Barcode_draw"}, kMcDefining},
    };
    for (const MacroCase& c : kCases) {
        pa_Initial();
        pi_McState = kMcDefining;
        const Events events = Parse(c.bytes);
        EXPECT_EQ(macro_, c.macro.value_or(c.bytes)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(events, c.events) << testing::PrintToString(c.bytes);
        EXPECT_EQ(pi_McState, c.stateAfter) << testing::PrintToString(c.bytes);
    }
}

TEST_F(ParserTest, UniversalExitActsEvenWhileAMacroIsDefined) {
    pi_McState = kMcDefining;
    EXPECT_EQ(Parse("AB\x1b%-12345X"), (Events{"jpc_CmdReset"}));
    EXPECT_EQ(endCode_, kEndExit);
    EXPECT_EQ(macro_, "AB");
}

// The byte counts that the stand-in handlers drop, so that payload bytes never reach the parser.
TEST_F(ParserTest, ByteCountHandlersDropTheirPayload) {
    dispatch = kPaDefaultDispatch;
    dispatch[12] = [] { pending_Record("jpc_CmdReset"); };   // ESC E: the printer reset is not under test
    dispatch[151] = [] {                                       // the media type reads its own name
        pending_Record("jpc_CmdPaperType");
        jpc_CmdPaperType();
    };
    const std::string payload = "\x1b" "E\x1b&f1X";   // 7 bytes
    const std::string kCommands[] = {"\x1b&p7X", "\x1b(f7W",  "\x1b(s7W", "\x1b)s7W", "\x1b*b7W",
                                     "\x1b*c7W", "\x1b&n7W",  "\x1b*v7W", "\x1b*o7W", "\x1b*b7V",
                                     "\x1b*l7W", "\x1b*m7W",  "\x1b&t7W", "\x1b*i7W"};
    for (const std::string& command : kCommands) {
        const Events events = Parse(command + payload + "Z");
        ASSERT_FALSE(events.empty()) << testing::PrintToString(command);
        EXPECT_EQ(events.back(), "'Z'") << testing::PrintToString(command);
        EXPECT_EQ(events.size(), 2u) << testing::PrintToString(command);
    }
    // A pattern of 32768 bytes or more is not read: what follows is parsed.
    EXPECT_EQ(Parse("\x1b*c40000W" + payload), (Events{"pm_CmdUserDefPtn", "jpc_CmdReset", "mc_CmdMacroCtrl"}));
}

TEST(ParserPayload, CountsFollowTheirHandlers) {
    struct Case {
        U16 entry;
        U16 integer;
        U32 lval;
        U32 count;
    };
    const Case kCases[] = {
        {59, 7, 0, 7},       {108, 40000, 0, 40000}, {104, 0, 0, 3},   {104, 0, 70000, 70000},
        {104, 100, 100, 100}, {127, 32767, 0, 32767}, {127, 32768, 0, 0}, {151, 20, 0, 20},
        {151, 21, 0, 0},      {151, 0, 0, 0},         {52, 9, 0, 0},     {177, 9, 0, 9},
    };
    for (const Case& c : kCases) {
        pi__ValField = {0, c.integer, 0};
        pi_LValField = c.lval;
        EXPECT_EQ(pa_PayloadCount(c.entry), c.count) << c.entry << " " << c.integer;
    }
    pi__ValField = {};
    pi_LValField = 0;
}

}  // namespace
