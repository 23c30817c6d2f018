#include "host/page_handover.hpp"

void Rip_PageCheckIn(void* pageControlBlock) { (void)pageControlBlock; }
