// Shared-memory data blocks: the job's print data comes in through them and the page planes go out
// through them. A block is a POSIX shared-memory object holding a 64-byte header and the block's
// bytes; its persistent id (also its ticket) is the object's name without the leading "/", so that
// any process that is given the id can open, map and read the block. See docs/datablock.md.
//
// The creator of a block owns it: releasing the creator's handle removes the object. A handle
// opened from a persistent id only closes its own mapping when it is released.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/types.hpp"

struct DataBlock;
using DataBlockHandle = DataBlock*;

// Results of the operations that report success (the platform's convention: 0 is success).
inline constexpr S32 kDataBlockOk = 0;
inline constexpr S32 kDataBlockFail = -1;

// Access modes of DataBlock_Access.
inline constexpr U32 kDataBlockRead = 1;
inline constexpr U32 kDataBlockWrite = 2;

// A persistent id is at most 31 characters of [A-Za-z0-9._-], not starting with '.'.
inline constexpr size_t kDataBlockIdSize = 32;
// The largest block the library creates or opens (1 GiB).
inline constexpr size_t kDataBlockMaxSize = size_t(1) << 30;

// The fixed header in front of a block's bytes.
struct DataBlockHeader {
    char magic[8];     // "PCL5eDB" and a NUL
    uint64_t size;     // bytes of the block behind the header
    char groupId[32];  // the creator's group id, NUL-terminated
    U8 reserved[16];
};
static_assert(sizeof(DataBlockHeader) == 64);

// Opens the block with that persistent id; *handle is the new handle, or nullptr on failure.
S32 DataBlock_FromPersistentID(const char* id, DataBlockHandle* handle);
// Maps the block (mode kDataBlockRead or kDataBlockWrite) and returns the address of its first
// byte; nullptr on failure. The creator's write mapping is populated at once (every page made
// and mapped), since the creator fills the block. A block already mapped returns the same address (a write access of a
// block mapped for reading maps it again).
void* DataBlock_Access(DataBlockHandle handle, U32 mode);
// Unmaps the block; the handle stays valid.
S32 DataBlock_Deaccess(DataBlockHandle handle);
// Releases the handle (unmapping first); the creator's handle also removes the block.
S32 DataBlock_ReleaseTicket(DataBlockHandle handle);

// The pool blocks are created in (one system pool).
U32 DBPool_GetSystemPoolID();
// Creates a new block of size bytes (zero-filled) in the pool, recording groupId (may be null).
// flags is kept for the platform's calling convention and not used.
S32 DataBlock_CreateFromPoolForVekra(U32 pool, size_t size, U32 flags, DataBlockHandle* handle,
                                     const char* groupId);
// The persistent id text of the block (valid until the handle is released); nullptr for none.
const char* DataBlock_CreateTicket(DataBlockHandle handle);
// The address under which the image enhancer sees the block: its mapping in this process
// (nullptr when it is not mapped).
void* DataBlock_GetKerVirtAddress(DataBlockHandle handle);

// Additions of this library.
// Bytes of the block behind its header (0 for no handle).
size_t DataBlock_GetSize(DataBlockHandle handle);
// Is the text a well-formed persistent id?
bool DataBlock_IsValidId(const char* id);
// Removes the block with that id (for a host cleaning up blocks whose creator has gone).
S32 DataBlock_Remove(const char* id);
// Removes every block that the process `creator` made and left (for a host whose program died:
// the blocks' names carry their creator's process id). Returns how many were removed.
int DataBlock_RemoveCreatedBy(long creator);
// Text of the last failure, for messages.
const char* DataBlock_LastError();
