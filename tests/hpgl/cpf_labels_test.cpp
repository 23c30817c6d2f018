// The label commands on bytes of a test: what each records, its defaults, the values it ignores,
// and the terminator command's hand-back of an escape sequence to the scanner.
#include "hpgl/cpf_labels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "pcl/job/jpc_control.hpp"
#include "support/hpgl_input.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::kEsc;
using testsupport::UnreadHpgl;

// Runs a label handler right after its dispatch on the given parameter bytes.
void Exec(char c1, char c2, void (*handler)(), const std::string& bytes) {
    // The handlers are called directly, so the two command letters that the scanner would have
    // recorded are set by hand. The bytes are passed on unchanged: a row that needs a terminator
    // brings its own, and one without it can check what the handler leaves unread.
    testsupport::FeedAfterDispatch(bytes);
    CpiParams.cpi_ScanChar1 = U8(c1);
    CpiParams.cpi_ScanChar2 = U8(c2);
    CpiParams.cpi_ESCforDT = 0;
    handler();
}

class LabelCommands : public ::testing::Test {
protected:
    // The tests also call this between table rows. Clearing McVar and HpglDb before cpf_Init means
    // that a field which cpf_Init does not set reads as 0.
    void SetUp() override {
        std::memset(&McVar, 0, sizeof McVar);
        HpglDb = {};
        JpcControl.ubTextParsingMethod = 0;
        cpf_Init();
    }
};

// The standard and alternate definitions share one layout, so a field is found by adding its
// offset to the base of either.
U16 Def16(int def, int offset) { return McHpgl16(def + offset); }

TEST_F(LabelCommands, DefaultsOfDFAndIN) {
    for (int def : {kMcStdFontDef, kMcAltFontDef}) {
        U32 pitchBits;
        const float pitch = McLabelF32(def + kDefPitch);
        // Compares the exact bits, since the pitch, about 9.0553, has no short decimal form.
        // memcpy reads them without breaking the aliasing rules.
        std::memcpy(&pitchBits, &pitch, 4);
        EXPECT_EQ(pitchBits, 0x4110E282u);
        EXPECT_EQ(McLabelF32(def + kDefHeight), 11.5f);
        EXPECT_EQ(Def16(def, kDefSymbolSet), 277);
        EXPECT_EQ(Def16(def, kDefTypeface), 48);
        EXPECT_EQ(Def16(def, kDefStick), 1);
        // The field is unsigned, so -1 is stored as 65535 and needs the cast to compare equal.
        EXPECT_EQ(S16(Def16(def, kDefFontId)), -1);
    }
    EXPECT_EQ(McLabelU32(kMcCurLabelFont), U32(kMcStdFontRequest));
    EXPECT_EQ(McHpgl16(kMcSizeMode), 2);
    // 4 is the value held while no CF mode is selected. CF does not accept it as a parameter, as
    // the character fill table shows.
    EXPECT_EQ(McHpgl16(kMcCFMode), 4);
    EXPECT_EQ(McLabelF32(kMcDirRun), 1.0f);
    // 3 is the ETX character, and mode 1 means that the terminator is not printed.
    EXPECT_EQ(McLabelTerminator(), 3);
    EXPECT_EQ(McLabelTerminatorMode(), 1);
    EXPECT_EQ(CpfLabels.cpf_LOposition, 1);
}

struct StateCase {
    const char* what;
    char c1, c2;
    void (*handler)();
    std::string bytes;
    // Runs after the handler and reads the globals at that moment, so a row can check several
    // fields at once.
    std::function<bool()> holds;
};

