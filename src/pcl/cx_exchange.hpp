// The PCL / HP-GL/2 context exchange: entering HP-GL/2 (ESC % # B) and PCL again (ESC % # A),
// the plot size, anchor and picture frame commands, and what PCL hands HP-GL/2 on entry.
#pragma once
#include "base/types.hpp"

inline U32 cx_Mode = 0;      // 0 PCL, 1 HP-GL/2: the job loop runs the one it names
inline U16 cx_TxferCap = 0;  // 1: leaving HP-GL/2 hands its pen position back as the cursor

// Power-up and ESC E.
void cx_Reset();
// The page set-up changed: the picture frame follows.
void cx_SetPage();
void cx_CmdEnterPCL();       // ESC % # A
void cx_CmdEnterHPGL();      // ESC % # B
void cx_CmdPlotHoriSize();   // ESC * c # K
void cx_CmdPlotVertSize();   // ESC * c # L
void cx_CmdSetAnchor();      // ESC * c # T
void cx_CmdHoriPictFrame();  // ESC * c # X
void cx_CmdVertPictFrame();  // ESC * c # Y
