// The PCL action table: what each entry of the parser's command syntax runs (pcl/pa_parser.hpp
// lists the sequences and their entry numbers). `kPaCommands` names the handler of every entry;
// `dispatch`, the table of handlers by entry, and the parser's direct calls `kPaDirectCalls` are
// installed into the parser (`pa_InstallActions`). Handlers are declared in their modules' headers.
#pragma once
#include <array>
#include <span>

#include "base/types.hpp"
#include "pcl/pa_parser.hpp"

// The handler of one entry.
struct PaCommand {
    U16 entry;
    PaAction handler;
    const char* name;
};

// The commands, in entry order, one for each entry that a sequence selects.
extern const std::span<const PaCommand> kPaCommands;
// The handler of each entry as the interpreter builds it (`no_act` where no command is).
extern const std::array<PaAction, kPaEntryCount> kPaDefaultDispatch;
// The parser's direct calls as the interpreter makes them.
extern const PaDirectCalls kPaDirectCalls;

struct PaActionsState {
    // The table in use; tests may swap entries (and restore them).
    std::array<PaAction, kPaEntryCount> dispatch = kPaDefaultDispatch;
};
extern PaActionsState PaActions;  // pa_actions.cpp, where the default table is built

// The command of an entry, nullptr for none.
const PaCommand* pa_CommandOf(U16 entry);

// Points the parser at `dispatch` and `kPaDirectCalls`. The job entry calls it before the first
// job of the process; kFresh, which restores the parser to no calls, calls it again.
void pa_InstallActions();

// ---- The parser's own handlers ----
void no_act();
void bell();
void paCmdIgnore();
void paCmdSelfTest();  // ESC z
void st_SelfTest();    // the self-test hook
