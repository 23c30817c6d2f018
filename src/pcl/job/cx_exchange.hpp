// The PCL / HP-GL/2 context exchange: entering HP-GL/2 (ESC % # B) and PCL again (ESC % # A),
// the plot size, anchor and picture frame commands, and what PCL hands HP-GL/2 on entry.
//
// Positions and lengths are in units of 1/7200 inch; physical-page positions have their origin
// at the top-left corner of the physical page, y down.
#pragma once
#include "base/types.hpp"
#include "pcl/crp_page.hpp"

// How much of the PCL environment changed since HP-GL/2 was last left; only ever raised while
// PCL runs, cleared when PCL is entered again.
inline constexpr U32 kCxChangePlotSize = 1;
inline constexpr U32 kCxChangeFrameSize = 2;
inline constexpr U32 kCxChangeAnchor = 3;
inline constexpr U32 kCxChangePageSetup = 4;
inline constexpr U32 kCxChangeReset = 5;

struct CxExchangeState {
    U32 cx_Mode = 0;  // 0 PCL, 1 HP-GL/2: the job loop runs the one it names
    U32 cx_Change = 0;

    // Plot size (inches) of ESC * c # K and ESC * c # L; 0: the picture frame's size.
    float HPlotSize = 0;
    float VPlotSize = 0;

    // Handed to HP-GL/2 when it is entered.
    U16 cx_TxferCap = 0;  // 1: the cursor travels between the interpreters
    S32 cx_CapX = 0;      // the cursor at entry, physical page; HP-GL/2 leaves its pen here
    S32 cx_CapY = 0;      //   when it returns with the cursor
    U32 cx_Orient = 0;    // the page orientation
    U16 cx_PaXmax = 0;    // printable width and height, dots
    U16 cx_PaYmax = 0;
    float cx_HPlotSize = 0;  // plot size, inches
    float cx_VPlotSize = 0;
    CrpPoint cx_PaLp1 = {};  // the logical page's corners, physical page (1 the smaller x, y)
    CrpPoint cx_PaLp2 = {};
    CrpPoint cx_PaPf1 = {};  // the picture frame's corners, physical page (1 the smaller x, y)
    CrpPoint cx_PaPf2 = {};
    CrpPoint cxLogicalOrigin = {};  // the logical page's origin on the physical page

    // Module-private
    // PCL settings kept while HP-GL/2 runs.
    U16 cxfm_ActIdx = 0;  // the active font slot
    S32 cxcrp_HMI = 0;
    U32 cx_SrcMode = 0;  // source and pattern transparency
    U32 cx_PtnMode = 0;
    CrpPoint cxCap = {};  // the cursor handed over, physical page
};
inline constinit CxExchangeState CxExchange;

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
