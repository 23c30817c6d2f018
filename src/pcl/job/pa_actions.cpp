#include "pcl/job/pa_actions.hpp"

#include <cstddef>
#include <iterator>

#include "base/hooks.hpp"
#include "base/macro_state.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/pm_userpattern.hpp"
#include "graphics/prc_raster.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/farsi_barcode.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/jpc_control.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/job/pp_hexdump.hpp"
#include "pcl/job/rback_readback.hpp"
#include "pcl/pa_parser.hpp"

// The parser's direct calls: the text loop and the control codes it runs without the table, and
// what it asks of the layers above it.
const PaDirectCalls kPaDirectCalls = {
    ptx_PrintData,
    ptx_CodeSpace,
    ptx_CodeBackspace,
    crp_CodeHt,
    crp_CodeLf,
    crp_CodeFf,
    crp_CodeCr,
    fc_CmdShiftOut,
    fc_CmdShiftIn,
    Print_Farsi_Char,
    prc_CmdEndRaster,
    Barcode_draw,
    jpc_CmdReset,
    mc_PutChar,
    mc_CmdStopMacro,
    pp_HexDumpProcess,
    Emulation_Change,
    [] { return FmCurrent.fm_SymbolSet == kFarsiSymbolSet; },
    [] { return PrcRaster.u8IsTxferRaster == 1; },
    CheckFMU,
    ExitPCL5E,
};

