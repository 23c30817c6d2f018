#include "pcl/job/emu_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/fatal.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/uev.hpp"
#include "fonts/cache_glyphs.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/job/pa_actions.hpp"
#include "pcl/pa_parser.hpp"
#include "support/call_trace.hpp"
#include "support/kc_script.hpp"

namespace {

using Reply = KcScript::Reply;
using Names = std::vector<std::string>;

// What the job did, in order: the calls the job entry traces, the commands dispatched, the pages
// checked in ("Rip_PageCheckIn") and the printed text (joined in quotes).
Names gEvents;
std::function<void(const std::string&)> gExtraHook;

void Event(const std::string& name) {
    gEvents.push_back(name);
    if (gExtraHook) gExtraHook(name);
}

// The least of a page model: printing marks the page (the page eject empties it).
void Print(char c) {
    SbBandstore.sb__DataExist = 1;
    if (gEvents.empty() || gEvents.back().front() != '\'') gEvents.push_back("''");
    gEvents.back().insert(gEvents.back().size() - 1, 1, c);
}

// Every command runs as it would, after being recorded under its handler's name.
template <int N>
void RecordEntry() {
    Event(pa_CommandOf(N) ? pa_CommandOf(N)->name : "no_act");
    kPaDefaultDispatch[N]();
}
template <size_t... N>
std::array<PaAction, kPaEntryCount> Recorders(std::index_sequence<N...>) {
    return {&RecordEntry<int(N)>...};
}

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        gEvents.clear();
        gExtraHook = nullptr;
        trace_.onCall = Event;
        PaActions.dispatch = Recorders(std::make_index_sequence<kPaEntryCount>());
        PaParser.paDirect.print = [] { Print(char(PaValue.pi_Ch)); };
        PaParser.paDirect.space = [] { Print(' '); };
        std::fill(std::begin(record_), std::end(record_), 0);
        record_[kUevFormLines] = 64;
    }
    void TearDown() override { gExtraHook = nullptr; }

    // Runs the job on the script alive.
    void Run(KcScript& kc, U32 mode = kModeNormal) {
        kc.onPageCheckIn = [] { Event("Rip_PageCheckIn"); };
        PCL5E_Entry(kc.Table(), record_, mode);
    }

    static bool Called(const std::string& name) { return Count(name) > 0; }
    static long Count(const std::string& name) { return std::count(gEvents.begin(), gEvents.end(), name); }
    static std::string Printed() {
        std::string text;
        for (const std::string& e : gEvents)
            if (e.front() == '\'') text += e.substr(1, e.size() - 2);
        return text;
    }

    U8 record_[64];
    CallTrace trace_;
};

struct EndCase {
    const char* what;
    std::vector<Reply> replies;
    std::vector<KcArg> rewinds;  // "ripRewindData" counts
    std::vector<KcArg> reasons;  // "ripEndOfJob" reasons (0 normal, 1 cancel, 2 abort)
    bool pagePrinted;
    std::string printed;
};

TEST_F(EntryTest, EveryEndCodeEndsTheJobItsWay) {
    const EndCase kCases[] = {
        {"end of data", {"AB"}, {0}, {0}, true, "AB"},
        {"status -1", {"AB", KcArg(-1)}, {0}, {0}, true, "AB"},
        {"status -3", {"AB", KcArg(-3)}, {0}, {0}, true, "AB"},
        {"status -7", {"AB", KcArg(-7)}, {0}, {0}, true, "AB"},
        {"universal exit", {"AB\x1b%-12345XCD"}, {11}, {0}, true, "AB"},
        {"universal exit across two blocks", {"AB\x1b%-123", "45XCD"}, {3}, {0}, true, "AB"},
        {"job that begins with the universal exit", {"\x1b%-12345X@PJL"}, {9}, {0}, false, ""},
        {"host cancel", {"AB", KcArg(kCancelled)}, {0}, {1}, false, "AB"},
        {"status -4: return at once", {"AB", KcArg(-4)}, {}, {}, false, "AB"},
        {"status -5: report end", {"AB", KcArg(-5)}, {}, {0}, false, "AB"},
        {"status -2: resume", {"AB", KcArg(-2), "CD"}, {0}, {0}, true, "ABCD"},
    };
    for (const EndCase& c : kCases) {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        SbBandstore.sb__DataExist = 0;
        KcScript kc;
        kc.replies.assign(c.replies.begin(), c.replies.end());
        Run(kc);
        EXPECT_EQ(kc.rewinds, c.rewinds);
        EXPECT_EQ(kc.endReasons, c.reasons);
        EXPECT_EQ(Called("Rip_PageCheckIn"), c.pagePrinted);
        EXPECT_EQ(Printed(), c.printed);
        EXPECT_EQ(Count("fi_InitFont"), 1);  // one power-up, also across a resume
    }
}

