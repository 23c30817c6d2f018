// The kernel-call table and the platform services behind its slots.
#include "host/kc_table.hpp"

#include "host/arena.hpp"

namespace {

KcArg Rip_Dummy(KcArg a, KcArg, KcArg, KcArg, KcArg) { return a; }

KcArg Rip_AllocBlock(KcArg units, KcArg, KcArg, KcArg, KcArg) {
    const U32 address = ar_Alloc(U32(units) * kArenaUnit);
    return reinterpret_cast<KcArg>(ar_Ptr(address, size_t(units) * kArenaUnit));
}

KcArg Rip_FreeBlock(KcArg address, KcArg units, KcArg, KcArg, KcArg) {
    ar_Free(ar_Addr(reinterpret_cast<void*>(address)), U32(units) * kArenaUnit);
    return 0;
}

#define D Rip_Dummy
const KcFn apfnRip_Brdg_Common[12] = {D, D, D, Rip_AllocBlock, Rip_FreeBlock, D, D, D, D, D, D, D};
const KcFn apfnRip_Brdg_SysInfoBootTime[7] = {D, D, D, D, D, D, D};
const KcFn apfnRip_Brdg_SysInfoRunTime[15] = {D, D, D, D, D, D, D, D, D, D, D, D, D, D, D};
const KcFn apfnRip_Brdg_ImT[5] = {D, D, D, D, D};
const KcFn apfnRip_Brdg_ModelConfig[6] = {D, D, D, D, nullptr, nullptr};
const KcFn apfnRip_Brdg_LUT[3] = {D, D, D};
const KcFn apfnRip_Brdg_Miscel[19] = {D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D};
const KcFn apfnRip_Brdg_Perm[4] = {D, D, D, D};
const KcFn apfnRip_Brdg_PermFlash[8] = {D, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const KcFn apfnRip_Brdg_DEBUG[6] = {D, D, D, D, D, D};
const KcFn apfnRip_Brdg_NEW_FS[26] = {D, D, D, D, D, D, D, D, D, D, D, D, D,
                                      D, D, D, D, D, D, D, D, D, D, D, D, D};
#undef D

}  // namespace

const KcGroup apfnRip_IF_KcCalls[kKcGroupCount] = {
    apfnRip_Brdg_Common,   apfnRip_Brdg_SysInfoBootTime, apfnRip_Brdg_SysInfoRunTime,
    apfnRip_Brdg_ImT,      apfnRip_Brdg_ModelConfig,     apfnRip_Brdg_LUT,
    apfnRip_Brdg_Miscel,   apfnRip_Brdg_Perm,            apfnRip_Brdg_PermFlash,
    apfnRip_Brdg_DEBUG,    nullptr,                      apfnRip_Brdg_NEW_FS,
    nullptr,
};
