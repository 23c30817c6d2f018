// The PCL action table: 180 handler entries, indexed by the entry number that the parser's state
// machine selects for a control code or an escape sequence. Every handler takes no arguments and
// returns nothing; it reads its value from pi__ValField and any payload through pi__GetC and
// pi__GetS (pcl/pa_value.hpp).
//
// The handlers belong to many modules; their declarations are gathered here so that the table
// and each module's definition meet in one place.
#pragma once
#include <array>

#include "host/std_types.hpp"

using PaAction = void (*)();
inline constexpr int kPaEntryCount = 180;

// The table in use; tests may swap entries (and restore them).
extern std::array<PaAction, kPaEntryCount> dispatch;
// The table as the interpreter builds it.
extern const std::array<PaAction, kPaEntryCount> kPaDefaultDispatch;

// Entry numbers the parser treats apart.
inline constexpr U16 kEntryEsc_E = 12;
inline constexpr U16 kEntryMacroCtrl = 36;
inline constexpr U16 kEntryPrimSymbolSet = 65;
inline constexpr U16 kEntryPrimFontIdX = 66;
inline constexpr U16 kEntryPrimFontIdLowerX = 67;
inline constexpr U16 kEntryPrimFontDef = 68;
inline constexpr U16 kEntrySecSymbolSet = 86;
inline constexpr U16 kEntrySecFontIdX = 87;
inline constexpr U16 kEntrySecFontIdLowerX = 88;
inline constexpr U16 kEntrySecFontDef = 89;
inline constexpr U16 kEntryBarcode = 179;

// ---- The parser's own handlers ----
void no_act();
void bell();
void paCmdIgnore();
void paCmdSelfTest();   // ESC z
void st_SelfTest();     // the self-test hook

// ---- Cursor movement and control codes ----
void crp_CodeHt();
void crp_CodeLf();
void crp_CodeFf();
void crp_CodeCr();
void crp_CmdHalfLf();
void crp_CmdHMoveCols();
void crp_CmdHMoveDeciPts();
void crp_CmdVMoveRows();
void crp_CmdVMoveDeciPts();
void crp_CmdDisableUnderLine();
void crp_CmdEnableUnderLine();
void crp_CmdPushPop();
void crp_CmdLineTerm();
void crp_CmdEolWrap();
void crp_CmdHMovePUs();
void crp_CmdVMovePUs();

// ---- Job and page control ----
void jpc_CmdClrHoriMargins();
void jpc_CmdReset();
void jpc_CmdLeftMargin();
void jpc_CmdRightMargin();
void jpc_CmdPrintDir();
void jpc_CmdDupPagSideSel();
void jpc_CmdHMI();
void jpc_CmdBinSelect();
void jpc_CmdJobOffset();
void jpc_CmdPageSize();
void jpc_CmdVMI();
void jpc_CmdLineSpacing();
void jpc_CmdTopMargin();
void jpc_CmdTextLength();
void jpc_CmdPaperSource();
void jpc_CmdPerforation();
void jpc_CmdOrientation();
void jpc_CmdPageLength();
void jpc_CmdLeftOffset();
void jpc_CmdCopies();
void jpc_CmdTopOffset();
void jpc_CmdDupControl();
void jpc_CmdUnitOfMeasure();
void jpc_CmdPaperType();
void jpc_CmdCustomWidth();
void jpc_CmdCustomHeight();
void text_parsing_method();

// ---- Macros ----
void mc_CmdMacroCtrl();
void mc_CmdSpfMacroId();

// ---- PCL and HP-GL/2 context exchange ----
void cx_CmdEnterPCL();
void cx_CmdEnterHPGL();
void cx_CmdPlotHoriSize();
void cx_CmdPlotVertSize();
void cx_CmdSetAnchor();
void cx_CmdHoriPictFrame();
void cx_CmdVertPictFrame();

// ---- Status readback ----
void rback_FlushAllPage();
void rback_LocationType();
void rback_LocationUnit();
void rback_InquireEntity();
void rback_FreeSpace();
void rback_Echo();

// ---- Text placement ----
void ptx_CodeBackspace();
void ptx_CodeSpace();
void ptx_CmdDisplayOn();
void ptx_CmdDisplayOff();
void ptx_CmdTransPrintData();

// ---- Font selection, downloads and font control ----
void fc_CmdShiftOut();
void fc_CmdShiftIn();
void fc_CmdBothPitchAct();
void fc_CmdPrimSymbAct();
void fc_CmdAssFontPrim();
void fc_CmdPrimFontDef();
void fc_CmdSymbSetDef();
void fc_CmdActPrimStroke();
void fc_CmdPrimStroke();
void fc_CmdActPrimPitch();
void fc_CmdPrimPitch();
void fc_CmdActPrimSpace();
void fc_CmdPrimSpace();
void fc_CmdActPrimStyle();
void fc_CmdPrimStyle();
void fc_CmdActPrimTypeface();
void fc_CmdPrimTypeface();
void fc_CmdActPrimHeight();
void fc_CmdPrimHeight();
void fc_CmdCharDesc();
void fc_CmdSecSymbAct();
void fc_CmdAssFontSec();
void fc_CmdSecFontDef();
void fc_CmdActSecStroke();
void fc_CmdSecStroke();
void fc_CmdActSecPitch();
void fc_CmdSecPitch();
void fc_CmdActSecSpace();
void fc_CmdSecSpace();
void fc_CmdActSecStyle();
void fc_CmdSecStyle();
void fc_CmdActSecTypeface();
void fc_CmdSecTypeface();
void fc_CmdActSecHeight();
void fc_CmdSecHeight();
void fc_CmdFontDesc();
void fc_CmdSymbSetID();
void fc_CmdSymbSetControl();
void fc_CmdFontId();
void fc_CmdCharId();
void fc_CmdFontControl();

// ---- Raster graphics, rectangles, print model and colour ----
void prc_CmdRasCompress();
void prc_CmdTxferRasterData();
void prc_CmdRasterYOffset();
void prc_CmdStartRaster();
void prc_CmdEndRaster();
void prc_CmdRasPresent();
void prc_CmdRasWidth();
void prc_CmdRasHeight();
void prc_CmdEndRasterWithReset();
void prc_CmdRasResolution();
void pf_CmdWidthPU();
void pf_CmdHeightPU();
void pf_CmdWidthDeci();
void pf_CmdHeightDeci();
void pf_CmdFillArea();
void pm_CmdAreaFillId();
void pm_CmdPtnControl();
void pm_CmdUserDefPtn();
void pm_CmdSetPtnRef();
void pm_CmdSrcTransparency();
void pm_CmdPtnTransparency();
void pm_CmdSelCurPtn();
void pm_CmdROP3();
void pm_CmdPixelPlace();
void color_ConfigImageData();
void color_DriverFunctionConfig();
void color_CmdDestRasHeight();
void color_CmdDestRasWidth();
void color_CmdTxferDataByPlane();
void color_CmdAssignColorIdx();
void color_CmdSetPrimary1();
void color_CmdSetPrimary2();
void color_CmdSetPrimary3();
void color_CmdColorLookupTbl();
void color_CmdDitherMatrix();
void color_CmdSetForecolor();
void color_CmdGammaCorrection();
void color_CmdPalettecontrol();
void color_CmdSetPaletteId();
void color_CmdPushPopPalette();
void color_CmdRenderAlgorithm();
void color_CmdSelectPalette();
void color_CmdSetColorMode();
void color_CmdMonoPrintMode();
void color_CmdViewingIllum();

// ---- Code 39 barcode (ESC * z) ----
void Barcode_draw();
