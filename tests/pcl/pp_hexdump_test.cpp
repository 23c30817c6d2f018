// The hex dump's text stream: every character it prints, with its line ends.
#include "pcl/pp_hexdump.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "pcl/pa_parser.hpp"

namespace {

std::string g_text;

// What the dump prints for the bytes, CR and LF standing for the control-code handlers.
std::string Dump(const std::string& bytes) {
    g_text.clear();
    paDirect.print = [] { g_text += char(pi_Ch); };
    paDirect.cr = [] { g_text += '\r'; };
    paDirect.lf = [] { g_text += '\n'; };
    pp_HexCount = 0;
    for (const char c : bytes) ppHexDumpProc(U8(c));
    paDirect = kPaDirectCalls;
    return g_text;
}

TEST(HexDump, LinesOfSixteenBytesWithAddressAndCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"a partial line", "ABC", "000000H  41 42 43 "},
        {"a full line", std::string("0123456\x7f\x80\x1f\x1b zZ~!", 16),
         "000000H  30 31 32 33 34 35 36 7F-80 1F 1B 20 7A 5A 7E 21   0123456\x7f... zZ~!\r\n"},
        {"the 17th byte starts the next address", std::string(16, 'a') + "b",
         "000000H  61 61 61 61 61 61 61 61-61 61 61 61 61 61 61 61   aaaaaaaaaaaaaaaa\r\n000010H  62 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Dump(c.bytes), c.text) << c.what;
}

TEST(HexDump, TheAddressKeepsItsLowTwentyFourBits) {
    g_text.clear();
    paDirect.print = [] { g_text += char(pi_Ch); };
    pp_HexCount = 0x12345670;
    ppHexDumpProc(0xAB);
    paDirect = kPaDirectCalls;
    EXPECT_EQ(g_text, "345670H  AB ");
}

}  // namespace
