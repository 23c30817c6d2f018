// Bytes handed back to the input hook: read again first, newest first, and then the hook that
// was in place reads on.
#include <gtest/gtest.h>

#include "base/pa_value.hpp"

namespace {

U8 Source() { return 'x'; }
U8 Other() { return 'o'; }

TEST(InputHandBack, NestedHandBacksComeBackInReverseOrder) {
    const PiGetC saved = PaValue.pi__GetC;
    PaValue.pi_HeldCount = 0;
    PaValue.pi__GetC = Source;
    EXPECT_TRUE(pi_UngetC(0x1B));
    // Something else reads in between (the overlay's text) and hands back a byte of its own.
    const PiGetC interrupted = PaValue.pi__GetC;
    PaValue.pi__GetC = Other;
    EXPECT_TRUE(pi_UngetC('A'));
    EXPECT_EQ(PaValue.pi__GetC(), 'A');
    EXPECT_EQ(PaValue.pi__GetC(), 'o');
    PaValue.pi__GetC = interrupted;
    EXPECT_EQ(PaValue.pi__GetC(), 0x1B);
    EXPECT_EQ(PaValue.pi__GetC(), 'x');
    EXPECT_EQ(PaValue.pi_HeldCount, 0);
    // Too deep: refused, nothing changes.
    for (int i = 0; i < kPiHeldMax; ++i) EXPECT_TRUE(pi_UngetC(U8('0' + i)));
    EXPECT_FALSE(pi_UngetC('!'));
    for (int i = kPiHeldMax - 1; i >= 0; --i) EXPECT_EQ(PaValue.pi__GetC(), U8('0' + i));
    EXPECT_EQ(PaValue.pi__GetC(), 'x');
    PaValue.pi__GetC = saved;
}

}  // namespace
