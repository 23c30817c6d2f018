/*
 * Exchanges two values through pointers, one out-of-line function per numeric type; both pointers
 * must be valid.
 */
#include "hpgl/lib_fixed.hpp"

#include <utility>

#include "base/types.hpp"

void SwapSL(S32* a, S32* b) { std::swap(*a, *b); }
void SwapUL(U32* a, U32* b) { std::swap(*a, *b); }
void SwapFL(float* a, float* b) { std::swap(*a, *b); }
void SwapSW(S16* a, S16* b) { std::swap(*a, *b); }
void SwapUW(U16* a, U16* b) { std::swap(*a, *b); }
