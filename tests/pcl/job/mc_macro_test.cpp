// Macros seen through the pages they draw: definition, execute, call, the overlay, nesting, the
// lists and their deletion, the readback answers and the macro files of the permanent store.
#include "pcl/job/mc_macro.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "base/kcall.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/perm_store.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/kc_table.hpp"
#include "host/startup.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/pa_parser.hpp"
#include "support/font_env.hpp"
#include "support/kc_double.hpp"
#include "support/pcl_job.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Esc;
using testsupport::MoveTo;
using testsupport::Overlaid;
using testsupport::PclJobResult;
using testsupport::Rect;
using testsupport::RunPclJob;
using testsupport::SamePixels;
using testsupport::PowerUpFonts;

std::string Id(int id) { return Esc("&f" + std::to_string(id) + "Y"); }
// The control values used below are 0 and 1 to start and end a definition, 2 to execute, 3 to
// call, 4 and 5 to switch the overlay on and off, 6 to delete all macros, 7 the temporary ones, 8
// the selected one, 9 to make it temporary and 10 permanent. They act on the ID selected last.
std::string Ctrl(int value) { return Esc("&f" + std::to_string(value) + "X"); }
// The ID stays selected after the definition, so a control value that follows directly acts on the
// macro just defined.
std::string Define(int id, const std::string& body) { return Id(id) + Ctrl(0) + body + Ctrl(1); }
std::string Execute(int id) { return Id(id) + Ctrl(2); }
std::string Call(int id) { return Id(id) + Ctrl(3); }
// A command padded in front with NULs (which do nothing) to exactly n bytes.
std::string PaddedTo(size_t n, const std::string& command) {
    // The command must not be longer than n: the subtraction is unsigned and would wrap to a huge
    // NUL count.
    return std::string(n - command.size(), '\0') + command;
}

void ExpectSamePages(const PclJobResult& got, const PclJobResult& want, const char* what) {
    // A failed ASSERT leaves this helper only, which keeps the loop below from indexing missing
    // pages. The calling test goes on with its next check.
    ASSERT_EQ(got.pages.size(), want.pages.size()) << what;
    for (size_t i = 0; i < got.pages.size(); ++i)
        EXPECT_TRUE(SamePixels(got.pages[i], want.pages[i])) << what << ", page " << i + 1;
}

// The text of a macro, block by block.
std::string TextOf(const McBlock* macro) {
    std::string text;
    // nextText is an arena address, not a pointer, and 0 ends the chain, so it is tested before it
    // is turned into a pointer.
    for (const McBlock* block = macro; block;
         block = block->nextText ? ar_Ptr<McBlock>(block->nextText) : nullptr)
        text.append(reinterpret_cast<const char*>(block->text), block->textLength);
    return text;
}

struct InlineCase {
    const char* what;
    std::string withMacros;
    std::string inlined;  // the same page drawn without macros
};

