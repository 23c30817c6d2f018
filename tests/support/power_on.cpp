#include "support/power_on.hpp"

#include "base/arena.hpp"
#include "base/hooks.hpp"

// Every module restores its own state (and gives back what it holds outside the arena) through
// its kFresh hooks; the arena, which keeps its own life cycle, goes last.
void RestorePowerOnState() {
    hk_Run(HookEvent::kFresh);
    ar_SetLimit(0);
    ar_Destroy();
}
