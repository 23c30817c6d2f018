// The hand-over of object-list pages.
#include "host/objectlist_handover.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/endcode.hpp"
#include "base/hooks.hpp"
#include "base/page_control.hpp"
#include "host/datablock_if.hpp"
#include "host/kc_table.hpp"
#include "host/startup.hpp"
#include "host/tobmp.hpp"

namespace {

// Takes object-list pages from the renderer band by band and passes them either to the host and
// the image enhancer or to a raw or BMP file. Rip_Zul_StartPage records the open page in
// ObjectlistHandover.g_page, Rip_Zul_QueueBand delivers its bands, and the band flagged as last
// closes the file and releases the page. Rip_Zul_AbandonPage does that closing for a page whose
// last band did not come. One page is open at a time, and the output type must not change while it
// is, since each step tests it anew.
constexpr U32 kResolution = 600;
constexpr U32 kInputBitDepth = 8;
constexpr U32 kOutputBitDepth = 2;
constexpr U32 kWhiteLevel = 255;
constexpr int kBandBuffers = 4;

using OpenPage = ObjectlistHandoverState::OpenPage;

// Type 0 goes to the host and 2 to a raw file; other values fall through both tests to BMP.
bool HostMode() { return Startup.ub_flag_output_type == 0; }
bool RawFile() { return Startup.ub_flag_output_type == 2; }

// The page's memory goes once all its bands are out.
void ReleasePage() {
    void* pcb = ObjectlistHandover.g_page.pcb;
    // Cleared before the release routine runs, so a second call finds no page and cannot release
    // it twice.
    ObjectlistHandover.g_page.pcb = nullptr;
    if (!pcb) return;
    if (const TY_PAGE_RELEASE release = pcb_PageReleaseOf(pcb_PMemOf(pcb)->releasePage)) release(pcb);
}

void CloseFile() {
    if (RawFile())
        Warp_RawFile_Close();
    else
        Wrap_BmpFile_Close();
}

void WriteBand(const U8* data, U32 bytes) {
    if (RawFile()) {
        if (ObjectlistHandover.g_page.colour)
            Warp_RGBRawFile_Write(data, bytes);
        else
            Warp_GrayRawFile_Write(data, bytes);
    } else if (ObjectlistHandover.g_page.colour) {
        Warp_RGBBMP_Write(data, ObjectlistHandover.g_page.width, bytes);
    } else {
        Warp_GRAYBMP_Write(data, ObjectlistHandover.g_page.width, bytes);
    }
}

}  // namespace

KcArg Rip_Zul_StartPage(KcArg pageControlBlock, KcArg, KcArg, KcArg, KcArg) {
    void* pcb = reinterpret_cast<void*>(pageControlBlock);
    std::fprintf(stderr, "PCL5e : Execute Rip_Zul_StartPage function %d\n", int(Startup.ub_flag_output_type));
    // Counted at the start of the page; RipBridge_If_QueueBandInfo takes it back if the enhancer
    // refuses a band.
    ++KcTable.ulCheckInCount;
    const TY_PINFO& info = *pcb_PInfoOf(pcb);
    const TY_PMEM& mem = *pcb_PMemOf(pcb);
    // Also clears checkInFailed, so that each page can be taken off the count once.
    ObjectlistHandover.g_page = {};
    ObjectlistHandover.g_page.pcb = pcb;
    ObjectlistHandover.g_page.colour = info.colorPage != 0 ? 1 : 0;
    ObjectlistHandover.g_page.width = mem.bandWidth;
    if (HostMode()) {
        RipBridge_If_SendObjectListPage(pcb);
    } else {
        // Whole bands are counted, padding included: 50 bands of 128 lines make 6400.
        const U32 lines = U32(mem.bandHeight) * mem.bandCount;
        if (RawFile())
            Warp_RawFile_Open(ObjectlistHandover.g_page.colour, ObjectlistHandover.g_page.width, lines);
        else
            Warp_BmpFile_Open(ObjectlistHandover.g_page.colour, ObjectlistHandover.g_page.width, lines);
        // Without bands no last band will arrive to close the file.
        if (mem.bandCount == 0) CloseFile();
    }
    if (mem.bandCount == 0) ReleasePage();  // no band will come
    std::fputs("PCL5e : end Rip_Zul_StartPage\n", stderr);
    return 0;
}

KcArg Rip_Zul_QueueBand(KcArg band, KcArg data, KcArg bytes, KcArg, KcArg last) {
    const U8* band_data = reinterpret_cast<const U8*>(data);
    if (last) std::fprintf(stderr, "Remain Mem : %d\n", int(KcTable.ul_remain_mem));
    if (HostMode()) {
        RipBridge_If_QueueBandInfo(U32(band), band_data, U32(bytes), U32(last));
    } else {
        WriteBand(band_data, U32(bytes));
        if (last) CloseFile();
    }
    if (last) ReleasePage();
    return 0;
}

// A null pcb means the last band has already released the page, so calling this at the end of a
// complete job does nothing.
void Rip_Zul_AbandonPage() {
    if (!ObjectlistHandover.g_page.pcb) return;
    if (!HostMode()) CloseFile();
    ReleasePage();
}

// Only forgets the open page: unlike Rip_Zul_AbandonPage, it closes no file and releases no
// memory.
void Rip_Zul_ResetState() { ObjectlistHandover.g_page = {}; }

