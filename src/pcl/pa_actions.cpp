/*
 * Turns a sparse list of entry and handler pairs into a full table of 180 function pointers, one
 * for each entry number. The table is built during static initialisation, kept as a constant, and
 * copied into a second, writable table, so changing a slot there leaves the constant as it was.
 * The handlers defined here have empty bodies, apart from the self-test command, which resets the
 * job before and after its hook.
 */
#include "pcl/pa_actions.hpp"

#include "pcl/pending_modules.hpp"

namespace {

// One row of the sparse list. The entry number is used directly as an array index, so it must lie
// in 0 to 179; nothing checks it at run time. Rows may leave gaps, and if two rows gave the same
// number the later one would win.
struct EntryHandler {
    U16 entry;
    PaAction handler;
};

// Every entry that holds something else than no_act.
constexpr EntryHandler kHandlers[] = {
    {2, bell},
    {3, ptx_CodeBackspace},
    {4, crp_CodeHt},
    {5, crp_CodeLf},
    {7, crp_CodeFf},
    {8, crp_CodeCr},
    {9, fc_CmdShiftOut},
    {10, fc_CmdShiftIn},
    {11, jpc_CmdClrHoriMargins},
    {12, jpc_CmdReset},
    {13, crp_CmdHalfLf},
    {14, ptx_CmdDisplayOn},
    {15, ptx_CmdDisplayOff},
    {16, paCmdSelfTest},
    {17, ptx_CodeSpace},
    {18, cx_CmdEnterPCL},
    {19, cx_CmdEnterHPGL},
    {20, paCmdIgnore},
    {22, crp_CmdHMoveCols},
    {23, crp_CmdHMoveDeciPts},
    {24, jpc_CmdLeftMargin},
    {25, jpc_CmdRightMargin},
    {26, jpc_CmdPrintDir},
    {27, crp_CmdVMoveRows},
    {28, crp_CmdVMoveDeciPts},
    {29, jpc_CmdDupPagSideSel},
    {31, crp_CmdDisableUnderLine},
    {32, crp_CmdEnableUnderLine},
    {35, crp_CmdPushPop},
    {36, mc_CmdMacroCtrl},
    {37, mc_CmdSpfMacroId},
    {40, crp_CmdLineTerm},
    {41, jpc_CmdHMI},
    {42, fc_CmdBothPitchAct},
    {43, jpc_CmdBinSelect},
    {44, jpc_CmdJobOffset},
    {45, jpc_CmdPageSize},
    {46, jpc_CmdVMI},
    {47, jpc_CmdLineSpacing},
    {48, jpc_CmdTopMargin},
    {49, jpc_CmdTextLength},
    {50, jpc_CmdPaperSource},
    {51, jpc_CmdPerforation},
    {52, jpc_CmdOrientation},
    {53, jpc_CmdPageLength},
    {54, jpc_CmdLeftOffset},
    {55, jpc_CmdCopies},
    {56, jpc_CmdTopOffset},
    {58, jpc_CmdDupControl},
    {59, ptx_CmdTransPrintData},
    {60, jpc_CmdUnitOfMeasure},
    {61, rback_FlushAllPage},
    {62, crp_CmdEolWrap},
    {65, fc_CmdPrimSymbAct},
    {66, fc_CmdAssFontPrim},
    {67, fc_CmdAssFontPrim},
    {68, fc_CmdPrimFontDef},
    {69, fc_CmdSymbSetDef},
    {71, fc_CmdActPrimStroke},
    {72, fc_CmdPrimStroke},
    {73, fc_CmdActPrimPitch},
    {74, fc_CmdPrimPitch},
    {75, fc_CmdActPrimSpace},
    {76, fc_CmdPrimSpace},
    {77, fc_CmdActPrimStyle},
    {78, fc_CmdPrimStyle},
    {79, fc_CmdActPrimTypeface},
    {80, fc_CmdPrimTypeface},
    {81, fc_CmdActPrimHeight},
    {82, fc_CmdPrimHeight},
    {83, fc_CmdCharDesc},
    {86, fc_CmdSecSymbAct},
    {87, fc_CmdAssFontSec},
    {88, fc_CmdAssFontSec},
    {89, fc_CmdSecFontDef},
    {92, fc_CmdActSecStroke},
    {93, fc_CmdSecStroke},
    {94, fc_CmdActSecPitch},
    {95, fc_CmdSecPitch},
    {96, fc_CmdActSecSpace},
    {97, fc_CmdSecSpace},
    {98, fc_CmdActSecStyle},
    {99, fc_CmdSecStyle},
    {100, fc_CmdActSecTypeface},
    {101, fc_CmdSecTypeface},
    {102, fc_CmdActSecHeight},
    {103, fc_CmdSecHeight},
    {104, fc_CmdFontDesc},
    {107, prc_CmdRasCompress},
    {108, prc_CmdTxferRasterData},
    {109, prc_CmdRasterYOffset},
    {110, fc_CmdSymbSetID},
    {111, fc_CmdSymbSetControl},
    {112, pf_CmdWidthPU},
    {113, pf_CmdHeightPU},
    {114, fc_CmdFontId},
    {115, fc_CmdCharId},
    {116, fc_CmdFontControl},
    {117, pm_CmdAreaFillId},
    {118, pf_CmdWidthDeci},
    {119, cx_CmdPlotHoriSize},
    {120, cx_CmdPlotVertSize},
    {121, pf_CmdFillArea},
    {122, cx_CmdSetAnchor},
    {123, pf_CmdHeightDeci},
    {124, cx_CmdHoriPictFrame},
    {125, cx_CmdVertPictFrame},
    {126, pm_CmdPtnControl},
    {127, pm_CmdUserDefPtn},
    {128, crp_CmdHMovePUs},
    {129, crp_CmdVMovePUs},
    {130, pm_CmdSetPtnRef},
    {132, prc_CmdStartRaster},
    {133, prc_CmdEndRaster},
    {134, prc_CmdRasPresent},
    {135, prc_CmdRasWidth},
    {136, prc_CmdRasHeight},
    {137, prc_CmdEndRasterWithReset},
    {139, prc_CmdRasResolution},
    {141, pm_CmdSrcTransparency},
    {142, pm_CmdPtnTransparency},
    {143, pm_CmdSelCurPtn},
    {144, rback_LocationType},
    {145, rback_LocationUnit},
    {146, rback_InquireEntity},
    {147, rback_FreeSpace},
    {148, rback_Echo},
    {149, pm_CmdROP3},
    {150, pm_CmdPixelPlace},
    {151, jpc_CmdPaperType},
    {152, color_ConfigImageData},
    {153, color_DriverFunctionConfig},
    {154, jpc_CmdCustomWidth},
    {155, jpc_CmdCustomHeight},
    {156, color_CmdDestRasHeight},
    {157, color_CmdDestRasWidth},
    {160, color_CmdTxferDataByPlane},
    {161, color_CmdAssignColorIdx},
    {162, color_CmdSetPrimary1},
    {163, color_CmdSetPrimary2},
    {164, color_CmdSetPrimary3},
    {165, color_CmdColorLookupTbl},
    {166, color_CmdDitherMatrix},
    {167, color_CmdSetForecolor},
    {168, color_CmdGammaCorrection},
    {169, color_CmdPalettecontrol},
    {170, color_CmdSetPaletteId},
    {171, color_CmdPushPopPalette},
    {172, color_CmdRenderAlgorithm},
    {173, color_CmdSelectPalette},
    {174, color_CmdSetColorMode},
    {176, color_CmdMonoPrintMode},
    {177, color_CmdViewingIllum},
    {178, text_parsing_method},
    {179, Barcode_draw},
};

// Fills all slots first because a local std::array of pointers starts with indeterminate values,
// then overwrites those that have a row. For example, {2, bell} puts bell in slot 2, while slots
// 1, 6 and 21 have no row and keep no_act, so no slot is left null.
std::array<PaAction, kPaEntryCount> BuildDispatch() {
    std::array<PaAction, kPaEntryCount> table;
    table.fill(no_act);
    for (const EntryHandler& e : kHandlers) table[e.entry] = e.handler;
    return table;
}

}  // namespace

// Must stay defined above dispatch: globals in one source file are initialised in order of
// definition, and dispatch copies this one.
const std::array<PaAction, kPaEntryCount> kPaDefaultDispatch = BuildDispatch();
// A separate copy of the pointers, so a swapped slot can be restored from the same index of
// kPaDefaultDispatch.
std::array<PaAction, kPaEntryCount> dispatch = kPaDefaultDispatch;

// Gives unused slots a real function to point to, so a caller needs no null test.
void no_act() {}
void bell() {}
// Slot 20 holds this, reached by ESC % K and ESC DEL 0: the parser consumes the sequence and
// nothing else happens.
void paCmdIgnore() {}
void st_SelfTest() {}

void paCmdSelfTest() {
    // While a macro is executing the command has no effect at all: the return comes before the
    // first reset, so neither the job state nor the hook is touched.
    if (pi_McState == kMcExecuting) return;
    // The hook runs between two resets, so it starts from the reset state and whatever it changes
    // in that state does not carry over into the data that follows.
    jpc_CmdReset();
    st_SelfTest();
    jpc_CmdReset();
}
