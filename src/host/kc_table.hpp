// The kernel-call table `apfnRip_IF_KcCalls` and the platform services behind its slots (the
// calling convention and the slot names are in base/kcall.hpp).
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// The table itself (groups 10 and 12 are none).
extern const KcGroup apfnRip_IF_KcCalls[kKcGroupCount];

// ---- State kept by the platform services behind the table ----

struct KcTableState {
    // Pages checked in during the job (cleared at start-up, raised per page by the page hand-over);
    // also the count of printed pages the interpreter is told.
    U32 ulCheckInCount = 0;
    // Block memory in use (bytes) and its peak, kept by Rip_AllocBlock and Rip_FreeBlock.
    U32 ul_remain_mem = 0;
    U32 ul_max_mem = 0;
    // The font ROM image, loaded whole into the job arena on first request: its arena address (0 when
    // it could not be loaded) and its size in bytes, for every reader's bounds checks.
    U32 ulFontRomAddress = 0;
    U32 ulFontRomSize = 0;

    // Module-private
    // The platform's memory record: word 2 free memory (0), word 3 the end of system memory.
    U32 stRipMMInfo[4] = {};
    U32 g_fontRomGeneration = 0;  // the arena the image was read into (or failed to be); 0 none
    char text[32] = {};           // the self-test string last handed out (the caller keeps its address)
};
inline constinit KcTableState KcTable;

// Called by Rip_NotifyNormalExit at the end of every job with the callback's argument.
using RipExitCallback = void (*)(void* argument);

// Band geometry of a page, the service of Common slot 7.
void Rip_PageInfo(U32 paper, U32 resolutionCode, U16* width, U16* height, U32* count);
// Printable band width in bits for a paper at x dpi (custom width in dots for paper 21).
U16 CM_IF_GetFlexBandWidth(U32 paper, U16 customWidth, U32 xDpi, U32 unused);
// Band count for a paper at y dpi (custom length in dots for paper 21).
U32 CM_IF_GetFlexBandNum(U32 paper, U16 customLength, U32 yDpi);
// Loads the font ROM named by "-font" into the job arena on the first call in an arena; the
// image's native address, or nullptr when it cannot be had.
U8* Rip_InstalledFontAddress();
