/*
 * Registers the end-code state, so kFresh zeroes its end code and cancel word.
 */
#include "base/endcode.hpp"

#include "base/hooks.hpp"

const ModuleHooks kHooks("endcode", {
    FRESH_HOOK(Endcode),
});
