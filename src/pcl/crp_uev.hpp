// Job-record access for the page model, the cursor and the page end.
#pragma once
#include "host/job_record.hpp"
#include "host/std_types.hpp"
#include "pcl/emu_entry.hpp"

// Byte 8 has no setting of its own; the page end copies it to the platform.
inline constexpr int kUevPageInfoByte = 8;

// The job record the interpreter was given (`pstUEV`), or `stUEV` before the entry has run.
inline U8* Uev() { return pstUEV ? pstUEV : stUEV; }
inline U8 Uev_Byte(int position) { return Uev()[position]; }
inline U16 Uev_U16(int position) { return Get_U16(Uev() + position); }
