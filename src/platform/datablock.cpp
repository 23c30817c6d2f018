/*
 * Creates, opens, maps and removes POSIX shared-memory objects that carry a checked header in
 * front of their bytes. A handle comes from either the create or the open function, holds a
 * descriptor until it is released, and gets a mapping only when access is first asked for. The
 * address handed out lies just behind the header. Failures go through Fail, which stores the
 * message in state shared by all handles; a later success leaves that text in place, so read it
 * straight after a failure.
 */
#include "platform/datablock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/hooks.hpp"

// The -1 in fd means not opened yet, which the create loop tests. Owning and writing are separate:
// a block opened by id can be writable without being removed on release.
struct DataBlock {
    std::string id;  // persistent id, without the leading "/"
    int fd = -1;
    size_t size = 0;        // bytes behind the header
    bool owner = false;     // created here: releasing removes the object
    bool writable = false;  // the descriptor allows writing
    U8* mapping = nullptr;  // header and bytes, when mapped
    bool mappedForWrite = false;
};

namespace {

// Seven letters and the terminating NUL fill the array; the copy and the comparison both take all
// eight bytes.
constexpr char kMagic[8] = "PCL5eDB";
constexpr U32 kSystemPool = 1;
constexpr int kCreateAttempts = 64;

struct DatablockState {
    std::string g_lastError = {};
    // Moves on with every attempt at a name, taken names included, so a retry tries a new one.
    U32 g_nextSerial = 0;
};
DatablockState Datablock;

// Takes an errno value, or 0 for a message without system text. It returns the failure code so
// that callers can fail in one statement; functions that return a pointer ignore the result.
S32 Fail(const std::string& what, int error = 0) {
    Datablock.g_lastError = error ? what + ": " + std::strerror(error) : what;
    return kDataBlockFail;
}

std::string ObjectName(const std::string& id) { return "/" + id; }

// The start of the names of the blocks that a process creates: "pcl5e.<process id>.".
std::string CreatorPrefix(long process) { return "pcl5e." + std::to_string(process) + "."; }

size_t MappedBytes(const DataBlock& block) { return sizeof(DataBlockHeader) + block.size; }

// Does nothing when no mapping exists, so it can be called repeatedly. Clearing both fields makes
// the next access map afresh.
void Unmap(DataBlock& block) {
    if (!block.mapping) return;
    munmap(block.mapping, MappedBytes(block));
    block.mapping = nullptr;
    block.mappedForWrite = false;
}

// Reads at offset 0 without needing a mapping; a short read counts as a failure.
bool ReadHeader(int fd, DataBlockHeader& header) {
    return pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header);
}

}  // namespace

