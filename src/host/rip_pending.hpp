// STAND-IN declarations of state that other modules own, until their modules are merged:
//   ul_skip_page - the count of blank pages skipped by the page eject (src/pcl/crp_*.*)
// Whoever merges those modules deletes this file and rip_pending.cpp and includes the owners'
// headers instead.
#pragma once
#include "host/std_types.hpp"
#include "pcl/emu_entry.hpp"   // slIntStatus

extern U32 ul_skip_page;
