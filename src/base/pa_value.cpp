/*
 * Registers PaValue, the command value and input hooks, under "pa_value".
 */
#include "base/pa_value.hpp"

#include "base/hooks.hpp"

const ModuleHooks kHooks("pa_value", {
    FRESH_HOOK(PaValue),
});
