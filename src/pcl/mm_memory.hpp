// Block memory: all interpreter memory is counted in 64-byte units and comes from the platform
// through the kernel-call table (the job arena).
#pragma once
#include "host/std_types.hpp"

inline constexpr U32 kBlockUnit = 64;

// 1 after a request had to eject a page and try again, 0 after one that succeeded at once.
inline U8 CheckOverflow = 0;

// Memory of units x 64 bytes, or nullptr.
void* mm_ReqBlk(U32 units);
// Returns memory with the unit count it was requested with; nullptr is ignored.
void mm_RlsBlk(void* address, U32 units);
