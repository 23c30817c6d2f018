// Stand-in until the permanent and resource stores are built: nothing is loaded or replayed, and
// objects are recorded only in a table that already exists.
#include "base/types.hpp"
#include "fonts/perm_store.hpp"

void perm_initial() {}
void Fmu_initial() {}

U8 fc_MakePIT(U8 type, U32 object) {
    if (!pub_PermInfoTablePtr) return 0;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& entry = pub_PermInfoTablePtr[n];
        if (entry.type != 0) continue;
        entry = {type, {}, object};
        return 1;
    }
    return 0;
}

void fc_DeletePIT(U8 type, U32 object) {
    if (!pub_PermInfoTablePtr) return;
    for (U32 n = 0; n < kPitEntries; ++n) {
        PitEntry& entry = pub_PermInfoTablePtr[n];
        if (entry.type == type && entry.object == object) entry = {};
    }
}
