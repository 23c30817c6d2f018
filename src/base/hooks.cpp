#include "base/hooks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "base/fatal.hpp"
#include "base/trace.hpp"

namespace {

// The registered modules, newest first. Zero before any constructor runs, so registration works
// from static initialisers in any order.
constinit ModuleHooks* g_first = nullptr;
constinit size_t g_changes = 0;  // registrations and removals so far
constinit U64 g_eventsRun = 0;   // hk_Run calls so far

struct Entry {
    const ModuleHooks* module;
    const Hook* hook;
};

// Each event's hooks by rank, made on the first run after the last registration.
struct Sorted {
    size_t modules = size_t(-1);  // registrations it was made from
    std::vector<Entry> entries;
};
std::array<Sorted, size_t(HookEvent::kCount)> g_sorted;

const std::vector<Entry>& SortedHooks(HookEvent event) {
    Sorted& sorted = g_sorted[size_t(event)];
    if (sorted.modules == g_changes) return sorted.entries;
    sorted.entries.clear();
    for (const ModuleHooks* m = g_first; m; m = m->next())
        for (size_t i = 0; i < m->size(); ++i)
            if ((*m)[i].event == event) sorted.entries.push_back({m, &(*m)[i]});
    std::stable_sort(sorted.entries.begin(), sorted.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.hook->rank < b.hook->rank; });
    if (event != HookEvent::kFresh)
        for (size_t i = 1; i < sorted.entries.size(); ++i)
            FATAL_ASSERT(sorted.entries[i - 1].hook->rank != sorted.entries[i].hook->rank);
    sorted.modules = g_changes;
    return sorted.entries;
}

}  // namespace

ModuleHooks::ModuleHooks(const char* module, std::initializer_list<Hook> hooks) : module_(module) {
    FATAL_ASSERT(hooks.size() <= kMaxHooks);
    for (const Hook& hook : hooks) {
        FATAL_ASSERT(hook.event < HookEvent::kCount && hook.run != nullptr);
        hooks_[count_++] = hook;
    }
    next_ = g_first;
    g_first = this;
    ++g_changes;
}

ModuleHooks::~ModuleHooks() {
    for (ModuleHooks** link = &g_first; *link; link = &(*link)->next_)
        if (*link == this) {
            *link = next_;
            ++g_changes;
            return;
        }
}

// Every hook is called through the pointer it registered, all of one type (HookFn): UBSan's check
// of the called function's type (clang's -fsanitize=function, in the fuzz build) would read the
// first bytes of every hook called, hundreds for a job, and learns nothing the registry's type
// does not say. Every other check stays.
#if defined(__clang__)
#define HK_NO_FUNCTION_CHECK __attribute__((no_sanitize("function")))
#else
#define HK_NO_FUNCTION_CHECK
#endif

HK_NO_FUNCTION_CHECK void hk_Run(HookEvent event, const HookArgs& args) {
    // The run is traced by the hook installed when it starts: kFresh restores the trace module's
    // state, hook included, on the way.
    const auto trace = Trace.trace_pfnHook;
    ++g_eventsRun;
    for (const Entry& entry : SortedHooks(event)) {
        if (trace) trace(entry.hook->name);
        entry.hook->run(args);
    }
}

U64 hk_EventsRun() { return g_eventsRun; }

HkState hk_FindState(const char* name) {
    for (const ModuleHooks* m = g_first; m; m = m->next())
        for (size_t i = 0; i < m->size(); ++i) {
            const Hook& hook = (*m)[i];
            if (hook.event == HookEvent::kFresh && hook.state && std::strcmp(hook.name, name) == 0)
                return {hook.state, hook.stateBytes, hook.name};
        }
    return {};
}

std::vector<HkState> hk_States() {
    std::vector<HkState> states;
    for (const ModuleHooks* m = g_first; m; m = m->next())
        for (size_t i = 0; i < m->size(); ++i) {
            const Hook& hook = (*m)[i];
            if (hook.event != HookEvent::kFresh) continue;
            if (hook.state) states.push_back({hook.state, hook.stateBytes, hook.name});
            else if (hook.copy && hook.copy())  // a copy is made once here, to tell which states have one
                states.push_back({nullptr, 0, hook.name, hook.copy});
        }
    return states;
}

std::vector<std::string> hk_Order(HookEvent event) {
    std::vector<std::string> order;
    for (const Entry& entry : SortedHooks(event))
        order.push_back(std::string(entry.module->module()) + ":" + entry.hook->name + ":" +
                        std::to_string(entry.hook->rank));
    return order;
}
