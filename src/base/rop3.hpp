// ROP3: the 8-bit ternary raster operation. Bit p*4 + s*2 + d of the code is the result for the
// pattern bit p, the source bit s and the destination bit d. The rule is the same in every sense
// of "ink" (the display list counts 1 as black, the object list 1 as white); only the codes that
// callers hand in differ. These are the plain forms that every fast evaluator (the display-list
// executor, the object-list evaluators, HP-GL/2 spans) is checked against.
#pragma once
#include <concepts>

#include "base/types.hpp"

// The result bit of the code for one pattern, source and destination bit (each 0 or 1).
constexpr U32 Rop3Bit(U8 rop, U32 p, U32 s, U32 d) { return (rop >> (p * 4 + s * 2 + d)) & 1u; }

// The code applied bit by bit to whole words (or to grey bytes as bit sets).
template <std::unsigned_integral W>
constexpr W Rop3Apply(U8 rop, W p, W s, W d) {
    W result = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((rop >> k) & 1)) continue;
        result |= W((k & 4 ? p : W(~p)) & (k & 2 ? s : W(~s)) & (k & 1 ? d : W(~d)));
    }
    return result;
}

// Does the result depend on the source, or on the pattern?
constexpr bool Rop3UsesSource(U8 rop) { return (((rop >> 2) ^ rop) & 0x33) != 0; }
constexpr bool Rop3UsesPattern(U8 rop) { return (((rop >> 4) ^ rop) & 0x0F) != 0; }
// The operand kind of a code (`ubaSPDRopType`): 1 when it depends on the source, plus 2 when it
// depends on the pattern.
constexpr U8 Rop3Kind(U8 rop) { return U8((Rop3UsesSource(rop) ? 1 : 0) + (Rop3UsesPattern(rop) ? 2 : 0)); }

// The code with the operands that are not fetched fixed at 0.
constexpr U8 Rop3Fold(U8 rop, bool fetchS, bool fetchP) {
    if (!fetchP) rop = U8((rop & 0x0F) | ((rop & 0x0F) << 4));
    if (!fetchS) rop = U8((rop & 0x33) | ((rop & 0x33) << 2));
    return rop;
}
