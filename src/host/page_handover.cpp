// Page assembly and hand-over of a display-list page.
#include "host/page_handover.hpp"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/page_control.hpp"
#include "host/common_if.hpp"
#include "host/datablock_if.hpp"
#include "host/kc_table.hpp"
#include "host/rip_bridge.hpp"
#include "host/startup.hpp"
#include "host/tobmp.hpp"
#include "host/xml_if.hpp"
#include "host/xml_tags.hpp"
#include "platform/datablock.hpp"

namespace {

// Indexed by plane number, so the order must stay that of the planes: cyan, magenta, yellow,
// black.
const char* const kComponentNames[kPlaneCount] = {"cyan", "magenta", "yellow", "black"};

// Heap planes come from malloc in If_CreateImageDataBuffer, so they must go back through free and
// not delete.
struct PlaneDeleter {
    void operator()(U8* plane) const { std::free(plane); }
};
using Plane = std::unique_ptr<U8, PlaneDeleter>;

// The planes of one page, with the blocks that carry them to the host.
struct PagePlanes {
    // Owns heap planes only. In host mode it stays empty, because those bytes belong to the data
    // block and must not reach free.
    Plane plane[kPlaneCount];
    U8* address[kPlaneCount] = {};  // where each plane's bytes are (heap or block)
    DataBlockHandle block[kPlaneCount] = {};
    const char* blockId[kPlaneCount] = {};
    // Runs when RipBridge_If_SendRenderedPage returns, which is after the host's reply. Heap
    // planes have a null handle and are skipped here.
    ~PagePlanes() {
        for (DataBlockHandle handle : block)
            if (handle) DataBlock_If_ReleaseImageDataBuffer(handle);
    }
};

bool ColourPage(const TY_PINFO& info) { return info.colorPage == 1; }

// A plane buffer of size bytes: host mode a new data block mapped for writing (its id text is the
// result), page files heap memory (no id).
const char* If_CreateImageDataBuffer(U32 size, U8** address, DataBlockHandle* handle) {
    *address = nullptr;
    *handle = nullptr;
    // A size of 0 still asks for one byte, because malloc(0) may return null and the caller takes
    // a null address as out of memory.
    if (Startup.ub_flag_output_type != 0) {
        *address = static_cast<U8*>(std::malloc(size ? size : 1));
        // There is no id even on success, so in this mode only the address tells the caller
        // whether the plane was made.
        return nullptr;
    }
    std::fputs("PCL5e : Execute the DataBlock_If_CreateImageDataBuffer function\n", stderr);
    const char* id = DataBlock_If_CreateImageDataBuffer(size, address, handle);
    std::fputs("PCL5e : End the DataBlock_If_CreateImageDataBuffer function\n", stderr);
    return id;
}

// Decides which planes a page has: black on every page, the other three on a colour page only.
// Sizes, buffers, drawing and the page text all ask here, so that they agree.
bool PlaneMade(const TY_PINFO& info, int p) { return p == kPlaneBlack || ColourPage(info); }

// The call table recorded with the page comes first; the current one serves only when the page
// names none.
const KcGroup* PageTable(const TY_PMEM& mem) {
    const KcGroup* table = pcb_KcTableOf(mem.kcTable);
    return table ? table : Kcall.pfaOsCall;
}

// Sets the fault flag before jumping, because control does not come back here and
// RipBridge_If_SendEndJob reports an abort from that flag.
[[noreturn]] void HandOverFailed(const char* what) {
    std::fprintf(stderr, "PCL5e : page %u cannot be handed over: %s\n", KcTable.ulCheckInCount, what);
    RipBridge.ubRipJobFault = 1;
    JumpHandleStart(kEndCancel);
}

// A page whose planes cannot be had: its bands and the page are released as if it was placed,
// and the job ends as failed.
[[noreturn]] void DropPage(void* pageControlBlock, const char* what) {
    // With no plane to fill, RenderPage copies and draws nothing but still calls the release
    // callbacks. This has to come before HandOverFailed, which does not return.
    U8* const none[kPlaneCount] = {};
    RenderPage(pageControlBlock, none);
    HandOverFailed(what);
}

// Runs the band's remaining orders over its area of the plane. Orders name arena memory, so the
// area is drawn in the band store's work image (or, when it has none of this size, in arena memory
// of its own) and copied back. Without any memory the band keeps its image and the failure is
// reported; the page is still handed over.
void ExecuteBandList(const KcGroup* table, U32 listEntry, U8* area, U32 bandBytes, U32 bandWidth, U32 band) {
    U32 prologue = 0;  // kept with the page records, so that a hand-over needs no new memory
    // The hook hands the address back through the pointer. If it stays 0, the band is treated
    // below as having no memory.
    hk_Run(HookEvent::kAssemblyPrologue, {.address = &prologue});
    // Width times 16 bytes is a band of 128 lines at one bit per pixel. If both widths are 4800,
    // the work image has 76800 bytes and is used only for a band of 4800 x 128 / 8 = 76800 bytes.
    const bool shared = SbBandstore.pubPreRender != 0 && U32(SbBandstore.uwBandWidth) * 16 == bandBytes;
    const U32 image = shared ? SbBandstore.pubPreRender : ar_Alloc(bandBytes);
    if (!prologue || !image) {
        std::fprintf(stderr, "PCL5e : page %u, band %u: no memory to draw its last marks\n", KcTable.ulCheckInCount,
                     band);
        sb_NoteLostMarks();
        return;
    }
    U8* work = ar_Ptr(image, bandBytes);
    // The orders draw over what the band already shows. Without this copy, the copy back would
    // replace the placed image with whatever the work memory held before.
    std::memcpy(work, area, bandBytes);
    // The prologue memory is reused, so it is written anew for each band with that band's image,
    // width and list entry.
    sb_WriteExecPrologue(ar_Ptr(prologue, kSbPrologueBytes), image, bandBytes, U16(bandWidth), listEntry);
    // The copy back below relies on the drawing being complete when this call returns.
    KcCallIn(table, KcImT::RunGEU, prologue);
    std::memcpy(area, work, bandBytes);
    // The band store keeps its own work image; only memory taken here is given back.
    if (!shared) ar_Free(image, bandBytes);
}

// The page's image table of plane p (each band's image kind, size and address); null when none.
const U32* PlaneImages(const TY_PMEM& mem, int p) {
    return mem.planeTable[p] ? ar_Ptr<U32>(mem.planeTable[p], kSbPageImageWords * 4) : nullptr;
}

// The band list's table of the page: each band's orders still to run (0: none); null when none.
const U32* BandLists(const TY_PMEM& mem) {
    // The table has kMaxBands entries, so a caller must check the band number before indexing it.
    return mem.dl.displayList ? ar_Ptr<U32>(mem.dl.displayList, kMaxBands * 4) : nullptr;
}

// Gives band b's image of a plane back to the page's memory.
void FreeBandImage(const KcGroup* table, const U32* images, U32 b) {
    // A missing image table, a band number past the table and a zero address all mean that there
    // is nothing to free.
    const U32 block = images && b < kMaxBands ? images[kPiAddress + b] : 0;
    if (block == 0) return;
    const U32 size = images[kPiSize + b];
    // FreeBlock counts in arena units, so the size is rounded up: one byte up to a full unit is 1,
    // one byte more is 2.
    KcCallIn(table, KcCommon::FreeBlock, ar_Ptr(block, size), (size + kArenaUnit - 1) / kArenaUnit);
}

// A mono page written to a BMP file goes straight from its band images, without assembling a
// plane, when each band is a whole image or blank and has no orders left; the bands and the page
// are then released as RenderPage releases them. False, with nothing done, for any other page.
bool WriteFromBands(void* pageControlBlock, const PageImageInfo& page) {
    const TY_PINFO& info = *pcb_PInfoOf(pageControlBlock);
    const TY_PMEM& mem = *pcb_PMemOf(pageControlBlock);
    const U32 planeRow = (U32(mem.bandWidth) + 7) / 8;
    // Differs from planeRow x bandHeight when the width is no multiple of 8. At 4804 x 128 the
    // band has 76864 bytes, but whole-byte rows need 601 x 128 = 76928, so such a page is refused
    // below.
    const U32 bandBytes = U32(mem.bandWidth) * mem.bandHeight / 8;
    if (Startup.ub_flag_output_type != 1 || ColourPage(info) || mem.bandCount > kMaxBands || mem.bandHeight == 0 ||
        bandBytes != planeRow * mem.bandHeight)
        return false;
    const U32* images = PlaneImages(mem, kPlaneBlack);
    const U32* bandList = BandLists(mem);
    std::vector<const U8*> bands(mem.bandCount, nullptr);
    // This loop only looks. Nothing is written or released until every band has passed, so a
    // refused page reaches RenderPage with its bands intact.
    for (U32 b = 0; b < mem.bandCount; ++b) {
        if (bandList && bandList[b] != 0) return false;
        const U32 block = images ? images[kPiAddress + b] : 0;
        // A band without an image keeps its null entry, which stands for a blank band.
        if (block == 0) continue;
        if (images[kPiKind + b] != 1 || images[kPiSize + b] != bandBytes) return false;
        bands[b] = ar_Ptr(block, bandBytes);
    }
    const std::string path = Warp_PageFileBase(KcTable.ulCheckInCount) + ".bmp";
    const char* what = nullptr;
    const bool written = Warp_WriteBitmapBands(bands.data(), mem.bandHeight, page.width, page.lines, path, &what);
    // The release callbacks below may change errno, so the value belonging to the write is kept
    // for the failure report.
    const int saved = errno;

    const KcGroup* table = PageTable(mem);
    const TY_BAND_RELEASE releaseBand = pcb_BandReleaseOf(mem.releaseBand);
    const TY_PAGE_RELEASE releasePage = pcb_PageReleaseOf(mem.releasePage);
    // The band pointers lead into the page's memory, so nothing may be freed before the file has
    // been written.
    for (U32 b = 0; b < mem.bandCount; ++b) {
        FreeBandImage(table, images, b);
        if (releaseBand) releaseBand(pageControlBlock, b);
    }
    if (releasePage) releasePage(pageControlBlock);
    // Reported last, so that the bands and the page are released whether or not the file could be
    // written.
    if (!written) {
        errno = saved;
        Warp_PageFileFailed(path, what);
    }
    return true;
}

// The descriptor with the planes' sizes; the planes are handed over uncompressed whatever
// compression was asked for.
void FillPageImageInfo(const TY_PINFO& info, const TY_PMEM& mem, PageImageInfo* out) {
    *out = PageImageOf(info, mem);
    // For 4800 pixels and 6400 lines a plane has 600 x 6400 = 3840000 bytes. The total is then
    // 15360000 for a colour page and 3840000 for a mono page, whose cyan size is 0.
    const U32 planeBytes = out->lines * out->bytesPerLine;
    for (int p = 0; p < kPlaneCount; ++p) out->planeBytes[p] = PlaneMade(info, p) ? planeBytes : 0;
    out->totalBytes = 3 * out->planeBytes[kPlaneCyan] + out->planeBytes[kPlaneBlack];
}

const char* CompressionName(U32 compression) {
    return compression == 1 ? "LZW" : compression == 2 ? "JBIG" : "compressionNone";
}

// Each known bin is a single bit. Zero, or several bits together, matches no case and leaves the
// choice automatic.
const char* DestinationName(U32 bin) {
    switch (bin) {
        case 16: return "DEST_BIN_1ST";
        case 32: return "DEST_BIN_2ND";
        case 64: return "DEST_BIN_3RD";
        case 128: return "DEST_BIN_4TH";
        case 256: return "DEST_BIN_5TH";
        case 512: return "DEST_BIN_6TH";
        default: return "DEST_BIN_AUTO";
    }
}

}  // namespace

