// The font attribute record: what a PCL or HP-GL/2 font slot asks for, and the head of every
// font-table entry, so that a selection and an entry are compared and copied as one 28-byte block.
#pragma once
#include <cstddef>

#include "base/types.hpp"

struct FontSelection {
    U16 symbolSet;    // PCL symbol-set value (number x 32 + letter - 64; 277 is 8U)
    U8 spacing;       // 0 fixed, 1 proportional
    U8 orientation;   // 0 .. 3
    U16 pitch;        // character width, 1/2400 inch (informative in a selection)
    U16 height;       // height, 1/2400 inch (informative in a selection)
    U16 style;        // PCL style word
    S8 strokeWeight;  // -7 .. 7
    U8 typefaceLow;   // low byte of the typeface number
    U8 typefaceHigh;  // high byte; 0 in a selection compares the low byte only
    U32 width;        // character width, 1/614400 inch
    U32 height100k;   // height, 1/100000 point
    U32 cpi;          // pitch, 1/100000 characters per inch
};
static_assert(sizeof(FontSelection) == 28);
static_assert(offsetof(FontSelection, width) == 16);

// The font bound to one slot. Addresses are job-arena addresses (0 none).
struct FontSlotState {
    U32 font;          // the FontTabEntry bound to the slot
    U8 isoVariant;     // ISO 7-bit variant to substitute, 0 none
    U8 romanFallback;  // 1 when the slot prints in Roman-8 instead of its own set
    U16 reserved;
    U32 map;    // symbol-set map of a scalable font
    U32 dummy;  // the dummy entry through which a resident face serves the set
};
static_assert(sizeof(FontSlotState) == 16);
