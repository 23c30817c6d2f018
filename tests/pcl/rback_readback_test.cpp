// Status readback: the answer text of every inquiry, byte for byte, for jobs run in-process, and
// the font answers over the resident fonts of the built font ROM.
#include "pcl/rback_readback.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "pcl/pp_hexdump.hpp"
#include "support/font_env.hpp"
#include "support/kc_double.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::Esc;
using testsupport::FontEnv;
using testsupport::RunPclJob;

// A user pattern of 8 x 8 dots with the given ID, downloaded and then made temporary (4) or
// permanent (5).
std::string Pattern(int id, int control) {
    // The explicit length of 16 keeps the zero bytes, at which a plain C string would end. It must
    // equal the count in the 16W command, or the parser would take the wrong number of bytes as
    // pattern data. The closing Q command carries no ID of its own and relies on the one set by g:
    // Pattern(7, 4) sends *c7g16W, the data, then *c4Q.
    const std::string data("\x00\x00\x01\x00\x00\x08\x00\x08\xff\x81\x81\x81\x81\x81\x81\xff", 16);
    return Esc("*c" + std::to_string(id) + "g16W") + data + Esc("*c" + std::to_string(control) + "Q");
}

// Adds CR LF after the title only, so the body must bring its own line ends and the closing form
// feed. The echo cases spell out their text in full because the ECHO line stands where other
// answers have the title.
std::string Answer(const std::string& title, const std::string& body) { return "PCL\r\n" + title + "\r\n" + body; }

// One job and the whole text it must send back. The cases share nothing, so each job has to set up
// its own patterns and location before it inquires.
struct ReadbackCase {
    const char* what;
    std::string job;
    std::string answer;
};

const ReadbackCase kCases[] = {
    {"echo of a negative value", Esc("*s-5X"), "PCL\r\nECHO -5\r\n\f"},
    {"echo drops the fraction", Esc("*s12.75X"), "PCL\r\nECHO 12\r\n\f"},
    {"echo of 32768 and more gives 0", Esc("*s40000X"), "PCL\r\nECHO 0\r\n\f"},
    {"free space in another unit", Esc("*s2M"), Answer("INFO MEMORY", "ERROR=INVALID UNIT\r\n\f")},
    {"an unknown entity", Esc("*s9I"), Answer("INFO ENTITY", "ERROR=INVALID ENTITY\r\n\f")},
    {"location type 0 at power-up", Esc("*s0I"), Answer("INFO FONTS", "ERROR=INVALID LOCATION\r\n\f")},
    {"location type 6 is invalid", Esc("*s2T") + Esc("*s6T") + Esc("*s1I"),
     Answer("INFO MACROS", "ERROR=INVALID LOCATION\r\n\f")},
    {"no temporary soft font", Esc("*s4T") + Esc("*s1U") + Esc("*s0I"), Answer("INFO FONTS", "ERROR=NONE\r\n\f")},
    {"no downloaded font, extended", Esc("*s4T") + Esc("*s4I"), Answer("INFO FONTS EXTENDED", "ERROR=NONE\r\n\f")},
    {"a bad unit of downloaded fonts", Esc("*s4T") + Esc("*s3U") + Esc("*s0I"),
     Answer("INFO FONTS", "ERROR=INVALID LOCATION\r\n\f")},
    {"a bad unit of downloaded symbol sets", Esc("*s4T") + Esc("*s7U") + Esc("*s3I"),
     Answer("INFO SYMBOLSETS", "ERROR=INVALID LOCATION\r\n\f")},
    {"internal fonts in a unit other than 0", Esc("*s3T") + Esc("*s1U") + Esc("*s0I"),
     Answer("INFO FONTS", "ERROR=INVALID LOCATION\r\n\f")},
    {"the current symbol set", Esc("*s1T") + Esc("*s3I"), Answer("INFO SYMBOLSETS", "ERROR=NONE\r\n\f")},
    {"location type 5", Esc("*s5T") + Esc("*s0I"), Answer("INFO FONTS", "ERROR=NONE\r\n\f")},
    {"no downloaded symbol set", Esc("*s4T") + Esc("*s3I"), Answer("INFO SYMBOLSETS", "ERROR=NONE\r\n\f")},
    {"the current macro", Esc("*s1T") + Esc("*s1I"), Answer("INFO MACROS", "ERROR=NONE\r\n\f")},
    {"a bad unit of macros", Esc("*s4T") + Esc("*s3U") + Esc("*s1I"),
     Answer("INFO MACROS", "ERROR=INVALID LOCATION\r\n\f")},
    {"no user pattern", Esc("*s2T") + Esc("*s2I"), Answer("INFO PATTERNS", "ERROR=NONE\r\n\f")},
    {"all user patterns", Pattern(7, 4) + Pattern(9, 5) + Esc("*s2T") + Esc("*s2I"),
     Answer("INFO PATTERNS", "IDLIST=\"7,9\"\r\n\f")},
    {"temporary user patterns", Pattern(7, 4) + Pattern(9, 5) + Esc("*s4T") + Esc("*s1U") + Esc("*s2I"),
     Answer("INFO PATTERNS", "IDLIST=\"7\"\r\n\f")},
    {"permanent user patterns", Pattern(7, 4) + Pattern(9, 5) + Esc("*s4T") + Esc("*s2U") + Esc("*s2I"),
     Answer("INFO PATTERNS", "IDLIST=\"9\"\r\n\f")},
    {"no permanent user pattern", Pattern(7, 4) + Esc("*s4T") + Esc("*s2U") + Esc("*s2I"),
     Answer("INFO PATTERNS", "ERROR=NONE\r\n\f")},
    {"the user pattern in use", Pattern(9, 5) + Esc("*c9G") + Esc("*v4T") + Esc("*s1T") + Esc("*s2I"),
     Answer("INFO PATTERNS", "IDLIST=\"9\"\r\nLOCTYPE=4\r\nLOCUNIT=2\r\n\f")},
    {"no user pattern in use", Pattern(9, 5) + Esc("*s1T") + Esc("*s2I"), Answer("INFO PATTERNS", "ERROR=NONE\r\n\f")},
    {"ESC E clears the location", Esc("*s2T") + Esc("E") + Esc("*s1I"),
     Answer("INFO MACROS", "ERROR=INVALID LOCATION\r\n\f")},
};