TEST(Macros, PlayBackLikeTheSameCommandsWrittenInline) {
    const std::string body = MoveTo(100, 100) + Esc("&a10L") + Esc("&u600D") + Rect(40, 20);
    // The carriage return makes the left margin visible, and the rectangle's size the unit of
    // measure. Together they show which settings are in force once the macro has ended.
    const std::string after = '\r' + Rect(10, 10);
    // Each macro executes one that is defined only later, so a name has to be looked up at
    // playback, not while recording. Macro 4 would draw at x = 350, and that rectangle is missing
    // from the expected page.
    const std::string nest3 = Define(1, MoveTo(50, 50) + Rect(10, 10) + Execute(2)) +
                              Define(2, MoveTo(150, 50) + Rect(10, 10) + Execute(3)) +
                              Define(3, MoveTo(250, 50) + Rect(10, 10) + Execute(4)) +
                              Define(4, MoveTo(350, 50) + Rect(10, 10));
    // ESC, '*', 'c', '0' and 'P' are five bytes, matching the count in the "*b5W" that announces
    // them. If the count and the string drift apart, the rectangle after them is misread.
    const std::string payload = "\x1b*c0P";  // raster row bytes that look like a fill command
    // Some numbers are chosen for a limit. A block holds 238 bytes, so 238 and 239 lie on either
    // side of it, and 230 NULs put the boundary 8 bytes into the commands that follow. With 500
    // more NULs that macro passes 3 * 238 = 714 bytes and needs a fourth block. 7232 is 40000 -
    // 32768, the ID that would answer if the top bit were merely dropped.
    const InlineCase cases[] = {
        {"execute leaves the macro's settings in force", Define(5, body) + Execute(5) + after, body + after},
        {"call restores the margins and the unit of measure", Define(5, body) + Call(5) + after,
         body + Esc("&a0L") + Esc("&u300D") + after},
        {"a macro can be played again",
         Define(5, MoveTo(10, 10) + Rect(5, 5)) + Execute(5) + MoveTo(20, 20) + Execute(5),
         MoveTo(10, 10) + Rect(5, 5)},
        {"three nested executes play, a fourth is ignored", nest3 + Execute(1),
         MoveTo(50, 50) + Rect(10, 10) + MoveTo(150, 50) + Rect(10, 10) + MoveTo(250, 50) + Rect(10, 10)},
        {"calls nest like executes",
         Define(1, Rect(10, 10) + Call(2)) + Define(2, Esc("&u600D") + Rect(10, 10)) + Call(1) + Rect(10, 10),
         Rect(10, 10) + Esc("&u600D") + Rect(10, 10) + Esc("&u300D") + Rect(10, 10)},
        {"a macro of one whole block",
         Define(5, PaddedTo(238, Rect(30, 30))) + Execute(5) + MoveTo(99, 99) + Rect(5, 5),
         Rect(30, 30) + MoveTo(99, 99) + Rect(5, 5)},
        {"a macro of one byte more",
         Define(5, PaddedTo(239, Rect(30, 30))) + Execute(5) + MoveTo(99, 99) + Rect(5, 5),
         Rect(30, 30) + MoveTo(99, 99) + Rect(5, 5)},
        {"a command across blocks",
         Define(5, std::string(230, '\0') + MoveTo(300, 300) + Rect(30, 30) + std::string(500, '\0') +
                       Rect(9, 9)) +
             Execute(5),
         MoveTo(300, 300) + Rect(30, 30) + Rect(9, 9)},
        {"a payload is kept whole and read as data",
         Define(5, Esc("*b5W") + payload + Rect(20, 20)) + Execute(5), Rect(20, 20)},
        {"a macro ID given as a string names macro 0",
         Esc("&f<form>Y") + Ctrl(0) + Rect(20, 20) + Ctrl(1) + Execute(0), Rect(20, 20)},
        {"an ID of 32768 or more names no macro",
         Define(40000, Rect(20, 20)) + Execute(7232) + Execute(40000) + Rect(5, 5), Rect(5, 5)},
        {"a macro that is not defined plays nothing", Execute(9) + Call(9) + Rect(5, 5), Rect(5, 5)},
        {"a redefinition replaces the macro", Define(5, Rect(50, 50)) + Define(5, Rect(5, 5)) + Execute(5),
         Rect(5, 5)},
        {"an empty definition leaves no macro",
         Define(5, Rect(50, 50)) + Define(5, "") + Execute(5) + Rect(5, 5), Rect(5, 5)},
        {"ESC E ends a definition and deletes the temporary macros",
         Id(5) + Ctrl(0) + Rect(20, 20) + Esc("E") + Execute(5) + Rect(5, 5), Rect(5, 5)},
    };
    for (const InlineCase& c : cases) ExpectSamePages(RunPclJob(c.withMacros), RunPclJob(c.inlined), c.what);
}

// Text is seen through the font state: a call gives the caller's fonts back, an execute leaves the
// macro's in force.
TEST(Macros, ACallGivesTheFontsBackAndAnExecuteKeepsTheMacros) {
    FontSelection selection = {};
    FontSlotState slot = {};
    // The snapshot is taken after the fonts are powered up, and again for each of the two jobs, so
    // both are compared with their own starting state.
    const auto setUp = [&] {
        PowerUpFonts();
        selection = McVar.fontSel[0];
        slot = McVar.activeFont[0];
    };
    const std::string turn = Define(5, Esc("&a90P"));  // the print direction turns the fonts
    RunPclJob(turn + Call(5), setUp);
    // Without this check the comparison of the fonts below would also hold if no font had been
    // selected at all.
    ASSERT_NE(slot.font, 0u);
    EXPECT_EQ(std::memcmp(&McVar.fontSel[0], &selection, sizeof selection), 0);
    EXPECT_EQ(McVar.activeFont[0].font, slot.font);
    EXPECT_EQ(McVar.printDirection, 0u);
    // The top of the font pointer stack has to be back at its starting value, or each call would
    // leave an entry behind.
    EXPECT_EQ(FmSelect.fmFptrTop, kFptrStackSize);
    RunPclJob(turn + Execute(5), setUp);
    // Here nothing is restored: both the selection and the print direction keep the quarter turn
    // made by the macro.
    EXPECT_EQ(McVar.fontSel[0].orientation, 1);
    EXPECT_EQ(McVar.printDirection, 1u);
}

