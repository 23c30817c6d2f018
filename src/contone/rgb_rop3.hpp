// ROP3 on object-list pages: the transparency modes folded into a code before an object is
// recorded, the code for a solid black source, and the evaluators that apply a code to grey
// values (0xFF white, so a 1 bit is white) or whole words.
//
// Every evaluator is one dispatch on the code into a table of per-code formulas made at compile
// time (`Rop3Formula`): the code's two halves (pattern 0 and pattern 1) are functions of source
// and destination, each one of the sixteen two-operand formulas, joined by the pattern bits.
#pragma once
#include <array>
#include <cstddef>
#include <utility>

#include "base/types.hpp"

// The code with the pattern and source transparency modes (0 transparent, 1 opaque; any other
// value counts as opaque) folded in; only the low 8 bits of the code are used.
U32 SetRGBROP3(U32 rop, U32 patternMode, U32 sourceMode);
// The code that gives, for any source, what rop gives for a solid black (all-zero) source. A
// code above 255 is a fatal error.
U32 GetROP_SourceDummy(U32 rop);

// The sixteen functions of two operands a (the higher index bit) and b: bit 2a + b of the code.
template <U8 Code, std::unsigned_integral W>
constexpr W Rop2Formula(W a, W b) {
    static_assert(Code < 16);
    if constexpr (Code == 0x0) return W(0);
    else if constexpr (Code == 0x1) return W(~(a | b));
    else if constexpr (Code == 0x2) return W(~a & b);
    else if constexpr (Code == 0x3) return W(~a);
    else if constexpr (Code == 0x4) return W(a & ~b);
    else if constexpr (Code == 0x5) return W(~b);
    else if constexpr (Code == 0x6) return W(a ^ b);
    else if constexpr (Code == 0x7) return W(~(a & b));
    else if constexpr (Code == 0x8) return W(a & b);
    else if constexpr (Code == 0x9) return W(~(a ^ b));
    else if constexpr (Code == 0xA) return b;
    else if constexpr (Code == 0xB) return W(~a | b);
    else if constexpr (Code == 0xC) return a;
    else if constexpr (Code == 0xD) return W(a | ~b);
    else if constexpr (Code == 0xE) return W(a | b);
    else return W(~W(0));
}

// The formula of a three-operand code: bit 4p + 2s + d.
template <U8 Code, std::unsigned_integral W>
constexpr W Rop3Formula(W s, W p, W d) {
    constexpr U8 kLow = Code & 0x0F, kHigh = Code >> 4;
    if constexpr (kLow == kHigh) {
        return Rop2Formula<kLow, W>(s, d);
    } else {
        const W low = Rop2Formula<kLow, W>(s, d);
        return W(low ^ (p & (low ^ Rop2Formula<kHigh, W>(s, d))));
    }
}

// Codes whose result does not depend on the pattern, or on the source.
constexpr bool Rop3IgnoresPattern(U32 rop) { return rop < 256 && (rop >> 4) == (rop & 0x0F); }
constexpr bool Rop3IgnoresSource(U32 rop) { return rop < 256 && ((rop >> 2) & 0x33) == (rop & 0x33); }

namespace rop3_detail {
template <std::unsigned_integral W>
using Fn = W (*)(W, W, W);
template <std::unsigned_integral W, std::size_t... Codes>
constexpr std::array<Fn<W>, 256> MakeTable(std::index_sequence<Codes...>) {
    return {&Rop3Formula<U8(Codes), W>...};
}
template <std::unsigned_integral W>
inline constexpr std::array<Fn<W>, 256> kTable = MakeTable<W>(std::make_index_sequence<256>());
}  // namespace rop3_detail

// The code applied through the table: source, pattern, destination.
template <std::unsigned_integral W>
inline W Rop3Eval(W s, W p, W d, U8 rop) {
    return rop3_detail::kTable<W>[rop](s, p, d);
}

// The evaluators. Three operands; codes above 255 give 0.
U32 DoROP_SHD(U32 s, U32 p, U32 d, U32 rop);
U32 DoROP_SHD_WORD(U32 s, U32 p, U32 d, U32 rop);  // 16 bits
// Three operands; a code above 255 is a fatal error. With the destination-mask flag set, a
// destination whose bit 7 (the top bit of an aRGB32 pixel's tag) is clear counts as 0.
U32 ARGB_DoROP_SHD_U32(U32 s, U32 p, U32 d, U32 rop, U32 destinationMask);
U8 ARGB_DoROP_SHD_U8(U8 s, U8 p, U8 d, U32 rop);
U16 ARGB_DoROP_SHD_U16(U16 s, U16 p, U16 d, U32 rop);
// Source and destination: only the 16 codes that ignore the pattern; any other is fatal.
U32 ARGB_DoROP_SD_U32(U32 s, U32 d, U32 rop, U32 destinationMask);
U16 ARGB_DoROP_SD_U16(U16 s, U16 d, U32 rop);
U8 ARGB_DoROP_SD_U8(U8 s, U8 d, U32 rop);
// Pattern and destination: only the 16 codes that ignore the source; any other is fatal.
U32 ARGB_DoROP_HD_U32(U32 p, U32 d, U32 rop, U32 destinationMask);
U16 ARGB_DoROP_HD_U16(U16 p, U16 d, U32 rop);
U8 ARGB_DoROP_HD_U8(U8 p, U8 d, U32 rop);
