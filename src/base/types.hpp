// Basic types of the interpreter and unaligned little-endian field access.
//
// The interpreter was written for a 32-bit little-endian target with an unsigned char. Records,
// display-list orders and tables hold 32-bit addresses (offsets into the job arena, see
// base/arena.hpp); everything here uses fixed-width types so that every layout keeps its size.
#pragma once
#include <cstdint>

using S8 = int8_t;
using U8 = uint8_t;
using S16 = int16_t;
using U16 = uint16_t;
using S32 = int32_t;
using U32 = uint32_t;
using S64 = int64_t;
using U64 = uint64_t;
using std_Boolean = uint8_t;

// Little-endian fields at any byte address (display-list operands, font and glyph records,
// scanline data). Never cast a misaligned pointer: these compile to single loads and stores.
inline U32 Get_U32(const void* address) {
    const U8* p = static_cast<const U8*>(address);
    return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
}
inline U16 Get_U16(const void* address) {
    const U8* p = static_cast<const U8*>(address);
    return U16(p[0] | (p[1] << 8));
}
inline void Put_U32(void* address, U32 value) {
    U8* p = static_cast<U8*>(address);
    p[0] = U8(value);
    p[1] = U8(value >> 8);
    p[2] = U8(value >> 16);
    p[3] = U8(value >> 24);
}
inline void Put_U16(void* address, U16 value) {
    U8* p = static_cast<U8*>(address);
    p[0] = U8(value);
    p[1] = U8(value >> 8);
}

// Big-endian 64-bit words at any byte address: eight bytes of a 1-bit row, its first pixel the
// word's top bit (the painters and the turns shift rows a word at a time).
inline U64 Get_BE64(const void* address) {
    U64 x;
    __builtin_memcpy(&x, address, 8);
    return __builtin_bswap64(x);
}
inline void Put_BE64(void* address, U64 value) {
    value = __builtin_bswap64(value);
    __builtin_memcpy(address, &value, 8);
}
