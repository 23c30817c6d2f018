// STAND-INS for modules not yet in this tree (see band_pending.hpp). Delete with the header.
#include "band/band_pending.hpp"

#include "band/sp_spool.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_mcvar.hpp"

#include <cstdlib>

// Bit 4 * pattern + 2 * source + destination of the code is the result for those inputs. Pattern
// transparency 0 makes bits 2 and 3 (source 1, pattern 0) return the destination; source
// transparency 0 does so for the four bits with source 0. From 0xC0 the first gives 0xC8, both
// give 0xEA.
U8 ConvertCmykRop3(U32 sourceTransparency, U32 patternTransparency) {
    U32 code = gBandPending.pclRop;
    if (patternTransparency == 0) code = (code & ~0x0Cu) | 0x08u;
    if (sourceTransparency == 0) code = (code & ~0x33u) | 0x22u;
    return U8(code);
}

void CloseBuffer(U32) { ++gBandPending.closeBufferCalls; }
void prb_BlkRasterRls_band(void*, U32) { ++gBandPending.rasterBandReleases; }
void prb_BlkRasterRls(void*) { ++gBandPending.rasterPageReleases; }
void pm_PatternRls(U32, const KcGroup*) { ++gBandPending.patternReleases; }
void cpi_rlsRFpage() { ++gBandPending.rasterFillReleases; }

// Size 0 still asks for one byte, because calloc may answer a zero request with null, which would
// read as failure here. Address and handle receive the same pointer, so one free ends both; on
// failure neither is written.
int If_CreateSMADataBuffer(U32 size, U8** address, void** handle) {
    void* p = std::calloc(size ? size : 1, 1);
    if (!p) return -1;
    *address = static_cast<U8*>(p);
    *handle = p;
    return 0;
}
void If_CloseImageDataBuffer(U8* address, void*) { std::free(address); }
void DataBlock_If_ReleaseImageDataBuffer(void*) {}
U8* DataBlock_If_GetKernVirtAddr(void* handle) { return static_cast<U8*>(handle); }

S16 dl_PrintableWidth() { return McVar.printableWidth; }
S16 dl_PrintableHeight() { return McVar.printableHeight; }
U32 dl_SourceTransparency() { return McVar.srcTransparency; }
U32 dl_PatternTransparency() { return McVar.ptnTransparency; }
U16 dl_ColorRasterMode() { return McVar.colorMode; }
U8 dl_PaletteMode() { return gBandPending.paletteMode; }
U16 dl_TextPatternId() { return gBandPending.textPatternId; }

SpPageMemory sp_PageMemoryOf(void* pageControlBlock) {
    SpPageMemory page;
    const TY_PMEM* mem = crp_PMemOf(pageControlBlock);
    // Without a page memory record the caller gets a default-constructed SpPageMemory.
    if (!mem) return page;
    page.kcTable = crp_KcTableOf(mem->kcTable);
    page.bandCount = mem->bandCount;
    page.bandList = mem->dl.displayList;
    page.headerTable = mem->dl.bandAllocTable;
    page.patternList = mem->dl.patternRelease;
    page.tableChain = mem->dl.scanlineTables;  // `scantblptr`: the page's chain of page tables
    return page;
}
