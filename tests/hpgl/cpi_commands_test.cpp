// The HP-GL/2 command table: which pairs of letters run a command, the rows that several first
// letters share, the letter indexes, and the scanner's own CO.
#include "hpgl/cpi_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/types.hpp"
#include "hpgl/cpi_params.hpp"
#include "support/hpgl_input.hpp"

namespace {

using testsupport::FeedHpgl;
using testsupport::UnreadHpgl;

// Only rows whose commands do nothing are run here, so a pair that runs leaves no other trace.
TEST(CpiCommands, PairsThatNameACommand) {
    struct Case {
        const char* pair;
        bool runs;
    };
    const Case kCases[] = {
        {"PG", true},   // a row of its own, either case of either letter
        {"pg", true},
        {"pG", true},
        {"RP", true},   // FP and RP share a row: R chooses RP
        {"UR", true},   // DR, IR and TR share a row: U runs nothing, and the pair is still taken
        {"WR", true},
        {"CA", false},  // the row of AA: C names no mnemonic there, the pair reads on as "A..."
        {"XG", false},  // PG's row index in another block, where no mnemonic is
        {"AB", false},  // a row of the A and C block without a mnemonic
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pair);
        const U8 c1 = U8(c.pair[0]), c2 = U8(c.pair[1]);
        CpiParams.cpi_ScanChar1 = c1;
        CpiParams.cpi_ScanChar2 = c2;
        ASSERT_GE(cpi_cmdIdx1[c1], 0);
        ASSERT_GE(cpi_cmdIdx2[c2], 0);
        EXPECT_EQ(cpi_RunCommand(cpi_cmdIdx1[c1], cpi_cmdIdx2[c2], c1), c.runs);
    }
}

TEST(CpiCommands, LetterIndexes) {
    EXPECT_EQ(cpi_cmdIdx1['P'], cpi_cmdIdx1['p']);
    EXPECT_EQ(cpi_cmdIdx1['P'], cpi_cmdIdx1['N']);  // NP and PP share a block
    EXPECT_NE(cpi_cmdIdx1['P'], cpi_cmdIdx1['A']);
    EXPECT_EQ(cpi_cmdIdx1['1'], -1);
    EXPECT_EQ(cpi_cmdIdx1[';'], -1);
    EXPECT_EQ(cpi_cmdIdx2['a'], 0);
    EXPECT_EQ(cpi_cmdIdx2['Z'], 25);
    EXPECT_EQ(cpi_cmdIdx2['\r'], -2);  // passed over between the letters
    EXPECT_EQ(cpi_cmdIdx2[0x1B], -3);
    EXPECT_EQ(cpi_cmdIdx2['1'], -1);
    EXPECT_EQ(cpi_cmdIdx2[' '], -1);
}

// CO skips blanks and control bytes to its opening quote and reads to the closing one; any other
// first byte is taken and ends it.
TEST(CpiCommands, CommentReadsToItsClosingQuote) {
    struct Case {
        std::string bytes;
        std::string rest;
    };
    const Case kCases[] = {
        {"\"a comment\";PA", ";PA"},
        {" \r\n\"a;b\"PA", "PA"},
        {"\"\"IN", "IN"},
        {"5;", ";"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        FeedHpgl(c.bytes);
        cpg_CO_cmd();
        EXPECT_EQ(UnreadHpgl(), c.rest);
    }
}

}  // namespace
