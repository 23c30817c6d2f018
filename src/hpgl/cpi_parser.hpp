// The HP-GL/2 command loop: the run that the job loop calls while `cx_Mode` is set. It reads the
// two letters of each mnemonic and runs its command (hpgl/cpi_commands), acts on the escape
// sequences met between commands, and hands the job back to PCL; the commands read their
// parameters through hpgl/cpi_params.
#pragma once

// What HP-GL/2 calls to hand the job back to PCL (the job layer installs them).
struct CpiExits {
    void (*enterPcl)();  // cx_CmdEnterPCL: ESC % # A and the panel's request
    void (*reset)();     // jpc_CmdReset: ESC E
};

struct CpiParserState {
    CpiExits cpi_Exits = {};  // installed by the job layer
};
inline constinit CpiParserState CpiParser;

// Runs HP-GL/2 on pi__GetC from the current input position; returns when the job leaves HP-GL/2
// for PCL (ESC E or ESC % # A, cx_Mode back to 0), or leaves by the end-code jump.
void cpi_hpglStart();
// Every entry and power-up: the PCL values taken over, the exit requests cleared.
void cpi_hpglInit();
