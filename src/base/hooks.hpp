// The module hook registry. Each module registers, once, what it does when the interpreter
// powers up, resets, plays a macro, ends a job, releases a page's memory or is about to execute a
// band, and how it returns to the state the process starts with. The flows that used to name every
// module (power-up, ESC E, the macro environment, the spool's page release, the band store's
// flush, block memory running short, the tests' power-on guard) run the registry instead, so no lower layer names a higher
// module and a new module is wired in by registering its hooks in its own .cpp:
//
//     const ModuleHooks kHooks("crp_cursor", {
//         FRESH_HOOK(CrpCursor),
//         HOOK(kOverlay, kRankOverlay, crp_McReset),
//         HOOK(kReset, kRankReset, crp_Initial),
//     });
//
// Order is explicit: every hook carries a rank, and an event runs its hooks by ascending rank.
// Two hooks of one event never share a rank (kFresh excepted, whose order does not matter); a
// module may register several hooks for one event, at different points of its order. Each hook
// is traced by its name (base/trace.hpp) as it runs.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/types.hpp"

struct SpPageMemory;  // the spool's record of a page's memory (band/sp_spool.hpp)
struct TY_PMEM;       // a page's memory and information as handed over (base/page_control.hpp)
struct TY_PINFO;

enum class HookEvent : U8 {
    kFresh,         // back to the state the process starts with (tests, in-process job harnesses)
    kJobStart,      // a job is entered, before its power-up
    kPowerUp,       // the power-up initialisation of a job
    kReset,         // ESC E, the printer reset
    kOverlay,       // the environment an overlay macro starts from
    kMacroSave,     // a macro call or overlay saves the print environment
    kMacroRestore,  // ... and restores it when it ends
    kPageRelease,   // a printed page's memory is released (args: page control block, page memory)
    kBandRelease,   // one band's memory of a printed page is released (args: block and band)
    kBeforeBand,    // a band is about to be executed (args: band)
    kJobEnd,        // the job ends (printed, cancelled or a report): everything the job took from
                    // the arena is released
    kMemoryShort,   // block memory ran short: memory no page still to be printed uses is released
    kMemoryEject,   // block memory is still short: the current page, when it holds marks, is
                    // printed so that its memory comes back (args: formFeed)
    kPageRender,    // an object-list page is about to be drawn: marks still being collected join it
    kRopChange,     // PCL set a new ROP3 (McVar.rop3): the codes derived from it follow it
    // A page eject and a page end, in the order they run (pcl/crp_eject.cpp):
    kPagePaint,        // a page is ejected: raster rows still pending are painted onto it
    kPageOverlay,      // the page being ejected plays its overlay (the stored resources' macro)
    kObjectListEject,  // an object-list page is ejected: it is rendered and handed over, and a
                       // new store is started
    kPageEnd,          // a page ends: its last marks (the hex dump's footer) are drawn before its
                       // records are obtained
    kPageClose,        // the page's marks are complete: open orders are closed before the band
                       // store ends the page
    kPageRecord,       // the page's records are filled: each module adds what goes with the page
                       // (args: pageRecord, pageInfo)
    kPageLists,        // the page's lists went into its records: the next page keeps lists of
                       // its own (before the page is handed over)
    kPageStart,        // the page was handed over: the next page's counts start
    kAssemblyPrologue, // the page hand-over asks for the arena address of the page assembly's
                       // prologue (args: address, set by the page end; 0 without memory)
    kPaletteChange, // PCL changed the palette or a primary colour: HP-GL/2 takes it on its next entry
    kCount
};

// What an event tells its hooks; fields an event does not name are zero.
struct HookArgs {
    void* pageControl = nullptr;  // kPageRelease, kBandRelease: the page control block
    const SpPageMemory* pageMemory = nullptr;  // kPageRelease: what the page holds (never null)
    U32 band = 0;                 // kBandRelease, kBeforeBand: the band
    bool formFeed = false;        // kMemoryEject: the page ends as a form feed does (the cursor
                                  // goes to the top of the next page) rather than keeping its place
    TY_PMEM* pageRecord = nullptr;  // kPageRecord: the page's memory record being filled
    TY_PINFO* pageInfo = nullptr;   // kPageRecord: the page's information being filled
    U32* address = nullptr;         // kAssemblyPrologue: where the address goes
};

using HookFn = void (*)(const HookArgs& args);

// A copy of a state that is not copied as bytes (it holds vectors or an index on the heap), made by
// an in-process harness that keeps what a step of a job left and puts it back for a later job.
class HkCopy {
public:
    virtual ~HkCopy() = default;
    // The state as it was when the copy was made.
    virtual void PutBack() const = 0;
};
template <class State>
class HkCopyOf final : public HkCopy {
public:
    explicit HkCopyOf(State& state) : live_(state), kept_(state) {}
    void PutBack() const override { live_ = kept_; }

private:
    State& live_;
    const State kept_;
};
using HkCopyFn = std::unique_ptr<HkCopy> (*)();
// A copy of the state when it is copied as an object (not as bytes), else nullptr.
template <class State>
std::unique_ptr<HkCopy> hk_CopyOf(State& state) {
    if constexpr (!std::is_trivially_copyable_v<State> && std::is_copy_assignable_v<State>)
        return std::make_unique<HkCopyOf<State>>(state);
    else
        return nullptr;
}

