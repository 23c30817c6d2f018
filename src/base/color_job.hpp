// Whether the job configured colour data: set by the colour commands, read by the page end, which
// gives an object-list page colour band buffers, and by HP-GL/2's colour handling.
#pragma once
#include "base/types.hpp"

struct ColorJobState {
    U8 ubIsColor = 0;  // 1 once colour data was configured in the job
};
inline constinit ColorJobState ColorJob;
