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
