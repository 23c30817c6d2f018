#include "host/rip_pcl5e_if.hpp"

#include <cstdio>
#include <cstring>

#include "host/kc_table.hpp"
#include "host/startup.hpp"
#include "pcl/emu_entry.hpp"
#include "platform/tavilo.hpp"

void Rip_Initialize(const char* dataBlockId) {
    ulCheckInCount = 0;
    const size_t length = dataBlockId != nullptr ? strnlen(dataBlockId, sizeof pbNDBId) : 0;
    if (length < sizeof pbNDBId) {
        std::memcpy(pbNDBId, dataBlockId != nullptr ? dataBlockId : "", length);
        pbNDBId[length] = '\0';
    } else {
        std::fprintf(stderr, "PCL5e : data block id too long; ignored\n");
        pbNDBId[0] = '\0';
    }
    Tavilo_SetCTSMainFolder(Startup.uba_cms_table, 0);
    Tavilo_StartCTSService(0, 1);
}

void RipPCL5e_IF_InterpreterEntry(const KcGroup* table, U8* record, U32 mode) {
    PCL5E_Entry(table, record, mode);
}
