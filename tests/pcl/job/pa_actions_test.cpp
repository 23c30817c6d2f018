#include "pcl/job/pa_actions.hpp"

#include <gtest/gtest.h>

#include <set>

#include "base/hooks.hpp"
#include "base/types.hpp"
#include "pcl/pa_parser.hpp"

namespace {

// The parser's syntax and the job layer's table name the same entries: a sequence whose entry has
// no command would run no_act, a command that no sequence selects could never run.
TEST(PaActionsTest, EveryEntryThatASequenceSelectsHasOneCommand) {
    std::set<U16> selected;
    for (const PaSequence& s : kPaSequences) selected.insert(s.entry);
    std::set<U16> handled;
    for (const PaCommand& c : kPaCommands) {
        EXPECT_TRUE(handled.insert(c.entry).second) << "entry " << c.entry << " twice";
        EXPECT_EQ(pa_CommandOf(c.entry), &c);
        EXPECT_EQ(kPaDefaultDispatch[c.entry], c.handler) << c.name;
    }
    EXPECT_EQ(selected, handled);
    for (U16 entry = 0; entry < kPaEntryCount; ++entry) {
        if (handled.count(entry)) continue;
        EXPECT_EQ(kPaDefaultDispatch[entry], &no_act) << "entry " << entry;
        EXPECT_EQ(pa_CommandOf(entry), nullptr);
        EXPECT_EQ(pa_SequenceOf(entry), nullptr);
    }
}

// The parser starts with no calls of its own; kFresh leaves it pointed at the table in use (which
// tests swap entries of) and at the interpreter's direct calls.
TEST(PaActionsTest, FreshStateInstallsTheTableAndTheDirectCalls) {
    PaParser.paDispatch = nullptr;
    PaParser.paDirect = {};
    hk_Run(HookEvent::kFresh);
    EXPECT_EQ(PaParser.paDispatch, PaActions.dispatch.data());
    EXPECT_EQ(PaParser.paDirect.print, kPaDirectCalls.print);
    EXPECT_EQ(PaParser.paDirect.reset, kPaDirectCalls.reset);
    EXPECT_EQ(PaParser.paDirect.exit, kPaDirectCalls.exit);
    EXPECT_EQ(PaParser.paDirect.farsiText, kPaDirectCalls.farsiText);
}

}  // namespace
