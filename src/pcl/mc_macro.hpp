// Macros: definitions recorded by the parser byte by byte, calls, executions and the overlay, the
// macro control commands, and the overlay played at every page eject.
#pragma once
#include "base/types.hpp"

// States of `pi_McState`.
inline constexpr U32 kMcIdle = 0;
inline constexpr U32 kMcDefining = 1;
inline constexpr U32 kMcExecuting = 2;
inline U32 pi_McState = kMcIdle;

// Power-up: no macro; the input hooks read the host channel.
void mc_Initial();
// ESC E: the macro environment and the overlay are reset.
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