struct Hook {
    HookEvent event;
    S32 rank;
    const char* name;  // traced as the hook runs, e.g. "crp_Initial"
    HookFn run;
    // FRESH_HOOK of a state that may be copied as bytes: the state itself (see hk_FindState).
    void* state = nullptr;
    size_t stateBytes = 0;
    // FRESH_HOOK of a state copied as an object instead: makes a copy of it (see hk_States).
    HkCopyFn copy = nullptr;
};

// A hook that takes no arguments: HOOK(kPowerUp, 300, crp_Initial).
template <void (*F)()>
void hk_Plain(const HookArgs&) {
    F();
}
#define HOOK(event, rank, function) Hook{HookEvent::event, (rank), #function, hk_Plain<function>}

// A module's state back to what its default member initialisers say, made in place (a state
// may hold large buffers or volatile fields, which an assignment from a temporary would copy).
template <class State>
void hk_Fresh(State& state) {
    std::destroy_at(&state);
    std::construct_at(&state);
}
// The state itself when it may be copied as bytes (see hk_FindState), else nullptr.
template <class State>
void* hk_PlainState(State& state) {
    if constexpr (std::is_trivially_copyable_v<State>) return &state;
    return nullptr;
}
#define FRESH_HOOK(state)                                                                             \
    Hook {                                                                                            \
        HookEvent::kFresh, 0, #state, [](const HookArgs&) { hk_Fresh(state); }, hk_PlainState(state), \
            sizeof(state), [] { return hk_CopyOf(state); }                                            \
    }
// A state that restores itself by a function of its own, where making it anew would cost far more
// than what a job changed (buffers of megabytes of which a job writes a few bytes); the function
// leaves it as its default member initialisers say: FRESH_HOOK_BY(HcInput, hc_FreshInput).
#define FRESH_HOOK_BY(state, function) \
    Hook { HookEvent::kFresh, 0, #state, hk_Plain<function> }
// ... whose first `bytes` may be copied as bytes while the rest (buffers whose bytes only the state's
// own fields give a meaning) is left as it is by a harness that keeps the state (see hk_States):
// FRESH_HOOK_BY_KEEPING(HcInput, hc_FreshInput, offsetof(HcInputState, ubInputBuffer1)).
#define FRESH_HOOK_BY_KEEPING(state, function, bytes) \
    Hook { HookEvent::kFresh, 0, #state, hk_Plain<function>, &(state), (bytes) }

// The kFresh rank of a module's release: what its state holds outside the job arena (heap blocks,
// open files, library handles) is given back before any state is restored, while every state
// still names what it holds: HOOK(kFresh, kFreshRelease, ReleaseBandMemory_obj).
inline constexpr S32 kFreshRelease = -100;

// The kFresh rank of a module's set-up once every state is restored: what the power-on state holds
// beyond the default member initialisers (tables copied from constants, values a module's own reset
// function gives): HOOK(kFresh, kFreshSetUp, ss_InitTables).
inline constexpr S32 kFreshSetUp = 100;

// A state registered with FRESH_HOOK by its name ("SsMapping"), when it may be copied as bytes:
// for an in-process harness that keeps what a step of a job left in some states and puts it back
// for a later job. Nothing (nullptr, 0) when no such state is registered.
struct HkState {
    void* at = nullptr;
    size_t bytes = 0;
    const char* name = nullptr;
    HkCopyFn copy = nullptr;  // a state copied as an object (at is nullptr)
};
HkState hk_FindState(const char* name);
// Every state registered for kFresh that a harness may keep: those copied as bytes (their bytes, or
// the part FRESH_HOOK_BY_KEEPING names) and those copied as objects (`copy`), in the registry's
// order. States restored only by a function of their own are not among them.
std::vector<HkState> hk_States();

// One module's hooks, registered while it is constructed (define it at namespace scope in the
// module's .cpp, so that it lives for the whole program) and unregistered when destroyed.
class ModuleHooks {
public:
    static constexpr size_t kMaxHooks = 24;

    ModuleHooks(const char* module, std::initializer_list<Hook> hooks);
    ~ModuleHooks();  // leaves the registry (a test's local registrations)
    ModuleHooks(const ModuleHooks&) = delete;
    ModuleHooks& operator=(const ModuleHooks&) = delete;

    const char* module() const { return module_; }
    size_t size() const { return count_; }
    const Hook& operator[](size_t i) const { return hooks_[i]; }
    const ModuleHooks* next() const { return next_; }

private:
    const char* module_;
    Hook hooks_[kMaxHooks] = {};
    size_t count_ = 0;
    ModuleHooks* next_ = nullptr;
};

// Runs every hook of the event by ascending rank.
void hk_Run(HookEvent event, const HookArgs& args = {});

// The events run so far in the process (every hk_Run counts): a harness that restored every
// state tells by it whether any flow ran since.
U64 hk_EventsRun();

// The hooks of an event in the order hk_Run calls them, as "module:name:rank" (tests check
// orders with it, and it names every module that registered).
std::vector<std::string> hk_Order(HookEvent event);