PageImageInfo PageImageOf(const TY_PINFO& info, const TY_PMEM& mem) {
    // Starts zeroed, which is what leaves the compression, the plane sizes and the total at 0 for
    // the caller to fill in.
    PageImageInfo page = {};
    std::memcpy(page.magic, "DPD", 4);
    // The four characters fill the field and leave no room for a NUL, so it must not be read as a
    // C string.
    std::memcpy(page.version, "0001", 4);
    page.one = page.one2 = 1;
    page.width = mem.bandWidth;
    page.lines = U32(mem.bandHeight) * mem.bandCount;
    page.printableWidth = U32(info.printableWidth);
    page.printableHeight = U32(info.printableHeight);
    // Rounds up to whole bytes: 4800 pixels give 600, 4801 give 601.
    page.bytesPerLine = (page.width + 7) / 8;
    page.widthDivisor = 1;
    page.bandCount = mem.bandCount;
    page.objectListPage = info.objectListByte;
    return page;
}

bool RipBridge_If_ExchangePageInfo(const char* message) {
    std::fputs("PCL5e : Send the page info message\n", stderr);
    Common_If_SendMsg(message);
    std::fputs("PCL5e : Receive Message\n", stderr);
    char reply[kCommonMsgSize];
    char value[kCommonMsgSize];
    // Only a received reply whose ripAck is exactly "Cancel" counts as a cancel. A lost host, an
    // unreadable reply or another answer gives false, and the job goes on.
    return Common_If_RcvMsg(reply) == kCommonRcvToken &&
           XML_If_GetDataValue(reply, "/ripAck", value, sizeof value) && std::strcmp(value, "Cancel") == 0;
}