TEST(Readback, AnswersMatchTheirTexts) {
    for (const ReadbackCase& c : kCases) {
        // Names the case in a failure message, as all of them fail at the same EXPECT line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunPclJob(c.job).readback, c.answer);
    }
}

TEST(Readback, FreeSpaceIsSixtyFourTimesThePlatformsFigures) {
    // The second argument replaces two memory calls with fixed figures, so the answer does not
    // depend on the host: 1000 x 64 gives TOTAL=64000 and 10 x 64 gives LARGEST=640. The figures
    // differ so that a swap of the two would show.
    const std::string answer = RunPclJob(Esc("*s1M"), [] {
                                   KcDouble::Current()->Override(KcSysInfoRunTime::MMAvailMem,
                                                                 [](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(1000); });
                                   KcDouble::Current()->Override(KcSysInfoRunTime::MMLargestBlock,
                                                                 [](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(10); });
                               }).readback;
    EXPECT_EQ(answer, Answer("INFO MEMORY", "TOTAL=64000\r\nLARGEST=640\r\n\f"));
}

TEST(Readback, FlushAllPagesEjectsOnlyForOne) {
    // The same small rectangle is drawn before and after the flush. With 0 both land on one page;
    // with 1 the first page is ejected and the second rectangle needs another.
    EXPECT_EQ(RunPclJob(Esc("*c10a10b0P") + Esc("&r0F") + Esc("*c10a10b0P")).pages.size(), 1u);
    EXPECT_EQ(RunPclJob(Esc("*c10a10b0P") + Esc("&r1F") + Esc("*c10a10b0P")).pages.size(), 2u);
    EXPECT_EQ(RunPclJob(Esc("&r1F") + Esc("*c10a10b0P")).pages.size(), 1u);  // nothing to eject
}

