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

// Band store and display-list writers.
U32 sb_EndPage();
void sb_InitPage();
void sb_InitFlexBandWidth(U16 width);
U32 CheckDuplexSet();
U32 sb_DisplayList();                          // arena address of the page's band list
U32 Get_pstCurrent();
U32 sb_PageImageTable();                       // arena address of `pastPageImage`
void InitMmVariable();
void sp_ReleaseBand(void* pageControlBlock, U32 band);
void sp_ReleasePage(void* pageControlBlock);
void AllocateBandMemory_obj();
void dl_SET_BOOL_D(U32 flag, U32 firstBand, U32 lastBand);
void Blt2bb_d(U32 x, U32 y, U32 width, U32 height);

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
