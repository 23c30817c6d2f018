// ROP3 codes and evaluators of object-list pages.
#include "contone/rgb_rop3.hpp"

#include "base/fatal.hpp"

namespace {

constexpr U32 kDestinationTagTop = 0x80;  // bit 7: the top bit of an aRGB32 pixel's tag byte

// A two-operand code (bit 2a + b) of a three-operand code that ignores the pattern (a = s) or
// the source (a = p).
constexpr U8 SourceDestinationCode(U32 rop) { return U8(rop & 0x0F); }
constexpr U8 PatternDestinationCode(U32 rop) { return U8((rop & 0x03) | ((rop >> 2) & 0x0C)); }

template <std::unsigned_integral W>
W Rop2Eval(W a, W b, U8 code) {
    switch (code & 0x0F) {
        case 0x0: return Rop2Formula<0x0, W>(a, b);
        case 0x1: return Rop2Formula<0x1, W>(a, b);
        case 0x2: return Rop2Formula<0x2, W>(a, b);
        case 0x3: return Rop2Formula<0x3, W>(a, b);
        case 0x4: return Rop2Formula<0x4, W>(a, b);
        case 0x5: return Rop2Formula<0x5, W>(a, b);
        case 0x6: return Rop2Formula<0x6, W>(a, b);
        case 0x7: return Rop2Formula<0x7, W>(a, b);
        case 0x8: return Rop2Formula<0x8, W>(a, b);
        case 0x9: return Rop2Formula<0x9, W>(a, b);
        case 0xA: return Rop2Formula<0xA, W>(a, b);
        case 0xB: return Rop2Formula<0xB, W>(a, b);
        case 0xC: return Rop2Formula<0xC, W>(a, b);
        case 0xD: return Rop2Formula<0xD, W>(a, b);
        case 0xE: return Rop2Formula<0xE, W>(a, b);
        default: return Rop2Formula<0xF, W>(a, b);
    }
}

U32 MaskDestination(U32 d, U32 destinationMask) {
    return destinationMask != 0 && (d & kDestinationTagTop) == 0 ? 0 : d;
}

}  // namespace

U32 SetRGBROP3(U32 rop, U32 patternMode, U32 sourceMode) {
    U32 code = rop & 0xFF;
    // A transparent pattern: where the pattern is white and the source black, the page stays.
    if (patternMode == 0 && code % 17 != 0) code = (code & ~0x30u) | 0x20u;
    // A transparent source: where the source is white, the page stays.
    const bool sourceTransparent = sourceMode == 0 && code != 0;
    if (sourceTransparent) code = (code & 0x33u) | 0x88u;
    return code;
}

U32 GetROP_SourceDummy(U32 rop) {
    FATAL_ASSERT(rop <= 0xFF);
    return (rop & 0x33) | ((rop & 0x33) << 2);
}

U32 DoROP_SHD(U32 s, U32 p, U32 d, U32 rop) { return rop > 0xFF ? 0 : Rop3Eval<U32>(s, p, d, U8(rop)); }

U32 DoROP_SHD_WORD(U32 s, U32 p, U32 d, U32 rop) {
    return rop > 0xFF ? 0 : Rop3Eval<U16>(U16(s), U16(p), U16(d), U8(rop));
}

U32 ARGB_DoROP_SHD_U32(U32 s, U32 p, U32 d, U32 rop, U32 destinationMask) {
    FATAL_ASSERT(rop <= 0xFF);
    return Rop3Eval<U32>(s, p, MaskDestination(d, destinationMask), U8(rop));
}

U8 ARGB_DoROP_SHD_U8(U8 s, U8 p, U8 d, U32 rop) {
    FATAL_ASSERT(rop <= 0xFF);
    return Rop3Eval<U8>(s, p, d, U8(rop));
}

U16 ARGB_DoROP_SHD_U16(U16 s, U16 p, U16 d, U32 rop) {
    FATAL_ASSERT(rop <= 0xFF);
    return Rop3Eval<U16>(s, p, d, U8(rop));
}

U32 ARGB_DoROP_SD_U32(U32 s, U32 d, U32 rop, U32 destinationMask) {
    FATAL_ASSERT(Rop3IgnoresPattern(rop));
    return Rop2Eval<U32>(s, MaskDestination(d, destinationMask), SourceDestinationCode(rop));
}

U16 ARGB_DoROP_SD_U16(U16 s, U16 d, U32 rop) {
    FATAL_ASSERT(Rop3IgnoresPattern(rop));
    return Rop2Eval<U16>(s, d, SourceDestinationCode(rop));
}

U8 ARGB_DoROP_SD_U8(U8 s, U8 d, U32 rop) {
    FATAL_ASSERT(Rop3IgnoresPattern(rop));
    return Rop2Eval<U8>(s, d, SourceDestinationCode(rop));
}

U32 ARGB_DoROP_HD_U32(U32 p, U32 d, U32 rop, U32 destinationMask) {
    FATAL_ASSERT(Rop3IgnoresSource(rop));
    return Rop2Eval<U32>(p, MaskDestination(d, destinationMask), PatternDestinationCode(rop));
}

U16 ARGB_DoROP_HD_U16(U16 p, U16 d, U32 rop) {
    FATAL_ASSERT(Rop3IgnoresSource(rop));
    return Rop2Eval<U16>(p, d, PatternDestinationCode(rop));
}

U8 ARGB_DoROP_HD_U8(U8 p, U8 d, U32 rop) {
    FATAL_ASSERT(Rop3IgnoresSource(rop));
    return Rop2Eval<U8>(p, d, PatternDestinationCode(rop));
}
