#include "base/rop3.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The word form is the bit rule applied at every position, for every code and every input.
TEST(Rop3, WordsFollowTheBitRuleForEveryCode) {
    const U8 p = 0xF0, s = 0xCC, d = 0xAA;  // every combination of the three inputs once
    for (int code = 0; code < 256; ++code) {
        const U8 rop = U8(code);
        EXPECT_EQ(Rop3Apply<U8>(rop, p, s, d), rop) << code;  // the code is its own truth table
        for (U32 bit = 0; bit < 8; ++bit)
            EXPECT_EQ((Rop3Apply<U8>(rop, p, s, d) >> bit) & 1u,
                      Rop3Bit(rop, (p >> bit) & 1, (s >> bit) & 1, (d >> bit) & 1));
        const U64 wide = Rop3Apply<U64>(rop, 0xF0F0F0F0F0F0F0F0u, 0xCCCCCCCCCCCCCCCCu, 0xAAAAAAAAAAAAAAAAu);
        EXPECT_EQ(wide, 0x0101010101010101u * rop) << code;
    }
}

TEST(Rop3, OperandKindsAndFolding) {
    struct Case {
        U8 rop;
        bool source, pattern;
    };
    const Case kCases[] = {
        {0x00, false, false}, {0xFF, false, false}, {0xAA, false, false}, {0x55, false, false},
        {0xCC, true, false},  {0x66, true, false},  {0xF0, false, true},  {0x5A, false, true},
        {0xC0, true, true},   {0xEA, true, true},   {0xB8, true, true},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Rop3UsesSource(c.rop), c.source) << int(c.rop);
        EXPECT_EQ(Rop3UsesPattern(c.rop), c.pattern) << int(c.rop);
        EXPECT_EQ(Rop3Kind(c.rop), (c.source ? 1 : 0) + (c.pattern ? 2 : 0)) << int(c.rop);
    }
    // An operand that is not fetched counts as 0: the folded code no longer depends on it.
    for (int code = 0; code < 256; ++code) {
        const U8 rop = U8(code);
        for (U32 p = 0; p < 2; ++p)
            for (U32 s = 0; s < 2; ++s)
                for (U32 d = 0; d < 2; ++d) {
                    EXPECT_EQ(Rop3Bit(Rop3Fold(rop, false, true), p, s, d), Rop3Bit(rop, p, 0, d));
                    EXPECT_EQ(Rop3Bit(Rop3Fold(rop, true, false), p, s, d), Rop3Bit(rop, 0, s, d));
                }
        EXPECT_FALSE(Rop3UsesSource(Rop3Fold(rop, false, true)));
        EXPECT_FALSE(Rop3UsesPattern(Rop3Fold(rop, true, false)));
        EXPECT_EQ(Rop3Fold(rop, true, true), rop);
    }
}

}  // namespace
