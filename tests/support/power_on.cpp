#include "support/power_on.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <iterator>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/trace.hpp"
#include "base/uev.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/engine/eo_processor.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/perm_store.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/ss_mapping.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/pm_userpattern.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_decode.hpp"
#include "graphics/prc_raster.hpp"
#include "host/common_if.hpp"
#include "host/rsh/rsh_driver.hpp"
#include "host/job_record.hpp"
#include "host/kc_table.hpp"
#include "host/rip_bridge.hpp"
#include "host/startup.hpp"
#include "host/tobmp.hpp"
#include "host/zul_handover.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/sl_output.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "objectlist/rgbr_render.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/cx_exchange.hpp"
#include "pcl/emu_entry.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/jpc_control.hpp"
#include "pcl/mc_macro.hpp"
#include "pcl/mm_memory.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"
#include "platform/csp_player.hpp"
#include "platform/image_enhancer.hpp"
#include "platform/tavilo.hpp"

namespace {

template <class T>
void Clear(T& value) {
    std::memset(static_cast<void*>(&value), 0, sizeof value);
}

void RestoreSeams() {
    pfaOsCall = nullptr;
    trace_pfnHook = nullptr;
    dispatch = kPaDefaultDispatch;
    paDirect = kPaDirectCalls;
    sb_pfnReqBlk = mm_ReqBlk;
    pi__GetC = nullptr;
    pi__GetS = nullptr;
    std::signal(SIGUSR1, SIG_DFL);
}

void RestoreJob() {
    Clear(stUEV);
    pstUEV = nullptr;
    gpstUEV = nullptr;
    McVar = {};
    pi__ValField = {};
    pi_LValField = 0;
    pi_Ch = 0;
    Handle = 0;
    slIntStatus = 0;
    ulFontList = kModeNormal;
    HexDumpMode = ubMediaSourceOrientation = ubIsChangeFeedOrg = ubCheckFMU = 0;
    PageCounter = 0;
    staf_flag = ubFatalAbort = 0;
}

void RestorePcl() {
    stPCL5eBuf = {};
    slReadCount = 0;
    pubFontListBuffer = pubOutBufferParseData = nullptr;
    ulFontListDataCount = outBufferSize = 0;
    FontStartAddress = FontOffset = FontRomSize = 0;
    CheckOverflow = 0;
    hw_SysRamEnd = 0;
    pa_Initial();
    paStringFlag = paStringCnt = 0;
    paTerminateFlag = 0;
    pi_McState = kMcIdle;
    mcFirstMacro = mcLastMacro = mcFirstMacroFMU = mcLastMacroFMU = nullptr;
    mcMacroNo = mcMacroNoFMU = 0;
    mcBufferPtr = mcBlockPtr = mcOverlayPtr = nullptr;
    mcCount = 0;
    mc_PageMacExe = 0;
    mcStack = mcExeCallStack;
    mcStackIx = -1;
    mc_PaIndex = 0;
    mcEnvSave = nullptr;
    cx_Mode = cx_TxferCap = 0;
    cx_Change = 0;
    HPlotSize = VPlotSize = 0;
    cx_CapX = cx_CapY = 0;
    SetDefaultPCLEnvironmentValue();
    InitDuplexVar();
    ubPaperType = 0;
    ulCustomWidth = ulCustomHeight = 0;
    ubCheckCustomCommand = CheckPrintDir = ubTextParsingMethod = ubESCPaperMode = 0;
    ubEnablePaperLand = ubEnablePaperSizeCommand = ubEnableOrientCommand = 0;
    crp__CAP = {};
    crpPosStackIx = 0;
    ul_skip_page = pgSizeLast = pgSrcLast = 0;
    in_ffpage = 0;
    OpcCleaningMode = 0;
    crp_ForgetPageRecords();
}

// The font table and the font state: every pointer into the arena of the last test forgotten.
void RestoreFonts() {
    fi_FirstFont = nullptr;
    fm_UniqueId = 0;
    for (FontSourceInfo& source : fi_LocInfo) source = {};
    for (FontTabEntry*& plugin : fi_SpeedoPlugins) plugin = nullptr;
    BitFontPointer = 0;
    fiPowerOnSelection = fi_DefaultSelection = {};
    fm_ActPtr = nullptr;
    fm_Fptr = fm_ActPlugin = fm_ParentPtr = nullptr;
    fm_SymbolSet = fm_Iso = 0;
    fm_SSMap = fmSSMap = nullptr;
    fm_Desc = 0;
    fm_Type = fm_Spacing = fm_Res = fm_ChFirst = 0;
    fm_ChLast = fm_ChUnderDisp = 0;
    fm_FontChType = 0;
    fm_Height = 0;
    fm_ChDeltaX = 0;
    fm_ActiveUniqueId = kNoActiveFont;
    fm_RotationAngle = 0;
    for (S32& mark : fm_CpiM) mark = 0;
    fm_SBmode = 1;
    fmGL2DefaultToRoman = 0;
    for (FontTabEntry*& e : fmFptrStack) e = nullptr;
    fmFptrTop = kFptrStackSize;
    finding_idx = backup_tbl_idx = putchar_id = 0;
    saved_Idx = 0;
    rqInitFlag = 0;
    rq_Font = {};
    rq_Pointsize = rq_Setsize = rq_Orientation = 0;
    FIT_addr = resLogFontTab = 0;
    ptx_Ch = {};
    fm_SymbolSetS = SavedFontID = 0;
    CheckSelectFontID = 0;
    resPhyFontTab = 0;
    resPhyFontCount = 0;
    cache_FontTab = nullptr;
    cache_CharCached = nullptr;
    cacheCacheDesc = cache_HqData = cache_DelList = ssp_PrintedPageCount = 0;
    cache_Counters = {};
    eoHqDataFlag = 0;
    curcodeMap = curcodeSlots = curcodeList = 0;
    curUNInum = curMSLnum = 0;
    eo_pfont = {};
    eo_resolution = 0;
    eo_state = {};
    ptx_TransMode = 0;
    ptx_CharPagePtr = nullptr;
    gMasterSymbolSets = nullptr;
    UserexceptionList = 0;
    ss_InitTables();
}

void RestoreOtherModules() {
    RestoreFonts();
    ub_do_force_prerend = 0;
    ubFMUVersion = 0;
    ptn = kPatternBlack;
    ColorInfo = {};
    PalStore = PalStack = {};
    ubIsColor = u8IsTxferRaster = macro_raster_exist = 0;
    pub_PermInfoTablePtr = nullptr;
    std::fill(std::begin(perm_StoredTypes), std::end(perm_StoredTypes), U8(0));
    pub_FMUInfoTablePtr = nullptr;
    pPtnHead = pPtnTail = pPtnHatchHead = pPtnHatchTail = nullptr;
    scantblptr = crp_PtnRlsPtr = comp_infonew = linebuffer = 0;
    First_patdata = active_UDPdata = DRAM_PM_PtnAry = 0;
    std::fill(std::begin(prcSeedRowPlane), std::end(prcSeedRowPlane), 0u);
    std::fill(std::begin(prcSeedRowUsedNBytes), std::end(prcSeedRowUsedNBytes), U16(0));
    raster_exist = 0;
    raster_rowcnt = raster_orgwidth = 0;
    buf_index = 0;
    DitherMethodObj = {};
    CurPtnInfo = {};
    CurPalData = {};
    pActivePalData = nullptr;
    CommonCID = {};
    stRasterInfo = {};
    stRSHDCB = {};
    tavilo_FailRequests = false;
    SelectPattern = pm_SetPtnRef = 0;
    prp__CAP = {};
    pfInFillSorter = 0;
    stRunPool = {};
    RGBR_ResetJobState();
    ubBandDataCheck = gub_frame_color = 0;
    sb_ResetJobState();
    std::fill(std::begin(BaseOrder), std::end(BaseOrder), TY_BASE_ORDER{});
    std::fill(std::begin(dl_stLastState), std::end(dl_stLastState), TY_BASE_ORDER{});
}

void RestoreHost() {
    Startup_SetDefaults();
    ulCheckInCount = ul_remain_mem = ul_max_mem = 0;
    ulFontRomAddress = ulFontRomSize = 0;
    ubRipJobFault = 0;
    ub_page_file_error = 0;
    ubCommonHostGone = 0;
    ul_band_global_idx = 0;
    Rip_Zul_ResetState();
    IE_ResetState();
}

void RestoreHpgl() {
    HpglDb = {};
    ubPriority = 0;
    cx_Change = 0;
    cx_CapX = cx_CapY = 0;
    cx_Orient = 0;
    cx_PaXmax = cx_PaYmax = 0;
    cx_HPlotSize = cx_VPlotSize = 0.0f;
    cx_PaLp1 = cx_PaLp2 = cx_PaPf1 = cx_PaPf2 = {};
    cpi_ScanChar1 = cpi_ScanChar2 = cpi_NextChar = 0;
    cpi_UngetChar = kNoUngetChar;
    cpi_ScanState = cpi_SeparaGet = cpi_ParserError = cpi_ScanLastExec = 0;
    cpi_ESCErequest = cpi_PCLrequest = cpi_PANrequest = cpi_Reset = cpi_ESCforDT = 0;
    cpi_LBstrlen = cpi_LBend = 0;
    cpi_NPindex = 1;
    cpi_SPnumber = 0;
    cpi_SP0width = cpi_SP1width = 0.0f;
    std::fill(std::begin(cpi_NPPWptr), std::end(cpi_NPPWptr), 0u);
    std::fill(std::begin(cpi_NPPWsize), std::end(cpi_NPPWsize), 0u);
    cpi_Line = {};
    for (auto* a : {cpi_RFwidth, cpi_RFheight, cpi_RFsourceSize, cpi_RFOrgWidth, cpi_RFOrgHeight})
        std::fill(a, a + kRFPatterns, U16(0));
    for (auto* a : {cpi_RFsourcePtr, cpi_RFnextPtr, cpi_RFPenNum}) std::fill(a, a + kRFPatterns, 0u);
    std::fill(std::begin(cpi_RFpattype), std::end(cpi_RFpattype), U8(0));
    std::fill(std::begin(rf_SlotGrey), std::end(rf_SlotGrey), false);
    cpi_RFtrashPtr = 0;
    cpi_stopTrashClean = 0;
    old_sort_angle = 0;
    std::fill(std::begin(staVertexTP), std::end(staVertexTP), VertexChunk{});
    stCurPath = {};
    gpm_VT_initTag = 'I';
    stCurOrder = {};
    std::memset(stCurSLHT, 0, sizeof stCurSLHT);
    stStrokePacker = {};
    stScanLinePattern = {};
    cpf_TDmode = 0;
}

}  // namespace

void RestoreModuleState() {
    RestoreSeams();
    RestoreHpgl();
    RestoreJob();
    RestorePcl();
    RestoreOtherModules();
    RestoreHost();
    CspClose();  // its faces read the ROM image in the arena
    ar_SetLimit(0);
}

void RestorePowerOnState() {
    RestoreModuleState();
    ar_Destroy();
}
