#include "pcl/job/emu_entry.hpp"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/fatal.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/job_entry.hpp"
#include "base/mcvar.hpp"
#include "base/trace.hpp"
#include "base/uev.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/perm_store.hpp"
#include "fonts/ss_mapping.hpp"
#include "graphics/prb_blocks.hpp"
#include "host/rip_bridge.hpp"
#include "host/startup.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/jpc_control.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/job/pa_actions.hpp"
#include "pcl/job/pp_hexdump.hpp"
#include "pcl/job/report_pages.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U8 kLastPaperCode = 51;
constexpr U32 kFmuVersion140 = 140;

bool ObjectListPath() { return UevRecord.pstUEV[kUevObjectList] != 0; }
U8 DefaultPaper() { return U8(KcCall(KcSysInfoRunTime::GetDefaultPaperSize)); }

// Raster rows still waiting in the row buffer are marks too: the page eject writes them out.
void EjectPendingPage() {
    if (sb_DataExist() || PrbBlocks.raster_exist) TRACE_CALL(crp_CodeFf());
}

void NotifyEnd(U32 reason) {
    EmuEntry.g_endNotified = true;
    TRACE_CALL(KcCall(KcCommon::NotifyNormalExit, ReleaseJobBuffer, 0, reason));
}

void ReleaseObjectListBands() {
    if (ObjectListPath()) TRACE_CALL(ReleaseBandMemory_obj());
}

void CancelEnd();

// Every end gives back what the job took from the arena: the modules release their job memory.
void ReleaseJobMemory() { hk_Run(HookEvent::kJobEnd); }

// Marks lost for want of memory are never dropped silently: a page of its own says how many pages
// lost marks and the first of them.
void ReportLostMarks() {
    if (SbBandstore.sb_ulPagesLostMarks == 0) return;
    char line[128];
    std::snprintf(line, sizeof line, "PCL5e ERROR - memory overflow: %u page(s) lost marks  ", SbBandstore.sb_ulPagesLostMarks);
    TRACE_CALL(PrintString(260, 260, line));
    std::snprintf(line, sizeof line, "FIRST PAGE : %u", SbBandstore.sb_ulFirstPageLostMarks);
    TRACE_CALL(PrintString(260, 460, line));
    SbBandstore.sb_ulPagesLostMarks = 0;
    EjectPendingPage();
}

// The job printed to its end: the pending page first, while everything it may use still lives.
void NormalEnd() {
    EjectPendingPage();
    if (Endcode.slIntStatus == 0) ReportLostMarks();
    if (Endcode.slIntStatus != 0) return CancelEnd();  // cancelled by the answer to that page
    ReleaseJobMemory();
    SetBlockCnt(HcInput.slReadCount);
    NotifyEnd(kReasonNormal);
    ReleaseObjectListBands();
}

// Cancelled, or ended by a fatal error: the pending page is not printed.
void CancelEnd() {
    if (ObjectListPath()) TRACE_CALL(ObjectList_Cancel());
    ReleaseJobMemory();
    SetBlockCnt(HcInput.slReadCount);
    NotifyEnd(EmuEntry.ubFatalAbort ? kReasonAbort : kReasonCancel);
    ReleaseObjectListBands();
}

void ReportEnd() {
    TRACE_CALL(ReleaseBuffer());
    ReleaseJobMemory();
    NotifyEnd(kReasonNormal);
    ReleaseObjectListBands();
}

bool IsReportMode(U32 mode) {
    return mode == kModeFontList || mode == kModeFmuFontList || mode == kModeCleaning ||
           mode == kModeMacroList;
}

// Builds the report text in memory and parses it; the input ends the job with code 8 once the
// text is used up.
void RunReport() {
    Endcode.Handle = kEndReport;
    powerup_initial();
    U32 count = 0;
    if (EmuEntry.ulFontList == kModeCleaning) {
        CrpEject.OpcCleaningMode = 1;
        count = TRACE_CALL(PrintOpcCleaning());
    } else if (EmuEntry.ulFontList == kModeMacroList) {
        count = TRACE_CALL(PrintMacroList());
    } else {
        count = TRACE_CALL(PrintFontList());
    }
    HcInput.ulFontListDataCount = count;
    HcInput.pubFontListBuffer = GetFontListBuffer();
    EmuEntry.ulFontList = kModeNormal;
    while (HcInput.ulFontListDataCount != 0) {
        if (CxExchange.cx_Mode == 0)
            pa_GetAndParseAChar();
        else
            TRACE_CALL(cpi_hpglStart());
    }
}

