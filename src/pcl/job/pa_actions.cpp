#include "pcl/job/pa_actions.hpp"

#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "base/hooks.hpp"
#include "base/macro_state.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fd_control.hpp"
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

// The parser's direct calls: the text loop and the control codes it runs without the table.
const PaDirectCalls kPaDirectCalls = {
    ptx_PrintData, ptx_CodeSpace,  ptx_CodeBackspace, crp_CodeHt,        crp_CodeLf,       crp_CodeFf,
    crp_CodeCr,    fc_CmdShiftOut, fc_CmdShiftIn,     Print_Farsi_Char,  prc_CmdEndRaster, Barcode_draw,
    jpc_CmdReset,  mc_PutChar,     mc_CmdStopMacro,   pp_HexDumpProcess, Emulation_Change,
};

namespace {

using enum PaPayload;
constexpr bool kKeep = true;  // the command keeps raster graphics active (colour mode 1)

// Introducers of the commands that no sequence selects by a letter.
constexpr std::string_view kNever = "-";     // selected by nothing
constexpr std::string_view kBarcode = "*z";  // ESC * z: run at once by the parser

#define PA(introducer, letter, entry, handler, ...) \
    PaCommand { introducer, U8(letter), entry, handler, #handler __VA_OPT__(, ) __VA_ARGS__ }

// clang-format off
constexpr PaCommand kCommands[] = {
    PA(kPaControl, 0x00, 1, no_act),                   // NUL
    PA(kPaControl, 0x07, 2, bell),                     // BEL
    PA(kPaControl, 0x08, 3, ptx_CodeBackspace),        // BS
    PA(kPaControl, 0x09, 4, crp_CodeHt),               // HT
    PA(kPaControl, 0x0A, 5, crp_CodeLf),               // LF
    PA(kPaControl, 0x0B, 6, no_act),                   // VT
    PA(kPaControl, 0x0C, 7, crp_CodeFf),               // FF
    PA(kPaControl, 0x0D, 8, crp_CodeCr),               // CR
    PA(kPaControl, 0x0E, 9, fc_CmdShiftOut),           // SO
    PA(kPaControl, 0x0F, 10, fc_CmdShiftIn),           // SI
    PA("", '9', 11, jpc_CmdClrHoriMargins),
    PA("", 'E', 12, jpc_CmdReset),
    PA("", '=', 13, crp_CmdHalfLf),
    PA("", 'Y', 14, ptx_CmdDisplayOn),
    PA("", 'Z', 15, ptx_CmdDisplayOff),
    PA("", 'z', 16, paCmdSelfTest),
    PA("", ' ', 17, ptx_CodeSpace),
    PA("%", 'A', 18, cx_CmdEnterPCL),
    PA("%", 'B', 19, cx_CmdEnterHPGL),
    PA("%", 'K', 20, paCmdIgnore),
    PA("\x7f", '0', 20, paCmdIgnore),                  // ESC DEL 0
    PA("&a", 'C', 22, crp_CmdHMoveCols),
    PA("&a", 'H', 23, crp_CmdHMoveDeciPts),
    PA("&a", 'L', 24, jpc_CmdLeftMargin),
    PA("&a", 'M', 25, jpc_CmdRightMargin),
    PA("&a", 'P', 26, jpc_CmdPrintDir),
    PA("&a", 'R', 27, crp_CmdVMoveRows),
    PA("&a", 'V', 28, crp_CmdVMoveDeciPts),
    PA("&a", 'G', 29, jpc_CmdDupPagSideSel),
    PA("&d", '@', 31, crp_CmdDisableUnderLine),
    PA("&d", 'D', 32, crp_CmdEnableUnderLine),
    PA("&f", 'S', 35, crp_CmdPushPop),
    PA("&f", 'X', 36, mc_CmdMacroCtrl),
    PA("&f", 'Y', 37, mc_CmdSpfMacroId),
    PA("&k", 'G', 40, crp_CmdLineTerm),
    PA("&k", 'H', 41, jpc_CmdHMI),
    PA("&k", 'S', 42, fc_CmdBothPitchAct),
    PA("&l", 'G', 43, jpc_CmdBinSelect),
    PA(kNever, 0, 44, jpc_CmdJobOffset),
    PA("&l", 'A', 45, jpc_CmdPageSize),
    PA("&l", 'C', 46, jpc_CmdVMI),
    PA("&l", 'D', 47, jpc_CmdLineSpacing),
    PA("&l", 'E', 48, jpc_CmdTopMargin),
    PA("&l", 'F', 49, jpc_CmdTextLength),
    PA("&l", 'H', 50, jpc_CmdPaperSource),
    PA("&l", 'L', 51, jpc_CmdPerforation),
    PA("&l", 'O', 52, jpc_CmdOrientation),
    PA("&l", 'P', 53, jpc_CmdPageLength),
    PA("&l", 'U', 54, jpc_CmdLeftOffset),
    PA("&l", 'X', 55, jpc_CmdCopies),
    PA("&l", 'Z', 56, jpc_CmdTopOffset),
    PA("&l", 'W', 57, no_act),
    PA("&l", 'S', 58, jpc_CmdDupControl),
    PA("&p", 'X', 59, ptx_CmdTransPrintData, kCount),
    PA("&u", 'D', 60, jpc_CmdUnitOfMeasure),
    PA("&r", 'F', 61, rback_FlushAllPage),
    PA("&s", 'C', 62, crp_CmdEolWrap),
    PA("(", kPaDesignator, 65, fc_CmdPrimSymbAct),
    PA("(", 'X', 66, fc_CmdAssFontPrim),
    PA("(", 'x', 67, fc_CmdAssFontPrim),
    PA("(", '@', 68, fc_CmdPrimFontDef),
    PA("(f", 'W', 69, fc_CmdSymbSetDef, kCount),
    PA("(s", 'B', 71, fc_CmdActPrimStroke),
    PA("(s", 'b', 72, fc_CmdPrimStroke),
    PA("(s", 'H', 73, fc_CmdActPrimPitch),
    PA("(s", 'h', 74, fc_CmdPrimPitch),
    PA("(s", 'P', 75, fc_CmdActPrimSpace),
    PA("(s", 'p', 76, fc_CmdPrimSpace),
    PA("(s", 'S', 77, fc_CmdActPrimStyle),
    PA("(s", 's', 78, fc_CmdPrimStyle),
    PA("(s", 'T', 79, fc_CmdActPrimTypeface),
    PA("(s", 't', 80, fc_CmdPrimTypeface),
    PA("(s", 'V', 81, fc_CmdActPrimHeight),
    PA("(s", 'v', 82, fc_CmdPrimHeight),
    PA("(s", 'W', 83, fc_CmdCharDesc, kCount),
    PA("(s", 'w', 83, fc_CmdCharDesc, kCount),
    PA(")", kPaDesignator, 86, fc_CmdSecSymbAct),
    PA(")", 'X', 87, fc_CmdAssFontSec),
    PA(")", 'x', 88, fc_CmdAssFontSec),
    PA(")", '@', 89, fc_CmdSecFontDef),
    PA(")s", 'B', 92, fc_CmdActSecStroke),
    PA(")s", 'b', 93, fc_CmdSecStroke),
    PA(")s", 'H', 94, fc_CmdActSecPitch),
    PA(")s", 'h', 95, fc_CmdSecPitch),
    PA(")s", 'P', 96, fc_CmdActSecSpace),
    PA(")s", 'p', 97, fc_CmdSecSpace),
    PA(")s", 'S', 98, fc_CmdActSecStyle),
    PA(")s", 's', 99, fc_CmdSecStyle),
    PA(")s", 'T', 100, fc_CmdActSecTypeface),
    PA(")s", 't', 101, fc_CmdSecTypeface),
    PA(")s", 'V', 102, fc_CmdActSecHeight),
    PA(")s", 'v', 103, fc_CmdSecHeight),
    PA(")s", 'W', 104, fc_CmdFontDesc, kFontHeader),
    PA(")s", 'w', 104, fc_CmdFontDesc, kFontHeader),
    PA("*b", 'M', 107, prc_CmdRasCompress),
    PA("*b", 'W', 108, prc_CmdTxferRasterData, kCount),
    PA("*b", 'Y', 109, prc_CmdRasterYOffset),
    PA("*r", 'Y', 109, prc_CmdRasterYOffset),
    PA("*c", 'R', 110, fc_CmdSymbSetID),
    PA("*c", 'S', 111, fc_CmdSymbSetControl),
    PA("*c", 'A', 112, pf_CmdWidthPU),
    PA("*c", 'B', 113, pf_CmdHeightPU),
    PA("*c", 'D', 114, fc_CmdFontId),
    PA("*c", 'E', 115, fc_CmdCharId),
    PA("*c", 'F', 116, fc_CmdFontControl),
    PA("*c", 'G', 117, pm_CmdAreaFillId),
    PA("*c", 'H', 118, pf_CmdWidthDeci),
    PA("*c", 'K', 119, cx_CmdPlotHoriSize),
    PA("*c", 'L', 120, cx_CmdPlotVertSize),
    PA("*c", 'P', 121, pf_CmdFillArea),
    PA("*c", 'T', 122, cx_CmdSetAnchor),
    PA("*c", 'V', 123, pf_CmdHeightDeci),
    PA("*c", 'X', 124, cx_CmdHoriPictFrame),
    PA("*c", 'Y', 125, cx_CmdVertPictFrame),
    PA("*c", 'Q', 126, pm_CmdPtnControl),
    PA("*c", 'W', 127, pm_CmdUserDefPtn, kPattern),
    PA("*p", 'X', 128, crp_CmdHMovePUs),
    PA("*p", 'Y', 129, crp_CmdVMovePUs),
    PA("*p", 'R', 130, pm_CmdSetPtnRef),
    PA("*r", 'A', 132, prc_CmdStartRaster, kNone, kKeep),
    PA("*r", 'B', 133, prc_CmdEndRaster),
    PA("*r", 'F', 134, prc_CmdRasPresent, kNone, kKeep),
    PA("*r", 'S', 135, prc_CmdRasWidth, kNone, kKeep),
    PA("*r", 'T', 136, prc_CmdRasHeight, kNone, kKeep),
    PA("*r", 'C', 137, prc_CmdEndRasterWithReset),
    PA("*t", 'R', 139, prc_CmdRasResolution, kNone, kKeep),
    PA("*v", 'N', 141, pm_CmdSrcTransparency),
    PA("*v", 'O', 142, pm_CmdPtnTransparency),
    PA("*v", 'T', 143, pm_CmdSelCurPtn),
    PA("*s", 'T', 144, rback_LocationType),
    PA("*s", 'U', 145, rback_LocationUnit),
    PA("*s", 'I', 146, rback_InquireEntity),
    PA("*s", 'M', 147, rback_FreeSpace),
    PA("*s", 'X', 148, rback_Echo),
    PA("*l", 'O', 149, pm_CmdROP3, kNone, kKeep),
    PA("*l", 'R', 150, pm_CmdPixelPlace, kNone, kKeep),
    PA("&n", 'W', 151, jpc_CmdPaperType, kMediaName),
    PA("*v", 'W', 152, color_ConfigImageData, kCount, kKeep),
    PA("*o", 'W', 153, color_DriverFunctionConfig, kCount),
    PA("&f", 'I', 154, jpc_CmdCustomWidth),
    PA("&f", 'J', 155, jpc_CmdCustomHeight),
    PA("*t", 'V', 156, color_CmdDestRasHeight, kNone, kKeep),
    PA("*t", 'H', 157, color_CmdDestRasWidth, kNone, kKeep),
    PA("*b", 'V', 160, color_CmdTxferDataByPlane, kCount),
    PA("*v", 'I', 161, color_CmdAssignColorIdx, kNone, kKeep),
    PA("*v", 'A', 162, color_CmdSetPrimary1, kNone, kKeep),
    PA("*v", 'B', 163, color_CmdSetPrimary2, kNone, kKeep),
    PA("*v", 'C', 164, color_CmdSetPrimary3, kNone, kKeep),
    PA("*l", 'W', 165, color_CmdColorLookupTbl, kCount, kKeep),
    PA("*m", 'W', 166, color_CmdDitherMatrix, kCount, kKeep),
    PA("*v", 'S', 167, color_CmdSetForecolor, kNone, kKeep),
    PA("*t", 'I', 168, color_CmdGammaCorrection, kNone, kKeep),
    PA("&p", 'C', 169, color_CmdPalettecontrol, kNone, kKeep),
    PA("&p", 'I', 170, color_CmdSetPaletteId, kNone, kKeep),
    PA("*p", 'P', 171, color_CmdPushPopPalette, kNone, kKeep),
    PA("*t", 'J', 172, color_CmdRenderAlgorithm, kNone, kKeep),
    PA("&p", 'S', 173, color_CmdSelectPalette, kNone, kKeep),
    PA("*r", 'U', 174, color_CmdSetColorMode, kNone, kKeep),
    PA("&b", 'M', 176, color_CmdMonoPrintMode, kNone, kKeep),
    PA("*i", 'W', 177, color_CmdViewingIllum, kCount, kKeep),
    PA("&t", 'W', 177, color_CmdViewingIllum, kCount, kKeep),
    PA("*i", 'P', 178, text_parsing_method),
    PA("&t", 'P', 178, text_parsing_method),
    PA(kBarcode, 0, 179, Barcode_draw),
};
// clang-format on
#undef PA

// Entries in ascending order, each within the table; the sequences of one entry share its handler
// and its rules.
constexpr bool TableIsSound() {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        const PaCommand& c = kCommands[i];
        if (c.entry == 0 || c.entry >= kPaEntryCount) return false;
        if (i == 0) continue;
        const PaCommand& before = kCommands[i - 1];
        if (c.entry < before.entry) return false;
        if (c.entry == before.entry && (c.handler != before.handler || c.payload != before.payload ||
                                        c.keepsRaster != before.keepsRaster))
            return false;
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

// The entries that the header names are the table's.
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

constexpr bool IsLower(U8 c) { return c >= 'a' && c <= 'z'; }

// Letters match case-blind, except in ESC ( s and ESC ) s, where the table lists both cases, and
// "@", which matches only itself.
constexpr PaLookup BuildLookup() {
    PaLookup t{};
    for (const PaGroupLetter& g : kPaGroups)
        t.groupOf[kPaGroupIntroducers.find(g.introducer[0])][U8(g.introducer[1])] = U8(g.group);
    for (std::string_view raster : {"*b", "*r", "*t"}) t.rasterGroup[pa_GroupOf(raster)] = true;
    for (const PaCommand& c : kCommands) {
        const U8 entry = U8(c.entry);
        t.payload[entry] = c.payload;
        t.keepsRaster[entry] = c.keepsRaster;
        if (c.introducer == kPaControl) {
            t.controlEntry[c.letter] = entry;
            continue;
        }
        if (c.introducer.empty()) {
            t.escEntry[c.letter] = entry;
            continue;
        }
        const U16 group = pa_GroupOf(c.introducer);
        const bool letterGroup = group != 0 || c.introducer == "%";
        if (!letterGroup) continue;  // ESC ( and ESC ) without a group, ESC DEL, ESC * z
        const bool caseSensitive = group == kPaGroupPrimaryS || group == kPaGroupSecondaryS;
        t.letterEntry[group][c.letter - 0x40] = entry;
        if (!caseSensitive && c.letter != '@') t.letterEntry[group][c.letter - 0x40 + 0x20] = entry;
        if (caseSensitive && IsLower(c.letter) && c.letter != 'w') t.deferred[entry] = true;
    }
    return t;
}

}  // namespace

const PaLookup kPaLookup = BuildLookup();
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

const ModuleHooks kHooks("pa_actions", {
    FRESH_HOOK(PaActions),
});
