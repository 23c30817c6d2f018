// The PCL / HP-GL/2 context exchange: entering HP-GL/2 (ESC % # B) and PCL again (ESC % # A),
// the plot size, anchor and picture frame commands, and what PCL hands HP-GL/2 on entry (the
// record of base/context_exchange.hpp, which this module registers).
#pragma once
#include "base/types.hpp"

// Power-up and ESC E: PCL mode, default frame and plot size.
void cx_Reset();
// The page set-up changed: the picture frame follows.
void cx_SetPage();
// 1 while HP-GL/2 runs.
U32 CxHpglMode();
void cx_CmdEnterPCL();       // ESC % # A
void cx_CmdEnterHPGL();      // ESC % # B
void cx_CmdPlotHoriSize();   // ESC * c # K
void cx_CmdPlotVertSize();   // ESC * c # L
void cx_CmdSetAnchor();      // ESC * c # T
void cx_CmdHoriPictFrame();  // ESC * c # X
void cx_CmdVertPictFrame();  // ESC * c # Y
// Gives HP-GL/2 (hpgl/cpi_parser) what it calls to hand the job back to PCL. The job entry calls
// it before the first job of the process; kFresh calls it again.
void cx_InstallHpglExits();
