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
#include "base/hooks.hpp"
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
    dispatch = kPaDefaultDispatch;
    paDirect = kPaDirectCalls;
    std::signal(SIGUSR1, SIG_DFL);
}

void RestoreJob() {
    ulFontList = kModeNormal;
    HexDumpMode = ubMediaSourceOrientation = ubIsChangeFeedOrg = ubCheckFMU = 0;
    PageCounter = 0;
    staf_flag = ubFatalAbort = 0;
}

void RestorePcl() {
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
    ss_InitTables();
}

void RestoreOtherModules() {
    RestoreFonts();
    tavilo_FailRequests = false;
    stRunPool = {};
    RGBR_ResetJobState();
    ubBandDataCheck = gub_frame_color = 0;
    sb_ResetJobState();
}

void RestoreHost() {
    Startup_SetDefaults();
    Rip_Zul_ResetState();
    IE_ResetState();
}

}  // namespace

void RestorePowerOnState() {
    hk_Run(HookEvent::kFresh);
    RestoreSeams();
    RestoreJob();
    RestorePcl();
    RestoreOtherModules();
    RestoreHost();
    CspClose();  // its faces read the ROM image in the arena
    ar_SetLimit(0);
    ar_Destroy();
}