// Parses until a jump ends the job (in hex-dump mode, dumps it); never returns.
[[noreturn]] void Run() {
    if (EmuEntry.HexDumpMode) TRACE_CALL(pp_HexDumpProcess());
    if (EmuEntry.ulFontList == kModeNotice) {
        TRACE_CALL(PrintString(260, 260, "Postscript needs more memory to print."));
        TRACE_CALL(PrintString(260, 460, "Please install the 8MB RAM SIMM supplied with the PS Option."));
        EjectPendingPage();
    }
    for (;;) {
        while (CxExchange.cx_Mode == 0) pa_Parser();
        TRACE_CALL(cpi_hpglStart());
    }
}

const EmuPowerUpKeeper* g_powerUpKeeper = nullptr;

// The power-up of a job, or what a harness kept of an earlier one put back.
void PowerUp() {
    if (g_powerUpKeeper && g_powerUpKeeper->putBack()) return;
    powerup_initial();
    if (g_powerUpKeeper) g_powerUpKeeper->keep();
}

// What the job loop does after being entered with `Handle`. Returns when the job is over.
void RunFromHandleStart() {
    CrpEject.in_ffpage = 0;
    if (IsReportMode(EmuEntry.ulFontList))
        RunReport();
    else
        EmuEntry.HexDumpMode = EmuEntry.ulFontList == kModeHexDump;

    switch (Endcode.Handle) {
        case 0: PowerUp(); Run();
        case kEndNormal:
        case kEndExit:
        case kEndOfData:
            if (Endcode.slIntStatus != 0) return CancelEnd();
            if (Endcode.Handle == kEndOfData) {
                EmuEntry.staf_flag = 0;
                EjectPendingPage();
            }
            return NormalEnd();
        case kEndCancel: return CancelEnd();
        case kEndReport: return ReportEnd();
        case kEndReturn: return;
        default:  // 3 and every other code: resume without a new power-up
            Run();
    }
}

bool IsFinalEnd(S32 code) {
    return code == kEndNormal || code == kEndExit || code == kEndOfData || code == kEndCancel ||
           code == kEndReport || code == kEndReturn;
}

// The text of an internal fault that reached the job loop.
std::string FaultText(const std::exception_ptr& fault) {
    try {
        std::rethrow_exception(fault);
    } catch (const FatalError& e) {
        return e.what();
    } catch (const ArenaFault& e) {
        return std::string("memory fault: ") + e.what();
    } catch (const FmuHandleStartJump&) {
        return "resource replay ended outside a replay";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown fault";
    }
}

// Runs from `HandleStart` until the job is over. A jump re-enters with its end code; an end runs
// once. An internal fault (a broken invariant, a memory fault, any exception but the end-code
// jump) prints the fatal error page, which ends the job as an abort; a fault in that page or in
// an end ends it as an abort at once. Either way the platform hears of the job's end.
void JobLoop() {
    bool ending = false;
    bool faulted = false;
    std::string errorPage;  // the text of a fault whose error page is still to be printed
    for (;;) {
        try {
            if (!errorPage.empty()) ShowErrorMsg(std::exchange(errorPage, {}).c_str());
            RunFromHandleStart();
            break;
        } catch (const HandleStartJump& jump) {
            if (!ending) {
                Endcode.Handle = jump.code;
                ending = IsFinalEnd(jump.code);
                continue;
            }
            // A jump out of an end (from its last page, say) ends the job as a cancel, or as an
            // abort when it was no cancel; an end never runs twice.
            if (Endcode.Handle == kEndCancel) break;
            if (jump.code != kEndCancel) EmuEntry.ubFatalAbort = 1;
            Endcode.Handle = kEndCancel;
        } catch (...) {
            const std::string text = FaultText(std::current_exception());
            std::fprintf(stderr, "PCL5e : internal fault: %s\n", text.c_str());
            EmuEntry.ubFatalAbort = 1;
            if (!ending && !faulted) {
                faulted = true;
                errorPage = text.empty() ? std::string("internal fault") : text;
                continue;
            }
            faulted = true;
            if (ending && Endcode.Handle == kEndCancel) break;
            ending = true;
            Endcode.Handle = kEndCancel;
        }
    }
    if (faulted && !EmuEntry.g_endNotified) {
        try {
            NotifyEnd(kReasonAbort);
        } catch (...) {
            std::fputs("PCL5e : the end of the job could not be reported\n", stderr);
        }
    }
}

}  // namespace

