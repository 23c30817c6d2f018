// The raster-fill pattern store of HP-GL/2 (RF), with the turned copies that pages still use, and
// the PCL user pattern prepared for HP-GL/2 fills.
#pragma once
#include "base/types.hpp"

inline constexpr int kRFPatterns = 16;

// The stored patterns, by pattern number - 1: size in pixels (width 0: the slot is empty).
inline U16 cpi_RFwidth[kRFPatterns] = {};
inline U16 cpi_RFheight[kRFPatterns] = {};

// One turned copy of a pattern: one 64-byte block.
struct RFTrashNode {
    U32 stamp;  // the platform's check-in count + 1 at the last use
    U8 reserved[4];
    U32 image;  // the turned image (arena address): 1 bit a pixel, or grey bytes on object-list pages
    U32 next;   // next node of the pattern's chain or of the trash list (arena address), 0 at the end
    U16 angle;  // degrees
    U16 spare1;
    U16 width, height;
    U16 blocks;  // 64-byte blocks of the image
    U16 spare2;
    U8 kind;  // object-list pages: 0 grey
    U8 spare3[35];
};
static_assert(sizeof(RFTrashNode) == 64);

// The copy of pattern index (number - 1) turned by angle degrees (0, 90, 180, 270): the arena
// address of its node, 0 when the slot is empty. The object-list form holds grey bytes.
U32 rf_getRFptr(U16 index, U16 angle);
U32 rf_getRFptr_obj(U16 index, U16 angle);
// The active PCL user pattern with its tile made for the angle in degrees (display list) or the
// quarter turn (object list): the arena address of its record, 0 when there is none.
U32 rf_getPCLRFptr(U16 id, U16 angle);
U32 GetPCLUserDefPat(U16 turn);
// The colour-mode halftoned image of a slot (index = number - 1): 1, or 0 when it has no pen grid.
U16 MakeRFPattern(U16 index);

// Page release: frees the turned copies no unprinted page uses.
void cpi_rlsRFpage();
