// The interpreter's entry: runs one whole job and returns at its end.
//
// The job loop arms the end-code jump (`HandleStartJump`, base/endcode.hpp), powers every module
// up in a fixed order and then runs the PCL parser and HP-GL/2 in turn until a jump ends the job.
// The end code of that jump decides what the end does (print the pending page, report the bytes
// used, tell the host how the job ended). The job mode and the replay flag it keeps are the record
// of base/job_entry.hpp, which this module registers.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// table: the kernel-call table; record: the 64-byte job record; mode: the job mode.
void PCL5E_Entry(const KcGroup* table, U8* record, U32 mode);

// The power-up of every module, in its fixed order.
void powerup_initial();

// An in-process harness that runs job after job (the fuzz targets) may keep what a job's power-up
// left and put it back for a later job that reaches the power-up as that job did, instead of
// powering up again. A normal job installs none.
struct EmuPowerUpKeeper {
    bool (*putBack)();  // before the power-up: true when it put an earlier power-up's result back
    void (*keep)();     // after every power-up that ran
};
// Installs the keeper (nullptr: none); it stays until replaced, across jobs and fresh states.
void emu_SetPowerUpKeeper(const EmuPowerUpKeeper* keeper);
// Records the font ROM's base (pcl/hc_input) and sets up what reads the ROM: the HP-GL/2 stick and
// arc fonts, the scripts the ROM carries and the master symbol-set table for the job's typeface.
// 0 leaves the interpreter without ROM fonts.
void SetFontAddress(U32 base);
// SIGUSR1: the job is cancelled.
void Sig_Cancel(int signal);
// Installs Sig_Cancel for SIGUSR1 (the process start-up does it before its first message to the
// host, the job entry again). It never clears the cancel word.
void InstallCancelHandler();
// Ends the job after the universal exit (or ends a resource replay).
[[noreturn]] void ExitPCL5E();
// Fatal internal error: prints the error page and ends the job as an abort.
[[noreturn]] void ShowErrorMsg(const char* text);
// The run loop of a resource replay; only a jump leaves it.
[[noreturn]] void CallParser();

void panel_save_nvr();
// Met by the parser at an emulation-switch sequence; nothing happens.
void Emulation_Change(U32 value);
U8 CheckFMU();
U8 CheckFMUFontList();
// The callback handed to the platform's end-of-job call; nothing is left for it to do.
void ReleaseJobBuffer(void* argument);

// Operations of the job-language and self-test files; nothing calls them.
void pjl_Initial();
void pjl_CmdParser();
void pjl_CmdJobOffset();
void pjl_CmdBinSelect();
void pconttest();
void pselftest();