// The length limit leaves room for the NUL: 31 characters pass, 32 fail. A slash is refused, so
// the object name has just the one that ObjectName puts in front.
bool DataBlock_IsValidId(const char* id) {
    if (!id || !*id || *id == '.') return false;
    const size_t length = std::strlen(id);
    if (length >= kDataBlockIdSize) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

S32 DataBlock_FromPersistentID(const char* id, DataBlockHandle* handle) {
    if (!handle) return Fail("no handle to return");
    *handle = nullptr;
    if (!DataBlock_IsValidId(id)) return Fail("not a data block id");

    auto block = new DataBlock;
    block->id = id;
    block->writable = true;
    block->fd = shm_open(ObjectName(block->id).c_str(), O_RDWR, 0);
    // Only a permission error leads to a second try for reading alone; the handle then refuses
    // write access. A missing object fails at once.
    if (block->fd < 0 && errno == EACCES) {
        block->writable = false;
        block->fd = shm_open(ObjectName(block->id).c_str(), O_RDONLY, 0);
    }
    if (block->fd < 0) {
        // Saved first because the cleanup that follows may change errno.
        const int error = errno;
        delete block;
        return Fail(std::string("cannot open data block ") + id, error);
    }

    struct stat st {};
    DataBlockHeader header{};
    const bool readable =
        fstat(block->fd, &st) == 0 && size_t(st.st_size) >= sizeof header && ReadHeader(block->fd, header);
    // The order matters: readable ensures at least 64 bytes, so the subtraction cannot wrap. An
    // object of 1064 bytes admits a header size of up to 1000, which keeps the later mapping
    // within the object as measured here.
    const bool valid = readable && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
                       header.size <= kDataBlockMaxSize && header.size <= size_t(st.st_size) - sizeof header;
    if (!valid) {
        close(block->fd);
        delete block;
        return Fail(std::string("data block ") + id + " has no valid header");
    }
    block->size = size_t(header.size);
    *handle = block;
    return kDataBlockOk;
}

void* DataBlock_Access(DataBlockHandle handle, U32 mode) {
    if (!handle) {
        Fail("no data block");
        return nullptr;
    }
    const bool write = mode == kDataBlockWrite;
    if (mode != kDataBlockRead && !write) {
        Fail("unknown access mode " + std::to_string(mode));
        return nullptr;
    }
    if (write && !handle->writable) {
        Fail("data block " + handle->id + " is read-only");
        return nullptr;
    }
    // A write mapping also serves reads. A write request on a read mapping falls through to be
    // mapped again, and the address returned earlier must no longer be used.
    if (handle->mapping && (handle->mappedForWrite || !write))
        return handle->mapping + sizeof(DataBlockHeader);
    Unmap(*handle);

    const int protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
    // The creator maps its new block to fill it: all its pages are made at once rather than
    // faulted in one by one as they are first written.
    const int populate = write && handle->owner ? MAP_POPULATE : 0;
    void* p = mmap(nullptr, MappedBytes(*handle), protection, MAP_SHARED | populate, handle->fd, 0);
    if (p == MAP_FAILED) {
        Fail("cannot map data block " + handle->id, errno);
        return nullptr;
    }
    handle->mapping = static_cast<U8*>(p);
    handle->mappedForWrite = write;
    return handle->mapping + sizeof(DataBlockHeader);
}

S32 DataBlock_Deaccess(DataBlockHandle handle) {
    if (!handle) return Fail("no data block");
    Unmap(*handle);
    return kDataBlockOk;
}

// Unlinking removes only the name: a process that already has the object open or mapped keeps its
// memory until it lets go. The ticket text dies with the handle.
S32 DataBlock_ReleaseTicket(DataBlockHandle handle) {
    if (!handle) return Fail("no data block");
    Unmap(*handle);
    if (handle->fd >= 0) close(handle->fd);
    if (handle->owner) shm_unlink(ObjectName(handle->id).c_str());
    delete handle;
    return kDataBlockOk;
}

U32 DBPool_GetSystemPoolID() { return kSystemPool; }

S32 DataBlock_CreateFromPoolForVekra(U32 pool, size_t size, U32 flags, DataBlockHandle* handle,
                                     const char* groupId) {
    (void)flags;
    if (!handle) return Fail("no handle to return");
    *handle = nullptr;
    if (pool != kSystemPool) return Fail("unknown pool " + std::to_string(pool));
    if (size > kDataBlockMaxSize)
        return Fail("data block of " + std::to_string(size) + " bytes is too large");

    // Names are unique among the live processes; a name left behind by a process that died is
    // skipped, never reused.
    auto block = new DataBlock;
    // O_EXCL makes a taken name fail with EEXIST, and the loop goes on to the next serial; any
    // other error ends it. Process 42 with serial 3 tries "pcl5e.42.3".
    for (int attempt = 0; attempt < kCreateAttempts && block->fd < 0; ++attempt) {
        block->id = CreatorPrefix(getpid()) + std::to_string(Datablock.g_nextSerial++);
        block->fd = shm_open(ObjectName(block->id).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (block->fd < 0 && errno != EEXIST) break;
    }
    if (block->fd < 0) {
        const int error = errno;
        delete block;
        return Fail("cannot create a data block", error);
    }

    DataBlockHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.size = size;
    if (groupId) std::snprintf(header.groupId, sizeof header.groupId, "%s", groupId);
    // ftruncate gives the object its full length, header included, and the header is then written
    // through the descriptor. If either step fails, the object is unlinked so that no half-made
    // block keeps the name.
    const bool made = ftruncate(block->fd, off_t(sizeof header + size)) == 0 &&
                      pwrite(block->fd, &header, sizeof header, 0) == ssize_t(sizeof header);
    if (!made) {
        const int error = errno;
        close(block->fd);
        shm_unlink(ObjectName(block->id).c_str());
        delete block;
        return Fail("cannot size a data block of " + std::to_string(size) + " bytes", error);
    }
    block->size = size;
    block->owner = true;
    block->writable = true;
    *handle = block;
    return kDataBlockOk;
}

const char* DataBlock_CreateTicket(DataBlockHandle handle) {
    if (!handle) {
        Fail("no data block");
        return nullptr;
    }
    return handle->id.c_str();
}

void* DataBlock_GetKerVirtAddress(DataBlockHandle handle) {
    return handle && handle->mapping ? handle->mapping + sizeof(DataBlockHeader) : nullptr;
}

size_t DataBlock_GetSize(DataBlockHandle handle) { return handle ? handle->size : 0; }

// Works by name alone, without a handle; handles already open on the block stay usable.
S32 DataBlock_Remove(const char* id) {
    if (!DataBlock_IsValidId(id)) return Fail("not a data block id");
    if (shm_unlink(ObjectName(id).c_str()) != 0)
        return Fail(std::string("cannot remove data block ") + id, errno);
    return kDataBlockOk;
}

int DataBlock_RemoveCreatedBy(long creator) {
    // POSIX shared-memory objects are the files of this folder on Linux.
    DIR* folder = opendir("/dev/shm");
    if (!folder) return 0;
    // The prefix ends in a dot, so process 42 does not match the blocks of process 421.
    const std::string prefix = CreatorPrefix(creator);
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) == 0 && DataBlock_Remove(name.c_str()) == kDataBlockOk) ++removed;
    }
    closedir(folder);
    return removed;
}

const char* DataBlock_LastError() { return Datablock.g_lastError.c_str(); }

const ModuleHooks kHooks("datablock", {
    FRESH_HOOK(Datablock),
});
