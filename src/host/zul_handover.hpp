// The hand-over of object-list pages: the page announced to the host and the image enhancer, each
// band checked in, and the shared-memory band buffers the bands are rendered into.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"
#include "platform/datablock.hpp"

// The kernel calls of an object-list page (Common slots 10 and 11).
KcArg Rip_Zul_StartPage(KcArg pageControlBlock, KcArg, KcArg, KcArg, KcArg);
KcArg Rip_Zul_QueueBand(KcArg band, KcArg data, KcArg bytes, KcArg colour, KcArg last);
// A band buffer of size bytes (a data block in host mode, heap memory stand-alone); 0 with its
// address and handle, -1 when none can be made.
int If_CreateSMADataBuffer(U32 size, U8** address, DataBlockHandle* handle);
// Gives a band buffer back.
void If_CloseImageDataBuffer(U8* address, DataBlockHandle handle);
