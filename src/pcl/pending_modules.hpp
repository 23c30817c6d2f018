// Stand-ins for the modules that the job entry, the input channel and the parser call but that
// are not built yet. Each group below belongs to one module; when that module lands, its group is
// deleted here and in pending_modules.cpp (the command handlers are declared in pa_actions.hpp).
//
// Every stand-in is a recorded call: with pending_LogOn set it appends its name, the command
// value and the current input byte to pending_Log, so tests can follow what the interpreter did.
// Apart from that a stand-in does the least the job needs to keep going: a command with a byte
// count reads and drops its payload, ESC % # B and the HP-GL/2 exits switch cx_Mode.
#pragma once
#include <string>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "graphics/pf_fill.hpp"
#include "host/std_types.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/jpc_control.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_value.hpp"

// ---- Call log of the stand-ins ----
struct PendingCall {
    std::string name;
    PiValField value;
    U8 ch;
};
inline bool pending_LogOn = false;
inline std::vector<PendingCall> pending_Log;
// Called by every stand-in (when set) after logging, with the stand-in's name.
inline void (*pending_Hook)(const char* name) = nullptr;
void pending_Record(const char* name, U8 ch);
inline void pending_Record(const char* name) { pending_Record(name, pi_Ch); }

// ---- Macros ----
inline constexpr U32 kMcIdle = 0;
inline constexpr U32 kMcDefining = 1;
inline constexpr U32 kMcExecuting = 2;
inline U32 pi_McState = kMcIdle;
void mc_Initial();
void mc_PutChar(U8 byte);
void mc_CmdStopMacro();

// ---- PCL and HP-GL/2 context exchange ----
inline U16 cx_Mode = 0;
inline U16 cx_TxferCap = 0;
void cx_Reset();

// ---- Status readback ----
void rback_Initial();

// ---- Report pages ----
inline std::string pending_ReportText;   // what the stand-in report builders produce
U32 PrintFontList();
U32 PrintOpcCleaning();
U32 PrintMacroList();
const U8* GetFontListBuffer();
void ReleaseBuffer();

// ---- Hex dump and built-in text ----
[[noreturn]] void pp_HexDumpProcess();
void PrintString(U32 x, U32 y, const char* text);

// ---- Farsi text ----
void Print_Farsi_Char();

// ---- Fonts: font table, symbol sets, current font, glyph cache, permanent and stored fonts ----
inline U16 fm_SymbolSet = 0;
inline U8 ub_do_force_prerend = 0;
inline U32 UserexceptionList = 0;
inline U8 ubFMUVersion = 0;
struct MasterSymbolSetRecord {
    S16 value;
};
inline const MasterSymbolSetRecord gMasternewSymbolSets_oldArabic[1] = {{0}};
inline const MasterSymbolSetRecord gMasternewSymbolSets_oldArabic_hebrewsec[1] = {{0}};
inline const MasterSymbolSetRecord gMasternewSymbolSets_newArabic[1] = {{0}};
inline const MasterSymbolSetRecord* gMasterSymbolSets = nullptr;
void fi_InitFont();
void fiSetDefaultFont();
U8 CheckHebrewFont();
U8 CheckHebrewSecFont();
U8 CheckOcrFont();
U8 CheckArabicFont();
void Alloc_UserExceptList();
void Free_UserExceptList();
void fd_DeleteCache();
void perm_initial();
void Fmu_initial();
void MFree(void* memory);
void ptx_PrintData();

// ---- Raster graphics, print model, patterns and colour ----
inline U32 comp_infonew = 0;
inline U32 linebuffer = 0;
inline U8 ubIsColor = 0;
inline U8 u8IsTxferRaster = 0;
inline void* pPtnHead = nullptr;
inline void* pPtnTail = nullptr;
inline void* pPtnHatchHead = nullptr;
inline void* pPtnHatchTail = nullptr;
struct PaletteStore {
    void* entries;
    U32 count;
};
inline PaletteStore PalStore = {};
inline PaletteStore PalStack = {};
void InitDramPatternArry();
void pm_Initial();
void SetDitherMethod();
void HighAdd_Mask_Initialize();
void prb_Initial();
void Alloc_SeedRow();
void Free_SeedRow();
void prc_Initial();
void PaletteInitial(PaletteStore* store);
void PalStorageFree(PaletteStore* store);
void DeleteAllPtn(void* head, void* tail);
void ColorFeature_Init();
void InitROP3();

// ---- Object-list band renderer ----
struct RunPoolRecord {
    U16 first;
    U16 second;
    U32 bounds[4];
    U16 last;
};
inline RunPoolRecord stRunPool = {};
void ObjectList_Cancel();
void RGB_Page_Initial();