// Bands form the outer loop and planes the inner one, so a band's release callback runs only once
// all its planes are placed.
void RenderPage(void* pageControlBlock, U8* const planes[kPlaneCount], bool planesClear, U8* bandsDrawn) {
    const TY_PINFO& info = *pcb_PInfoOf(pageControlBlock);
    const TY_PMEM& mem = *pcb_PMemOf(pageControlBlock);
    const KcGroup* table = PageTable(mem);
    const U32 bandBytes = U32(mem.bandWidth) * mem.bandHeight / 8;
    const TY_BAND_RELEASE releaseBand = pcb_BandReleaseOf(mem.releaseBand);
    const TY_PAGE_RELEASE releasePage = pcb_PageReleaseOf(mem.releasePage);
    const U32* bandList = BandLists(mem);

    if (bandsDrawn) std::fill_n(bandsDrawn, kMaxBands, U8(0));
    for (U32 b = 0; b < mem.bandCount; ++b) {
        for (int p = 0; p < kPlaneCount; ++p) {
            if (!PlaneMade(info, p) || !planes[p]) continue;
            // The offset is computed in size_t so that the product cannot wrap at 32 bits. With
            // 76800 bytes per band, band 3 starts at 230400.
            U8* area = planes[p] + size_t(b) * bandBytes;
            const U32* images = PlaneImages(mem, p);
            // The tables end at kMaxBands; a band beyond them is treated as having no image.
            const U32 block = images && b < kMaxBands ? images[kPiAddress + b] : 0;
            U32 copied = 0;
            if (block != 0 && images[kPiKind + b] == 1) {
                const U32 size = images[kPiSize + b];
                // An image larger than the band is cut off, or it would run into the next band's
                // area.
                copied = std::min(size, bandBytes);
                std::memcpy(area, ar_Ptr(block, size), copied);
            }
            // Must follow the copy, since the image's memory may be reused from here on.
            FreeBandImage(table, images, b);
            // Clears only what the image did not cover: 60000 bytes copied into a band of 76800
            // leave 16800 to clear, and a blank band is cleared whole. This has to precede the
            // orders, whose marks it would wipe out.
            if (!planesClear) std::memset(area + copied, 0, bandBytes - copied);
            // Remaining orders are drawn into the black plane only.
            const bool orders = p == kPlaneBlack && bandList && b < kMaxBands && bandList[b] != 0;
            if (orders) ExecuteBandList(table, bandList[b], area, bandBytes, mem.bandWidth, b);
            if (bandsDrawn && b < kMaxBands && (copied != 0 || orders)) bandsDrawn[b] = 1;
        }
        if (releaseBand) releaseBand(pageControlBlock, b);
    }
    if (releasePage) releasePage(pageControlBlock);
}

