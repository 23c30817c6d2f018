// Job and page control: the PCL commands that set copies, paper, orientation, print direction,
// margins, spacing, units, registration, duplex and output bin. The state they keep is the
// job-control record of base/job_control.hpp, which this module registers.
// Invalid values are ignored without a message.
#pragma once
#include "base/types.hpp"

// Registration offsets are kept within this many dots either way.
inline constexpr S32 kMaxRegistrationDots = 16383;

// Waits until the platform has printed every page handed over: ends when its printed-page count
// reaches the pages handed over (at once when no page is outstanding) or when the job is
// cancelled. It looks again every kPrintedPagePollNs and never spins.
inline constexpr long kPrintedPagePollNs = 5'000'000;
void jpc_WaitPagesPrinted();

void InitDuplexVar();

// Sets the page for a paper: page model, picture frame, raster extents; cancels the overlay.
void jpcSetPage(U32 paper);
// Sets the logical page of the paper in force up again for an orientation.
void jpc_SetPaperLand(U32 orientation);
// Power-up and ESC E, right after the cursor's (crp_Initial): a paper fed long edge first in a
// portrait job is set up as its landscape page.
void jpc_PaperLandInitial();
// The paper whose text direction holds a page length (dots), or the paper in force.
U32 PageLengthDetection(U32 paper, S32* length);
// The custom-size rule after a custom page size; 1 when a size was found.
U32 Set_CustomSize();
// The unit of measure for a requested number of units per inch.
U16 jpc_UnitOfMeasure(U32 value);

void jpc_CmdReset();
void jpc_CmdCopies();
void jpc_CmdPageSize();
void jpc_CmdPageLength();
void jpc_CmdPaperSource();
void jpc_CmdPaperType();
void jpc_CmdCustomWidth();
void jpc_CmdCustomHeight();
void jpc_CmdOrientation();
void jpc_CmdPrintDir();
void jpc_CmdLeftMargin();
void jpc_CmdRightMargin();
void jpc_CmdClrHoriMargins();
void jpc_CmdTopMargin();
void jpc_CmdTextLength();
void jpc_CmdPerforation();
void jpc_CmdHMI();
void jpc_CmdVMI();
void jpc_CmdLineSpacing();
void jpc_CmdUnitOfMeasure();
void jpc_CmdLeftOffset();
void jpc_CmdTopOffset();
void jpc_CmdDupControl();
void jpc_CmdDupPagSideSel();
void jpc_CmdBinSelect();
void jpc_CmdJobOffset();
void text_parsing_method();
