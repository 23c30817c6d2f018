#include "base/mm_memory.hpp"

#include <cstring>

#include "base/hooks.hpp"
#include "base/kcall.hpp"

namespace {

constexpr KcArg kKindInterpreter = 1;

void* AskBlock(U32 units) {
    return reinterpret_cast<void*>(KcCall(KcCommon::AllocBlock, units, kKindInterpreter));
}

// The platform's four-word memory record, or nullptr when it has none.
const U32* MemoryRecord() { return reinterpret_cast<const U32*>(KcCall(KcSysInfoBootTime::MMInfo)); }

}  // namespace

void* mm_ReqBlk(U32 units) {
    if (void* memory = AskBlock(units)) {
        MmMemory.CheckOverflow = 0;
        return memory;
    }
    // Out of memory: first what no page still to be printed uses (glyphs of printed pages) goes;
    // only then is the current page printed to give its own memory back.
    hk_Run(HookEvent::kMemoryShort);
    if (void* memory = AskBlock(units)) {
        MmMemory.CheckOverflow = 0;
        return memory;
    }
    HookArgs eject;
    eject.formFeed = true;
    hk_Run(HookEvent::kMemoryEject, eject);
    void* memory = AskBlock(units);
    MmMemory.CheckOverflow = 1;
    return memory;
}

void* mm_TryReqBlk(U32 units) { return AskBlock(units); }

void mm_RlsBlk(void* address, U32 units) {
    if (address) KcCall(KcCommon::FreeBlock, address, units);
}

U32 GetFreeMem() {
    const U32* record = MemoryRecord();
    return record ? record[2] : 0;
}

U32 Req_SysRamEnd() {
    const U32* record = MemoryRecord();
    return record ? record[3] : 0;
}

void* hw_ClrMemory(void* address, U32 words) {
    std::memset(address, 0, size_t(words) * 4);
    return static_cast<U8*>(address) + size_t(words) * 4;
}

namespace {

// Power-up: the end of system memory as the platform reports it, after the system VMI, before the
// font ROM is found (the band store's thresholds read it).
void mm_PowerUp() { MmMemory.hw_SysRamEnd = Req_SysRamEnd(); }
constexpr S32 kRankPowerUp = 900;

}  // namespace

const ModuleHooks kHooks("mm_memory", {
    FRESH_HOOK(MmMemory),
    HOOK(kPowerUp, kRankPowerUp, mm_PowerUp),
});
