#include "contone/rgb_rop3.hpp"

#include <gtest/gtest.h>

#include <random>

#include "base/fatal.hpp"
#include "base/rop3.hpp"

namespace {

TEST(RgbRop3, TransparencyModesFoldIntoTheCode) {
    struct Case {
        U32 rop, patternMode, sourceMode, folded;
    };
    const Case kCases[] = {
        {252, 1, 1, 252},     // both opaque: unchanged
        {252, 1, 0, 0xB8},    // transparent source: white source pixels leave the page
        {252, 0, 1, 0xEC},    // transparent pattern
        {252, 0, 0, 0xA8},    //
        {0, 0, 0, 0},         // black stays black whatever the modes
        {0xAA, 0, 1, 0xAA},   // a code without the pattern ignores pattern transparency
        {255, 1, 0, 0xBB},    //
        {0xF0, 0, 1, 0xE0},   //
        {0x1FC, 1, 1, 0xFC},  // only the low 8 bits count
        {252, 7, 7, 252},     // other modes count as opaque
    };
    for (const Case& c : kCases)
        EXPECT_EQ(SetRGBROP3(c.rop, c.patternMode, c.sourceMode), c.folded)
            << c.rop << " " << c.patternMode << " " << c.sourceMode;
}

TEST(RgbRop3, SolidBlackSourceCode) {
    const std::pair<U32, U32> kCases[] = {{252, 0xF0}, {0xCC, 0}, {0xE0, 0xA0}, {0xFF, 0xFF}, {0x66, 0xAA}};
    for (const auto& [rop, code] : kCases) EXPECT_EQ(GetROP_SourceDummy(rop), code) << rop;
    // For every code: the result ignores the source and equals the code with a black source.
    for (U32 rop = 0; rop < 256; ++rop) {
        const U32 dummy = GetROP_SourceDummy(rop);
        EXPECT_TRUE(Rop3IgnoresSource(dummy));
        for (U32 p = 0; p < 2; ++p)
            for (U32 s = 0; s < 2; ++s)
                for (U32 d = 0; d < 2; ++d) EXPECT_EQ(Rop3Bit(U8(dummy), p, s, d), Rop3Bit(U8(rop), p, 0, d));
    }
    EXPECT_THROW(GetROP_SourceDummy(256), FatalError);
}

// Every evaluator is the bit rule, for every code it takes, on random operands.
TEST(RgbRop3, EvaluatorsFollowTheBitRuleForEveryCode) {
    std::mt19937 random(23);
    for (U32 rop = 0; rop < 256; ++rop) {
        const U8 code = U8(rop);
        // The code's own truth table: S = 0xCC, P = 0xF0, D = 0xAA in every byte.
        EXPECT_EQ(DoROP_SHD(0xCCCCCCCC, 0xF0F0F0F0, 0xAAAAAAAA, rop), 0x01010101u * rop);
        EXPECT_EQ(DoROP_SHD_WORD(0xCCCC, 0xF0F0, 0xAAAA, rop), 0x0101u * rop);
        EXPECT_EQ(ARGB_DoROP_SHD_U32(0xCCCCCCCC, 0xF0F0F0F0, 0xAAAAAAAA, rop, 0), 0x01010101u * rop);
        EXPECT_EQ(ARGB_DoROP_SHD_U16(0xCCCC, 0xF0F0, 0xAAAA, rop), 0x0101u * rop);
        EXPECT_EQ(ARGB_DoROP_SHD_U8(0xCC, 0xF0, 0xAA, rop), rop);
        for (int n = 0; n < 16; ++n) {
            const U32 s = random(), p = random(), d = random();
            EXPECT_EQ(DoROP_SHD(s, p, d, rop), Rop3Apply<U32>(code, p, s, d));
            EXPECT_EQ(DoROP_SHD_WORD(s, p, d, rop), Rop3Apply<U16>(code, U16(p), U16(s), U16(d)));
            EXPECT_EQ(ARGB_DoROP_SHD_U32(s, p, d, rop, 0), Rop3Apply<U32>(code, p, s, d));
            EXPECT_EQ(ARGB_DoROP_SHD_U16(U16(s), U16(p), U16(d), rop), Rop3Apply<U16>(code, U16(p), U16(s), U16(d)));
            EXPECT_EQ(ARGB_DoROP_SHD_U8(U8(s), U8(p), U8(d), rop), Rop3Apply<U8>(code, U8(p), U8(s), U8(d)));
            if (Rop3IgnoresPattern(rop)) {
                EXPECT_EQ(ARGB_DoROP_SD_U32(s, d, rop, 0), Rop3Apply<U32>(code, 0, s, d));
                EXPECT_EQ(ARGB_DoROP_SD_U16(U16(s), U16(d), rop), Rop3Apply<U16>(code, 0, U16(s), U16(d)));
                EXPECT_EQ(ARGB_DoROP_SD_U8(U8(s), U8(d), rop), Rop3Apply<U8>(code, 0, U8(s), U8(d)));
            }
            if (Rop3IgnoresSource(rop)) {
                EXPECT_EQ(ARGB_DoROP_HD_U32(p, d, rop, 0), Rop3Apply<U32>(code, p, 0, d));
                EXPECT_EQ(ARGB_DoROP_HD_U16(U16(p), U16(d), rop), Rop3Apply<U16>(code, U16(p), 0, U16(d)));
                EXPECT_EQ(ARGB_DoROP_HD_U8(U8(p), U8(d), rop), Rop3Apply<U8>(code, U8(p), 0, U8(d)));
            }
        }
    }
}

TEST(RgbRop3, CodeSetsAndTheirLimits) {
    int ignorePattern = 0, ignoreSource = 0;
    for (U32 rop = 0; rop < 256; ++rop) {
        ignorePattern += Rop3IgnoresPattern(rop);
        ignoreSource += Rop3IgnoresSource(rop);
        EXPECT_EQ(Rop3IgnoresPattern(rop), rop % 17 == 0) << rop;
        EXPECT_EQ(Rop3IgnoresPattern(rop), !Rop3UsesPattern(U8(rop))) << rop;
        EXPECT_EQ(Rop3IgnoresSource(rop), !Rop3UsesSource(U8(rop))) << rop;
    }
    EXPECT_EQ(ignorePattern, 16);
    EXPECT_EQ(ignoreSource, 16);

    // Codes above 255: 0 from the two plain evaluators, a fatal error from the others; a two-operand
    // evaluator refuses a code that needs the operand it lacks.
    EXPECT_EQ(DoROP_SHD(1, 2, 3, 256), 0u);
    EXPECT_EQ(DoROP_SHD_WORD(1, 2, 3, 0x1F0), 0u);
    EXPECT_THROW(ARGB_DoROP_SHD_U32(0, 0, 0, 256, 0), FatalError);
    EXPECT_THROW(ARGB_DoROP_SHD_U16(0, 0, 0, 256), FatalError);
    EXPECT_THROW(ARGB_DoROP_SHD_U8(0, 0, 0, 256), FatalError);
    EXPECT_THROW(ARGB_DoROP_HD_U16(0, 0, 0xCC), FatalError);
    EXPECT_THROW(ARGB_DoROP_HD_U32(0, 0, 0xCC, 0), FatalError);
    EXPECT_THROW(ARGB_DoROP_HD_U8(0, 0, 0xCC), FatalError);
    EXPECT_THROW(ARGB_DoROP_SD_U16(0, 0, 0xF0), FatalError);
    EXPECT_THROW(ARGB_DoROP_SD_U32(0, 0, 0xF0, 0), FatalError);
    EXPECT_THROW(ARGB_DoROP_SD_U8(0, 0, 0xF0), FatalError);
}

// The destination mask of the 32-bit forms: a pixel whose tag has bit 7 clear counts as 0.
TEST(RgbRop3, DestinationMaskClearsUntaggedPixels) {
    EXPECT_EQ(ARGB_DoROP_SHD_U32(0, 0, 0x12345678, 0xAA, 1), 0u);
    EXPECT_EQ(ARGB_DoROP_SHD_U32(0, 0, 0x12345688, 0xAA, 1), 0x12345688u);
    EXPECT_EQ(ARGB_DoROP_SHD_U32(0, 0, 0x12345678, 0xAA, 0), 0x12345678u);
    EXPECT_EQ(ARGB_DoROP_SD_U32(0, 0x7F, 0xAA, 1), 0u);
    EXPECT_EQ(ARGB_DoROP_HD_U32(0, 0x7F, 0xAA, 1), 0u);
    EXPECT_EQ(ARGB_DoROP_HD_U32(0, 0xFF, 0xAA, 1), 0xFFu);
}

}  // namespace
