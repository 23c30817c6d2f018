// The raster-fill pattern store of HP-GL/2 (RF): sixteen patterns of pen numbers, kept as 1-bit
// images (display list), halftoned images of the pens' greys (display list, colour mode) or grey
// bytes (object list); the copies turned for the page's rotation that drawing uses, and the trash
// list through which those copies outlive a cleared pattern until the pages using them are done.
#pragma once
#include "base/types.hpp"

inline constexpr int kRFPatterns = 16;
inline constexpr U16 kRFMaxSide = 4096;
inline constexpr U32 kRFSearchLimit = 32699;  // chain searches give up after this many nodes

// One turned copy: one 64-byte block.
struct RFTrashNode {
    U32 stamp;  // check-in count + 1 at the last use
    U8 reserved[4];
    U32 image;  // the turned image (block memory)
    U32 next;   // next node, 0 at the end
    U16 angle;
    U16 spare18;
    U16 width, height;
    U16 blocks;  // 64-byte blocks of the image (the low 16 bits)
    U16 spare26;
    U8 kind;  // object list: copied from cpi_RFpattype
    U8 form;  // 0 one bit a pixel, 1 one grey byte a pixel
    U8 spare30[34];
};
static_assert(sizeof(RFTrashNode) == 64);

struct RfStoreState {
    // The store, indexed by pattern number - 1. Width 0: the slot is empty.
    U16 cpi_RFwidth[kRFPatterns] = {};
    U16 cpi_RFheight[kRFPatterns] = {};
    U32 cpi_RFPenNum[kRFPatterns] = {};  // pen numbers, a byte a pixel (MAlloc), 0 none

    U32 cpi_RFtrashPtr = 0;
    U16 cpi_stopTrashClean = 0;

    // Module-private
    U32 cpi_RFsourcePtr[kRFPatterns] = {};   // the stored image (block memory), 0 none
    U16 cpi_RFsourceSize[kRFPatterns] = {};  // its 64-byte blocks (the low 16 bits)
    U32 cpi_RFnextPtr[kRFPatterns] = {};     // turned copies, newest first
    U16 cpi_RFOrgWidth[kRFPatterns] = {};    // the pen grid of colour mode
    U16 cpi_RFOrgHeight[kRFPatterns] = {};
    U8 cpi_RFpattype[kRFPatterns] = {};  // object list: 0 grey
    bool rf_SlotGrey[kRFPatterns] = {};  // filled on the object-list path: grey bytes
    U16 cpi_searchRFstate = 1;           // 0 found, 1 not found
    U32 cpi_searchRFptr = 0, cpi_prevRFptr = 0;
    U16 old_sort_angle = 0;

    // The turning work area.
    U16 rf_SrcWidth = 0, rf_SrcHeight = 0, rf_DataWidth = 0, rf_DataHeight = 0;
    U32 rf_SrcPtr = 0, rf_DataPtr = 0;
};
inline constinit RfStoreState RfStore;

void cpi_RF_cmd();
// Empties slot `index` (0 to 15); its turned copies go to the trash list.
void cpi_clearRF(U16 index);
// Empties every slot (RF without parameters, DF, IN).
void cpi_RFdef();
// Up to 32 pixels of RF (1 for a nonzero pen), first in the most significant bit; 0 on an error.
U32 cpi_getBitWord(U32 count);
// The colour-mode halftoned image of a slot (index = number - 1) from its pen grid: 1, or 0
// without a grid or memory.
U16 MakeRFPattern(U16 index);
// The copy of pattern index (number - 1) turned by angle degrees (0, 90, 180, 270): the arena
// address of its node, 0 when the slot is empty. The object-list form holds grey bytes.
U32 rf_getRFptr(U16 index, U16 angle);
U32 rf_getRFptr_obj(U16 index, U16 angle);
// Turns the stored 1-bit image rf_SrcPtr (rf_SrcWidth x rf_SrcHeight) into rf_DataPtr; also -1
// (mirror) and -2 (exchange of x and y on a square).
void rf_Rot(S16 angle);
// Chain searches, at most kRFSearchLimit nodes; results in cpi_searchRF*.
void cpi_searchRFangle(U32 chain, U16 angle);
void cpi_searchRFpage(U32 node, U32 count);
void cpi_searchRFend(U32 node);
// Page release: frees the trash nodes no unreleased page uses.
void cpi_rlsRFpage();
// The active PCL user pattern with its tile made for the angle in degrees (display list) or the
// quarter turn (object list): the arena address of its record, 0 when there is none.
U32 rf_getPCLRFptr(U16 id, U16 angle);
U32 GetPCLUserDefPat(U16 turn);
