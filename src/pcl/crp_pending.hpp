// Stand-ins: operations of modules that do not exist yet but that the page model, the cursor,
// the page end and the rectangle fill call. Each group moves to its module when that module is
// built; crp_pending.cpp then loses the group.
#pragma once
#include <vector>

#include "host/std_types.hpp"

// Band store and display-list writers.
inline U16 sb__DataExist = 0;                  // 1 once the page holds an order
U16 sb_DataExist();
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

// Job entry, input channel, macros and context exchange.
U32 CheckFMU();
inline U32 hw_SysRamEnd = 0xFFFF0000;
inline constexpr U32 kMcExecuting = 2;
inline U32 pi_McState = 0;
inline U16 cx_Mode = 0;
// Up to max unread bytes of the input, without consuming them.
std::vector<U8> crp_PeekInput(U32 max);
void cx_Reset();
void mc_Reset();
void rback_Initial();
void sb_InitSmartBand(U32 memorySize);

// Raster graphics, print model, colour.
void prb_Paint();
void prb_SetPage();
void InitDramPatternArry();
void pm_Initial();
void prc_Initial();
void InitROP3();
void ColorFeature_Init();
void HighAdd_Mask_Initialize();
void reset_allcount();
void ResetImageCountTable();
inline U32 comp_infonew = 0;
inline U32 linebuffer = 0;
inline U32 crp_PtnRlsPtr = 0;
inline U8 ubIsColor = 0;

// HP-GL/2.
inline U32 scantblptr = 0;
void SL_EndPage();
void SL_BeginPage();
void SetPCLEnvironmentValue(U8 level);
void SetDefaultPCLEnvironmentValue();
void cpg_IN_cmd();

// Macros.
bool mc_OverlayEnabled();
void mc_SetFMUMacroCall(S16 macroId);
// Plays the overlay macro; true when it played.
bool mc_PageMacro();
void mc_DisableMacro();

// Object-list renderer.
void ObjectList_Render_Sender(U32 argument);
void Objectlist_PageInit(U32 bands);

// Fonts, context exchange, footer.
void fm_ChangePclDir();
void fi_Reset();
void fmUpdateFontInfo();
void cx_SetPage();
void PrintFooter();
