/*
 * Registers HpglDb, the shared HP-GL/2 graphics state, with the module hooks.
 */
#include "hpgl/db_state.hpp"

#include "base/hooks.hpp"

const ModuleHooks kHooks("db_state", {
    FRESH_HOOK(HpglDb),
});
