/*
 * Runs a PCL job held in memory through the whole interpreter and collects its pages, copy counts
 * and readback text. Each run restores the power-on state, builds a page environment, initialises
 * the modules and then alternates between the PCL and HP-GL/2 parsers until a jump ends the job.
 */
#include "support/pcl_job.hpp"

#include <cstddef>

#include "band/sb_bandstore.hpp"
#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/job_entry.hpp"
#include "base/kcall.hpp"
#include "base/uev.hpp"
#include "graphics/pm_printmodel.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_parser.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/pa_parser.hpp"
#include "support/kc_double.hpp"
#include "support/power_on.hpp"

namespace testsupport {
namespace {

// Holds the job's bytes at file scope because HcInput keeps a bare pointer into them, and
// interpreter state outlives the call.
std::string g_job;
std::string g_readback;

}  // namespace

PclJobResult RunPclJob(const std::string& bytes, const std::function<void()>& setUp,
                       const PageEnvOptions& options) {
    RestorePowerOnState();
    PageEnv env(options);
    g_readback.clear();
    KcDouble::Current()->Override(KcMiscel::OutString, [](KcArg text, KcArg, KcArg, KcArg, KcArg) {
        g_readback += reinterpret_cast<const char*>(text);
        return KcArg(0);
    });
    pm_Initial();
    InitDramPatternArry();  // the resident tiles HP-GL/2 fills with
    InitROP3();
    cx_Reset();
    SetDefaultPCLEnvironmentValue();
    mc_Initial();
    pa_Initial();
    cpi_hpglInit();
    // Runs after all the initialisation, so that its settings aren't overwritten.
    if (setUp) setUp();

    g_job = bytes;
    EmuEntry.ulFontList = kModeMemoryData;
    HcInput.stPCL5eBuf.current = reinterpret_cast<U8*>(g_job.data());
    HcInput.stPCL5eBuf.left = U32(g_job.size());
    PclJobResult result;
    try {
        // Only a HandleStartJump leaves this loop normally; its code becomes the result's endCode.
        for (;;) {
            while (CxExchange.cx_Mode == 0) pa_Parser();
            cpi_hpglStart();
        }
    } catch (const HandleStartJump& jump) {
        result.endCode = jump.code;
    }
    // Must come before the pages are read, so that a last page without a form feed is among them.
    if (sb_DataExist()) crp__FfPage();
    for (const CheckedInPage& page : env.pages()) {
        result.pages.push_back(page.black);
        result.copies.push_back(page.copies);
    }
    result.readback = g_readback;
    return result;
}

}  // namespace testsupport
