// Page assembly and hand-over of a finished display-list page.
#pragma once
#include "host/std_types.hpp"

// A display-list page is complete: count it, assemble its planes and hand them over.
void Rip_PageCheckIn(void* pageControlBlock);
