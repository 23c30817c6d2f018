// Stand-in until the sized allocators are built: nothing is ever allocated by them.
#include "fonts/rq_alloc.hpp"

void MFree(void*) {}
