/*
 * Checks the registry through which modules attach functions to events. A ModuleHooks object
 * registers its entries for as long as it lives, so each test's scope decides what is registered.
 * hk_Order() lists an event's entries, hk_Run() calls them with the event's arguments, and
 * hk_States() tells how registered states can be copied. The hooks and states here are globals of
 * this program, so a test resets what it depends on.
 */
#include "base/hooks.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "support/call_trace.hpp"

namespace {

// The functions below only append to this list, so a test has to clear it before it runs an event.
std::vector<std::string> g_ran;

void First() { g_ran.push_back("First"); }
void Second() { g_ran.push_back("Second"); }
void Third() { g_ran.push_back("Third"); }

// The entries of an event that belong to the test's own modules.
std::vector<std::string> OwnOrder(HookEvent event) {
    std::vector<std::string> own;
    // The registry may also hold hooks of modules linked into the program. An entry reads
    // module:function:rank, so a prefix match at position 0 picks out the test's own.
    for (const std::string& entry : hk_Order(event))
        if (entry.rfind("test_", 0) == 0) own.push_back(entry);
    return own;
}

TEST(HookRegistry, HooksRunByRankAcrossModulesAndAreTracedByName) {
    g_ran.clear();
    {
        // Rank 30 is registered before rank 10, and rank 20 comes from another module, so neither
        // the order of registration nor the grouping by module can give the expected result.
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
    // Static because the lambda below captures nothing and can reach only objects that outlive the
    // function's locals.
    static HookArgs seen;
    const ModuleHooks m("test_args", {{HookEvent::kFresh, 0, "seen", [](const HookArgs& args) { seen = args; }}});
    int page = 0;
    hk_Run(HookEvent::kFresh, {.pageControl = &page, .band = 7});
    EXPECT_EQ(seen.pageControl, &page);
    EXPECT_EQ(seen.band, 7u);
}

// Two members start at values other than zero, so merely clearing the memory would not pass as
// restoring the initialisers.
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

struct PlainState {
    int value = 1;
};
// The vector owns heap memory, so a copy of the object's bytes would not preserve its values; this
// state needs a real copy.
struct HeapState {
    std::vector<int> values = {1, 2};
    int count = 0;
};
// The member worth keeping stands before the buffer, so offsetof(buffer) is the length of the part
// to keep.
struct BufferedState {
    int fill = 0;
    char buffer[256] = {};
};
PlainState g_plain;
HeapState g_heap;
BufferedState g_buffered, g_own;
void FreshBuffered() { g_buffered = {}; }
void FreshOwn() { g_own = {}; }

// The states an in-process harness may keep: those copied as bytes with their bytes (a state
// restored by a function of its own with the part it names, or not at all), those holding heap
// memory with a copy that puts them back as they were copied.
TEST(HookRegistry, TheStatesAHarnessMayKeepSayHowTheyAreCopied) {
    const ModuleHooks m("test_keep", {FRESH_HOOK(g_plain), FRESH_HOOK(g_heap),
                                      FRESH_HOOK_BY_KEEPING(g_buffered, FreshBuffered, offsetof(BufferedState, buffer)),
                                      FRESH_HOOK_BY(g_own, FreshOwn)});
    const auto find = [](const char* name) {
        for (const HkState& state : hk_States())
            if (std::string(state.name) == name) return state;
        // A name that is not listed gives an empty record, whose null name is what the check on
        // g_own looks for.
        return HkState{};
    };
    const HkState plain = find("g_plain"), heap = find("g_heap"), buffered = find("g_buffered");
    EXPECT_EQ(plain.at, &g_plain);
    EXPECT_EQ(plain.bytes, sizeof g_plain);
    EXPECT_EQ(plain.copy, nullptr);
    EXPECT_EQ(buffered.at, &g_buffered);
    EXPECT_EQ(buffered.bytes, offsetof(BufferedState, buffer));
    EXPECT_EQ(find("g_own").name, nullptr);
    ASSERT_EQ(heap.at, nullptr);
    ASSERT_NE(heap.copy, nullptr);
    g_heap.values.push_back(3);
    g_heap.count = 7;
    // The copy is taken while the state holds {1, 2, 3} and 7. The fresh run then brings back {1,
    // 2}, so finding the third value again proves that PutBack() restored it.
    const std::unique_ptr<HkCopy> copy = heap.copy();
    hk_Run(HookEvent::kFresh);
    EXPECT_EQ(g_heap.values, (std::vector<int>{1, 2}));
    copy->PutBack();
    EXPECT_EQ(g_heap.values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g_heap.count, 7);
    // Leaves the states at their initial values for whatever runs next.
    hk_Run(HookEvent::kFresh);
}

TEST(HookRegistry, TwoHooksOfAnOrderedEventMayNotShareARank) {
    const ModuleHooks a("test_a", {HOOK(kMacroSave, -1000, First)});
    // Registering the clash is accepted; the error comes when the order is asked for. A throw from
    // this constructor would fail the test, as it lies outside the expectation.
    const ModuleHooks b("test_b", {HOOK(kMacroSave, -1000, Second)});
    EXPECT_THROW(hk_Order(HookEvent::kMacroSave), FatalError);
}

}  // namespace