TEST_F(EntryTest, NormalEndPrintsThePendingPageBeforeFreeingWhatItUses) {
    KcScript kc;
    kc.replies = {"AB"};
    Run(kc);
    const auto page = std::find(gEvents.begin(), gEvents.end(), "Rip_PageCheckIn");
    const auto palettes = std::find(gEvents.begin(), gEvents.end(), "ColorReleasePalettes");
    const auto bands = std::find(gEvents.begin(), gEvents.end(), "sb_RlsBandMemory");
    ASSERT_NE(page, gEvents.end());
    ASSERT_NE(palettes, gEvents.end());
    ASSERT_NE(bands, gEvents.end());
    EXPECT_LT(page, palettes);
    EXPECT_LT(page, bands);
    EXPECT_EQ(CacheGlyphs.ub_do_force_prerend, 1);
}

TEST_F(EntryTest, SigusrOneCancelsTheJobAtTheNextCommand) {
    KcScript kc;
    kc.replies = {"AB\x1b*l1OCD"};
    kc.beforeDataReply = [] { std::raise(SIGUSR1); };
    Run(kc);
    EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{1}));
    EXPECT_EQ(kc.rewinds, (std::vector<KcArg>{3}));  // "A", "B" and the ESC were read
    EXPECT_EQ(Printed(), "AB");
    EXPECT_FALSE(Called("Rip_PageCheckIn"));
    EXPECT_EQ(Endcode.slIntStatus, kCancelled);
}

// A cancel signal while the job's first host message waits for its answer is kept: the job ends as
// a cancel before it reads any data.
TEST_F(EntryTest, SigusrOneBeforeTheFirstAnswerCancelsTheJob) {
    KcScript kc;
    kc.replies = {"AB"};
    kc.onFeedQuery = [&kc] {
        if (kc.feedQueries.size() == 1) std::raise(SIGUSR1);
    };
    Run(kc);
    EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{1}));
    EXPECT_EQ(kc.dataRequests, 0);
    EXPECT_EQ(Printed(), "");
}

TEST_F(EntryTest, CancelAnsweredToAPageEndsTheJobAsACancel) {
    KcScript kc;
    kc.replies = {"AB\fCD\x1b*l1OEF"};
    gExtraHook = [](const std::string& name) {
        if (name == "Rip_PageCheckIn") Endcode.slIntStatus = kCancelled;  // the host's answer to the page
    };
    Run(kc);
    EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{1}));
    EXPECT_EQ(kc.rewinds, (std::vector<KcArg>{6}));
    EXPECT_EQ(Printed(), "ABCD");
}

TEST_F(EntryTest, CancelArrivingAtTheLastPageStillEndsAsACancel) {
    KcScript kc;
    kc.replies = {"AB"};
    gExtraHook = [](const std::string& name) {
        if (name == "Rip_PageCheckIn") Endcode.slIntStatus = kCancelled;
    };
    Run(kc);
    EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{1}));
}

