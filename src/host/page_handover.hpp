// Page assembly and hand-over of a finished display-list page: the band images become 1-bit
// planes (1 = black, rows of all bands one after another) that go to the host in shared-memory
// blocks announced by "ripSendPage", or to page files when the job runs stand-alone.
#pragma once
#include "base/page_control.hpp"
#include "base/types.hpp"

// The page image descriptor built for every page.
struct PageImageInfo {
    char magic[4];    // "DPD" and a NUL
    char version[4];  // "0001"
    U32 one;          // 1
    U32 totalBytes;   // 3 x cyan plane bytes + black plane bytes
    U32 width;        // band width, pixels
    U32 lines;        // band height x band count
    U32 printableWidth;
    U32 printableHeight;
    U32 bytesPerLine;             // (width + 7) / 8
    U32 one2;                     // 1
    U32 widthDivisor;             // bits per sample of the resolution code
    U32 compression;              // 0 none, 1 DRLE, 2 JBIG
    U32 planeBytes[kPlaneCount];  // cyan, magenta, yellow (colour page only), black
    U32 bandCount;
    U32 objectListPage;
};
static_assert(sizeof(PageImageInfo) == 18 * 4);

// The descriptor's fields every page has, from its page records: band width by band height x band
// count and the printable area. No plane bytes and no compression (a display-list page adds its
// planes; an object-list page has none).
PageImageInfo PageImageOf(const TY_PINFO& info, const TY_PMEM& mem);
// Sends a page's "ripSendPage" text to the host and reads its reply: true when the host cancels.
bool RipBridge_If_ExchangePageInfo(const char* message);

// A display-list page is complete: count it, assemble its planes and hand them over.
void Rip_PageCheckIn(void* pageControlBlock);
// Fills the planes (cyan, magenta, yellow, black; null for a plane not made) from the band
// images, executing the orders a band still holds, and releases each band as soon as it is
// placed, then the page. planesClear: the planes are all 0 already (new blocks), so that bands
// without an image are left as they are instead of being cleared. bandsDrawn, when given
// (kMaxBands entries): 1 for each band that an image was copied into or orders drawn in, 0 for
// the others; with planesClear those are the only bands written, so a caller that keeps its
// planes for the next page clears only them.
void RenderPage(void* pageControlBlock, U8* const planes[kPlaneCount], bool planesClear = false,
                U8* bandsDrawn = nullptr);
// Hands the page over: planes into data blocks and "ripSendPage" to the host, or page files (a
// mono BMP file is written from the band images themselves, with no plane between).
void RipBridge_If_SendRenderedPage(void* pageControlBlock);
// The "ripSendPage" text (malloc'd) for the page with the data block ids of its planes.
void if_make_page_info(void* pageControlBlock, const char* const ids[kPlaneCount], PageImageInfo* page,
                       char** text);
// One "componentDescription" element; sets the page's width divisor.
void Select_Component(const char* name, U32 index, PageImageInfo* info, U32 bytes, U32 compression,
                      U32 resolutionCode, U32 bytesPerLine, U32 lines);
