// Stand-ins: operations of modules that do not exist yet but that the page model, the cursor,
// the page end and the rectangle fill call. Each group moves to its module when that module is
// built; crp_pending.cpp then loses the group. (The stand-ins shared with the job entry and the
// parser are in pending_modules.hpp.)
#pragma once
#include <vector>

#include "host/std_types.hpp"
#include "pcl/emu_entry.hpp"
#include "pcl/mm_memory.hpp"
#include "pcl/pending_modules.hpp"
#include "hpgl/cpi_hpgl.hpp"

// Input channel: up to max unread bytes of the input, without consuming them.
std::vector<U8> crp_PeekInput(U32 max);

// Raster graphics, print model.
void prb_Paint();
void prb_SetPage();
void reset_allcount();
void ResetImageCountTable();
inline U32 crp_PtnRlsPtr = 0;

// HP-GL/2.
inline U32 scantblptr = 0;
void SL_EndPage();
void SetPCLEnvironmentValue(U8 level);
void cpg_IN_cmd();

// Macros.
bool mc_OverlayEnabled();
void mc_SetFMUMacroCall(S16 macroId);
// Plays the overlay macro; true when it played.
bool mc_PageMacro();
void mc_DisableMacro();
void mc_Reset();

// Object-list renderer.
void ObjectList_Render_Sender(U32 argument);
void Objectlist_PageInit(U32 bands);

// Fonts, context exchange, footer.
void fm_ChangePclDir();
void fi_Reset();
void fmUpdateFontInfo();
void cx_SetPage();
void PrintFooter();
