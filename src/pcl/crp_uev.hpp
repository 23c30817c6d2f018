// Job-record access for the page model, the cursor and the page end.
#pragma once
#include "host/job_record.hpp"
#include "host/std_types.hpp"

// Byte 8 has no setting of its own; the page end copies it to the platform.
inline constexpr int kUevPageInfoByte = 8;

inline U8 Uev_Byte(int position) { return stUEV[position]; }
inline U16 Uev_U16(int position) { return Get_U16(stUEV + position); }
