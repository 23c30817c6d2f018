/*
 * Forwards block requests to the kernel-call table: function 3 allocates and function 4 frees.
 */
#include "pcl/mm_memory.hpp"

#include "host/kc_table.hpp"

void* mm_ReqBlk(U32 units) {
    void* p = reinterpret_cast<void*>(KcCall(kKcCommon, 3, units, 1));
    CheckOverflow = 0;
    return p;
}

void mm_RlsBlk(void* address, U32 units) {
    if (address) KcCall(kKcCommon, 4, address, units);
}
