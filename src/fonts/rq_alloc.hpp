// The sized allocators over block memory (`MAlloc`, `MFree`, `rq_MAlloc`, `rq_MFree`).
#pragma once

// Frees memory from MAlloc; nullptr is ignored.
void MFree(void* memory);
