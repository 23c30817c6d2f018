// Macros: definitions recorded by the parser byte by byte, calls, executions and the overlay, the
// macro control commands, the overlay played at every page eject, the macro files of the permanent
// store and the macro answers of status readback.
//
// The macro state and the layout of a macro's blocks are the record of base/macro_state.hpp, which
// this module registers.
#pragma once
#include "base/macro_state.hpp"
#include "base/types.hpp"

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
