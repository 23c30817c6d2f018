// The value of the command being executed and the input hooks every handler reads through.
#pragma once
#include "base/types.hpp"

inline constexpr U32 kSignNone = 0;
inline constexpr U32 kSignPlus = 1;
inline constexpr U32 kSignMinus = 2;

// 8 bytes: sign code, integer part (65535 on overflow), fraction in 1/10000.
struct PiValField {
    U32 sign;
    U16 integer;
    U16 fraction;
};
static_assert(sizeof(PiValField) == 8);

// Input hooks: the host channel outside macros, the macro text while one plays.
// pi__GetS(mode, buffer, count): mode 1 copies count bytes into buffer, mode 0 drops them.
using PiGetC = U8 (*)();
using PiGetS = void (*)(U32 mode, U8* buffer, U32 count);

// A byte handed back to the input: the next pi__GetC returns it, then the hook reads on as before.
// Hand-backs nest (a page eject between one and its read may run the overlay, whose text may hand
// back a byte of its own); each is read back in reverse order. Power-up clears them.
inline constexpr int kPiHeldMax = 4;
struct PiHeld {
    PiGetC getC;
    U8 ch;
};
// Sources of input that lend the bytes they hold ready, so that a reader of a long payload can
// take them in bulk instead of calling pi__GetC for each. peek points at the bytes the source
// holds ready without reading them (0: none ready; the next read refills or ends the source). A
// reader looks at them and then takes what it used with pi__GetS(0, nullptr, n), which for n
// within what was lent moves the input exactly as n calls of pi__GetC would. A lender is used only
// while its getC is pi__GetC (not while a byte handed back is pending, nor while another source
// reads).
using PiPeek = U32 (*)(const U8** bytes);
struct PiLender {
    PiGetC getC;
    PiPeek peek;
};
inline constexpr int kPiLendersMax = 4;

struct PaValueState {
    PiValField pi__ValField = {};
    U32 pi_LValField = 0;  // ESC ) digits beyond 16 bits
    U8 pi_Ch = 0;          // the byte just read
    PiGetC pi__GetC = nullptr;
    PiGetS pi__GetS = nullptr;
    int pi_HeldCount = 0;

    // Module-private
    PiHeld pi_Held[kPiHeldMax] = {};
    PiLender pi_Lenders[kPiLendersMax] = {};
};
inline constinit PaValueState PaValue;

inline U8 pi_TakeHeld() {
    const PiHeld held = PaValue.pi_Held[--PaValue.pi_HeldCount];
    PaValue.pi__GetC = held.getC;
    return held.ch;
}

// False when the hand-backs are nested too deep (the byte is then lost).
inline bool pi_UngetC(U8 ch) {
    if (PaValue.pi_HeldCount == kPiHeldMax || PaValue.pi__GetC == nullptr) return false;
    PaValue.pi_Held[PaValue.pi_HeldCount++] = {PaValue.pi__GetC, ch};
    PaValue.pi__GetC = pi_TakeHeld;
    return true;
}

inline void pi_AddLender(PiGetC getC, PiPeek peek) {
    for (PiLender& l : PaValue.pi_Lenders) {
        if (l.getC == getC) return;
        if (l.getC == nullptr) {
            l = {getC, peek};
            return;
        }
    }
}

// The bytes the current input lends; 0 when it lends none.
inline U32 pi_Peek(const U8** bytes) {
    for (const PiLender& l : PaValue.pi_Lenders)
        if (l.getC != nullptr && l.getC == PaValue.pi__GetC) return l.peek(bytes);
    return 0;
}