TEST_F(LabelCommands, SizesSlantSpaceDirectionOriginAndTextMode) {
    // The inner lambda captures by value because mode, w and h are gone by the time the row is
    // checked.
    auto size = [](U16 mode, float w, float h) {
        return [=] {
            return McHpgl16(kMcSizeMode) == mode && McLabelF32(kMcSizeWidth) == w && McLabelF32(kMcSizeHeight) == h;
        };
    };
    auto dir = [](float run, float rise) {
        return [=] { return McLabelF32(kMcDirRun) == run && McLabelF32(kMcDirRise) == rise; };
    };
    // Slant and extra space are kept as 16.16 fixed point: 0.5 is 32768, -1.5 is -98304, and -0.3
    // gives -19660.8, which is stored as -19661. For an ignored command the row expects the
    // default that cpf_Init left, such as size mode 2, direction 1,0 or label origin 1.
    const StateCase kCases[] = {
        {"SI in centimetres", 'S', 'I', cpf_SI_cmd, "0.3,0.5;", size(0, 0.3f, 0.5f)},
        {"SI 0,1 is ignored", 'S', 'I', cpf_SI_cmd, "0,1;", size(2, 0, 0)},
        {"SR relative", 'S', 'R', cpf_SR_cmd, "2,3;", size(1, 2, 3)},
        {"SR without parameters", 'S', 'R', cpf_SR_cmd, ";", size(1, 0.75f, 1.5f)},
        {"SL tangent", 'S', 'L', cpf_SL_cmd, "0.5;", [] { return CpfLabels.cpf_slant == 32768; }},
        {"SL 2000 is 1000", 'S', 'L', cpf_SL_cmd, "2000;",
         [] { return CpfLabels.cpf_slant == 1000 * 65536; }},
        {"SL -0.3 rounds away from zero", 'S', 'L', cpf_SL_cmd, "-0.3;",
         [] { return CpfLabels.cpf_slant == -19661; }},
        {"ES 2000 is 1001 cells", 'E', 'S', cpf_ES_cmd, "2000;",
         [] { return CpfLabels.cpf_ESwidth == 1001 * 65536 && CpfLabels.cpf_ESheight == 0; }},
        {"ES width and height", 'E', 'S', cpf_ES_cmd, "-1.5,0.25;",
         [] { return CpfLabels.cpf_ESwidth == -98304 && CpfLabels.cpf_ESheight == 16384; }},
        {"DI run and rise", 'D', 'I', cpf_DI_cmd, "0,1;", dir(0, 1)},
        {"DI 0,0 is ignored", 'D', 'I', cpf_DI_cmd, "0,0;", dir(1, 0)},
        {"DV path and line", 'D', 'V', cpf_DV_cmd, "3,1;",
         [] { return CpfLabels.cpf_DVpath == 3 && CpfLabels.cpf_DVline == 1; }},
        {"DV path above 3, line not 1", 'D', 'V', cpf_DV_cmd, "7,2;",
         [] { return CpfLabels.cpf_DVpath == 0 && CpfLabels.cpf_DVline == 0; }},
        {"LO 21", 'L', 'O', cpf_LO_cmd, "21;", [] { return CpfLabels.cpf_LOposition == 21; }},
        {"LO 10 is ignored", 'L', 'O', cpf_LO_cmd, "10;", [] { return CpfLabels.cpf_LOposition == 1; }},
        {"LO 20 is ignored", 'L', 'O', cpf_LO_cmd, "20;", [] { return CpfLabels.cpf_LOposition == 1; }},
        {"TD 1", 'T', 'D', cpf_TD_cmd, "1;", [] { return CpfLabels.cpf_TDmode == 1; }},
        {"TD 2 is ignored", 'T', 'D', cpf_TD_cmd, "2;", [] { return CpfLabels.cpf_TDmode == 0; }},
        {"SA", 'S', 'A', cpf_SA_cmd, ";",
         [] { return McLabelU32(kMcCurLabelFont) == U32(kMcAltFontRequest); }},
        {"SB 1", 'S', 'B', cpf_SB_cmd, "1;", [] { return McHpgl16(kMcSBmode) == 1; }},
        {"SM *", 'S', 'M', cpf_SM_cmd, "*PA",
         [] {
             // SM takes one character straight after the letters and needs no semicolon, so the
             // next command, PA, must still be unread.
             return CpfLabels.cpf_symbol_mode == 1 && CpfLabels.cpf_symbol_char == '*' &&
                    UnreadHpgl() == "PA";
         }},
        {"SM space is off", 'S', 'M', cpf_SM_cmd, " ;PA", [] { return CpfLabels.cpf_symbol_mode == 0; }},
    };
    for (const StateCase& c : kCases) {
        // Puts the defaults back, so that "is ignored" is measured against them and not against
        // the row before.
        SetUp();
        Exec(c.c1, c.c2, c.handler, c.bytes);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(LabelCommands, CommandsAreIgnoredInPolygonMode) {
    // Setting the flag directly stands in for an open PM. The parameters below are valid, so
    // polygon mode is what must keep the three fields at their defaults.
    HpglDb.db_PM_mode = 1;
    Exec('L', 'O', cpf_LO_cmd, "5;");
    Exec('S', 'L', cpf_SL_cmd, "1;");
    Exec('C', 'F', cpf_CF_cmd, "1,0;");
    EXPECT_EQ(CpfLabels.cpf_LOposition, 1);
    EXPECT_EQ(CpfLabels.cpf_slant, 0);
    EXPECT_EQ(McHpgl16(kMcCFMode), 4);
}

TEST_F(LabelCommands, CharacterFillModesAndEdges) {
    struct Case {
        std::string bytes;
        // mode and edge hold what the command selected, while the last three hold what is derived
        // for drawing. With "3,2" the recorded mode is 3, but the mode used is 2 with pattern 2
        // and edge 2. With "2,-1" an edge of 1 is recorded and yet none is used.
        U16 mode, edge, modeUsed, pattern, edgeUsed;
    };
    const Case kCases[] = {
        {"1;", 1, 3, 1, 0, 3},     // edges in the current pen
        {"1,0;", 1, 0, 1, 0, 0},   // no character drawn at all
        {"2,-1;", 2, 1, 2, 2, 0},  // accepted, no edge
        {"3,2;", 3, 2, 2, 2, 2},
        {"0,-1;", 4, 0, 0, 0, 0},  // ignored
        {"4;", 4, 0, 0, 0, 0},     // ignored
        {";", 4, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SetUp();
        Exec('C', 'F', cpf_CF_cmd, c.bytes);
        EXPECT_EQ(McHpgl16(kMcCFMode), c.mode) << c.bytes;
        EXPECT_EQ(McHpgl16(kMcCFEdge), c.edge) << c.bytes;
        EXPECT_EQ(McHpgl16(kMcCFModeUsed), c.modeUsed) << c.bytes;
        EXPECT_EQ(McHpgl16(kMcCFPattern), c.pattern) << c.bytes;
        EXPECT_EQ(McHpgl16(kMcCFEdgeUsed), c.edgeUsed) << c.bytes;
    }
}

TEST_F(LabelCommands, FontDefinitionPairs) {
    const int def = kMcStdFontDef;
    // The parameters are pairs of a kind and a value: 2 is spacing, 3 pitch, 4 height, 5 posture,
    // 6 weight and 7 typeface. The pitch of 0.001 is raised to 0.02, and the new typeface ends the
    // stick font.
    Exec('S', 'D', cpf_SD_cmd, "2,1,3,0.001,4,5,5,1,6,9999,7,4148;");
    EXPECT_EQ(Def16(def, kDefSpacing), 1);
    EXPECT_EQ(McLabelF32(def + kDefPitch), 0.02f);
    EXPECT_EQ(McLabelF32(def + kDefHeight), 5.0f);
    EXPECT_EQ(Def16(def, kDefPosture), 1);
    EXPECT_EQ(S16(Def16(def, kDefWeight)), 9999);
    EXPECT_EQ(Def16(def, kDefTypeface), 4148);
    EXPECT_EQ(Def16(def, kDefStick), 0);

    // Weight 8 and spacing 3 are refused one by one without stopping the pairs after them, whereas
    // a height of 0.1 is not refused but raised to 0.25.
    Exec('S', 'D', cpf_SD_cmd, "6,8,4,0.1,2,3;");  // out of range: kept
    EXPECT_EQ(S16(Def16(def, kDefWeight)), 9999);
    EXPECT_EQ(McLabelF32(def + kDefHeight), 0.25f);
    EXPECT_EQ(Def16(def, kDefSpacing), 1);

    Exec('S', 'D', cpf_SD_cmd, ";");  // no parameters: defaults
    EXPECT_EQ(Def16(def, kDefSpacing), 0);
    EXPECT_EQ(Def16(def, kDefStick), 1);

    // 31253 ends in binary 101, so bits 0 and 2 are set, while 31250 ends in 010.
    Exec('A', 'D', cpf_AD_cmd, "1,31253;");  // unknown set with bits 0 and 2: stored, stick again
    EXPECT_EQ(Def16(kMcAltFontDef, kDefSymbolSet), 31253);
    EXPECT_EQ(Def16(kMcAltFontDef, kDefStick), 1);
    Exec('A', 'D', cpf_AD_cmd, "1,31250;");  // unknown, bits not set: ignored
    EXPECT_EQ(Def16(kMcAltFontDef, kDefSymbolSet), 31253);
    // The stick flag is worked out anew even when the pair itself is ignored: the symbol set stays
    // at 31253, but the flag falls to 0.
    EXPECT_EQ(Def16(kMcAltFontDef, kDefStick), 0);

    // The failing pair names the spacing, yet the symbol set returns to 277 as well, so the whole
    // definition is reset as if no parameters had been given.
    Exec('A', 'D', cpf_AD_cmd, "2,99999999999;");  // the first pair fails: defaults
    EXPECT_EQ(Def16(kMcAltFontDef, kDefSymbolSet), 277);
    EXPECT_EQ(Def16(kMcAltFontDef, kDefStick), 1);
}

TEST_F(LabelCommands, Terminator) {
    struct Case {
        const char* what;
        std::string bytes;
        U16 terminator, mode;
        // What the handler must leave for the scanner. A semicolon stays unread after a terminator
        // character, but is consumed when DT has no parameters.
        std::string rest;
    };
    const Case kCases[] = {
        {"printed terminator", "*,0;", '*', 0, ";"},
        {"terminator alone", "*;", '*', 1, ";"},
        {"a digit after it changes nothing", "*5;", 'Q', 1, "5;"},
        {"mode 2 changes nothing", "*,2;", 'Q', 1, ";"},
        {"none restores ETX", ";", 3, 1, ""},
        {"ESC then ESC E goes back to the scanner", kEsc + "E", 3, 1, kEsc + "E"},
        {"an ESC after the character", "#" + kEsc + "E", '#', 1, kEsc + "E"},
    };
    for (const Case& c : kCases) {
        SetUp();
        // Starts from a terminator that is not the default, so that "changes nothing" (Q) can be
        // told from "restores ETX" (3).
        Exec('D', 'T', cpf_DT_cmd, "Q,1;");
        Exec('D', 'T', cpf_DT_cmd, c.bytes);
        EXPECT_EQ(McLabelTerminator(), c.terminator) << c.what;
        EXPECT_EQ(McLabelTerminatorMode(), c.mode) << c.what;
        // An ESC here begins a PCL sequence such as the reset ESC E. Both bytes must come back, or
        // the reset would be lost.
        EXPECT_EQ(UnreadHpgl(), c.rest) << c.what;
        // The flag may not outlive the command, or it would affect the parsing of the next one.
        EXPECT_EQ(CpiParams.cpi_ESCforDT, 0) << c.what;
    }
}

}  // namespace
