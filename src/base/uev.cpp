/*
 * Lists the job record state with the hooks under "uev".
 */
#include "base/uev.hpp"

#include "base/hooks.hpp"

const ModuleHooks kHooks("uev", {
    FRESH_HOOK(UevRecord),
});
