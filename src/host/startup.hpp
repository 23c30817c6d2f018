// Process start-up: the command line, the start token, the print file and the crash handlers.
// The settings below are read by the host frame for the whole process; they are set once, before
// the start token is read, and never change afterwards.
#pragma once
#include <cstdio>

#include "host/std_types.hpp"

inline constexpr const char* kVersionString = "PCL5e 6.91 11-28-2013";
inline constexpr const char* kDefaultPermanentStore = "/Mortava/sys/common/PCL5CEdisk0/";

inline U8 ub_flag_output_type = 0;          // 0 host messages, 1 BMP files, 2 RAW files
inline U8 ub_flag_comp_type = 0;            // 0 none, 1 DRLE, 2 JBIG
inline U8 ub_flag_output_color_space = 1;   // 0 CMYK, 1 MONO, 2 RGB, 3 GRAY
inline U8 ub_flag_filemode = 0;             // 1 when the job's data comes from a print file
inline U32 gul_band_height = 0;             // non-zero: the page message lists bands this tall
inline U32 gul_specfunc = 0;                // job mode: 0 normal, 1 font-list report
inline U32 gul_feed_orientation = 255;      // 1 long edge, 0 short edge, 255 ask the host
inline U32 ul_arg_mode = 0;                 // bit set of the options given
inline char uba_font_file[128] = {};
inline char uba_fmu_path[128] = {};
inline char uba_cms_table[128] = {};
inline char uba_output_path[128] = {};
inline char uba_output_filename_prefix[256] = {};
inline char pub_group_id[32] = {};
inline char uba_tmp_dir[256] = {};           // the permanent store folder, ends in "/"
inline U32 start_timevar[2] = {};            // seconds, microseconds at start-up
inline const char* const uba_version_string = kVersionString;
inline FILE* pfInputFile = nullptr;

// Runs the one job of the process; returns its exit status.
int Startup_Main(int argc, char** argv);
