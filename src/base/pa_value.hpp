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

inline PiValField pi__ValField = {};
inline U32 pi_LValField = 0;  // ESC ) digits beyond 16 bits
inline U8 pi_Ch = 0;          // the byte just read

// Input hooks: the host channel outside macros, the macro text while one plays.
// pi__GetS(mode, buffer, count): mode 1 copies count bytes into buffer, mode 0 drops them.
using PiGetC = U8 (*)();
using PiGetS = void (*)(U32 mode, U8* buffer, U32 count);
inline PiGetC pi__GetC = nullptr;
inline PiGetS pi__GetS = nullptr;

// A byte handed back to the input: the next pi__GetC returns it, then the hook reads on as before.
// Hand-backs nest (a page eject between one and its read may run the overlay, whose text may hand
// back a byte of its own); each is read back in reverse order. Power-up clears them.
inline constexpr int kPiHeldMax = 4;
struct PiHeld {
    PiGetC getC;
    U8 ch;
};
inline PiHeld pi_Held[kPiHeldMax] = {};
inline int pi_HeldCount = 0;

inline U8 pi_TakeHeld() {
    const PiHeld held = pi_Held[--pi_HeldCount];
    pi__GetC = held.getC;
    return held.ch;
}

// False when the hand-backs are nested too deep (the byte is then lost).
inline bool pi_UngetC(U8 ch) {
    if (pi_HeldCount == kPiHeldMax || pi__GetC == nullptr) return false;
    pi_Held[pi_HeldCount++] = {pi__GetC, ch};
    pi__GetC = pi_TakeHeld;
    return true;
}