TEST(Macros, AMacroOfOneWholeBlockEndsWithoutASecondBlock) {
    RunPclJob(Define(5, PaddedTo(238, Rect(30, 30))) + Execute(5));
    ASSERT_NE(McMacro.mcFirstMacro, nullptr);
    EXPECT_EQ(McMacro.mcFirstMacro->textLength, kMcTextBytes);
    // The command that ends the definition is not part of the text, so it must not cause a further
    // block to be chained when the first is exactly full.
    EXPECT_EQ(McMacro.mcFirstMacro->nextText, 0u);
    // The temporary flag shares the field with the ID. A new macro starts with it set, and code
    // that compares IDs has to allow for it.
    EXPECT_EQ(McMacro.mcFirstMacro->id, 5 | kMcTemporary);
    EXPECT_EQ(McMacro.pi_McState, kMcIdle);
}

TEST(Macros, OverlayDrawsOnEveryPageInItsOwnEnvironment) {
    const std::string overlay = Define(9, '\r' + Rect(30, 30));
    // The overlay on an otherwise empty page, with default settings, serves as the pattern laid
    // over the other pages.
    const BitImage alone = RunPclJob(overlay + Id(9) + Ctrl(4) + "\f").pages.at(0);
    const std::string settings = Esc("&a20L") + Esc("&u600D");  // not the overlay's environment
    std::vector<BitImage> own;
    // Page i has its rectangle at x = 50, 150 or 250. The settings are sent again for each of
    // these separate jobs but only once in the job below, so a match also shows that the overlay
    // gives the page's settings back.
    for (int i = 0; i < 3; ++i)
        own.push_back(RunPclJob(settings + MoveTo(100 * i + 50, 400) + Rect(20, 20) + "\f").pages.at(0));

    // Switching off goes by the selected ID: with 77 selected it has no effect and page 2 still
    // gets the overlay, while with 9 selected it works and page 3 is plain.
    const PclJobResult job = RunPclJob(overlay + Id(9) + Ctrl(4) + settings + Id(77) + MoveTo(50, 400) +
                                       Rect(20, 20) + "\f" + Ctrl(5) +  // names no macro
                                       MoveTo(150, 400) + Rect(20, 20) + "\f" + Id(9) + Ctrl(5) +
                                       MoveTo(250, 400) + Rect(20, 20) + "\f");
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_TRUE(SamePixels(job.pages[0], Overlaid(own[0], alone)));
    EXPECT_TRUE(SamePixels(job.pages[1], Overlaid(own[1], alone)));
    EXPECT_TRUE(SamePixels(job.pages[2], own[2]));  // disabled
}

// A macro with the given text, as a reloaded file may hold it (recording drops macro control
// commands other than execute and call).
void InsertMacro(U16 id, const std::string& text) {
    // mm_ReqBlk takes its size in allocation units rather than bytes, hence the division.
    auto* macro = static_cast<McBlock*>(mm_ReqBlk(mcTextLength / 64));
    ASSERT_NE(macro, nullptr);
    ASSERT_LE(text.size(), kMcTextBytes);
    *macro = {};
    // The ID is stored as given, so the macro counts as permanent unless the caller adds the
    // temporary flag.
    macro->id = id;
    macro->textLength = U32(text.size());
    // string::copy writes no terminator, so a text may fill the block to its last byte. A longer
    // one has been refused above, as only a single block is built.
    text.copy(reinterpret_cast<char*>(macro->text), text.size());
    mcInsMacro(macro);
}

