// Sources of input that lend the bytes they hold ready, so that a reader of a long payload can
// take them in bulk instead of calling pi__GetC for each.
#pragma once
#include "base/pa_value.hpp"
#include "base/types.hpp"

// peek points at the bytes the source holds ready without reading them (0: none ready; the next
// read refills or ends the source). A reader looks at them and then takes what it used with
// pi__GetS(0, nullptr, n), which for n within what was lent moves the input exactly as n calls of
// pi__GetC would. A lender is used only while its getC is pi__GetC (not while a byte handed back
// is pending, nor while another source reads).
using PiPeek = U32 (*)(const U8** bytes);
struct PiLender {
    PiGetC getC;
    PiPeek peek;
};
inline constexpr int kPiLendersMax = 4;
inline PiLender pi_Lenders[kPiLendersMax] = {};

inline void pi_AddLender(PiGetC getC, PiPeek peek) {
    for (PiLender& l : pi_Lenders) {
        if (l.getC == getC) return;
        if (l.getC == nullptr) {
            l = {getC, peek};
            return;
        }
    }
}

// The bytes the current input lends; 0 when it lends none.
inline U32 pi_Peek(const U8** bytes) {
    for (const PiLender& l : pi_Lenders)
        if (l.getC != nullptr && l.getC == pi__GetC) return l.peek(bytes);
    return 0;
}
