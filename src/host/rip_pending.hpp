// STAND-IN declarations of state that other modules own, until their modules are merged:
//   slIntStatus  - the cancel word of the job entry (src/pcl/emu_entry.*)
// Whoever merges those modules deletes this file and rip_pending.cpp and includes the owners'
// headers instead.
#pragma once
#include "host/std_types.hpp"
#include "pcl/crp_eject.hpp"   // ul_skip_page

extern volatile S32 slIntStatus;