// The overlay's environment is set up, and a call's saved and restored, by the modules in a fixed
// order: the print model's defaults before the cursor, the font, raster graphics and the fill that
// use them.
TEST(Macros, TheOverlayTheSaveAndTheRestoreRunTheModulesInTheirFixedOrder) {
    using Names = std::vector<std::string>;
    // An entry reads module, function and order number, and the numbers rise in running order.
    // Adding or renumbering a hook changes these lists.
    EXPECT_EQ(hk_Order(HookEvent::kOverlay),
              (Names{"pm_printmodel:pm_McReset:100", "crp_cursor:crp_McReset:200", "fm_select:fm_McReset:300",
                     "prc_raster:prc_McReset:400", "pf_fill:pf_PathInitial:500"}));
    EXPECT_EQ(hk_Order(HookEvent::kMacroSave), (Names{"fm_select:fm_McSave:100"}));
    EXPECT_EQ(hk_Order(HookEvent::kMacroRestore), (Names{"fm_select:fm_McRestore:100"}));
}

// The overlay's form feed, definition, deletions and playing itself again change nothing but
// what it draws.
TEST(Macros, AnOverlayEndsOnlyItsOwnPageAndLeavesTheMacrosAlone) {
    // In turn the text tries to eject the page, define macro 3, delete all and the temporary
    // macros, delete and re-mark macro 9, and execute itself. The last rectangle proves that
    // playback got past all of these to the end of the text.
    const std::string overlayText = MoveTo(10, 10) + Rect(10, 10) + "\f" + Id(3) + Ctrl(0) + Ctrl(1) +
                                    Ctrl(6) + Ctrl(7) + Id(9) + Ctrl(8) + Ctrl(10) + Ctrl(9) + Execute(9) +
                                    MoveTo(40, 10) + Rect(10, 10);
    const PclJobResult job = RunPclJob(Id(9) + Ctrl(4) + Rect(5, 5) + "\f" + Rect(5, 5) + "\f",
                                       [&] { InsertMacro(9, overlayText); });
    // One macro left means that neither the deletions nor the definition of macro 3 took effect.
    EXPECT_EQ(McMacro.mcMacroNo, 1u);
    EXPECT_EQ(McMacro.mcOverlayPtr, McMacro.mcFirstMacro);
    const PclJobResult want =
        RunPclJob(Rect(5, 5) + MoveTo(10, 10) + Rect(10, 10) + MoveTo(40, 10) + Rect(10, 10));
    // Two form feeds in the job give two pages; one obeyed inside the overlay would add more.
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_TRUE(SamePixels(job.pages[0], want.pages.at(0)));
    EXPECT_TRUE(SamePixels(job.pages[1], want.pages.at(0)));
}

// A combined sequence goes on after the macro it called; here with every playback level live at
// once: three calls, and in the innermost a page eject whose overlay nests three levels.
TEST(Macros, EveryLiveLevelKeepsTheSequenceItInterrupted) {
    const std::string overlay = Define(7, MoveTo(500, 500) + Rect(5, 5)) + Define(8, Execute(7)) +
                                Define(9, Execute(8)) + Id(9) + Ctrl(4);
    // Macro 1 calls 2, which calls 3, which ejects the page. The overlay then runs 9, 8 and 7 on
    // top of them, making six levels.
    const std::string calls = Define(3, std::string("\f")) + Define(2, Call(3)) + Define(1, Call(2));
    // The cursor is pushed at (100, 100) and moved to (300, 300). The combined sequence selects
    // macro 1, calls it and then pops the cursor. If its rest were lost during the call, the
    // rectangle would land at (300, 300) instead.
    const PclJobResult job = RunPclJob(overlay + calls + MoveTo(100, 100) + Esc("&f0S") + MoveTo(300, 300) +
                                       Esc("&f1y3x1S") + Rect(10, 10));
    const PclJobResult want = RunPclJob(overlay + "\f" + MoveTo(100, 100) + Rect(10, 10));
    ExpectSamePages(job, want, "six live levels");
}

