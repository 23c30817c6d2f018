// The macro state: whether a macro is being defined or played (`pi_McState`, which the parser,
// text and raster graphics read), the playback stacks, the macro lists and the print environment
// saved for each level. The macro commands (pcl/job/mc_macro) keep it and register it.
//
// A macro is a chain of 256-byte blocks of block memory; its first block carries the list links
// and the ID. Links inside blocks are job-arena addresses (0 none).
#pragma once
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"

// States of `pi_McState`.
inline constexpr U32 kMcIdle = 0;
inline constexpr U32 kMcDefining = 1;
inline constexpr U32 kMcExecuting = 2;

// One block of macro text.
inline constexpr U32 mcTextLength = 256;  // bytes of a block
inline constexpr U32 kMcTextBytes = 238;  // text bytes of a block
inline constexpr U16 kMcTemporary = 0x8000;
inline constexpr U16 kMcIdMask = 0x7FFF;
struct McBlock {
    U32 next;        // next (older) macro of the list; first block only
    U32 prev;        // previous (newer) macro of the list; first block only
    U32 textLength;  // text bytes in this block: 238 in every block but the last
    U32 nextText;    // the next block of the same macro, 0 in the last
    U16 id;          // bits 0-14 the ID, bit 15 set for a temporary macro; first block only
    U8 text[kMcTextBytes];
};
static_assert(sizeof(McBlock) == mcTextLength);

// Playback: three levels on each of two stacks, one for execute and call, one for the overlay.
inline constexpr U16 kMcExecute = 2;
inline constexpr U16 kMcCall = 3;
inline constexpr U16 kMcOverlay = 11;
inline constexpr int kMcStackDepth = 3;
struct McLevel {
    U16 kind;    // kMcExecute, kMcCall or kMcOverlay
    U32 offset;  // text offset within the block being read
    U32 block;   // the block being read
    U32 macro;   // the macro's first block
};

inline constexpr int kMcPaSlots = 2 * kMcStackDepth;

struct McMacroState {
    U32 pi_McState = kMcIdle;

    McLevel mcExeCallStack[kMcStackDepth] = {};
    McLevel mcOverlayStack[kMcStackDepth] = {};
    McLevel* mcStack = mcExeCallStack;  // the stack in use
    S16 mcStackIx = -1;                 // its top, -1 when empty

    // The job's macros (temporary and permanent) and the macros of the resource-store replay, each
    // list from the newest to the oldest.
    McBlock* mcFirstMacro = nullptr;
    McBlock* mcLastMacro = nullptr;
    U16 mcMacroNo = 0;
    McBlock* mcFirstMacroFMU = nullptr;
    McBlock* mcLastMacroFMU = nullptr;
    U16 mcMacroNoFMU = 0;

    McBlock* mcBufferPtr = nullptr;   // the current macro: found by ID, or being defined
    McBlock* mcBlockPtr = nullptr;    // the block being written or read
    U32 mcCount = 0;                  // text bytes in the block being written
    McBlock* mcOverlayPtr = nullptr;  // the overlay macro, none when disabled
    U8 mc_PageMacExe = 0;             // 1 while the overlay is drawn

    // The parser's escape state kept for every live playback level: {pa_TerminateFlag, pa_GroupFlag,
    // pa_EscFlag, paEntryNo}.
    U16 mc_PaStatus[kMcPaSlots][4] = {};
    U16 mc_PaIndex = 0;

    // The print environment saved for each call and overlay level (block memory, taken at power-up).
    TY_MCVAR* mcEnvSave = nullptr;

    // Module-private
    // What the overlay interrupted: the input, the macro state and the call stack in use, given back
    // when the overlay's last level ends.
    struct Interrupted {
        U32 state;
        PiGetC getC;
        PiGetS getS;
        McBlock* buffer;
        McBlock* block;
        U32 count;
        McLevel* stack;
        S16 stackIx;
    };
    Interrupted g_interrupted = {};
    bool g_overlayLive = false;  // the overlay's first level has not ended yet
};
inline constinit McMacroState McMacro;
