// The PCL / HP-GL/2 context exchange: entering HP-GL/2 (ESC % # B) and PCL again (ESC % # A),
// the plot size, anchor and picture frame commands, and what PCL hands HP-GL/2 on entry.
#pragma once
#include "base/types.hpp"
#include "pcl/crp_page.hpp"

inline U32 cx_Mode = 0;      // 0 PCL, 1 HP-GL/2: the job loop runs the one it names
inline U16 cx_TxferCap = 0;  // 1: leaving HP-GL/2 hands its pen position back as the cursor

// Handed to HP-GL/2 on entry; positions in physical-page units (1/7200 inch).
inline U32 cx_Change = 0;  // PCL change level since HP-GL/2 was last left (only raised)
inline S32 cx_CapX = 0;    // the cursor handed between the two, both ways
inline S32 cx_CapY = 0;
inline U32 cx_Orient = 0;  // page orientation 0 to 3
inline U16 cx_PaXmax = 0;  // printable width and height, dots
inline U16 cx_PaYmax = 0;
inline float cx_HPlotSize = 0.0f;  // plot size, inches (the picture frame's when none was given)
inline float cx_VPlotSize = 0.0f;
inline CrpPoint cx_PaLp1 = {};  // logical page corners: 1 the smaller x and y
inline CrpPoint cx_PaLp2 = {};
inline CrpPoint cx_PaPf1 = {};  // picture frame corners, the same way
inline CrpPoint cx_PaPf2 = {};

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