void Select_Component(const char* name, U32 index, PageImageInfo* info, U32 bytes, U32 compression,
                      U32 resolutionCode, U32 bytesPerLine, U32 lines) {
    const bool objectList = info->objectListPage != 0;
    Start_Tag("componentDescription", 0);
    Attach_TagStr("componentType", name);
    if (!objectList) {
        Attach_TagInt("componentDatablock", S32(index));
        Attach_TagInt("componentStartAddress", 0);
        Attach_TagInt("componentNumberOfBytes", S32(bytes));
    }
    Attach_TagStr("componentCompression", CompressionName(compression));
    U32 bits, resolution = 600;
    switch (resolutionCode) {
        case 22: bits = 4; break;
        case 30:
            bits = 1;
            resolution = 1200;
            break;
        case 21: bits = 2; break;
        default: bits = objectList ? 8 : 1; break;
    }
    // The divisor follows the bits only for these three codes. An object-list page with another
    // code reports 8 bits but keeps a divisor of 1.
    info->widthDivisor = (resolutionCode == 22 || resolutionCode == 30 || resolutionCode == 21) ? bits : 1;
    Attach_TagInt("componentBitsPerSample", S32(bits));
    Attach_TagInt("componentXres", S32(resolution));
    Attach_TagInt("componentYres", S32(resolution));
    Start_Tag("componentPadding", 0);
    Attach_TagInt("xStart", 0);
    // The padding is counted in samples, not plane pixels: width 19200, printable 18800 and
    // divisor 4 give 400 / 4 = 100. The signed casts keep a printable width above the band width
    // from wrapping.
    Attach_TagInt("xEnd", S32((S32(info->width) - S32(info->printableWidth)) / S32(info->widthDivisor)));
    Attach_TagInt("yStart", 0);
    Attach_TagInt("yEnd", S32(lines) - S32(info->printableHeight));
    End_Tag();
    Attach_TagInt("totalNumOfBand", S32(info->bandCount));
    if (Startup.gul_band_height != 0) {
        const U32 h = Startup.gul_band_height;
        const U32 size = h * bytesPerLine;
        Start_Tag("bands", 0);
        Attach_TagInt("lineCount", S32(h));
        // With 128 lines of 600 bytes, a plane of 3840000 bytes gives 50 entries, the last at
        // offset 3763200. The test of size prevents a division by zero, and zero plane bytes give
        // no entries.
        for (U32 i = 0; size != 0 && i < bytes / size; ++i) {
            Start_Tag("bandDescription", 0);
            Attach_TagInt("index", S32(i));
            Attach_TagInt("size", S32(size));
            Attach_TagInt("offset", S32(i * size));
            Attach_TagStr("compression", "compressionNone");
            End_Tag();
        }
        End_Tag();
    }
    End_Tag();
}

