// Block memory: all interpreter memory is counted in 64-byte units and comes from the platform
// through the kernel-call table (the job arena). A request that fails first releases the memory no
// page still to be printed uses (the modules' kMemoryShort hooks) and is tried again; when that is
// not enough it ejects the current page, so that its memory comes back, and is tried once more. Also the platform's memory queries.
#pragma once
#include "base/types.hpp"

struct MmMemoryState {
    // 1 after a request had to eject the page (when it held marks) and was tried once more; 0 after
    // one that succeeded at once or after the release of unused memory.
    U8 CheckOverflow = 0;

    // End of system memory as the platform reports it.
    U32 hw_SysRamEnd = 0;
};
inline constinit MmMemoryState MmMemory;

// Memory of units x 64 bytes, or nullptr.
void* mm_ReqBlk(U32 units);
// Memory of units x 64 bytes, or nullptr, without ejecting the page: for callers that run while
// a page eject must not (inside a rasteriser, the page end itself).
void* mm_TryReqBlk(U32 units);
// Returns memory with the unit count it was requested with; nullptr is ignored.
void mm_RlsBlk(void* address, U32 units);

// Word 2 (free memory) and word 3 (end of memory) of the platform's memory record.
U32 GetFreeMem();
U32 Req_SysRamEnd();
// Writes 0 into n 32-bit words from address; returns the address after them.
void* hw_ClrMemory(void* address, U32 words);
