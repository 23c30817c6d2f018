// STAND-INS and glue: what the band store and the display-list writers need of modules that
// are not in this tree yet (print model, raster graphics, HP-GL/2, colour, text placement, the
// object-list platform operations), and the reads of the print environment `McVar` and of the
// page record that the writers and the release callbacks make. Delete the stand-ins once those
// modules exist and include their headers instead.
#pragma once
#include "host/kc_table.hpp"
#include "host/std_types.hpp"
#include "pcl/crp_page.hpp"          // GetMaxBandCount
#include "pcl/jpc_control.hpp"       // ulDuplexMode
#include "pcl/mm_memory.hpp"         // hw_SysRamEnd
#include "pcl/pending_modules.hpp"   // ubIsColor
#include "platform/image_enhancer.hpp"   // IE_CheckIERStatus

// ---- Functions and state of other modules, under their own names ----------------------------

// Print model: the executor's ROP3 for the current PCL ROP3 and transparency modes.
U8 ConvertCmykRop3(U32 sourceTransparency, U32 patternTransparency);
// HP-GL/2 span output: closes the open scanline order before a band is executed.
void CloseBuffer(U32 band);
// Raster graphics: page release of its stored raster blocks, per band and for the page.
void prb_BlkRasterRls_band(void* pageControlBlock, U32 band);
void prb_BlkRasterRls(void* pageControlBlock);
// Print model: frees the user patterns deleted during a printed page.
void pm_PatternRls(U32 patternList, const KcGroup* table);
// HP-GL/2: frees the rotated raster-fill copies of completed pages.
void cpi_rlsRFpage();

// Object-list band buffers: shared-memory data blocks and the image enhancer's status call.
// Returns 0 and fills address and handle, or -1.
int If_CreateSMADataBuffer(U32 size, U8** address, void** handle);
void If_CloseImageDataBuffer(U8* address, void* handle);
void DataBlock_If_ReleaseImageDataBuffer(void* handle);
U8* DataBlock_If_GetKernVirtAddr(void* handle);

// ---- Glue reads (become reads of McVar and of the text placement state) --------------------

S16 dl_PrintableWidth();       // McVar printable width, dots
S16 dl_PrintableHeight();      // McVar printable height, dots
U32 dl_SourceTransparency();   // McVar source transparency mode
U32 dl_PatternTransparency();  // McVar pattern transparency mode
U16 dl_ColorRasterMode();      // McVar colour mode field
U8 dl_PaletteMode();           // ColorInfo palette mode
U16 dl_TextPatternId();        // `ptn`, the pattern id of the character being placed

// ---- Values the stand-ins give, settable by tests -------------------------------------------

struct BandPendingState {
    U8 pclRop = 0xC0;  // the current PCL ROP3 (252) in the executor's form
    U8 paletteMode = 0;
    U16 textPatternId = 13;
    U32 closeBufferCalls = 0;
    U32 rasterBandReleases = 0;
    U32 rasterPageReleases = 0;
    U32 patternReleases = 0;
    U32 rasterFillReleases = 0;
};
inline BandPendingState gBandPending;

// ---- Glue read of the page control block (becomes a read of its page memory record) ---------

struct SpPageMemory;
// The page memory record of a handed-over page. Until the page end exists, the page control
// block handed to the release callbacks is taken to be an SpPageMemory.
SpPageMemory sp_PageMemoryOf(void* pageControlBlock);
