// STAND-IN definitions; see rip_pending.hpp.
#include "host/rip_pending.hpp"

volatile S32 slIntStatus = 0;
U32 ul_skip_page = 0;
