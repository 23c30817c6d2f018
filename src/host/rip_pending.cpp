// STAND-IN definitions; see rip_pending.hpp.
#include "host/rip_pending.hpp"

U32 ul_skip_page = 0;
