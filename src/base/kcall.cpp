/*
 * Turns a group and slot number into the platform function behind it, and stops with a fatal error
 * when the table, the group or the slot offers none.
 */
#include "base/kcall.hpp"

#include <string>

#include "base/fatal.hpp"
#include "base/hooks.hpp"

namespace {

// Indexed by KcGroupId, so the order must match it; ids 10 and 12 have no slots.
constexpr int kGroupSize[kKcGroupCount] = {
    KcGroupOf<KcCommon>::size,
    KcGroupOf<KcSysInfoBootTime>::size,
    KcGroupOf<KcSysInfoRunTime>::size,
    KcGroupOf<KcImT>::size,
    KcGroupOf<KcModelConfig>::size,
    KcGroupOf<KcLUT>::size,
    KcGroupOf<KcMiscel>::size,
    KcGroupOf<KcPerm>::size,
    KcGroupOf<KcPermFlash>::size,
    KcGroupOf<KcDebug>::size,
    0,
    KcGroupOf<KcNewFs>::size,
    0,
};

}  // namespace

int KcGroupSize(int group) { return group >= 0 && group < kKcGroupCount ? kGroupSize[group] : 0; }

KcFn KcSlotFn(const KcGroup* table, int group, int slot) {
    const bool inTable = slot >= 0 && slot < KcGroupSize(group);
    // Bounds come first: group 4 slot 5 passes its size of 6, then meets an empty entry.
    const KcFn fn = table && inTable && table[group] ? table[group][slot] : nullptr;
    if (!fn) {
        const std::string where =
            "kernel call group " + std::to_string(group) + " slot " + std::to_string(slot);
        FatalAssertFailed(("a platform operation behind " + where).c_str(), __FILE__, __LINE__);
    }
    return fn;
}

const ModuleHooks kHooks("kcall", {
    FRESH_HOOK(Kcall),
});
