/*
 * Wraps the data-block library for the host: one function copies a block's bytes in, the others
 * create, unmap and release blocks for writing. CreateMapped serves both page planes and band
 * buffers, and only page planes get an id text. A page plane is created, filled, closed and
 * released in that order, with the caller holding the handle throughout.
 */
#include "host/datablock_if.hpp"

#include <cstdio>
#include <cstring>

#include "host/startup.hpp"

S32 DataBlock_If_GetDataStream(const char* id, U8* buffer, U32 count) {
    DataBlockHandle block = nullptr;
    if (DataBlock_FromPersistentID(id, &block) != kDataBlockOk) {
        std::fprintf(stderr, "PCL5e : DataBlock_If_GetDataStream - %s\n", DataBlock_LastError());
        return -1;
    }
    S32 result = 0;
    const void* data = DataBlock_Access(block, kDataBlockRead);
    if (!data) {
        std::fprintf(stderr, "PCL5e : DataBlock_If_GetDataStream - %s\n", DataBlock_LastError());
        result = -1;
    } else if (DataBlock_GetSize(block) < count) {
        std::fprintf(stderr,
                     "PCL5e : DataBlock_If_GetDataStream - %u bytes announced, but data block %s holds %zu\n",
                     count, id, DataBlock_GetSize(block));
        result = -1;
    } else {
        std::memcpy(buffer, data, count);
    }
    DataBlock_Deaccess(block);
    // Success and failure after the opening both end here, so the ticket is given back either way.
    DataBlock_ReleaseTicket(block);
    return result;
}

namespace {

U8* CreateMapped(U32 size, DataBlockHandle* handle) {
    *handle = nullptr;
    DataBlockHandle block = nullptr;
    if (DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), size, 1, &block, Startup.pub_group_id) !=
        kDataBlockOk) {
        std::fprintf(stderr, "PCL5e : no data block of %u bytes: %s\n", size, DataBlock_LastError());
        return nullptr;
    }
    U8* address = static_cast<U8*>(DataBlock_Access(block, kDataBlockWrite));
    if (!address) {
        std::fprintf(stderr, "PCL5e : data block of %u bytes not mapped: %s\n", size, DataBlock_LastError());
        // The caller gets a null handle in this case and could not release the block itself.
        DataBlock_ReleaseTicket(block);
        return nullptr;
    }
    *handle = block;
    return address;
}

}  // namespace

const char* DataBlock_If_CreateImageDataBuffer(U32 size, U8** address, DataBlockHandle* handle) {
    *address = CreateMapped(size, handle);
    return *address ? DataBlock_CreateTicket(*handle) : nullptr;
}

// Ends the mapping only; the handle is still needed for DataBlock_If_ReleaseImageDataBuffer.
void DataBlock_If_CloseImageDataBuffer(DataBlockHandle handle) {
    if (handle) DataBlock_Deaccess(handle);
}

void DataBlock_If_ReleaseImageDataBuffer(DataBlockHandle handle) {
    if (handle) DataBlock_ReleaseTicket(handle);
}

U8* DataBlock_If_MallocSMA(U32 size, DataBlockHandle* handle) { return CreateMapped(size, handle); }

void* DataBlock_If_GetKernVirtAddr(DataBlockHandle handle) { return DataBlock_GetKerVirtAddress(handle); }