namespace {

#define ACT(entry, handler) \
    PaCommand { entry, handler, #handler }

// clang-format off
constexpr PaCommand kCommands[] = {
    ACT(1, no_act),                             // NUL
    ACT(2, bell),                               // BEL
    ACT(3, ptx_CodeBackspace),                  // BS
    ACT(4, crp_CodeHt),                         // HT
    ACT(5, crp_CodeLf),                         // LF
    ACT(6, no_act),                             // VT
    ACT(7, crp_CodeFf),                         // FF
    ACT(8, crp_CodeCr),                         // CR
    ACT(9, fc_CmdShiftOut),                     // SO
    ACT(10, fc_CmdShiftIn),                     // SI
    ACT(11, jpc_CmdClrHoriMargins),             // ESC 9
    ACT(12, jpc_CmdReset),                      // ESC E
    ACT(13, crp_CmdHalfLf),                     // ESC =
    ACT(14, ptx_CmdDisplayOn),                  // ESC Y
    ACT(15, ptx_CmdDisplayOff),                 // ESC Z
    ACT(16, paCmdSelfTest),                     // ESC z
    ACT(17, ptx_CodeSpace),                     // ESC SP
    ACT(18, cx_CmdEnterPCL),                    // ESC % A
    ACT(19, cx_CmdEnterHPGL),                   // ESC % B
    ACT(20, paCmdIgnore),                       // ESC % K, ESC DEL 0
    ACT(22, crp_CmdHMoveCols),                  // ESC & a C
    ACT(23, crp_CmdHMoveDeciPts),               // ESC & a H
    ACT(24, jpc_CmdLeftMargin),                 // ESC & a L
    ACT(25, jpc_CmdRightMargin),                // ESC & a M
    ACT(26, jpc_CmdPrintDir),                   // ESC & a P
    ACT(27, crp_CmdVMoveRows),                  // ESC & a R
    ACT(28, crp_CmdVMoveDeciPts),               // ESC & a V
    ACT(29, jpc_CmdDupPagSideSel),              // ESC & a G
    ACT(31, crp_CmdDisableUnderLine),           // ESC & d @
    ACT(32, crp_CmdEnableUnderLine),            // ESC & d D
    ACT(35, crp_CmdPushPop),                    // ESC & f S
    ACT(36, mc_CmdMacroCtrl),                   // ESC & f X
    ACT(37, mc_CmdSpfMacroId),                  // ESC & f Y
    ACT(40, crp_CmdLineTerm),                   // ESC & k G
    ACT(41, jpc_CmdHMI),                        // ESC & k H
    ACT(42, fc_CmdBothPitchAct),                // ESC & k S
    ACT(43, jpc_CmdBinSelect),                  // ESC & l G
    ACT(44, jpc_CmdJobOffset),                  // selected by no sequence
    ACT(45, jpc_CmdPageSize),                   // ESC & l A
    ACT(46, jpc_CmdVMI),                        // ESC & l C
    ACT(47, jpc_CmdLineSpacing),                // ESC & l D
    ACT(48, jpc_CmdTopMargin),                  // ESC & l E
    ACT(49, jpc_CmdTextLength),                 // ESC & l F
    ACT(50, jpc_CmdPaperSource),                // ESC & l H
    ACT(51, jpc_CmdPerforation),                // ESC & l L
    ACT(52, jpc_CmdOrientation),                // ESC & l O
    ACT(53, jpc_CmdPageLength),                 // ESC & l P
    ACT(54, jpc_CmdLeftOffset),                 // ESC & l U
    ACT(55, jpc_CmdCopies),                     // ESC & l X
    ACT(56, jpc_CmdTopOffset),                  // ESC & l Z
    ACT(57, no_act),                            // ESC & l W
    ACT(58, jpc_CmdDupControl),                 // ESC & l S
    ACT(59, ptx_CmdTransPrintData),             // ESC & p X
    ACT(60, jpc_CmdUnitOfMeasure),              // ESC & u D
    ACT(61, rback_FlushAllPage),                // ESC & r F
    ACT(62, crp_CmdEolWrap),                    // ESC & s C
    ACT(65, fc_CmdPrimSymbAct),                 // ESC ( <designator>
    ACT(66, fc_CmdAssFontPrim),                 // ESC ( X
    ACT(67, fc_CmdAssFontPrim),                 // ESC ( x
    ACT(68, fc_CmdPrimFontDef),                 // ESC ( @
    ACT(69, fc_CmdSymbSetDef),                  // ESC ( f W
    ACT(71, fc_CmdActPrimStroke),               // ESC ( s B
    ACT(72, fc_CmdPrimStroke),                  // ESC ( s b
    ACT(73, fc_CmdActPrimPitch),                // ESC ( s H
    ACT(74, fc_CmdPrimPitch),                   // ESC ( s h
    ACT(75, fc_CmdActPrimSpace),                // ESC ( s P
    ACT(76, fc_CmdPrimSpace),                   // ESC ( s p
    ACT(77, fc_CmdActPrimStyle),                // ESC ( s S
    ACT(78, fc_CmdPrimStyle),                   // ESC ( s s
    ACT(79, fc_CmdActPrimTypeface),             // ESC ( s T
    ACT(80, fc_CmdPrimTypeface),                // ESC ( s t
    ACT(81, fc_CmdActPrimHeight),               // ESC ( s V
    ACT(82, fc_CmdPrimHeight),                  // ESC ( s v
    ACT(83, fc_CmdCharDesc),                    // ESC ( s W, ESC ( s w
    ACT(86, fc_CmdSecSymbAct),                  // ESC ) <designator>
    ACT(87, fc_CmdAssFontSec),                  // ESC ) X
    ACT(88, fc_CmdAssFontSec),                  // ESC ) x
    ACT(89, fc_CmdSecFontDef),                  // ESC ) @
    ACT(92, fc_CmdActSecStroke),                // ESC ) s B
    ACT(93, fc_CmdSecStroke),                   // ESC ) s b
    ACT(94, fc_CmdActSecPitch),                 // ESC ) s H
    ACT(95, fc_CmdSecPitch),                    // ESC ) s h
    ACT(96, fc_CmdActSecSpace),                 // ESC ) s P
    ACT(97, fc_CmdSecSpace),                    // ESC ) s p
    ACT(98, fc_CmdActSecStyle),                 // ESC ) s S
    ACT(99, fc_CmdSecStyle),                    // ESC ) s s
    ACT(100, fc_CmdActSecTypeface),             // ESC ) s T
    ACT(101, fc_CmdSecTypeface),                // ESC ) s t
    ACT(102, fc_CmdActSecHeight),               // ESC ) s V
    ACT(103, fc_CmdSecHeight),                  // ESC ) s v
    ACT(104, fc_CmdFontDesc),                   // ESC ) s W, ESC ) s w
    ACT(107, prc_CmdRasCompress),               // ESC * b M
    ACT(108, prc_CmdTxferRasterData),           // ESC * b W
    ACT(109, prc_CmdRasterYOffset),             // ESC * b Y, ESC * r Y
    ACT(110, fc_CmdSymbSetID),                  // ESC * c R
    ACT(111, fc_CmdSymbSetControl),             // ESC * c S
    ACT(112, pf_CmdWidthPU),                    // ESC * c A
    ACT(113, pf_CmdHeightPU),                   // ESC * c B
    ACT(114, fc_CmdFontId),                     // ESC * c D
    ACT(115, fc_CmdCharId),                     // ESC * c E
    ACT(116, fc_CmdFontControl),                // ESC * c F
    ACT(117, pm_CmdAreaFillId),                 // ESC * c G
    ACT(118, pf_CmdWidthDeci),                  // ESC * c H
    ACT(119, cx_CmdPlotHoriSize),               // ESC * c K
    ACT(120, cx_CmdPlotVertSize),               // ESC * c L
    ACT(121, pf_CmdFillArea),                   // ESC * c P
    ACT(122, cx_CmdSetAnchor),                  // ESC * c T
    ACT(123, pf_CmdHeightDeci),                 // ESC * c V
    ACT(124, cx_CmdHoriPictFrame),              // ESC * c X
    ACT(125, cx_CmdVertPictFrame),              // ESC * c Y
    ACT(126, pm_CmdPtnControl),                 // ESC * c Q
    ACT(127, pm_CmdUserDefPtn),                 // ESC * c W
    ACT(128, crp_CmdHMovePUs),                  // ESC * p X
    ACT(129, crp_CmdVMovePUs),                  // ESC * p Y
    ACT(130, pm_CmdSetPtnRef),                  // ESC * p R
    ACT(132, prc_CmdStartRaster),               // ESC * r A
    ACT(133, prc_CmdEndRaster),                 // ESC * r B
    ACT(134, prc_CmdRasPresent),                // ESC * r F
    ACT(135, prc_CmdRasWidth),                  // ESC * r S
    ACT(136, prc_CmdRasHeight),                 // ESC * r T
    ACT(137, prc_CmdEndRasterWithReset),        // ESC * r C
    ACT(139, prc_CmdRasResolution),             // ESC * t R
    ACT(141, pm_CmdSrcTransparency),            // ESC * v N
    ACT(142, pm_CmdPtnTransparency),            // ESC * v O
    ACT(143, pm_CmdSelCurPtn),                  // ESC * v T
    ACT(144, rback_LocationType),               // ESC * s T
    ACT(145, rback_LocationUnit),               // ESC * s U
    ACT(146, rback_InquireEntity),              // ESC * s I
    ACT(147, rback_FreeSpace),                  // ESC * s M
    ACT(148, rback_Echo),                       // ESC * s X
    ACT(149, pm_CmdROP3),                       // ESC * l O
    ACT(150, pm_CmdPixelPlace),                 // ESC * l R
    ACT(151, jpc_CmdPaperType),                 // ESC & n W
    ACT(152, color_ConfigImageData),            // ESC * v W
    ACT(153, color_DriverFunctionConfig),       // ESC * o W
    ACT(154, jpc_CmdCustomWidth),               // ESC & f I
    ACT(155, jpc_CmdCustomHeight),              // ESC & f J
    ACT(156, color_CmdDestRasHeight),           // ESC * t V
    ACT(157, color_CmdDestRasWidth),            // ESC * t H
    ACT(160, color_CmdTxferDataByPlane),        // ESC * b V
    ACT(161, color_CmdAssignColorIdx),          // ESC * v I
    ACT(162, color_CmdSetPrimary1),             // ESC * v A
    ACT(163, color_CmdSetPrimary2),             // ESC * v B
    ACT(164, color_CmdSetPrimary3),             // ESC * v C
    ACT(165, color_CmdColorLookupTbl),          // ESC * l W
    ACT(166, color_CmdDitherMatrix),            // ESC * m W
    ACT(167, color_CmdSetForecolor),            // ESC * v S
    ACT(168, color_CmdGammaCorrection),         // ESC * t I
    ACT(169, color_CmdPalettecontrol),          // ESC & p C
    ACT(170, color_CmdSetPaletteId),            // ESC & p I
    ACT(171, color_CmdPushPopPalette),          // ESC * p P
    ACT(172, color_CmdRenderAlgorithm),         // ESC * t J
    ACT(173, color_CmdSelectPalette),           // ESC & p S
    ACT(174, color_CmdSetColorMode),            // ESC * r U
    ACT(176, color_CmdMonoPrintMode),           // ESC & b M
    ACT(177, color_CmdViewingIllum),            // ESC * i W, ESC & t W
    ACT(178, text_parsing_method),              // ESC * i P, ESC & t P
    ACT(179, Barcode_draw),                     // ESC * z (run at once by the parser)
};
// clang-format on
#undef ACT

// Entries in ascending order, each within the table and once.
constexpr bool TableIsSound() {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        const PaCommand& c = kCommands[i];
        if (c.entry == 0 || c.entry >= kPaEntryCount) return false;
        if (i != 0 && c.entry <= kCommands[i - 1].entry) return false;
    }
    return true;
}
static_assert(TableIsSound());

constexpr std::array<PaAction, kPaEntryCount> BuildDispatch() {
    std::array<PaAction, kPaEntryCount> table{};
    table.fill(no_act);
    for (const PaCommand& c : kCommands) table[c.entry] = c.handler;
    return table;
}

// The entries that the parser's header names run what their names say.
constexpr bool Names(U16 entry, PaAction handler) {
    for (const PaCommand& c : kCommands)
        if (c.entry == entry) return c.handler == handler;
    return false;
}
static_assert(Names(kEntryEsc_E, jpc_CmdReset) && Names(kEntryMacroCtrl, mc_CmdMacroCtrl));
static_assert(Names(kEntryEscDel0, paCmdIgnore));
static_assert(Names(kEntryTransPrintData, ptx_CmdTransPrintData) && Names(kEntryPaperType, jpc_CmdPaperType));
static_assert(Names(kEntryPrimSymbolSet, fc_CmdPrimSymbAct) && Names(kEntrySecSymbolSet, fc_CmdSecSymbAct));
static_assert(Names(kEntryPrimFontIdX, fc_CmdAssFontPrim) &&
              Names(kEntryPrimFontIdLowerX, fc_CmdAssFontPrim));
static_assert(Names(kEntrySecFontIdX, fc_CmdAssFontSec) && Names(kEntrySecFontIdLowerX, fc_CmdAssFontSec));
static_assert(Names(kEntryPrimFontDef, fc_CmdPrimFontDef) && Names(kEntrySecFontDef, fc_CmdSecFontDef));
static_assert(Names(kEntrySymbSetDef, fc_CmdSymbSetDef) && Names(kEntryCharDesc, fc_CmdCharDesc));
static_assert(Names(kEntryFontDesc, fc_CmdFontDesc) && Names(kEntryTxferRasterData, prc_CmdTxferRasterData));
static_assert(Names(kEntryUserDefPtn, pm_CmdUserDefPtn) &&
              Names(kEntryConfigImageData, color_ConfigImageData));
static_assert(Names(kEntryDriverFunctionConfig, color_DriverFunctionConfig));
static_assert(Names(kEntryTxferDataByPlane, color_CmdTxferDataByPlane));
static_assert(Names(kEntryColorLookupTbl, color_CmdColorLookupTbl) &&
              Names(kEntryDitherMatrix, color_CmdDitherMatrix));
static_assert(Names(kEntryViewingIllum, color_CmdViewingIllum));

}  // namespace

const std::span<const PaCommand> kPaCommands = kCommands;
const std::array<PaAction, kPaEntryCount> kPaDefaultDispatch = BuildDispatch();
PaActionsState PaActions;

const PaCommand* pa_CommandOf(U16 entry) {
    for (const PaCommand& c : kCommands)
        if (c.entry == entry) return &c;
    return nullptr;
}

void no_act() {}
void bell() {}
void paCmdIgnore() {}
void st_SelfTest() {}

void paCmdSelfTest() {
    if (McMacro.pi_McState == kMcExecuting) return;
    jpc_CmdReset();
    st_SelfTest();
    jpc_CmdReset();
}

void pa_InstallActions() {
    PaParser.paDirect = kPaDirectCalls;
    PaParser.paDispatch = PaActions.dispatch.data();
}

// kFresh rank: the parser's state is restored (to no calls) before this puts them back.
const ModuleHooks kHooks("pa_actions", {
    FRESH_HOOK(PaActions),
    HOOK(kFresh, kFreshSetUp, pa_InstallActions),
});
