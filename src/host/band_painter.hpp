// The display-list executor: runs one band's display list into its 1-bit band image.
//
// A list is a chain of orders (band/dl_orders.hpp) that starts with a prologue setting the
// destination image (order 4) and the destination-only ROP (order 8). Each drawing order sets,
// for every pixel it covers, D = ROP3(P, S, D): bit p*4 + s*2 + d of the order's ROP register,
// with the pattern tile P, the source bitmap S and the destination D it fetches (an operand the
// order does not fetch counts as 0). 1 is black; pixel 0 of a row is bit 7 of its first byte.
//
// The executor is safe against any list: an opcode without an order stops the run, every write
// is clipped to the destination start/end registers, an operand area (source, tile, scanline
// table) that is not arena memory makes its order draw nothing, and a chain of jumps that loops
// ends after more jumps than the arena has command blocks.
#pragma once
#include "base/types.hpp"

// Runs the list that starts at the arena address until a stop order; nothing for 0.
void IRSWGEU_Render(U32 listAddress);

// The same list run pixel by pixel: the plain form of the rules, which the word-wise executor
// above is checked against. Slow; for tests.
void IRSWGEU_RenderReference(U32 listAddress);

// Reverses the byte order of a 32-bit word.
U32 BigToLittle(U32 word);
