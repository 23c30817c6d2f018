// Page eject and page end: the page control block (base/page_control.hpp) handed to the platform
// with the page's information and memory, the duplex side counter and blank-page skipping.
#pragma once
#include "base/page_control.hpp"
#include "base/types.hpp"

struct CrpEjectState {
    // The records of the page being ended (arena memory, obtained once per job).
    TY_PCB* pstPCB = nullptr;
    TY_PID* pstPID = nullptr;
    TY_PINFO* pstPInfo = nullptr;
    TY_PMEM* pstPMem = nullptr;
    TY_DL* pstDL = nullptr;

    // Page-end state (the duplex side counter is kept by the page model, pcl/crp_page; the count of
    // blank pages skipped by the host bridge, host/rip_bridge).
    U32 pgSizeLast = 0;    // paper and source of the last page ended
    U32 pgSrcLast = 0;
    U8 in_ffpage = 0;         // 1 while a page eject runs
    U32 OpcCleaningMode = 0;  // 1 while the cleaning page is printed
    U32 crp_RasRlsPtr = 0;    // raster release list (always empty)
    // Band width x 2 at the last object-list band allocation: a page of that width keeps its buffers.
    U32 g_objectBandWidth2 = 0;

    // Module-private
    U32 g_recordsGeneration = 0;  // the arena the page records were obtained in
};
inline constinit CrpEjectState CrpEject;

// Ejects the current page: paints what is pending, skips a blank page when the job asks for it,
// plays the overlay and ends the page.
void crp__FfPage();
// Ends the page: fills the page control block and hands it to the platform.
void crp__EndPage();
// Obtains the page records and the page geometry values (once per arena); false when no memory
// can be had.
bool crp_AllocPageRecords();
// Forgets the page records and the page geometry values without freeing them (a new arena).
void crp_ForgetPageRecords();
// Arena address of 24 bytes kept with the page records for the page assembly's prologue (so that
// handing a page over never needs new memory); 0 when the records could not be had.
U32 crp_AssemblyPrologue();
