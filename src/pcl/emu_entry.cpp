/*
 * Runs one print job from its entry to its end. PCL5E_Entry stores the kernel-call table and the
 * job record in globals, then keeps calling RunFromHandleStart, which picks a step from the code
 * in Handle: power-up and parsing for 0, an end routine for an end code, a resumed parse
 * otherwise. Parsing leaves by a thrown HandleStartJump, and the loop turns its code into the next
 * Handle. A resumed parse carries on with the globals that powerup_initial set, so a job has to
 * pass through power-up first. The small functions after that query or set the same globals.
 */
#include "pcl/emu_entry.hpp"

#include <cstdio>
#include <iterator>

#include "host/job_record.hpp"
#include "host/startup.hpp"
#include "hpgl/cpi_hpgl.hpp"
#include "pcl/crp_mcvar.hpp"
#include "pcl/emu_jump.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/mm_memory.hpp"
#include "pcl/pa_parser.hpp"
#include "pcl/pa_value.hpp"
#include "pcl/pending_modules.hpp"

namespace {

constexpr U8 kLastPaperCode = 51;
constexpr U32 kDefaultFormLines = 64;
constexpr U32 kFmuVersion140 = 140;

// Kernel-call slots used here.
constexpr int kSlotNotifyNormalExit = 6;    // Common
constexpr int kSlotInstalledPaperInfo = 2;  // SysInfoRunTime
constexpr int kSlotDefaultPaperSize = 14;   // SysInfoRunTime
constexpr int kSlotTopMargin = 6;           // Miscel
constexpr int kSlotLeftMargin = 7;          // Miscel
constexpr int kSlotFmuType = 18;            // Miscel
constexpr int kSlotFmuSupport = 0;          // NEW_FS

bool ObjectListPath() { return pstUEV[kUevObjectList] != 0; }
U8 DefaultPaper() { return U8(KcCall(kKcSysInfoRunTime, kSlotDefaultPaperSize)); }

// The test lets callers use this unconditionally: with no data on the page, no form feed is
// issued.
void EjectPendingPage() {
    if (sb_DataExist()) crp_CodeFf();
}

void InstallCancelHandler() {
    struct sigaction action = {};
    action.sa_handler = Sig_Cancel;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets restartable system calls continue after the signal instead of failing with
    // EINTR, so a cancel is noticed where slIntStatus is polled.
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

// Frees a pattern list whose head and tail are both set.
void FreePatternList(void*& head, void*& tail) {
    if (!head || !tail) return;
    DeleteAllPtn(head, tail);
    MFree(head);
    MFree(tail);
    // The parameters are references, so the globals themselves become null and a second call
    // returns at the first test.
    head = tail = nullptr;
}

void NotifyEnd(U32 reason) {
    KcCall(kKcCommon, kSlotNotifyNormalExit, ReleaseJobBuffer, 0, reason);
}

void CancelEnd();

// The job printed to its end: the pending page first, while everything it may use still lives.
void NormalEnd() {
    EjectPendingPage();
    if (slIntStatus != 0) return CancelEnd();   // cancelled by the answer to that page
    PalStorageFree(&PalStore);
    PalStorageFree(&PalStack);
    sb_RlsBandMemory();
    FreePatternList(pPtnHead, pPtnTail);
    FreePatternList(pPtnHatchHead, pPtnHatchTail);
    ub_do_force_prerend = 1;
    fd_DeleteCache();
    Free_SeedRow();
    Free_UserExceptList();
    // SetBlockCnt reports the bytes used of the last fill, then zeroes the count and the bytes
    // left, so it runs once per end and ahead of the notification.
    SetBlockCnt(slReadCount);
    NotifyEnd(kReasonNormal);
    if (ObjectListPath()) ReleaseBandMemory_obj();
}

// Cancelled, or ended by a fatal error: the pending page is not printed.
void CancelEnd() {
    if (ObjectListPath()) ObjectList_Cancel();
    SetBlockCnt(slReadCount);
    // ubFatalAbort is set by ShowErrorMsg, or by the entry loop when an end is left by a jump that
    // is no cancel.
    NotifyEnd(ubFatalAbort ? kReasonAbort : kReasonCancel);
    if (ObjectListPath()) ReleaseBandMemory_obj();
}

// Unlike the other two ends this one calls no SetBlockCnt: report text is read from memory and
// does not advance slReadCount.
void ReportEnd() {
    ReleaseBuffer();
    sb_RlsBandMemory();
    NotifyEnd(kReasonNormal);
    if (ObjectListPath()) ReleaseBandMemory_obj();
}

bool IsReportMode(U32 mode) {
    return mode == kModeFontList || mode == kModeFmuFontList || mode == kModeCleaning || mode == kModeMacroList;
}

// Builds the report text in memory and parses it; the input ends the job with code 8 once the
// text is used up.
void RunReport() {
    // The input layer takes its bytes from the report text while Handle holds this code, so it has
    // to be set before anything is parsed.
    Handle = kEndReport;
    // Power-up runs while ulFontList still holds the report mode, which is why a report gets
    // margins of 0.
    powerup_initial();
    U32 count = 0;
    if (ulFontList == kModeCleaning) {
        OpcCleaningMode = 1;
        count = PrintOpcCleaning();
    } else if (ulFontList == kModeMacroList) {
        count = PrintMacroList();
    } else {
        count = PrintFontList();
    }
    ulFontListDataCount = count;
    pubFontListBuffer = GetFontListBuffer();
    // With the mode back to normal, a jump out of the report re-enters RunFromHandleStart without
    // building the report again.
    ulFontList = kModeNormal;
    // If the last byte completes a command, the loop ends and the caller's switch reaches
    // ReportEnd directly. A command that reads past the text jumps with kEndReport and arrives at
    // the same place.
    while (ulFontListDataCount != 0) {
        if (cx_Mode == 0)
            pa_GetAndParseAChar();
        else
            cpi_hpglStart();
    }
}

// Step 9 of the job: parse until a jump ends the job. Returns only in hex-dump mode.
void Run() {
    if (HexDumpMode) {
        pp_HexDumpProcess();
        return;
    }
    if (ulFontList == kModeNotice) {
        PrintString(260, 260, "Postscript needs more memory to print.");
        PrintString(260, 460, "Please install the 8MB RAM SIMM supplied with the PS Option.");
        EjectPendingPage();
    }
    // A parser that returns has only handed over: cx_Mode picks which one runs next, and nothing
    // but a jump leaves this loop.
    for (;;) {
        while (cx_Mode == 0) pa_Parser();
        cpi_hpglStart();
    }
}

// What the job loop does after being entered with `Handle`. Returns when the job is over.
void RunFromHandleStart() {
    in_ffpage = 0;
    if (IsReportMode(ulFontList))
        RunReport();
    else
        HexDumpMode = ulFontList == kModeHexDump;

    switch (Handle) {
        case 0:
            powerup_initial();
            Run();
            return;
        case kEndNormal:
        case kEndExit:
        case kEndOfData:
            // The cancel signal can arrive after the end code was thrown, so the status is tested
            // again before any page is printed.
            if (slIntStatus != 0) return CancelEnd();
            if (Handle == kEndOfData) {
                staf_flag = 0;
                EjectPendingPage();
            }
            return NormalEnd();
        case kEndCancel: return CancelEnd();
        case kEndReport: return ReportEnd();
        // Leaves without printing, freeing or notifying.
        case kEndReturn: return;
        default:   // 3 and every other code: resume without a new power-up
            Run();
            return;
    }
}

// Lists the codes that have their own end case in RunFromHandleStart. The two must agree: an end
// code missing here would leave `ending` false, and a jump out of that end could start another
// one.
bool IsFinalEnd(S32 code) {
    return code == kEndNormal || code == kEndExit || code == kEndOfData || code == kEndCancel ||
           code == kEndReport || code == kEndReturn;
}

}  // namespace

void PCL5E_Entry(const KcGroup* table, U8* record, U32 mode) {
    pfaOsCall = table;
    // The record is used in place, not copied. It must outlive the job, and the paper size and
    // mono printing bytes may be overwritten.
    pstUEV = record;
    if (mode == kModeFontList) record[kUevPaperSize] = DefaultPaper();
    GetMediaSourceOrientation(record[kUevPaperSize], record[kUevSource], record[kUevPaperType]);

    // Cleared before the handler is installed; in the other order a cancel arriving in between
    // would be lost.
    slIntStatus = 0;
    InstallCancelHandler();
    ul_skip_page = 0;
    ubFatalAbort = 0;

    // The buffer starts with no bytes left, so the first read from the host asks for a fill.
    stPCL5eBuf = {ubInputBuffer2, ubInputBuffer1, ubInputBuffer2, 0, 0};
    slReadCount = 0;
    ulFontList = mode;

    Handle = 0;
    bool ending = false;
    for (;;) {
        try {
            RunFromHandleStart();
            return;
        } catch (const HandleStartJump& jump) {
            if (!ending) {
                Handle = jump.code;
                ending = IsFinalEnd(jump.code);
                continue;
            }
            // A jump out of an end (from its last page, say) ends the job as a cancel, or as an
            // abort when it was no cancel; an end never runs twice.
            if (Handle == kEndCancel) return;
            if (jump.code != kEndCancel) ubFatalAbort = 1;
            Handle = kEndCancel;
        }
    }
}

// Resets the interpreter for a new job, from the job record and kernel calls. Some steps feed
// later ones: hw_SysRamEnd is passed to sb_InitSmartBand, and ubPaperType to the orientation query
// near the end.
void powerup_initial() {
    U8* const uev = pstUEV;
    comp_infonew = 0;
    linebuffer = 0;
    ubIsColor = 0;

    // Code 51 is kept and 52 is replaced. The default goes into the record itself, so the later
    // reads of the size see it too.
    if (uev[kUevPaperSize] > kLastPaperCode) uev[kUevPaperSize] = DefaultPaper();

    InitPaperTable(Get_U16(uev + kUevCustomShortEdge), Get_U16(uev + kUevCustomLongEdge));
    InitDramPatternArry();

    if (ulFontList == kModeNormal || ulFontList == kModeNormalAfterError)
        crp_SetMargin(U32(KcCall(kKcMiscel, kSlotTopMargin)), U32(KcCall(kKcMiscel, kSlotLeftMargin)));
    else
        crp_SetMargin(0, 0);

    ub_do_force_prerend = 0;
    nvr_SysVMI = crp_ComputeSysVMI();

    hw_SysRamEnd = Req_SysRamEnd();
    SetFontAddress(SearchFontAddress());

    ubESCPaperMode = 0;
    ubPaperType = uev[kUevPaperType];
    UserexceptionList = 0;
    Alloc_UserExceptList();

    uev[kUevMonoPrinting] = 1;

    fi_InitFont();
    sb_Initial();
    crp_Initial();
    pm_Initial();
    if (!ObjectListPath()) SetDitherMethod();
    HighAdd_Mask_Initialize();
    prb_Initial();
    cx_Reset();
    SetDefaultPCLEnvironmentValue();
    if (ObjectListPath())
        pf_RGB_Initial();
    else
        pf_Initial();
    Alloc_SeedRow();
    prc_Initial();
    mc_Initial();
    pa_Initial();
    rback_Initial();

    PaletteInitial(&PalStore);
    PaletteInitial(&PalStack);
    // FreePatternList skips a list whose ends are null, so a job that defines no patterns frees
    // none.
    pPtnHead = pPtnTail = pPtnHatchHead = pPtnHatchTail = nullptr;
    McVar.colorMode = 0;
    ColorFeature_Init();

    perm_initial();

    if (KcCall(kKcNewFs, kSlotFmuSupport) != 0) {
        ubFMUVersion = KcCall(kKcMiscel, kSlotFmuType) == kFmuVersion140 ? 1 : 0;
        {
            // The replay flag is cleared however the replay is left.
            struct ReplayFlag {
                // While this is 1 the input layer reads the replay data ahead of other sources, so
                // a flag left set would keep the job's own data from being read.
                ReplayFlag() { ubCheckFMU = 1; }
                ~ReplayFlag() { ubCheckFMU = 0; }
            } replaying;
            Fmu_initial();
        }
        fiSetDefaultFont();
    }

    panel_save_nvr();
    // The argument is 3 exactly when CheckNvrPaperLand would return 1.
    if (ubMediaSourceOrientation) jpc_SetPaperLand(uev[kUevOrientation] == 0 ? 3 : 0);

    ubEnableOrientCommand = 0;
    ubEnablePaperSizeCommand = 0;
    ubEnablePaperLand = 0;
    ulCustomWidth = 0;
    ulCustomHeight = 0;

    cpi_hpglInit();
    reset_CountOrder();
    InitDuplexVar();
    ResetPageCounter();

    const U32 source = ulPaperSource == 0xFF ? uev[kUevSource] : ulPaperSource;
    GetMediaSourceOrientation(McVar.paperCode, source, ubPaperType);

    InitROP3();
    sb_InitSmartBand(hw_SysRamEnd);
    SL_BeginPage();

    pgSizeLast = uev[kUevPaperSize];
    pgSrcLast = uev[kUevSource];

    if (ObjectListPath()) {
        RGB_Page_Initial();
        stRunPool.first = 0xFFFF;
        stRunPool.second = 0;
        for (U32& bound : stRunPool.bounds) bound = 0x80000000;
        stRunPool.last = 0;
    }
}

U16 emu_SysVmi(U32 textLengthDots, U32 formLines) {
    // A form length of 0 would divide by zero: the job configuration's default applies.
    if (formLines == 0) formLines = kDefaultFormLines;
    // Equals textLengthDots * 12 / formLines rounded down, without forming the large product. For
    // 3150 dots and 64 lines: 49 * 12 = 588, the remainder 14 adds 168 / 64 = 2, giving 590.
    return U16((textLengthDots / formLines) * 12 + ((textLengthDots % formLines) * 12) / formLines);
}

// Stores a flag and nothing else, since a signal can interrupt any code. Refill and the end steps
// poll it.
void Sig_Cancel(int) { slIntStatus = kCancelled; }

// During a replay only the replay is left, because the first call throws; otherwise the job ends
// through NormalEnd.
void ExitPCL5E() {
    if (CheckFMU()) JumpFmuHandleStart(kEndNormal);
    JumpHandleStart(kEndExit);
}

// Does not return: the message is printed on the current page and the job ends through CancelEnd
// as an abort. Text too long for the line buffer is cut by snprintf.
void ShowErrorMsg(const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, "PCL5e ERROR - %s  ", text);
    PrintString(260, 260, line);
    std::snprintf(line, sizeof line, "VERSION  : %s", uba_version_string);
    PrintString(260, 460, line);
    if (CheckFMU()) ulFontList = kModeNormalAfterError;
    EjectPendingPage();
    ubFatalAbort = 1;
    JumpHandleStart(kEndCancel);
}

