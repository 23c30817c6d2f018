/*
 * Registers McVar, the job's one print environment, with the module hooks.
 */
#include "base/mcvar.hpp"

#include "base/hooks.hpp"

const ModuleHooks kHooks("mcvar", {
    FRESH_HOOK(McVar),
});