// A fatal error, however it arises, prints the error page with what was marked before it and ends
// the job as an abort, once.
// Marks that found no memory are not dropped silently: the job's end prints an error page saying
// how many pages lost marks and the first of them, and the job still ends normally.
TEST_F(EntryTest, MarksLostForWantOfMemoryGetAnErrorPageAtTheEnd) {
    KcScript kc;
    const std::string rectangle = "\x1b*p300x300Y\x1b*c300a300b0P";
    kc.replies = {rectangle + "\f", rectangle + "\f"};
    // The first part of the job finds no block memory at all, the second all it needs.
    kc.beforeDataReply = [&kc] { ar_SetLimit(kc.dataRequests == 1 ? ar_InUse() : 0); };
    Run(kc);
    ar_SetLimit(0);
    EXPECT_EQ(SbBandstore.sb_ulFirstPageLostMarks, 1u);
    EXPECT_EQ(Count("PrintString"), 2);
    const auto errorText = std::find(gEvents.begin(), gEvents.end(), "PrintString");
    ASSERT_NE(errorText, gEvents.end());
    EXPECT_NE(std::find(errorText, gEvents.end(), "Rip_PageCheckIn"), gEvents.end());  // the error page
    EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{0}));
}

TEST_F(EntryTest, FatalErrorsPrintTheErrorPageAndEndAsAnAbort) {
    const struct {
        const char* what;
        void (*fault)();
    } kCases[] = {
        {"the error page asked for", [] { ShowErrorMsg("bad state"); }},
        {"a broken invariant", [] { FATAL_ASSERT(PaValue.pi__ValField.integer == 2); }},
        {"an address outside the arena", [] { ar_Ptr<U8>(0xFFFFFFF0u, 64); }},
        {"a replay's jump outside a replay", [] { JumpFmuHandleStart(kEndNormal); }},
        {"any other exception", [] { throw std::runtime_error("unexpected"); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        static void (*fault)();
        fault = c.fault;
        KcScript kc;
        kc.replies = {"AB\x1b*l1OCD"};
        gExtraHook = [](const std::string& name) {
            if (name == "pm_CmdROP3") fault();
        };
        Run(kc);
        EXPECT_EQ(Count("PrintString"), 2);
        EXPECT_TRUE(Called("Rip_PageCheckIn"));  // the error page
        EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{2}));
        EXPECT_EQ(kc.rewinds, (std::vector<KcArg>{7}));
        EXPECT_EQ(Printed(), "AB");
    }
}

// A fault in the error page itself, or in an end, still ends the job as an abort, without a loop.
TEST_F(EntryTest, AFaultWhileEndingEndsTheJobAsAnAbort) {
    for (const char* faulty : {"PrintString", "sb_RlsBandMemory", "ObjectList_Cancel"}) {
        SCOPED_TRACE(faulty);
        gEvents.clear();
        static std::string where;
        where = faulty;
        record_[kUevObjectList] = where == "ObjectList_Cancel";
        KcScript kc;
        kc.replies = {"AB\x1b*l1OCD"};
        gExtraHook = [](const std::string& name) {
            if (name == "pm_CmdROP3" && where != "sb_RlsBandMemory") ShowErrorMsg("bad state");
            if (name == where) FatalAssertFailed("0", __FILE__, __LINE__);
        };
        Run(kc);
        EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{2}));
    }
}

TEST_F(EntryTest, HpglRunsUntilItReturnsToPcl) {
    struct Case {
        const char* bytes;
        bool leaves;
        std::string printed;
    };
    const Case kCases[] = {
        {"AB\x1b%1BPA10,10;PD;\x1b%0ACD", true, "ABCD"},
        {"AB\x1b%1BPA\x1b%1B;\x1b%-1ACD", true, "ABCD"},
        {"AB\x1b%1BIN;\x1b"
         "ECD",
         true, "ABCD"},                        // ESC E: the reset leaves HP-GL/2
        {"AB\x1b%1BPA10,10;PD", false, "AB"},  // never left: the end of data ends the job
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        gEvents.clear();
        KcScript kc;
        kc.replies = {c.bytes};
        Run(kc);
        EXPECT_TRUE(Called("cpi_hpglStart"));
        EXPECT_EQ(CxExchange.cx_Mode, c.leaves ? 0u : 1u);
        EXPECT_EQ(Printed(), c.printed);
        EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{0}));
        CxExchange.cx_Mode = 0;
    }
}

