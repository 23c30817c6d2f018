// Macros: definitions recorded by the parser byte by byte, calls, executions and the overlay, the
// macro control commands, the overlay played at every page eject, the macro files of the permanent
// store and the macro answers of status readback.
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

// Power-up: no macro; the input hooks read the host channel.
void mc_Initial();
// ESC E: the temporary macros are deleted, the macro ID is 0 and the overlay is disabled.
void mc_Reset();
// Appends a byte to the macro being defined.
void mc_PutChar(U8 byte);
// Ends the definition; the input hooks read the host channel again.
void mc_CmdStopMacro();
void mc_CmdMacroCtrl();   // ESC & f # X
void mc_CmdSpfMacroId();  // ESC & f # Y
// Page eject: the resource-store macro named by the job becomes the overlay when none is enabled;
// then the overlay plays (true when it did).
void mc_SetFMUMacroCall();
bool mc_PageMacro();
// The overlay is disabled (orientation and page set-up).
void mc_DisableMacro();

// The input hooks while a macro plays: the next byte of its text (0 past its end, which ends the
// level), and count bytes copied into buffer (mode nonzero) or dropped.
U8 mc_GetC();
void mc_PrcGetS(U32 mode, U8* buffer, U32 count);

// The lists.
void mcInsMacro(McBlock* macro);
void mcInsMacroFMU(McBlock* macro);
void mcDelMacro(McBlock* macro);
void mcDelMacroFMU(McBlock* macro);
void mc_DelTempMacro();
void mc_DelAllMacro();

// Permanent macros: 1 when the macro has an entry in the permanent table (also for no macro);
// registering one writes its file "<store>/<entry>.mco" before the table names it (no file, no
// entry); reloading the file of entry n (1 when it was read and is sound: the entry then refers
// to the macro, which the loader inserts).
U8 mc_CheckPermMacro(const McBlock* macro);
void mc_SetPermMacro(McBlock* macro);
bool mc_SetMacro2Perm(const McBlock* macro);  // false: no file written (not recorded, or too large)
U8 mc_GetPerm2Macro(U32 entry);

// The resource-store list kept in the storage-device table's header between replays.
void GetMacroInfoFMU();
// Gives the permanent store (fonts/perm_store) what it calls to load, list and replay macros. The
// job entry calls it before the first job of the process; kFresh calls it again.
void mc_InstallStoreCalls();
void PutMacroInfoFMU();
// The macro-list report walks the resource-store macros from the oldest: the oldest, and for a
// macro its ID (flag bit included) through id and the next newer one.
McBlock* GetMacroFMUAddr();
McBlock* GetMacroFMUList(McBlock* macro, U16* id);

// Status readback of the macro list: all, temporary and permanent macros.
void rback_AllMacroResp();
void rback_TempMacroResp();
void rback_PermMacroResp();