TEST(Macros, APageEjectedInsideACalledMacroRunsTheOverlayAndTheCallStillRestores) {
    const std::string overlay = Define(9, MoveTo(500, 500) + Rect(10, 10)) + Id(9) + Ctrl(4);
    const PclJobResult job = RunPclJob(
        overlay +
        Define(5, Esc("&a10L") + MoveTo(0, 100) + Rect(10, 10) + "\f" + MoveTo(100, 200) + Rect(10, 10)) +
        Call(5) + "\r" + Rect(20, 20));
    const PclJobResult want = RunPclJob(overlay + Esc("&a10L") + MoveTo(0, 100) + Rect(10, 10) + "\f" +
                                        MoveTo(100, 200) + Rect(10, 10) + Esc("&a0L") + "\r" + Rect(20, 20));
    ExpectSamePages(job, want, "page ejected inside a call");
}

TEST(Macros, ACalledMacroThatTurnsThePageEjectsItsPageBeforeTheCallerGoesOn) {
    const std::string r1 = MoveTo(100, 100) + Rect(10, 10), r2 = MoveTo(200, 100) + Rect(20, 20),
                      r3 = MoveTo(300, 300) + Rect(30, 30);
    // Turning the page ends the one holding r1, and going back to the caller's orientation ends
    // the one holding r2. That second eject has to come before the macro's copy count is undone,
    // or the page would be printed once instead of twice.
    const PclJobResult job = RunPclJob(Define(5, Esc("&l1O") + Esc("&l2X") + r2) + r1 + Call(5) + r3);
    const PclJobResult want = RunPclJob(r1 + "\f" + Esc("&l1O") + r2 + "\f" + Esc("&l0O") + r3);
    ExpectSamePages(job, want, "orientation changed by a called macro");
    EXPECT_EQ(job.copies, (std::vector<U32>{1, 2, 1}));  // the macro's page with the macro's copies

    // All three rectangles share one page here. It ends after the call has restored the count, so
    // the macro's 3 copies are never used.
    const PclJobResult copiesOnly = RunPclJob(Define(5, Esc("&l3X") + r2) + r1 + Call(5) + r3);
    EXPECT_EQ(copiesOnly.copies, std::vector<U32>{1});  // copies alone end no page
}

// A definition whose second block is asked for while memory is short: the page is ejected, the
// overlay is drawn on it, and the definition goes on unharmed.
TEST(Macros, AMemoryShortageDuringADefinitionKeepsTheDefinition) {
    const std::string body =
        std::string(230, '\0') + MoveTo(300, 300) + Rect(30, 30);  // fills block 1 mid-sequence
    const std::string overlay = Define(9, MoveTo(500, 500) + Rect(10, 10)) + Id(9) + Ctrl(4);
    // The shortage lasts through the release of unused memory (two asks) and ends with the page.
    int refusals = 0;
    bool failed = false;
    const PclJobResult job =
        RunPclJob(overlay + Rect(20, 20) + Define(5, body) + Rect(5, 5) + Execute(5), [&] {
            // The override replaces the allocator of the job's own double, so it is installed from
            // the set-up. It refuses only while a definition is open and its block is full, which
            // is the moment the second block is requested.
            KcDouble::Current()->Override(KcCommon::AllocBlock, [&](KcArg units, KcArg, KcArg, KcArg, KcArg) {
                if (refusals < 2 && McMacro.pi_McState == kMcDefining && McMacro.mcCount == kMcTextBytes) {
                    ++refusals;
                    failed = true;
                    return KcArg(0);
                }
                // Other requests are served from the arena, with 0 for failure, so the rest of the
                // job runs as usual.
                const U32 address = ar_Alloc(U32(units) * kArenaUnit);
                return address ? reinterpret_cast<KcArg>(ar_Ptr<U8>(address, size_t(units) * kArenaUnit))
                               : KcArg(0);
            });
        });
    // Had no request been refused, the comparisons below would pass without having tested a
    // shortage.
    ASSERT_TRUE(failed);
    ASSERT_NE(McMacro.mcFirstMacro, nullptr);
    EXPECT_EQ(TextOf(McMacro.mcFirstMacro), body);
    // The form feed stands for the eject forced by the shortage: the first rectangle is alone with
    // the overlay on page 1, and what follows the definition goes to page 2.
    const PclJobResult want =
        RunPclJob(overlay + Rect(20, 20) + "\f" + Rect(5, 5) + MoveTo(300, 300) + Rect(30, 30));
    ExpectSamePages(job, want, "memory shortage while defining");
}

struct ListCase {
    const char* what;
    std::string commands;
    const char* all;        // the IDs of the all-macros answer, "" for NONE
    const char* permanent;  // the same for the permanent macros
};