// Power-up runs every module's step in one fixed order: the paper and the fonts the page model
// reads first, then the modules of the page, the stores' replay, the feed, and the first page.
TEST(EmuEntry, PowerUpRunsTheModulesInTheirFixedOrder) {
    EXPECT_EQ(hk_Order(HookEvent::kPowerUp),
              (Names{"prb_blocks:prb_PowerUp:100",
                     "color_commands:ColorPowerUp:200",
                     "emu_entry:PowerUpPaperCode:300",
                     "crp_paper:crp_PowerUpPaperTable:400",
                     "pm_printmodel:InitDramPatternArry:500",
                     "emu_entry:PowerUpMargins:600",
                     "cache_glyphs:PowerUpPrerender:700",
                     "crp_page:crp_PowerUpVMI:800",
                     "mm_memory:mm_PowerUp:900",
                     "emu_entry:PowerUpFontRom:1000",
                     "jpc_control:jpc_PowerUpPaperMode:1100",
                     "ss_mapping:ss_PowerUp:1200",
                     "emu_entry:PowerUpMonoPrinting:1300",
                     "fi_romscan:fi_InitFont:1400",
                     "sb_bandstore:sb_Initial:1500",
                     "pf_fill:pf_InstallUnderlineFill:1550",
                     "crp_cursor:crp_Initial:1600",
                     "jpc_control:jpc_PaperLandInitial:1650",
                     "pm_printmodel:pm_Initial:1700",
                     "color_dither:PowerUpDither:1800",
                     "color_dither:HighAdd_Mask_Initialize:1900",
                     "prc_raster:prb_Initial:2000",
                     "cx_exchange:cx_Reset:2100",
                     "cpg_context:SetDefaultPCLEnvironmentValue:2200",
                     "pf_fill:pf_PowerUp:2300",
                     "prc_decode:Alloc_SeedRow:2400",
                     "prc_raster:prc_Initial:2500",
                     "mc_macro:mc_Initial:2600",
                     "pa_parser:pa_Initial:2700",
                     "rback_readback:rback_Initial:2800",
                     "color_commands:ColorPowerUpPalettes:2900",
                     "pm_printmodel:pm_PowerUpPatternLists:3000",
                     "color_commands:ColorPowerUpFeature:3100",
                     "emu_entry:PowerUpStores:3200",
                     "emu_entry:PowerUpFeed:3300",
                     "crp_page:crp_PowerUpPageCommands:3400",
                     "jpc_control:jpc_PowerUpCustomPaper:3500",
                     "cpi_parser:cpi_hpglInit:3600",
                     "sb_bandstore:reset_CountOrder:3700",
                     "jpc_control:InitDuplexVar:3800",
                     "emu_entry:PowerUpPageFeed:3900",
                     "pm_printmodel:InitROP3:4000",
                     "sb_bandstore:sb_PowerUpSmartBand:4100",
                     "sl_output:SL_BeginPage:4200",
                     "crp_eject:crp_PowerUpLastPaper:4300",
                     "rgbr_store:PowerUpObjectPage:4400",
                     "rgbr_builders:PowerUpRunPool:4500"}));
}

// A job's end releases its memory module by module: the palettes, the bands and the page left
// unprinted first, the patterns and tiles left for a page that never ended, the pattern tables, the soft
// fonts and symbol sets, the font caches, the label cache, the seed row and the user exception list, then the
// font table, the request tables, the macros and last the permanent store's table.
TEST(EmuEntry, TheJobEndReleasesTheModulesInTheirFixedOrder) {
    EXPECT_EQ(
        hk_Order(HookEvent::kJobEnd),
        (Names{"color_commands:ColorReleasePalettes:100", "sb_bandstore:sb_RlsBandMemory:200",
               "sb_bandstore:sb_ReleaseJobPage:210", "pm_userpattern:pm_ReleaseUnrecorded:220",
               "pm_printmodel:pm_ReleasePatternLists:300", "pm_printmodel:pm_ReleaseTables:310",
               "cache_glyphs:ForcePrerender:400", "fd_control:fd_ReleaseSoftFonts:450",
               "fd_control:fd_DeleteCache:500", "lb_cache:lb_CacheRelease:550", "prc_decode:Free_SeedRow:600",
               "ss_mapping:Free_UserExceptList:700", "fi_romscan:fi_ReleaseFonts:800",
               "rq_request:rq_Release:810", "mc_macro:mc_ReleaseJobMemory:900", "perm_store:FreeTable:950"}));
}

