/*
 * Records calls instead of doing the work behind them: nearly every function here passes its name
 * to pending_Record, which logs it with the current command value and then calls a hook. Functions
 * for commands with a byte count also consume that payload, so that the parser resumes at the next
 * command and does not read the data as text. A few go further and keep shared state consistent,
 * such as the macro state, the input readers, the mode and the raster flags. The report functions
 * share one buffer that is filled, read and then released.
 */
#include "pcl/pending_modules.hpp"

#include <algorithm>

#include "pcl/crp_mcvar.hpp"
#include "pcl/emu_entry.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/pa_parser.hpp"

void pending_Record(const char* name, U8 ch) {
    // The value is captured here, so a handler has to record before it reads a payload or changes
    // anything the entry should show.
    if (pending_LogOn) pending_Log.push_back({name, pi__ValField, ch});
    // Runs even when logging is off, and after the entry is appended, so a hook can find its own
    // call at the end of the log.
    if (pending_Hook) pending_Hook(name);
}

namespace {
// A command with a byte count: reads and drops the payload its handler will read.
void DropPayload(U16 entry) { pi__GetS(0, nullptr, pa_PayloadCount(entry)); }
}  // namespace

#define PENDING(name) \
    void name() { pending_Record(#name); }
// The entry number selects the payload rule in pa_PayloadCount and must be the one that dispatches
// this handler. Under the kCount rule, for example, a value of 12 drops 12 bytes.
#define PENDING_PAYLOAD(name, entry) \
    void name() {                    \
        pending_Record(#name);       \
        DropPayload(entry);          \
    }

// ---- Macros ----
void mc_Initial() {
    pi_McState = kMcIdle;
    // Both readers are switched together, so single bytes and blocks come from the same source.
    // This happens before recording, so the hook already sees the idle state.
    pi__GetC = hc_GetC;
    pi__GetS = hc_PrcGetS;
    pending_Record("mc_Initial");
}
// The byte goes into the log entry and is kept nowhere else, so nothing is stored for replay.
void mc_PutChar(U8 byte) { pending_Record("mc_PutChar", byte); }
void mc_CmdStopMacro() {
    pi_McState = kMcIdle;
    pi__GetC = hc_GetC;
    pi__GetS = hc_PrcGetS;
    pending_Record("mc_CmdStopMacro");
}
PENDING(mc_CmdMacroCtrl)
PENDING(mc_CmdSpfMacroId)

// ---- PCL and HP-GL/2 context exchange ----
PENDING(cx_Reset)
void cx_CmdEnterPCL() {
    // Recorded before the switch, so the hook still sees the previous mode; cx_CmdEnterHPGL does
    // the same.
    pending_Record("cx_CmdEnterPCL");
    cx_Mode = 0;
}
void cx_CmdEnterHPGL() {
    pending_Record("cx_CmdEnterHPGL");
    cx_Mode = 1;
}
PENDING(cx_CmdPlotHoriSize)
PENDING(cx_CmdPlotVertSize)
PENDING(cx_CmdSetAnchor)
PENDING(cx_CmdHoriPictFrame)
PENDING(cx_CmdVertPictFrame)

// ---- Status readback ----
PENDING(rback_Initial)
PENDING(rback_FlushAllPage)
PENDING(rback_LocationType)
PENDING(rback_LocationUnit)
PENDING(rback_InquireEntity)
PENDING(rback_FreeSpace)
PENDING(rback_Echo)

// ---- Report pages ----
namespace {
// Shared by all three reports: building one replaces the last and can invalidate a pointer
// obtained earlier from GetFontListBuffer.
std::vector<U8> reportBuffer;
U32 BuildReport(const char* name) {
    pending_Record(name);
    reportBuffer.assign(pending_ReportText.begin(), pending_ReportText.end());
    return U32(reportBuffer.size());
}
}  // namespace
U32 PrintFontList() { return BuildReport("PrintFontList"); }
U32 PrintOpcCleaning() { return BuildReport("PrintOpcCleaning"); }
U32 PrintMacroList() { return BuildReport("PrintMacroList"); }
// Call after one of the report functions and use the length it returned, because the pointer may
// be null when the report is empty. It must not be read after ReleaseBuffer.
const U8* GetFontListBuffer() { return reportBuffer.data(); }
void ReleaseBuffer() {
    pending_Record("ReleaseBuffer");
    reportBuffer.clear();
}

// ---- Hex dump and built-in text ----
void pp_HexDumpProcess() {
    pending_Record("pp_HexDumpProcess");
    // The loop has no exit of its own; control leaves only from inside pi__GetC.
    for (;;) pi__GetC();   // the job ends when its data ends
}
void PrintString(U32, U32, const char* text) { pending_Record("PrintString"); }

// ---- Farsi text and barcode ----
PENDING(Print_Farsi_Char)
void Barcode_draw() {
    // ESC * z "*text*" Z: reads what the barcode command reads; draws nothing yet.
    pending_Record("Barcode_draw");
    constexpr int kMaxBarcodeText = 20;
    // Without an opening star the command is abandoned, and the byte just read stays consumed.
    if (pi__GetC() != '*') return;
    for (int n = 0;; ++n) {
        if (pi__GetC() == '*') break;
        // Twenty text bytes are accepted: the star may still arrive at n = 20, but any other byte
        // there, the 21st, is consumed and ends the read.
        if (n == kMaxBarcodeText) return;
    }
    // Takes the one byte after the closing star. For *AB*Z the loop breaks at n = 2 and this reads
    // the Z.
    pi__GetC();
}

// ---- Fonts ----
PENDING(fi_InitFont)
PENDING(fiSetDefaultFont)
U8 CheckHebrewFont() { return 0; }
U8 CheckHebrewSecFont() { return 0; }
U8 CheckOcrFont() { return 0; }
U8 CheckArabicFont() { return 0; }
PENDING(Alloc_UserExceptList)
PENDING(Free_UserExceptList)
PENDING(fd_DeleteCache)
PENDING(perm_initial)
PENDING(Fmu_initial)
void MFree(void*) { pending_Record("MFree"); }
PENDING(ptx_PrintData)
PENDING(ptx_CodeBackspace)
PENDING(ptx_CodeSpace)
PENDING(ptx_CmdDisplayOn)
PENDING(ptx_CmdDisplayOff)
PENDING_PAYLOAD(ptx_CmdTransPrintData, 59)
PENDING(fc_CmdShiftOut)
PENDING(fc_CmdShiftIn)
PENDING(fc_CmdBothPitchAct)
PENDING(fc_CmdPrimSymbAct)
PENDING(fc_CmdAssFontPrim)
PENDING(fc_CmdPrimFontDef)
PENDING_PAYLOAD(fc_CmdSymbSetDef, 69)
PENDING(fc_CmdActPrimStroke)
PENDING(fc_CmdPrimStroke)
PENDING(fc_CmdActPrimPitch)
PENDING(fc_CmdPrimPitch)
PENDING(fc_CmdActPrimSpace)
PENDING(fc_CmdPrimSpace)
PENDING(fc_CmdActPrimStyle)
PENDING(fc_CmdPrimStyle)
PENDING(fc_CmdActPrimTypeface)
PENDING(fc_CmdPrimTypeface)
PENDING(fc_CmdActPrimHeight)
PENDING(fc_CmdPrimHeight)
PENDING_PAYLOAD(fc_CmdCharDesc, 83)
PENDING(fc_CmdSecSymbAct)
PENDING(fc_CmdAssFontSec)
PENDING(fc_CmdSecFontDef)
PENDING(fc_CmdActSecStroke)
PENDING(fc_CmdSecStroke)
PENDING(fc_CmdActSecPitch)
PENDING(fc_CmdSecPitch)
PENDING(fc_CmdActSecSpace)
PENDING(fc_CmdSecSpace)
PENDING(fc_CmdActSecStyle)
PENDING(fc_CmdSecStyle)
PENDING(fc_CmdActSecTypeface)
PENDING(fc_CmdSecTypeface)
PENDING(fc_CmdActSecHeight)
PENDING(fc_CmdSecHeight)
PENDING_PAYLOAD(fc_CmdFontDesc, 104)
PENDING(fc_CmdSymbSetID)
PENDING(fc_CmdSymbSetControl)
PENDING(fc_CmdFontId)
PENDING(fc_CmdCharId)
PENDING(fc_CmdFontControl)

// ---- Raster graphics, print model, patterns and colour ----
PENDING(InitDramPatternArry)
void pm_Initial() {
    pending_Record("pm_Initial");
    McVar.srcTransparency = McVar.ptnTransparency = 0;
    McVar.patternId = 13;   // solid black
    McVar.areaFillId = 0;
}
PENDING(SetDitherMethod)
PENDING(HighAdd_Mask_Initialize)
PENDING(prb_Initial)
PENDING(Alloc_SeedRow)
PENDING(Free_SeedRow)
PENDING(prc_Initial)
void PaletteInitial(PaletteStore*) { pending_Record("PaletteInitial"); }
// Written out because PENDING can only define functions without parameters. The store is neither
// read nor freed, so it stays with the caller.
void PalStorageFree(PaletteStore*) { pending_Record("PalStorageFree"); }
void DeleteAllPtn(void*, void*) { pending_Record("DeleteAllPtn"); }
PENDING(ColorFeature_Init)
void InitROP3() {
    pending_Record("InitROP3");
    McVar.rop3 = 252;
    McVar.hpglRop3 = 234;
    McVar.pixelPlacement = 0;
}
PENDING(prc_CmdRasCompress)
PENDING_PAYLOAD(prc_CmdTxferRasterData, 108)
PENDING(prc_CmdRasterYOffset)
PENDING(prc_CmdStartRaster)
void prc_CmdEndRaster() {
    // Reached by command and also when the parser ends raster graphics implicitly. Both flags are
    // cleared together, so no sent row is still reported once raster is inactive; repeating the
    // call changes neither flag.
    pending_Record("prc_CmdEndRaster");
    McVar.rasterActive = 0;
    u8IsTxferRaster = 0;
}
PENDING(prc_CmdRasPresent)
PENDING(prc_CmdRasWidth)
PENDING(prc_CmdRasHeight)
PENDING(prc_CmdEndRasterWithReset)
PENDING(prc_CmdRasResolution)
PENDING(pm_CmdAreaFillId)
PENDING(pm_CmdPtnControl)
PENDING_PAYLOAD(pm_CmdUserDefPtn, 127)
PENDING(pm_CmdSetPtnRef)
PENDING(pm_CmdSrcTransparency)
PENDING(pm_CmdPtnTransparency)
PENDING(pm_CmdSelCurPtn)
PENDING(pm_CmdROP3)
PENDING(pm_CmdPixelPlace)
PENDING_PAYLOAD(color_ConfigImageData, 152)
PENDING_PAYLOAD(color_DriverFunctionConfig, 153)
PENDING(color_CmdDestRasHeight)
PENDING(color_CmdDestRasWidth)
PENDING_PAYLOAD(color_CmdTxferDataByPlane, 160)
PENDING(color_CmdAssignColorIdx)
PENDING(color_CmdSetPrimary1)
PENDING(color_CmdSetPrimary2)
PENDING(color_CmdSetPrimary3)
PENDING_PAYLOAD(color_CmdColorLookupTbl, 165)
PENDING_PAYLOAD(color_CmdDitherMatrix, 166)
PENDING(color_CmdSetForecolor)
PENDING(color_CmdGammaCorrection)
PENDING(color_CmdPalettecontrol)
PENDING(color_CmdSetPaletteId)
PENDING(color_CmdPushPopPalette)
PENDING(color_CmdRenderAlgorithm)
PENDING(color_CmdSelectPalette)
PENDING(color_CmdSetColorMode)
PENDING(color_CmdMonoPrintMode)
PENDING_PAYLOAD(color_CmdViewingIllum, 177)

// ---- Object-list band renderer ----
PENDING(ObjectList_Cancel)
PENDING(RGB_Page_Initial)
