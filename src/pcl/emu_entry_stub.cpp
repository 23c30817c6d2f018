// Stand-in for the interpreter until the PCL core exists: reads every byte of the job's data
// through the kernel-call table and ends the job normally.
#include <vector>

#include "pcl/emu_entry.hpp"

void PCL5E_Entry(const KcGroup* table, U8* record, U32 mode) {
    pfaOsCall = table;
    constexpr U32 kRequest = 2097152;
    std::vector<U8> buffer(kRequest);
    KcArg last = 0;
    for (;;) {
        const KcArg n = KcCall(kKcCommon, 0, buffer.data(), kRequest);
        if (n <= 0) break;
        last = n;
    }
    (void)record;
    (void)mode;
    KcCall(kKcCommon, 1, last);
    KcCall(kKcCommon, 6, nullptr, 0, 0);
}