void PCL5E_Entry(const KcGroup* table, U8* record, U32 mode) {
    Kcall.pfaOsCall = table;
    UevRecord.pstUEV = record;
    if (!PaParser.paDispatch) {
        // The first job of the process: the layers below learn what this one runs for them.
        pa_InstallActions();
        cx_InstallHpglExits();
        mc_InstallStoreCalls();
    }
    // The cancel word starts at 0 with the process; a cancel that came before this point (while
    // the first host message below waits for its answer, say) is kept and ends the job.
    InstallCancelHandler();
    if (mode == kModeFontList) record[kUevPaperSize] = DefaultPaper();
    GetMediaSourceOrientation(record[kUevPaperSize], record[kUevSource], record[kUevPaperType]);

    RipBridge.ul_skip_page = 0;
    EmuEntry.ubFatalAbort = 0;
    EmuEntry.g_endNotified = false;

    HcInput.stPCL5eBuf = {HcInput.ubInputBuffer2, HcInput.ubInputBuffer1, HcInput.ubInputBuffer2, 0, 0};
    HcInput.slReadCount = 0;
    EmuEntry.ulFontList = mode;

    Endcode.Handle = 0;
    JobLoop();
}

namespace {

// The job layer's own power-up steps; every module registers its own (HookEvent::kPowerUp), and
// the ranks below place these among them.

// A paper code the job record does not know becomes the platform's default paper, after the
// raster blocks and colour are cleared, before the paper table is made.
void PowerUpPaperCode() {
    U8* uev = UevRecord.pstUEV;
    if (uev[kUevPaperSize] > kLastPaperCode) uev[kUevPaperSize] = DefaultPaper();
}
constexpr S32 kRankPowerUpPaperCode = 300;

// The platform's margins for a printed job, none for a report; after the print model's pattern
// array, before the glyph cache.
void PowerUpMargins() {
    if (EmuEntry.ulFontList == kModeNormal || EmuEntry.ulFontList == kModeNormalAfterError)
        TRACE_CALL(crp_SetMargin(U32(KcCall(KcMiscel::GetTopMargin)), U32(KcCall(KcMiscel::GetLeftMargin))));
    else
        TRACE_CALL(crp_SetMargin(0, 0));
}
constexpr S32 kRankPowerUpMargins = 600;

// The font ROM and the job's symbol sets, once the end of system memory is known, before the
// paper mode.
void PowerUpFontRom() { TRACE_CALL(SetFontAddress(SearchFontAddress())); }
constexpr S32 kRankPowerUpFontRom = 1000;

// The job prints in monochrome, after the user exception list, before the modules of the page.
void PowerUpMonoPrinting() { UevRecord.pstUEV[kUevMonoPrinting] = 1; }
constexpr S32 kRankPowerUpMonoPrinting = 1300;

// The permanent store, then the resource store's files replayed (with the default font after
// them); after the colour features, before the job's feed.
void PowerUpStores() {
    TRACE_CALL(perm_initial());
    if (KcCall(KcNewFs::FMUSupport) == 0) return;

    PermStore.ubFMUVersion = KcCall(KcMiscel::GetFMUType) == kFmuVersion140 ? 1 : 0;
    {
        // The replay flag is cleared however the replay is left.
        struct ReplayFlag {
            ReplayFlag() { EmuEntry.ubCheckFMU = 1; }
            ~ReplayFlag() { EmuEntry.ubCheckFMU = 0; }
        } replaying;
        TRACE_CALL(Fmu_initial());
        // A definition that the last resource file left open ends here, not in the job.
        GetMacroInfoFMU();
    }
    TRACE_CALL(fiSetDefaultFont());
}
constexpr S32 kRankPowerUpStores = 3200;

// The panel's margins kept, and a long-edge feed sets the page as the paper is fed; after the
// stores, before the page commands are forgotten.
void PowerUpFeed() {
    panel_save_nvr();
    if (CrpPage.ubMediaSourceOrientation)
        TRACE_CALL(jpc_SetPaperLand(UevRecord.pstUEV[kUevOrientation] == 0 ? 3 : 0));
}
constexpr S32 kRankPowerUpFeed = 3300;

// The page counter, and the feed of the page's own paper; after duplex, before the ROP.
void PowerUpPageFeed() {
    ResetPageCounter();
    const U8* uev = UevRecord.pstUEV;
    const U32 source = JpcControl.ulPaperSource == 0xFF ? uev[kUevSource] : JpcControl.ulPaperSource;
    GetMediaSourceOrientation(McVar.paperCode, source, JpcControl.ubPaperType);
}
constexpr S32 kRankPowerUpPageFeed = 3900;

}  // namespace

