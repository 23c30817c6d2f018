#include "support/power_on.hpp"

#include "base/arena.hpp"
#include "base/hooks.hpp"

// Every module restores its own state (and gives back what it holds outside the arena) through
// its kFresh hooks.
void RestoreModuleState() {
    hk_Run(HookEvent::kFresh);
    ar_SetLimit(0);
}

// ... and the arena, which keeps its own life cycle, goes last.
void RestorePowerOnState() {
    RestoreModuleState();
    ar_Destroy();
}