void if_make_page_info(void* pageControlBlock, const char* const ids[kPlaneCount], PageImageInfo* page,
                       char** text) {
    const TY_PINFO& info = *pcb_PInfoOf(pageControlBlock);
    const bool objectList = info.objectListByte != 0;
    const bool colour = ColourPage(info);
    // The root element is still open when ConvertTag2Str is called. Each inner Start_Tag needs its
    // End_Tag, or the elements after it would end up nested inside.
    Start_Tag("ripSendPage", 1);
    Attach_TagInt("pageNumber", S32(KcTable.ulCheckInCount));
    Attach_TagInt("elapsedTime", 100);
    if (!objectList) {
        // The blocks are listed in plane order, and componentDatablock counts them from 1: black
        // is 4 on a colour page but 1 on a mono page. Both orders have to change together.
        for (int p = 0; p < kPlaneCount; ++p) {
            if (!PlaneMade(info, p)) continue;
            Start_Tag("usedDatablock", 0);
            Attach_TagStr("datablockId", ids && ids[p] ? ids[p] : "");
            Attach_TagInt("datablockSize", S32(page->planeBytes[p]));
            End_Tag();
        }
    }
    Start_Tag("paperInfo", 0);
    Attach_TagStr("paperType", Select_PaperType(info.mediaType));
    Attach_TagStr("paperDestination", DestinationName(info.outputBin));
    Attach_TagStr("paperSize", Select_PaperSize(info.paperCode));
    Attach_TagStr("paperSource", Select_PaperSource(info.paperSource));
    Attach_TagStr("feedOrientation", XmlTags.gPaperInstallOrientation ? "LongEdge" : "ShortEdge");
    if (info.paperCode == 21) {
        Start_Tag("customPaperSize", 0);
        Attach_TagInt("customShort", info.customWidth);
        Attach_TagInt("customLong", info.customHeight);
        End_Tag();
    }
    End_Tag();
    Attach_TagInt("copies", info.copies);
    const U32 flags = info.pageFlags;
    // The short-edge flag counts only together with the duplex flag; alone it still gives
    // "Simplex".
    Attach_TagStr("duplex", !(flags & kPageFlagDuplex)     ? "Simplex"
                            : (flags & kPageFlagShortEdge) ? "ShortEdge"
                                                           : "LongEdge");
    const bool back = (flags & kPageFlagBack) != 0;
    Attach_TagStr("duplexSide", (flags & kPageFlagReversed) ? (back ? "ReverseBack" : "ReverseFront")
                                                            : (back ? "Back" : "Front"));
    Attach_TagStr("autoContinue", "true");
    Attach_TagStr("tonerSave", "false");
    Attach_TagStr("imageEnhance", "Normal");

    Start_Tag("imageDescription", 0);
    static const char* const kOrientation[4] = {"0-row-top/0-col-left", "0-row-right/0-col-top",
                                                "0-row-bot/0-col-right", "0-row-left/0-col-bot"};
    // An orientation of 4 or more leaves the element out instead of reading past the table.
    if (info.orientation < 4) Attach_TagStr("imageOrientation", kOrientation[info.orientation]);
    // The key joins both properties: 0 is a mono and 16 a colour display-list page, 1 and 17 the
    // same for object lists. Other values add no colour space.
    switch (info.objectListByte + 16 * (colour ? 1 : 0)) {
        case 0:
            Attach_TagStr("imageColorSpace", "cmyk");
            Attach_TagInt("imageNumOfComponents", 1);
            Attach_TagStr("imageIsColor", "false");
            break;
        case 16:
            Attach_TagStr("imageColorSpace", "cmyk");
            Attach_TagInt("imageNumOfComponents", 4);
            Attach_TagStr("imageIsColor", "true");
            break;
        case 1: Attach_TagStr("imageColorSpace", "aK"); break;
        case 17: Attach_TagStr("imageColorSpace", "aRGB"); break;
        default: break;
    }
    Attach_TagStr("imageCompression", CompressionName(page->compression));
    // In a plane 1 is black, so white is given as 0 and black as 255; for an object-list page the
    // two change places.
    Attach_TagInt("imageWhitePoint", info.objectListPage ? 255 : 0);
    Attach_TagInt("imageBlackPoint", info.objectListPage ? 0 : 255);
    if (objectList) {
        Attach_TagStr("imageConfiguration", "chunkFormat");
        Select_Component(colour ? "composite" : "black", 1, page, page->planeBytes[kPlaneBlack],
                         page->compression, info.resolutionCode, page->bytesPerLine, page->lines);
    } else if (colour) {
        for (int p = 0; p < kPlaneCount; ++p)
            Select_Component(kComponentNames[p], U32(p + 1), page, page->planeBytes[p], page->compression,
                             info.resolutionCode, page->bytesPerLine, page->lines);
    } else {
        Select_Component("black", 1, page, page->planeBytes[kPlaneBlack], page->compression,
                         info.resolutionCode, page->bytesPerLine, page->lines);
    }
    // Has to come after Select_Component, which sets the divisor. For resolution code 22 a width
    // of 19200 is reported as 4800 samples of 4 bits.
    Attach_TagInt("imageWidth", S32(page->width / (page->widthDivisor ? page->widthDivisor : 1)));
    Attach_TagInt("imageLength", S32(page->lines));
    End_Tag();
    ConvertTag2Str(text);
}

