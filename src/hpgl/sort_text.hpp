// The label sorter: places a prepared bitmap glyph (a label character or a round pen-end disc) at
// its HP-GL/2 device position, clipped to the window, painted through the current pattern with the
// working ROP; on the display-list path as glyph orders, on object-list pages as a glyph object.
#pragma once
#include "base/types.hpp"

struct SortTextState {
    // The device position (page pixels) of the glyph's origin.
    S32 cpf_ptx_strx = 0, cpf_ptx_stry = 0;
    // 1 while a round pen-end disc rather than a character is placed.
    U16 sort_RoundTag = 0;
};
inline constinit SortTextState SortText;

// Places the glyph described by the text placement's ptxCh* fields.
void sortTextSorter();
