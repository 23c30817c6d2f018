// Display-list orders: the byte format shared by the writers, the band store and the executor.
//
// An order is one opcode byte followed by its operands, packed with no gaps and no alignment, so
// an order may begin at any byte. Multi-byte operands are little-endian (Get_U32/Put_U32). The
// whole size of an order, opcode included, is fixed by its opcode (`uwaByteSizeGpOd`).
//
// Operand offsets below are byte offsets within the order (byte 0 is the opcode).
#pragma once
#include "base/types.hpp"

enum DlOpcode : U8 {
    kDlStop = 0,  // end of the list
    kDlJump = 1,  // 1-4 u32 address of the next order (bit 0 ignored)
    kDlNop = 2,
    kDlSetDbmap = 4,   // 1-2 u16 destination pitch (bits); 3-6 u32 end / 4; 7-10 u32 start / 4
    kDlSetSbmap = 5,   // 1-2 u16 source pitch (bits)
    kDlSetPbmap = 6,   // 1-2 u16 tile width; 3-4 u16 tile height; 5-8 u32 tile address / 4
    kDlBoolD = 8,      // 1 u8 destination-only ROP
    kDlBoolSD = 9,     // 1 u8 source ROP
    kDlBoolPD = 10,    // 1 u8 pattern ROP
    kDlBoolSPD = 11,   // 1 u8 source-and-pattern ROP
    kDlSl2bD = 20,     // 1-4 destination; 5-8 u32 scanline table / 2
    kDlSl2bPD = 22,    // 1-4 destination; 5-6 px; 7-8 py; 9-12 u32 scanline table / 2
    kDlBlt2bD = 56,    // 1-4 destination; 5-6 width; 7-8 height
    kDlBlt2bPD = 58,   // ... 9-10 px; 11-12 py
    kDlBlt2bSD = 73,   // ... 9 source first bit; 10-13 source address
    kDlBlt2bSPD = 75,  // ... 9 first bit; 10-13 source; 14-15 px; 16-17 py
    kDlBlt2bXD = 77,   // ... 9 first bit; 10-13 source; 14-15 source pitch; 16-17 scale
    kDlBlt2bXPD = 79,  // as 77, then 18-19 px; 20-21 py
};

inline constexpr int kDlOpcodeCount = 80;

// Size in bytes of the order of each opcode, opcode byte included; 0 for an opcode without an
// order. Opcodes 16 to 63 that are not listed above have sizes but no order in this system: no
// writer emits them and the executor stops at them.
inline constexpr U16 uwaByteSizeGpOd[kDlOpcodeCount] = {
    1,  5,  1,  0,  11, 3,  9,  0,  2,  2,  2,  2,  0,  0,  0,  0,   //  0-15
    11, 0,  15, 9,  9,  0,  13, 0,  0,  0,  0,  0,  0,  0,  0,  0,   // 16-31
    13, 0,  18, 0,  11, 0,  15, 0,  21, 0,  25, 0,  19, 0,  11, 0,   // 32-47
    9,  13, 13, 21, 0,  17, 0,  25, 9,  13, 13, 17, 0,  17, 0,  21,  // 48-63
    0,  0,  0,  0,  0,  0,  0,  0,  0,  14, 0,  18, 0,  18, 0,  22,  // 64-79
};

inline constexpr U32 kDlMaxOrderBytes = 25;

// Orders that draw (and whose destination the band store makes band-relative).
inline constexpr bool dl_IsDrawingOpcode(U8 op) {
    switch (op) {
        case 20:
        case 22:
        case 56:
        case 57:
        case 59:
        case 61:
        case 63:
        case 73:
        case 75:
        case 77:
        case 79: return true;
        default: return false;
    }
}
