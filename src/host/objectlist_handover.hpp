// The hand-over of object-list pages: the page announced to the host and the image enhancer, each
// band checked in (or, stand-alone, written into the page's file), and the shared-memory band
// buffers the bands are rendered into.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"
#include "host/page_handover.hpp"
#include "platform/datablock.hpp"
#include "platform/image_enhancer.hpp"

struct ObjectlistHandoverState {
    // The page announced last, until its last band has been handed over.
    struct OpenPage {
        void* pcb = nullptr;
        U32 colour = 0, width = 0;
        bool checkInFailed = false;  // a band check-in failed: the page is no longer counted
    };

    // Bands handed over with data during the job: its low two bits choose the next band buffer.
    U32 ul_band_global_idx = 0;

    // Module-private
    OpenPage g_page = {};
};
inline constinit ObjectlistHandoverState ObjectlistHandover;

// The kernel calls of an object-list page (Common slots 10 and 11). A page is announced, then its
// bands come in order, the last with the last-band flag; data 0 is a blank (white) band. The
// page's memory (its page records' release callbacks) is released after its last band.
KcArg Rip_Zul_StartPage(KcArg pageControlBlock, KcArg, KcArg, KcArg, KcArg);
KcArg Rip_Zul_QueueBand(KcArg band, KcArg data, KcArg bytes, KcArg colour, KcArg last);
// A cancelled job: the page announced last, if its bands did not all come, is released and its
// file closed.
void Rip_Zul_AbandonPage();
// Forgets the page announced last without releasing anything (a new arena).
void Rip_Zul_ResetState();

// Host mode: "ripSendPage" for an object-list page (no data blocks), then the page information to
// the image enhancer unless the host cancelled.
void RipBridge_If_SendObjectListPage(void* pageControlBlock);
// Host mode: one band checked in with the image enhancer.
void RipBridge_If_QueueBandInfo(U32 band, const U8* data, U32 bytes, U32 last);
// The image enhancer's page information for the page.
void IE_MakePageInfo(const void* pageControlBlock, const PageImageInfo& page, IEPageInfo* out);

// A band buffer of size bytes (a data block in host mode, heap memory stand-alone); 0 with its
// address and handle, -1 when none can be made.
int If_CreateSMADataBuffer(U32 size, U8** address, DataBlockHandle* handle);
// Gives a band buffer back (its block is released by the caller).
void If_CloseImageDataBuffer(U8* address, DataBlockHandle handle);