void CallParser() {
    for (;;) {
        if (cx_Mode)
            cpi_hpglStart();
        else
            pa_Parser();
    }
}

U8 GetMediaSourceOrientation(U32 paper, U32 source, U32 type) {
    const U8 orientation = U8(KcCall(kKcSysInfoRunTime, kSlotInstalledPaperInfo, paper, source, type));
    // Compared before the new value is stored, so the flag tells of a change since the previous
    // query; repeating a query with the same answer clears it.
    ubIsChangeFeedOrg = orientation != ubMediaSourceOrientation;
    ubMediaSourceOrientation = orientation;
    return orientation;
}

U8 CheckNvrPaperLand() {
    if (!ubMediaSourceOrientation) return 0;
    return pstUEV[kUevOrientation] == 0 ? 1 : 0;
}

U8 CheckDrvPaperLand() {
    // After power-up both flags are 0, so the answer is 1 until the paper size command is enabled.
    if (!ubEnablePaperSizeCommand) return 1;
    return ubEnablePaperLand ? 1 : 0;
}

U8 CheckCustomPaperLand() { return ubEnablePaperLand && McVar.paperCode == 21 ? 1 : 0; }

void ResetPageCounter() { PageCounter = 1; }
void SetPageCounter(U32 count) { PageCounter = count; }
void IncPageCounter() { ++PageCounter; }
// Gives the parity, not the count: after a reset to 1 it returns 1, after one increment 0.
U32 GetPageCounter() { return PageCounter & 1; }

void panel_save_nvr() {
    snvr_LMarginFlag = pstUEV[kUevLeftMargin];
    snvr_TMarginFlag = pstUEV[kUevTopMargin];
}

void Emulation_Change(U32) {}
U8 CheckFMU() { return ubCheckFMU ? 1 : 0; }
U8 CheckFMUFontList() { return ulFontList == kModeFmuFontList ? 1 : 0; }
void ReleaseJobBuffer(void*) {}

void pjl_Initial() {}
void pjl_CmdParser() {}
void pjl_CmdJobOffset() {}
void pjl_CmdBinSelect() {}
void pconttest() {}
void pselftest() {}