void RipBridge_If_SendRenderedPage(void* pageControlBlock) {
    const TY_PINFO& info = *pcb_PInfoOf(pageControlBlock);
    const TY_PMEM& mem = *pcb_PMemOf(pageControlBlock);
    PageImageInfo page;
    FillPageImageInfo(info, mem, &page);

    // The bands and the page have been released by then, so going on to RenderPage would release
    // them twice.
    if (WriteFromBands(pageControlBlock, page)) return;

    PagePlanes planes;
    // Host mode: each plane is assembled straight into a new shared-memory block of its own,
    // which comes zero-filled. Page files: the planes are heap memory.
    const bool host = Startup.ub_flag_output_type == 0;
    // All planes are obtained before any band is touched, so that a failure can still drop the
    // page as a whole.
    for (int p = 0; p < kPlaneCount; ++p) {
        if (!PlaneMade(info, p)) continue;
        U8* address = nullptr;
        planes.blockId[p] = If_CreateImageDataBuffer(page.planeBytes[p], &address, &planes.block[p]);
        if (!host) {
            // Ownership is taken before the test; a null address is harmless to the unique_ptr.
            planes.plane[p].reset(address);
            if (!address) DropPage(pageControlBlock, "no memory for the page planes");
        } else if (!planes.blockId[p] || !address) {
            DropPage(pageControlBlock, "no data block for a page plane");
        }
        planes.address[p] = address;
    }
    // Passing host as planesClear matters: new blocks are zero-filled, but malloc memory is not
    // and must be cleared band by band.
    RenderPage(pageControlBlock, planes.address, host);

    if (!host) {
        Warp_OutputFile(planes.address, page);
        return;
    }

    char* message = nullptr;
    if_make_page_info(pageControlBlock, planes.blockId, &page, &message);
    // The blocks are closed before the host is told of them, but released only after it has
    // answered.
    for (DataBlockHandle handle : planes.block)
        if (handle) DataBlock_If_CloseImageDataBuffer(handle);
    // Only the status is recorded here; the function still frees the message and returns normally.
    if (RipBridge_If_ExchangePageInfo(message)) Endcode.slIntStatus = kCancelled;
    std::free(message);
    // The blocks' tickets are released with `planes`, after the reply.
}

void Rip_PageCheckIn(void* pageControlBlock) {
    // Raised first, because the page number in the host's text, the page file's name and the error
    // messages are all taken from this count.
    ++KcTable.ulCheckInCount;
    const TY_PINFO* info = pcb_PInfoOf(pageControlBlock);
    switch (info->resolutionCode) {
        case 0:
        case 1:
        case 10:
        case 20:
        case 23:
        case 30:
        case 31: break;
        // An unknown code is only reported; the page is handed over all the same.
        default: std::printf(" Unknown DPI(%d)", int(info->resolutionCode)); break;
    }
    timeval now = {};
    gettimeofday(&now, nullptr);
    // Seconds and microseconds are subtracted separately, and the second part may be negative:
    // from 10 s 900000 to 12 s 100000 gives 2 - 0.8 = 1.2.
    const double seconds = double(long(now.tv_sec) - long(Startup.start_timevar[0])) +
                           (double(now.tv_usec) - double(Startup.start_timevar[1])) / 1000000.0;
    std::fprintf(stderr, "PCL5e Page Checkin Time: %f\n", seconds);
    RipBridge_If_SendRenderedPage(pageControlBlock);
}