std::string ListAnswer(const std::string& ids) {
    // The form feed closes both kinds of answer. For "2,1" the line is IDLIST="2,1"; an empty
    // string gives the ERROR=NONE line instead of an empty list.
    return "PCL\r\nINFO MACROS\r\n" +
           (ids.empty() ? std::string("ERROR=NONE\r\n\f") : "IDLIST=\"" + ids + "\"\r\n\f");
}

TEST(Macros, DeletionsAndTheMacroListAnswers) {
    // Macros 1, 2, 3; 2 made permanent (no permanent table: it stays marked without a file).
    const std::string three =
        Define(1, Rect(9, 9)) + Define(2, Rect(9, 9)) + Define(3, Rect(9, 9)) + Id(2) + Ctrl(10);
    const ListCase cases[] = {
        {"all three, newest first", "", "3,2,1", "2"},
        {"delete one", Id(3) + Ctrl(8), "2,1", "2"},
        {"delete one that is not there", Id(4) + Ctrl(8), "3,2,1", "2"},
        {"delete the temporary ones", Ctrl(7), "2", "2"},
        {"delete all", Ctrl(6), "", ""},
        {"make temporary, then delete the temporary ones", Id(2) + Ctrl(9) + Ctrl(7), "", ""},
        {"ESC E deletes the temporary ones", Esc("E"), "2", "2"},
        {"values above 10 do nothing", Ctrl(11) + Ctrl(1), "3,2,1", "2"},
    };
    for (const ListCase& c : cases) {
        RunPclJob(three + c.commands);
        std::string answer;
        // The macro lists outlive the job, so they can be queried afterwards. This double is
        // installed only then and collects the answer alone.
        KcDouble kc;
        kc.Override(KcMiscel::OutString, [&](KcArg text, KcArg, KcArg, KcArg, KcArg) {
            // An answer may come in several pieces, so they are appended, and the string has to be
            // cleared before the next query.
            answer += reinterpret_cast<const char*>(text);
            return KcArg(0);
        });
        kc.Install();
        rback_AllMacroResp();
        EXPECT_EQ(answer, ListAnswer(c.all)) << c.what;
        answer.clear();
        rback_PermMacroResp();
        EXPECT_EQ(answer, ListAnswer(c.permanent)) << c.what;
    }
}

TEST(Macros, TemporaryMacrosAreListedNewestFirst) {
    RunPclJob(Define(3, Rect(9, 9)) + Define(5, Rect(9, 9)));
    std::string answer;
    KcDouble kc;
    kc.Override(KcMiscel::OutString, [&](KcArg text, KcArg, KcArg, KcArg, KcArg) {
        answer += reinterpret_cast<const char*>(text);
        return KcArg(0);
    });
    kc.Install();
    rback_TempMacroResp();
    EXPECT_EQ(answer, ListAnswer("5,3"));
}

// Replays resource-store bytes the way the power-up does, with the storage-device table given.
void Replay(const std::string& bytes, std::vector<FmuTableEntry>* table) {
    // The parser is given a pointer into this string, which is static so that the bytes stay valid
    // after the function returns. The table is likewise kept by pointer and must outlive the job.
    static std::string data;
    data = bytes;
    PermStore.pub_FMUInfoTablePtr = table->data();
    HcInput.pubOutBufferParseData = reinterpret_cast<const U8*>(data.data());
    HcInput.outBufferSize = U32(data.size());
    EmuEntry.ubCheckFMU = 1;
    GetMacroInfoFMU();
    try {
        // The loop has no exit of its own: the parser leaves it by throwing once the bytes are
        // used up.
        for (;;) pa_Parser();
    } catch (const FmuHandleStartJump&) {
    }
    EmuEntry.ubCheckFMU = 0;
}