// A job's power-up runs those steps, and the calls each makes on its path, the paper it feeds and
// whether it replays the resource store.
TEST_F(EntryTest, PowerUpRunsEveryModuleInItsFixedOrder) {
    const Names kDisplayList = {"prb_PowerUp",
                                "ColorPowerUp",
                                "PowerUpPaperCode",
                                "crp_PowerUpPaperTable",
                                "InitDramPatternArry",
                                "PowerUpMargins",
                                "crp_SetMargin",
                                "PowerUpPrerender",
                                "crp_PowerUpVMI",
                                "mm_PowerUp",
                                "PowerUpFontRom",
                                "SetFontAddress",
                                "jpc_PowerUpPaperMode",
                                "ss_PowerUp",
                                "PowerUpMonoPrinting",
                                "fi_InitFont",
                                "sb_Initial",
                                "pf_InstallUnderlineFill",
                                "crp_Initial",
                                "jpc_PaperLandInitial",
                                "pm_Initial",
                                "PowerUpDither",
                                "SetDitherMethod",
                                "HighAdd_Mask_Initialize",
                                "prb_Initial",
                                "cx_Reset",
                                "SetDefaultPCLEnvironmentValue",
                                "pf_PowerUp",
                                "pf_Initial",
                                "Alloc_SeedRow",
                                "prc_Initial",
                                "mc_Initial",
                                "pa_Initial",
                                "rback_Initial",
                                "ColorPowerUpPalettes",
                                "pm_PowerUpPatternLists",
                                "ColorPowerUpFeature",
                                "PowerUpStores",
                                "perm_initial",
                                "PowerUpFeed",
                                "crp_PowerUpPageCommands",
                                "jpc_PowerUpCustomPaper",
                                "cpi_hpglInit",
                                "reset_CountOrder",
                                "InitDuplexVar",
                                "PowerUpPageFeed",
                                "InitROP3",
                                "sb_PowerUpSmartBand",
                                "SL_BeginPage",
                                "crp_PowerUpLastPaper",
                                "PowerUpObjectPage",
                                "PowerUpRunPool"};
    auto with = [&](Names names, const std::string& after, Names inserted) {
        names.insert(std::find(names.begin(), names.end(), after) + 1, inserted.begin(), inserted.end());
        return names;
    };
    Names objectList = with(kDisplayList, "PowerUpObjectPage", {"RGB_Page_Initial"});
    objectList.erase(std::find(objectList.begin(), objectList.end(), "SetDitherMethod"));
    *std::find(objectList.begin(), objectList.end(), "pf_Initial") = "pf_RGB_Initial";

    struct Case {
        const char* what;
        U8 objectList;
        KcArg fmuSupport;
        KcArg feedOrientation;
        Names order;
    };
    const Case kCases[] = {
        {"display list", 0, 0, 0, kDisplayList},
        {"object list", 1, 0, 0, objectList},
        {"resource store", 0, 2, 0, with(kDisplayList, "perm_initial", {"Fmu_initial", "fiSetDefaultFont"})},
        {"long-edge feed", 0, 0, 1, with(kDisplayList, "PowerUpFeed", {"jpc_SetPaperLand"})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        trace_.Clear();
        record_[kUevObjectList] = c.objectList;
        record_[kUevPaperSize] = 60;  // no such paper: the default paper is used
        KcScript kc;
        kc.fmuSupport = c.fmuSupport;
        kc.feedOrientation = c.feedOrientation;
        kc.defaultPaper = 2;
        static U8 replayFlagSeen;
        replayFlagSeen = 0;
        gExtraHook = [](const std::string& name) {
            if (name == "Fmu_initial") replayFlagSeen = CheckFMU();
        };
        Run(kc);
        Names calls = trace_.calls();
        const auto last = std::find(calls.begin(), calls.end(), c.order.back());
        ASSERT_NE(last, calls.end());
        calls.erase(last + 1, calls.end());
        EXPECT_EQ(calls, c.order);
        EXPECT_EQ(record_[kUevPaperSize], 2);
        EXPECT_EQ(record_[kUevMonoPrinting], 1);
        EXPECT_EQ(replayFlagSeen, c.fmuSupport ? 1 : 0);
        EXPECT_EQ(CheckFMU(), 0);
        // The feed is asked at entry, by the page set-up and again at the end of power-up, with
        // the page's paper code.
        ASSERT_EQ(kc.feedQueries.size(), 3u);
        EXPECT_EQ(kc.feedQueries[0][0], 60);
        EXPECT_EQ(kc.feedQueries[2][0], KcArg(McVar.paperCode));
    }
}

TEST_F(EntryTest, ReportJobsParseTheirTextAndEndWithoutRewind) {
    struct Case {
        U32 mode;
        const char* builder;
    };
    for (const Case& c : {Case{kModeFontList, "PrintFontList"}, Case{kModeFmuFontList, "PrintFontList"},
                          Case{kModeCleaning, "PrintOpcCleaning"}, Case{kModeMacroList, "PrintMacroList"}}) {
        SCOPED_TRACE(c.builder);
        gEvents.clear();
        record_[kUevPaperSize] = 0;
        KcScript kc;
        kc.defaultPaper = 4;
        Run(kc, c.mode);
        EXPECT_TRUE(Called(c.builder));
        EXPECT_FALSE(Printed().empty());         // the report's text is parsed as the job
        EXPECT_TRUE(Called("Rip_PageCheckIn"));  // and prints its page
        EXPECT_TRUE(Called("ReleaseBuffer"));
        EXPECT_EQ(kc.dataRequests, 0);
        EXPECT_TRUE(kc.rewinds.empty());
        EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{0}));
        EXPECT_EQ(record_[kUevPaperSize], c.mode == kModeFontList ? 4 : 0);
        EXPECT_EQ(EmuEntry.ulFontList, kModeNormal);
    }
}