void powerup_initial() { hk_Run(HookEvent::kPowerUp); }

void emu_SetPowerUpKeeper(const EmuPowerUpKeeper* keeper) { g_powerUpKeeper = keeper; }

void SetFontAddress(U32 base) {
    hc_SetFontRom(base);
    InitStickArcFont();

    HcInput.GreekExist = HcInput.OcrAExist = HcInput.CyrillicExist = HcInput.EuroExist = 1;
    HcInput.HebrewSecExist = CheckHebrewSecFont();
    HcInput.HebrewExist = CheckHebrewFont();
    HcInput.OcrExist = CheckOcrFont();
    HcInput.ArabicExist = CheckArabicFont();

    const U8 typeface = Uev_Byte(kUevTypeface);
    const bool newArabic =
        typeface == 7 || typeface == 8 || typeface == 9 || typeface == 10 || typeface == 43 || typeface == 44;
    if (newArabic)
        SsMapping.gMasterSymbolSets = gMasternewSymbolSets_newArabic;
    else if (HcInput.HebrewSecExist && !(typeface >= 97 && typeface <= 103))
        SsMapping.gMasterSymbolSets = gMasternewSymbolSets_oldArabic_hebrewsec;
    else
        SsMapping.gMasterSymbolSets = gMasternewSymbolSets_oldArabic;
}

void Sig_Cancel(int) { Endcode.slIntStatus = kCancelled; }

void InstallCancelHandler() {
    struct sigaction action = {};
    action.sa_handler = Sig_Cancel;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

namespace {
void ForgetCancelHandler() { signal(SIGUSR1, SIG_DFL); }
}  // namespace

void ExitPCL5E() {
    if (CheckFMU()) JumpFmuHandleStart(kEndNormal);
    JumpHandleStart(kEndExit);
}

void ShowErrorMsg(const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, "PCL5e ERROR - %s  ", text);
    TRACE_CALL(PrintString(260, 260, line));
    std::snprintf(line, sizeof line, "VERSION  : %s", uba_version_string);
    TRACE_CALL(PrintString(260, 460, line));
    if (CheckFMU()) EmuEntry.ulFontList = kModeNormalAfterError;
    EjectPendingPage();
    EmuEntry.ubFatalAbort = 1;
    JumpHandleStart(kEndCancel);
}

void CallParser() {
    for (;;) {
        if (CxExchange.cx_Mode)
            cpi_hpglStart();
        else
            pa_Parser();
    }
}

void panel_save_nvr() {
    EmuEntry.snvr_LMarginFlag = UevRecord.pstUEV[kUevLeftMargin];
    EmuEntry.snvr_TMarginFlag = UevRecord.pstUEV[kUevTopMargin];
}

void Emulation_Change(U32) {}
U8 CheckFMU() { return EmuEntry.ubCheckFMU ? 1 : 0; }
U8 CheckFMUFontList() { return EmuEntry.ulFontList == kModeFmuFontList ? 1 : 0; }
void ReleaseJobBuffer(void*) {}

void pjl_Initial() {}
void pjl_CmdParser() {}
void pjl_CmdJobOffset() {}
void pjl_CmdBinSelect() {}
void pconttest() {}
void pselftest() {}

const ModuleHooks kHooks("emu_entry", {
    FRESH_HOOK(EmuEntry),
    HOOK(kPowerUp, kRankPowerUpPaperCode, PowerUpPaperCode),
    HOOK(kPowerUp, kRankPowerUpMargins, PowerUpMargins),
    HOOK(kPowerUp, kRankPowerUpFontRom, PowerUpFontRom),
    HOOK(kPowerUp, kRankPowerUpMonoPrinting, PowerUpMonoPrinting),
    HOOK(kPowerUp, kRankPowerUpStores, PowerUpStores),
    HOOK(kPowerUp, kRankPowerUpFeed, PowerUpFeed),
    HOOK(kPowerUp, kRankPowerUpPageFeed, PowerUpPageFeed),
    // The process starts with the default action of the cancel signal.
    HOOK(kFresh, kFreshSetUp, ForgetCancelHandler),
});
