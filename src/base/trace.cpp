/*
 * Lists the call-trace state with the hooks under the name "trace".
 */
#include "base/trace.hpp"

#include "base/hooks.hpp"

const ModuleHooks kHooks("trace", {
    FRESH_HOOK(Trace),
});
