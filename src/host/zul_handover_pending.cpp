// Stand-in until the object-list hand-over is built: pages and bands go nowhere; band buffers are
// heap memory.
#include <cstdlib>

#include "base/kcall.hpp"
#include "base/types.hpp"
#include "host/zul_handover.hpp"
#include "platform/datablock.hpp"

KcArg Rip_Zul_StartPage(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg Rip_Zul_QueueBand(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }

int If_CreateSMADataBuffer(U32 size, U8** address, DataBlockHandle* handle) {
    void* p = std::calloc(size ? size : 1, 1);
    if (!p) return -1;
    *address = static_cast<U8*>(p);
    *handle = nullptr;
    return 0;
}

void If_CloseImageDataBuffer(U8* address, DataBlockHandle) { std::free(address); }
