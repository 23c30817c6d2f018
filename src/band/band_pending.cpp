// STAND-INS for modules not yet in this tree (see band_pending.hpp). Delete with the header.
#include "band/band_pending.hpp"

#include "band/sp_spool.hpp"

#include <cstdlib>

U32 ulDuplexMode = 255;
U32 hw_SysRamEnd = 0xFFFF0000u;
U8 ubIsColor = 0;

U32 GetMaxBandCount() { return gBandPending.bandCount; }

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
int IE_CheckIERStatus() { return 0; }

S16 dl_PrintableWidth() { return gBandPending.printableWidth; }
S16 dl_PrintableHeight() { return gBandPending.printableHeight; }
U32 dl_SourceTransparency() { return gBandPending.sourceTransparency; }
U32 dl_PatternTransparency() { return gBandPending.patternTransparency; }
U16 dl_ColorRasterMode() { return gBandPending.colorRasterMode; }
U8 dl_PaletteMode() { return gBandPending.paletteMode; }
U16 dl_TextPatternId() { return gBandPending.textPatternId; }

SpPageMemory sp_PageMemoryOf(void* pageControlBlock) {
    return *static_cast<const SpPageMemory*>(pageControlBlock);
}