TEST(Readback, LinesAreFormattedWithinTheirBuffer) {
    struct Case {
        const char* format;
        S32 value;
        // Selects what follows the text: in these cases 0 adds nothing, 1 and 3 add CR LF, and 12
        // adds CR LF and a form feed.
        U32 end;
        const char* text;
    };
    // The value goes where the % stands. IDLIST= has none, so its 5 must not appear. The other
    // values include zero, a negative number and the largest S32.
    const Case cases[] = {
        {"TOTAL=%", 0, 1, "TOTAL=0\r\n"},      {"ECHO %", -32768, 12, "ECHO -32768\r\n\f"},
        {"IDLIST=", 5, 0, "IDLIST="},          {"%", 2147483647, 3, "2147483647\r\n"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        rback_sprintf(buffer, sizeof buffer, c.format, c.value, c.end);
        EXPECT_STREQ(buffer, c.text);
    }
    // Five bytes hold four characters and the terminator, so LARGEST=1 is cut to LARG and its line
    // end is dropped too.
    char small[5];
    rback_sprintf(small, sizeof small, "LARGEST=%", 1, 12);
    EXPECT_STREQ(small, "LARG");
}

// ---- Fonts of the built ROM ----

// Runs an inquiry with the location given; the text sent, whole strings and single characters.
std::string Inquire(U8 type, U8 unit, U16 entity) {
    std::string text;
    // OutString passes the address of a zero-terminated string, while OutChar passes the character
    // itself. Both append to the same text, which keeps the order in which the pieces were sent.
    const auto collect = [&](KcArg a, KcArg, KcArg, KcArg, KcArg) {
        text += reinterpret_cast<const char*>(a);
        return KcArg(0);
    };
    const auto collectChar = [&](KcArg c, KcArg, KcArg, KcArg, KcArg) {
        text += char(c);
        return KcArg(0);
    };
    KcDouble::Current()->Override(KcMiscel::OutString, collect).Override(KcMiscel::OutChar, collectChar);
    // Stands in for the location and inquiry commands: type and unit are written directly, and the
    // entity arrives as the unsigned parsed value, so 4 acts like *s4I. All three must be set
    // before the call that reads them.
    RbackReadback.rback_LocType = type;
    RbackReadback.rback_LocUnit = unit;
    PaValue.pi__ValField = {kSignNone, entity, 0};
    rback_InquireEntity();
    return text;
}

// Sorted by number, then by letter, and compared as text, so order and commas count. The font
// answers and the symbol set answers must both give this list for Courier.
const char kCourierSets[] =
    "0D,0I,0N,0U,1E,1F,1G,1U,2N,2S,5M,5N,5T,6J,6M,7J,8M,8U,9E,9T,9U,10J,10U,11U,12J,12U,13J,14J,15U,17U,19U";

TEST(ReadbackFonts, ResidentFontsScalableFirstWithTheirSelectStrings) {
    FontEnv env;
    const std::string all = Inquire(3, 0, 4);
    // Stops inside the NAME value, so the test fixes the first face and the order of its lines but
    // not the rest of the name.
    const std::string head = Answer("INFO FONTS EXTENDED", "SELECT=\"<Esc>(s0p__h0s0b4099T\"\r\nSYMBOLSETS=\"") +
                             kCourierSets + "\"\r\nDEFID=\"I 000\"\r\nNAME=\"Courier";
    EXPECT_EQ(all.substr(0, head.size()), head);
    EXPECT_EQ(all.back(), '\f');
    // A proportional face has no pitch and "__" for its height; a fixed bitmap font both figures.
    const size_t times = all.find("SELECT=\"<Esc>(s1p__v0s0b4101T\"\r\n");
    const size_t linePrinter = all.find("SELECT=\"<Esc>(8U<Esc>(s0p16.67h8.5v0s0b0T\"\r\nDEFID=\"I ");
    // Both must be found before their order is compared: a linePrinter of npos is the largest
    // size_t and would let the EXPECT_LT below pass for nearly any answer.
    ASSERT_NE(times, std::string::npos);
    ASSERT_NE(linePrinter, std::string::npos);
    EXPECT_LT(all.rfind("p__"), linePrinter);  // every scalable face comes before the bitmap fonts
    // Without the extended form: the select line (and the sets of unbound faces) only.
    const std::string plain = Inquire(3, 0, 0);
    EXPECT_EQ(plain.find("DEFID"), std::string::npos);
    const std::string plainHead = Answer("INFO FONTS", "SELECT=\"<Esc>(s0p__h0s0b4099T\"\r\nSYMBOLSETS=\"0D,0I");
    EXPECT_EQ(plain.substr(0, plainHead.size()), plainHead);
}

TEST(ReadbackFonts, TheCurrentFontInItsSelectionForm) {
    FontEnv env;
    // A selected font has a real pitch, 10.00, where the listing of the same typeface shows "__",
    // and its symbol set 8U is part of the select string.
    EXPECT_EQ(Inquire(1, 0, 0),
              Answer("INFO FONTS", "SELECT=\"<Esc>(8U<Esc>(s0p10.00h0s0b4099T\"\r\nLOCTYPE=3\r\nLOCUNIT=1\r\n\f"));
    McVar.activeSlot = 1;  // the secondary slot answers with ")"
    // Copying the primary selection keeps the font the same, so only the parentheses should
    // change. The 40 characters compared reach just past the second one, and the rest of the line
    // is left out.
    McVar.fontSel[1] = McVar.fontSel[0];
    EXPECT_EQ(Inquire(1, 0, 0).substr(0, 40), Answer("INFO FONTS", "SELECT=\"<Esc>)8U<Esc>)s0p").substr(0, 40));
}

TEST(ReadbackFonts, SymbolSetsOfTheUnboundFaces) {
    FontEnv env;
    const std::string sets = Inquire(3, 0, 3);
    const std::string first = Answer("INFO SYMBOLSETS", "IDLIST=\"") + kCourierSets + "\"\r\n";
    EXPECT_EQ(sets.substr(0, first.size()), first);
    // Another face's list may stand anywhere after the first, but the quotes and line end in the
    // search text mean it has to match as a complete line.
    EXPECT_NE(sets.find("IDLIST=\"2N,5N,5T,9L,10L,11L,12L,13L,17U\"\r\n"), std::string::npos);
    EXPECT_EQ(sets.back(), '\f');
    EXPECT_EQ(Inquire(2, 0, 3).substr(0, 40), sets.substr(0, 40));  // all: internal then downloaded
    EXPECT_EQ(Inquire(4, 0, 3), Answer("INFO SYMBOLSETS", "ERROR=NONE\r\n\f"));
}

TEST(ReadbackNumbers, SymbolSetAndFixedPointTexts) {
    // The value is the number times 32 plus the letter's place in the alphabet: 277 = 8 x 32 + 21
    // gives 8U, and 374 = 11 x 32 + 22 gives 11V. 32768 + 21 has the top bit set and must still
    // read as the positive 1024.
    const std::pair<U16, const char*> sets[] = {{277, "8U"}, {341, "10U"}, {8, "0H"}, {32768 + 21, "1024U"}, {374, "11V"}};
    for (const auto& [value, text] : sets) {
        char out[8];
        fp_MakeSymbolSet(value, out);
        EXPECT_STREQ(out, text) << value;
    }
    struct Float {
        U32 value, width, d;
        const char* text;
    };
    // Values count in units of 1/100000, shown with d decimals and padded on the left to the
    // width. 1235000 is 12.35 and rounds up to 12.4, while 1234999 stays at 12.3.
    const Float floats[] = {
        {1234567, 6, 2, " 12.35"}, {1000000, 7, 2, "  10.00"}, {1666667, 7, 2, "  16.67"},
        {850000, 5, 1, "  8.5"},   {1200000, 5, 1, " 12.0"},   {59883000, 7, 2, " 598.83"},
        {1235000, 5, 1, " 12.4"},  {1234999, 5, 1, " 12.3"},   {0, 5, 1, "  0.0"},
    };
    for (const Float& f : floats) {
        fp_FloatDiv(f.value, f.width, f.d);
        // The length comes from the width, so the check needs no terminator in the buffer. The
        // buffer is shared, so it is read before the next conversion.
        EXPECT_EQ(std::string(PpHexdump.fp_ASCII_buf, f.width), f.text) << f.value;
    }
}

}  // namespace
