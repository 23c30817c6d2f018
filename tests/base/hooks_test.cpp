#include "base/hooks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "support/call_trace.hpp"

namespace {

std::vector<std::string> g_ran;

void First() { g_ran.push_back("First"); }
void Second() { g_ran.push_back("Second"); }
void Third() { g_ran.push_back("Third"); }

// The entries of an event that belong to the test's own modules.
std::vector<std::string> OwnOrder(HookEvent event) {
    std::vector<std::string> own;
    for (const std::string& entry : hk_Order(event))
        if (entry.rfind("test_", 0) == 0) own.push_back(entry);
    return own;
}

TEST(HookRegistry, HooksRunByRankAcrossModulesAndAreTracedByName) {
    g_ran.clear();
    {
        const ModuleHooks a("test_a", {HOOK(kFresh, 30, Third), HOOK(kFresh, 10, First)});
        const ModuleHooks b("test_b", {HOOK(kFresh, 20, Second), HOOK(kPowerUp, 1, Second)});
        EXPECT_EQ(OwnOrder(HookEvent::kFresh),
                  (std::vector<std::string>{"test_a:First:10", "test_b:Second:20", "test_a:Third:30"}));
        EXPECT_EQ(OwnOrder(HookEvent::kPowerUp), (std::vector<std::string>{"test_b:Second:1"}));
        CallTrace trace;
        hk_Run(HookEvent::kFresh);
        EXPECT_EQ(g_ran, (std::vector<std::string>{"First", "Second", "Third"}));
        EXPECT_TRUE(trace.Called("First") && trace.Called("Second") && trace.Called("Third"));
    }
    // Destroyed registrations are gone.
    EXPECT_TRUE(OwnOrder(HookEvent::kFresh).empty());
    EXPECT_TRUE(OwnOrder(HookEvent::kPowerUp).empty());
}

TEST(HookRegistry, HooksSeeTheirEventsArguments) {
    static HookArgs seen;
    const ModuleHooks m("test_args", {{HookEvent::kFresh, 0, "seen", [](const HookArgs& args) { seen = args; }}});
    int page = 0;
    hk_Run(HookEvent::kFresh, {.pageControl = &page, .band = 7});
    EXPECT_EQ(seen.pageControl, &page);
    EXPECT_EQ(seen.band, 7u);
}

struct SomeState {
    int count = 3;
    volatile int flag = 1;
    char buffer[1 << 16] = {};
};
SomeState g_state;

TEST(HookRegistry, AFreshHookRestoresTheStatesInitialisersInPlace) {
    const ModuleHooks m("test_state", {FRESH_HOOK(g_state)});
    g_state.count = 9;
    g_state.flag = 0;
    g_state.buffer[100] = 'x';
    hk_Run(HookEvent::kFresh);
    EXPECT_EQ(g_state.count, 3);
    EXPECT_EQ(g_state.flag, 1);
    EXPECT_EQ(g_state.buffer[100], 0);
}

TEST(HookRegistry, TwoHooksOfAnOrderedEventMayNotShareARank) {
    const ModuleHooks a("test_a", {HOOK(kMacroSave, -1000, First)});
    const ModuleHooks b("test_b", {HOOK(kMacroSave, -1000, Second)});
    EXPECT_THROW(hk_Order(HookEvent::kMacroSave), FatalError);
}

}  // namespace