TEST(Macros, ReplayedMacrosFormTheirOwnListThatJobsPlayButNeverDelete) {
    std::vector<FmuTableEntry> table(4);
    const std::string replayed = Define(7, MoveTo(400, 400) + Rect(30, 30)) +
                                 Define(8, MoveTo(100, 100) + Rect(9, 9)) + Execute(7) + Id(7) + Ctrl(6) +
                                 Define(9, "");
    const auto setUp = [&] {
        Replay(replayed, &table);
        // The job sends no overlay command; the macro ID in its environment record alone makes
        // macro 7 the overlay.
        Put_U16(UevRecord.pstUEV + kUevMacroId, 7);  // the job's overlay
    };
    // Macro 8 is executed again on page 2, after both kinds of deletion, to show that it is still
    // there.
    const PclJobResult job = RunPclJob(Execute(8) + Id(8) + Ctrl(8) + Ctrl(6) + "\f" + Execute(8), setUp);
    EXPECT_EQ(McMacro.mcMacroNo, 0u);
    // Only 7 and 8 count: the delete-all inside the replayed bytes had no effect, and the empty
    // definition of 9 left nothing.
    EXPECT_EQ(McMacro.mcMacroNoFMU, 2u);
    EXPECT_EQ(table[0].kind, 2);
    EXPECT_EQ(table[0].macroCount, 2u);
    EXPECT_EQ(table[0].object, ar_Addr(McMacro.mcFirstMacroFMU));
    U16 id = 0;
    // Each step writes the ID of the macro given and returns the next newer one, or null after the
    // newest.
    McBlock* newer = GetMacroFMUList(GetMacroFMUAddr(), &id);
    EXPECT_EQ(id, 7);  // oldest first; replayed macros carry no temporary flag
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(GetMacroFMUList(newer, &id), nullptr);
    EXPECT_EQ(id, 8);

    const std::string overlay = MoveTo(400, 400) + Rect(30, 30);
    const std::string macro8 = MoveTo(100, 100) + Rect(9, 9);
    const PclJobResult want = RunPclJob(macro8 + overlay + "\f" + macro8 + overlay);
    ExpectSamePages(job, want, "replayed macros");
}

// A replayed resource file that ends inside a definition leaves no macro behind.
TEST(Macros, AReplayedDefinitionCutOffByTheEndOfItsFileIsDropped) {
    std::vector<FmuTableEntry> table(4);
    RunPclJob("", [&] {
        // The raster command announces 20 bytes and only 5 follow, so the bytes run out inside a
        // payload and inside a definition.
        Replay(Define(7, Rect(30, 30)) + Id(8) + Ctrl(0) + Esc("*b20W") + "12345", &table);
        // The unfinished macro 8 is already counted here. It has to be gone after the empty second
        // replay and the job.
        EXPECT_EQ(McMacro.mcMacroNoFMU, 2u);
        Replay("", &table);
    });
    EXPECT_EQ(McMacro.mcMacroNoFMU, 1u);
    EXPECT_EQ(McMacro.pi_McState, kMcIdle);
    ASSERT_NE(McMacro.mcFirstMacroFMU, nullptr);
    EXPECT_EQ(McMacro.mcFirstMacroFMU->id, 7);
}

// ---- Permanent macro files ----

class PermanentMacros : public ::testing::Test {
protected:
    // Runs a job with an empty permanent table and the store folder in place.
    PclJobResult Run(const std::string& bytes, const std::function<void()>& more = {}) {
        return RunPclJob(bytes, [&] {
            // The table is filled before its address is taken, since assign may move the storage.
            // The extra set-up runs last, so it can change entries of the fresh table.
            table_.assign(kPitEntries, PitEntry{});
            PermStore.pub_PermInfoTablePtr = table_.data();
            std::snprintf(Startup.uba_tmp_dir, sizeof Startup.uba_tmp_dir, "%s/", store_.path().c_str());
            if (more) more();
        });
    }
    int EntriesOfType(U8 type) const {
        int n = 0;
        for (const PitEntry& e : table_) n += e.type == type;
        return n;
    }
    std::string File(int entry) const {
        return testsupport::ReadFile(store_ / (std::to_string(entry) + ".mco"));
    }

    std::vector<PitEntry> table_;
    // The folder lasts for the whole test while the table is emptied by each run, so a later run
    // can reload what an earlier one stored.
    testsupport::TempDir store_;
};

