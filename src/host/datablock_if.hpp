// The host frame's use of the shared-memory data blocks: the job's data in, page planes and band
// buffers out.
#pragma once
#include "base/types.hpp"
#include "platform/datablock.hpp"

// Copies count bytes from the start of the data block with that persistent id into buffer.
// Returns 0; -1 (with a message on standard error, nothing copied) when the block cannot be opened
// or mapped, or holds fewer than count bytes.
S32 DataBlock_If_GetDataStream(const char* id, U8* buffer, U32 count);

// A new data block of size bytes for a page plane, mapped for writing: *address its first byte,
// *handle its handle; returns its id text (valid until the handle is released), or nullptr with
// *address and *handle null when no block can be made (message on standard error).
const char* DataBlock_If_CreateImageDataBuffer(U32 size, U8** address, DataBlockHandle* handle);
// Unmaps the block (before its id is sent to the host).
void DataBlock_If_CloseImageDataBuffer(DataBlockHandle handle);
// Releases the block's ticket (after the host's reply); the block is gone afterwards.
void DataBlock_If_ReleaseImageDataBuffer(DataBlockHandle handle);

// A band buffer for the image enhancer: a new block of size bytes mapped for writing, without a
// ticket. Returns its address, or nullptr with *handle null.
U8* DataBlock_If_MallocSMA(U32 size, DataBlockHandle* handle);
// The address under which the image enhancer sees the block.
void* DataBlock_If_GetKernVirtAddr(DataBlockHandle handle);
