/*
 * Exercises the text channel to the host, where messages leave through stdout and replies arrive
 * through stdin. StdoutCapture and StdinFeed take over those streams, so each is created before
 * the first call it has to see. A reply is judged by its result code together with what is left in
 * the buffer.
 */
#include "host/common_if.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/host_channel.hpp"

namespace {

using testsupport::StdinFeed;
using testsupport::StdoutCapture;

// A line break precedes a message only when earlier output left its line open, so the diagnostic
// with its own newline causes no blank line.
TEST(CommonIf, EveryMessageStartsOnALineOfItsOwn) {
    StdoutCapture out;
    Common_If_SendMsg("<a>1</a>");
    std::printf("Over the TrayMapping Table limits");  // a diagnostic without a newline
    Common_If_SendMsg("<b>2</b>");
    std::printf(" Unknown DPI(%d)\n", 7);  // one with its own newline
    Common_If_SendMsg("<c>3</c>");
    EXPECT_EQ(out.Take(),
              "<a>1</a>\nOver the TrayMapping Table limits\n<b>2</b>\n Unknown DPI(7)\n<c>3</c>\n");
}

TEST(CommonIf, RepliesAreSingleTokens) {
    const struct {
        std::string input;
        S32 result;
        std::string token;
    } kCases[] = {
        {"<ripAck>OK</ripAck>\n", kCommonRcvToken, "<ripAck>OK</ripAck>"},
        {" \n\t<x/>\r\n", kCommonRcvToken, "<x/>"},
        {"<x/>", kCommonRcvToken, "<x/>"},  // the host's last word, without a newline
        {std::string(79, 'a') + "\n", kCommonRcvToken, std::string(79, 'a')},
        {std::string(80, 'a') + "\n", kCommonRcvTooLong, ""},
        {"", kCommonRcvHostGone, ""},
        {"  \n", kCommonRcvHostGone, ""},
    };
    for (const auto& c : kCases) {
        StdinFeed in(c.input);
        // Starting from old text shows that a failed receive empties the buffer.
        char buffer[kCommonMsgSize] = "stale reply";
        EXPECT_EQ(Common_If_RcvMsg(buffer), c.result) << c.input;
        EXPECT_EQ(std::string(buffer), c.token) << c.input;
    }
}

TEST(CommonIf, AfterTheHostHasGoneNoStaleReplyIsReadAgain) {
    StdinFeed in("<ripSendData><size>512</size></ripSendData>\n");
    char buffer[kCommonMsgSize];
    ASSERT_EQ(Common_If_RcvMsg(buffer), kCommonRcvToken);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Common_If_RcvMsg(buffer), kCommonRcvHostGone);
        EXPECT_STREQ(buffer, "");
    }
    EXPECT_EQ(CommonIf.ubCommonHostGone, 1);
}

TEST(CommonIf, TickCountIsTenthsOfMilliseconds) {
    const U32 a = Common_If_GetTickCount();
    const U32 b = Common_If_GetTickCount();
    // The count stays below 65536 seconds of 10000 ticks each, which is 655360000 and fits in 32
    // bits.
    EXPECT_LT(a, 65536u * 10000u);
    EXPECT_TRUE(b >= a || a - b > 65536u * 10000u / 2);  // only a wrap may make it smaller
}

}  // namespace