TEST_F(PermanentMacros, MakingPermanentTwiceRegistersOnceAndTheFileHoldsTheChain) {
    const std::string body = std::string(300, '\0') + MoveTo(300, 300) + Rect(30, 30);
    Run(Define(5, body) + Id(5) + Ctrl(10) + Ctrl(10));
    ASSERT_EQ(EntriesOfType(kPitMacro), 1);
    EXPECT_EQ(table_[0].object, ar_Addr(McMacro.mcFirstMacro));
    EXPECT_EQ(McMacro.mcFirstMacro->id, 5);
    const std::string file = File(0);
    // A record is a 4-byte size followed by the 256-byte block. Within the record the text length
    // is at 12, the link at 16, the ID at 20 and the text at 22, and 22 + 238 = 260.
    ASSERT_EQ(file.size(), 2u * 260);
    const U8* first = reinterpret_cast<const U8*>(file.data());
    const U8* second = first + 260;
    EXPECT_EQ(Get_U32(first), 256u);
    EXPECT_EQ(Get_U32(first + 12), 238u);
    // In the file the link matters only as zero or not: nonzero means that another record follows.
    EXPECT_NE(Get_U32(first + 16), 0u);
    EXPECT_EQ(Get_U16(first + 20), 5);
    EXPECT_EQ(Get_U32(second + 12), body.size() - 238);
    EXPECT_EQ(Get_U32(second + 16), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 22), 238) +
                  std::string(reinterpret_cast<const char*>(second + 22), body.size() - 238),
              body);

    // Made temporary: the entry goes, the file stays.
    Run(Define(5, body) + Id(5) + Ctrl(10) + Ctrl(9));
    EXPECT_EQ(EntriesOfType(kPitMacro), 0);
    EXPECT_EQ(McMacro.mcFirstMacro->id, 5 | kMcTemporary);
    // Deleted: the entry goes.
    Run(Define(5, body) + Id(5) + Ctrl(10) + Ctrl(8));
    EXPECT_EQ(EntriesOfType(kPitMacro), 0);
    EXPECT_EQ(McMacro.mcMacroNo, 0u);
}

TEST_F(PermanentMacros, AReloadedMacroPlaysAsItWasDefined) {
    const std::string body = std::string(300, '\0') + MoveTo(300, 300) + Rect(30, 30);
    Run(Define(5, body) + Id(5) + Ctrl(10));
    const PclJobResult job = Run(Execute(5), [&] {
        // The first run left its file under entry 0. Loading it puts the chain's address into the
        // table entry, but the macro can be executed only after it is inserted into the list.
        ASSERT_EQ(mc_GetPerm2Macro(0), 1);
        mcInsMacro(ar_Ptr<McBlock>(table_[0].object));
    });
    EXPECT_EQ(TextOf(McMacro.mcFirstMacro), body);
    EXPECT_EQ(McMacro.mcFirstMacro->id, 5);
    ExpectSamePages(job, RunPclJob(MoveTo(300, 300) + Rect(30, 30)), "reloaded macro");
}

struct DamageCase {
    const char* what;
    size_t offset;  // into the file; past its end: the file is cut there
    U32 value;
};

TEST_F(PermanentMacros, ADamagedFileIsSkipped) {
    const std::string body = std::string(300, '\0') + Rect(30, 30);
    Run(Define(5, body) + Id(5) + Ctrl(10));
    const std::string good = File(0);
    // The offsets follow the record layout, with 260 added for the second record. A length of 239
    // is one more than a block holds, and a cut at 300 leaves 40 bytes of the second record.
    const DamageCase cases[] = {
        {"block size", 0, 512},
        {"full block not full", 12, 100},
        {"chain ends early", 16, 0},
        {"last block longer than a block", 260 + 12, 239},
        {"last block empty", 260 + 12, 0},
        {"chain goes on past the last block", 260 + 16, 1},
        {"cut inside a record", 300, 0},
        {"empty file", 0, 0},
    };
    for (const DamageCase& c : cases) {
        std::string bad = good;
        if (std::string(c.what).find("cut") != std::string::npos || std::string(c.what) == "empty file")
            bad.resize(c.offset);
        else
            Put_U32(bad.data() + c.offset, c.value);
        store_.Write("1.mco", bad);
        Run("", [&] {
            // 1234 is a marker: a refused file must leave the entry's object as it was, not half
            // changed.
            table_[1] = {kPitMacro, {}, 1234};
            EXPECT_EQ(mc_GetPerm2Macro(1), 0) << c.what;
            EXPECT_EQ(table_[1].object, 1234u) << c.what;
        });
    }
    Run("", [&] { EXPECT_EQ(mc_GetPerm2Macro(7), 0); });  // no file
}

}  // namespace
