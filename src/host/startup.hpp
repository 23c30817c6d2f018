// Process start-up: the command line, the start token, the print file and the crash handlers.
// The option values below are read by the host frame for the whole process; they are set once,
// before the start token is read, and never change afterwards (start_timevar and pfInputFile are
// set after it).
#pragma once
#include <cstdio>

#include "base/types.hpp"

inline constexpr const char* kVersionString = "PCL5e 6.91 11-28-2013";
inline constexpr const char* kDefaultPermanentStore = "/Mortava/sys/common/PCL5CEdisk0/";
inline constexpr const char* kDefaultStatusFolder = "/Mortava/sys/statusinfo/";
inline constexpr const char* kDefaultCmsFilesFolder = "./cms/";

inline const char* const uba_version_string = kVersionString;

struct StartupState {
    U8 ub_flag_output_type = 0;         // 0 host messages, 1 BMP files, 2 RAW files
    U8 ub_flag_comp_type = 0;           // 0 none, 1 DRLE, 2 JBIG
    U8 ub_flag_output_color_space = 1;  // 0 CMYK, 1 MONO, 2 RGB, 3 GRAY
    U8 ub_flag_filemode = 0;            // 1 when the job's data comes from a print file
    U32 gul_band_height = 0;            // non-zero: the page message lists bands this tall
    U32 gul_specfunc = 0;               // job mode: 0 normal, 1 font-list report
    U32 gul_feed_orientation = 255;     // 1 long edge, 0 short edge, 255 ask the host
    U32 ul_arg_mode = 0;                // bit set of the options given (kArg... below)
    char uba_font_file[128] = {};
    char uba_fmu_path[128] = {};   // ends in "/" when given
    char uba_cms_table[128] = {};  // ends in "/" when given
    char uba_output_path[128] = {};
    char uba_output_filename_prefix[256] = {};
    char pub_group_id[32] = {};
    char uba_tmp_dir[256] = {};        // the permanent store folder, ends in "/"
    char uba_status_dir[256] = {};     // the folder of "cmsenv.dat", ends in "/"
    char uba_cms_files_dir[256] = {};  // the folder of the colour table files, ends in "/"
    U32 start_timevar[2] = {};         // seconds, microseconds at start-up
    FILE* pfInputFile = nullptr;

    // Values that live only during start-up.
    char uba_uev_file[256] = {};        // the job configuration file ("-uev")
    char uba_input_file[256] = {};      // the print file ("-input-port FILE")
    char uba_input_datablock[32] = {};  // the input data block id ("-input-port DATABLOCK")
};
inline constinit StartupState Startup;

// Bits of `ul_arg_mode`.
enum : U32 {
    kArgUev = 0x1,
    kArgFont = 0x2,
    kArgInputPort = 0x4,
    kArgOutputPort = 0x20,  // "-output-port" or "-output-compress-format"
    kArgOutputPath = 0x40,
    kArgFilenamePrefix = 0x80,
    kArgCmsTable = 0x100,
    kArgFmuPath = 0x200,
};

// Runs the one job of the process; returns its exit status.
int Startup_Main(int argc, char** argv);

// Sets every start-up setting above to its default.
void Startup_SetDefaults();
// Reads the command line into the settings. Returns -1 when the job is to run, else the exit
// status of the process ("-version", "-help", an unsupported output port, a refused value).
int Startup_ReadArguments(int argc, char** argv);

// Installs catch_signal for the crash signals; returns 0.
int InitiailzeSignalHandler();
// Writes the signal's name and the call stack to standard error and ends the process with
// status 128 + the signal number. Never returns.
[[noreturn]] void catch_signal(int signalNumber);
// Writes the current call stack to standard error (async-signal-safe).
void PrintCallStack();
// Stores the time of day as {seconds, microseconds} into pair and returns pair.
U32* GetMicroSecond(U32* pair);