TEST_F(EntryTest, HexDumpAndNoticeModes) {
    {
        KcScript kc;
        kc.replies = {"AB\x1b*l1O"};
        Run(kc, kModeHexDump);
        EXPECT_TRUE(Called("pp_HexDumpProcess"));
        EXPECT_FALSE(Called("pm_CmdROP3"));  // no command is run
        EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{0}));
    }
    gEvents.clear();
    {
        KcScript kc;
        kc.replies = {"AB"};
        Run(kc, kModeNotice);
        EXPECT_EQ(Count("PrintString"), 2);
        EXPECT_LT(std::find(gEvents.begin(), gEvents.end(), "PrintString"),
                  std::find(gEvents.begin(), gEvents.end(), "'AB'"));
    }
}

// Any bytes at all, also while a macro is being defined, end the job once and normally.
TEST_F(EntryTest, RandomBytesAlwaysEndTheJobOnce) {
    gExtraHook = [](const std::string& name) {
        if (name == "mc_CmdMacroCtrl" && PaValue.pi__ValField.integer == 0) McMacro.pi_McState = kMcDefining;
    };
    static constexpr char kBias[] = "\x1b\x1b\x1b&*()%s0123456789.+-<>#[lfvWXxAaBbEz\r\n\x7f\xa0";
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        gEvents.clear();
        std::string job(20000, '\0');
        for (char& b : job) b = rng() % 3 ? kBias[rng() % (sizeof kBias - 1)] : char(rng());
        KcScript kc;
        kc.replies = {job.substr(0, 7000), job.substr(7000)};
        Run(kc);
        EXPECT_EQ(kc.endReasons, (std::vector<KcArg>{0}));
        EXPECT_EQ(kc.rewinds.size(), 1u);
        McMacro.pi_McState = kMcIdle;
        CxExchange.cx_Mode = 0;
        PaParser.paStringFlag = 0;
    }
}

TEST(EmuEntry, UniversalExitEndsAReplayByItsOwnJump) {
    EmuEntry.ubCheckFMU = 1;
    EXPECT_THROW(ExitPCL5E(), FmuHandleStartJump);
    EmuEntry.ubCheckFMU = 0;
    try {
        ExitPCL5E();
    } catch (const HandleStartJump& jump) {
        EXPECT_EQ(jump.code, kEndExit);
    }
}

}  // namespace