void RipBridge_If_SendObjectListPage(void* pageControlBlock) {
    const TY_PINFO& info = *pcb_PInfoOf(pageControlBlock);
    PageImageInfo page = PageImageOf(info, *pcb_PMemOf(pageControlBlock));
    char* message = nullptr;
    if_make_page_info(pageControlBlock, nullptr, &page, &message);
    // A nonzero answer cancels the job, and the enhancer is then not told of the page.
    if (RipBridge_If_ExchangePageInfo(message)) {
        Endcode.slIntStatus = kCancelled;  // the renderer stops before the first band
    } else if (Endcode.slIntStatus != kCancelled) {
        IEPageInfo pageInfo;
        IE_MakePageInfo(pageControlBlock, page, &pageInfo);
        std::fputs("IE_SetPageInfo start\n", stderr);
        if (IE_SetPageInfo(&pageInfo) == 0) std::fputs("Fail to IE_SetPageInfo call the IE\n", stderr);
    }
    // The message is a heap string owned here, so it is freed on the cancelled path too.
    std::free(message);
}

void IE_MakePageInfo(const void* pageControlBlock, const PageImageInfo& page, IEPageInfo* out) {
    const TY_PINFO& info = *pcb_PInfoOf(pageControlBlock);
    U32* f = out->field;
    std::fputs("IE_MakePageInfo start\n", stderr);
    *out = {};
    f[kIeInputFormat] = info.colorPage != 0 ? kIeInputColour : kIeInputGrey;
    f[kIeInputXRes] = f[kIeInputYRes] = kResolution;
    f[kIeInputBitDepth] = kInputBitDepth;
    f[kIeOutputXRes] = f[kIeOutputYRes] = kResolution;
    f[kIeOutputBitDepth] = kOutputBitDepth;
    f[kIeImageHeight] = page.lines;
    f[kIePageWidth] = page.width;
    f[kIeTotalBandNum] = page.bandCount;
    f[kIeWhiteLevel] = kWhiteLevel;
    f[kIePaperSize] = info.paperCode;
    f[kIePaperType] = info.mediaType;
    f[kIeCustomX] = info.customWidth;
    f[kIeCustomY] = info.customHeight;
    f[kIeDuplex] = info.pageFlags;
    const S32 divisor = S32(page.widthDivisor ? page.widthDivisor : 1);
    // Signed arithmetic keeps the division right if the printable width exceeds the band width.
    // Example: 4928 - 4900 = 28, and a divisor of 4 gives 7.
    f[kIeXPadEnd] = U32((S32(page.width) - S32(page.printableWidth)) / divisor);
    f[kIeYPadEnd] = U32(S32(page.lines) - S32(page.printableHeight));
    f[kIe1stBandBuffer] = ObjectlistHandover.ul_band_global_idx % kBandBuffers;
    for (int i = 0; i < kIePageFieldCount; ++i)
        std::fprintf(stderr, "stIERInputPageInfo->%s : %u\n", kIePageFieldNames[i], f[i]);
    std::fputs("IE_MakePageInfo end\n", stderr);
}

void RipBridge_If_QueueBandInfo(U32 band, const U8* data, U32, U32 last) {
    IEBandRecord record = {};
    // The counter runs on across pages and is raised before the buffer is picked: 3 becomes 4,
    // which is buffer 0. A blank band has no data, so it leaves the counter alone and repeats the
    // previous buffer number.
    if (data) ++ObjectlistHandover.ul_band_global_idx;
    record.band = band;
    record.buffer = ObjectlistHandover.ul_band_global_idx % kBandBuffers;
    record.data = data;
    record.blank = data ? 0 : 1;
    record.last = last;
    // A band the enhancer did not take: the page no longer counts as printed (once per page).
    if (IE_BandCheckIn(&record) == 0 && !ObjectlistHandover.g_page.checkInFailed) {
        ObjectlistHandover.g_page.checkInFailed = true;
        // The test stops the unsigned count from wrapping below 0.
        if (KcTable.ulCheckInCount > 0) --KcTable.ulCheckInCount;
    }
}

int If_CreateSMADataBuffer(U32 size, U8** address, DataBlockHandle* handle) {
    *address = nullptr;
    *handle = nullptr;
    // In file mode the handle stays null, which later tells If_CloseImageDataBuffer to use free. A
    // size of 0 asks for 1 byte, since malloc(0) may return null and would look like a failure.
    if (HostMode()) {
        std::fputs("PCLXL : Execute the DataBlock_If_MallocSMA function\n", stderr);
        *address = DataBlock_If_MallocSMA(size, handle);
        std::fputs("PCLXL : End the DataBlock_If_MallocSMA function\n", stderr);
    } else {
        *address = static_cast<U8*>(std::malloc(size ? size : 1));
    }
    return *address ? 0 : -1;
}

void If_CloseImageDataBuffer(U8* address, DataBlockHandle handle) {
    // The handle decides, not the output type, so the pair from If_CreateSMADataBuffer has to be
    // kept together.
    if (handle)
        DataBlock_If_CloseImageDataBuffer(handle);
    else
        std::free(address);
}

const ModuleHooks kHooks("objectlist_handover", {
    FRESH_HOOK(ObjectlistHandover),
    HOOK(kFresh, kFreshSetUp, Rip_Zul_ResetState),
});
