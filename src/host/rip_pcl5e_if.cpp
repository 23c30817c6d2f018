/*
 * Resets the check-in count, records the data block id, starts the colour service and forwards the
 * interpreter call with its arguments unchanged.
 */
#include "host/rip_pcl5e_if.hpp"

#include <cstdio>
#include <cstring>

#include "base/hooks.hpp"
#include "host/kc_table.hpp"
#include "host/startup.hpp"
#include "platform/color_transform.hpp"

void Rip_Initialize(const char* dataBlockId) {
    KcTable.ulCheckInCount = 0;
    // The scan stops at 32 bytes, so a longer id gives length 32 and is dropped whole, while 31
    // characters still fit with the terminator. Null becomes empty text.
    const size_t length = dataBlockId != nullptr ? strnlen(dataBlockId, sizeof RipPcl5eIf.pbNDBId) : 0;
    if (length < sizeof RipPcl5eIf.pbNDBId) {
        std::memcpy(RipPcl5eIf.pbNDBId, dataBlockId != nullptr ? dataBlockId : "", length);
        RipPcl5eIf.pbNDBId[length] = '\0';
    } else {
        std::fprintf(stderr, "PCL5e : data block id too long; ignored\n");
        RipPcl5eIf.pbNDBId[0] = '\0';
    }
    Tavilo_SetCTSMainFolder(Startup.uba_cms_table, 0);
    Tavilo_StartCTSService(0, 1);
}

void RipPCL5e_IF_InterpreterEntry(InterpreterEntryFn entry, const KcGroup* table, U8* record, U32 mode) {
    entry(table, record, mode);
}

const ModuleHooks kHooks("rip_pcl5e_if", {
    FRESH_HOOK(RipPcl5eIf),
});
