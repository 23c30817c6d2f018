/*
 * Checks shared-memory data blocks from creation to removal: bytes and size must be the same
 * through a second handle and in a forked process, and the name must go with its creator's
 * release. Tests make blocks through OwnedBlock, which releases its handle when the test ends, or
 * plant hand-made objects through RawObject to see which headers are accepted. ObjectExists looks
 * the names up directly, so removal is confirmed without relying on the block calls. Forked
 * children answer through their exit status, because an expectation failing in a child would not
 * reach the parent's result.
 */
#include "platform/datablock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Creates a block and owns it for the test; releasing removes it.
struct OwnedBlock {
    DataBlockHandle handle = nullptr;
    explicit OwnedBlock(size_t size, const char* group = "test-group") {
        EXPECT_EQ(DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), size, 1, &handle, group),
                  kDataBlockOk);
    }
    ~OwnedBlock() {
        if (handle) DataBlock_ReleaseTicket(handle);
    }
    // Needs a live handle: DataBlock_CreateTicket gives null for a null one, and a std::string
    // cannot be built from null.
    std::string Id() const { return DataBlock_CreateTicket(handle); }
};

bool ObjectExists(const std::string& id) {
    // Ids carry no leading slash, while POSIX object names begin with one. Without O_CREAT the
    // probe cannot create what it looks for.
    const int fd = shm_open(("/" + id).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// A raw shared-memory object with the given bytes, removed at the end of the test.
struct RawObject {
    std::string id;
    RawObject(const std::string& name, const std::string& bytes) : id(name) {
        // O_TRUNC empties an object left under the same name, so the size ends up being exactly
        // that of the given bytes.
        const int fd = shm_open(("/" + id).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    ~RawObject() { shm_unlink(("/" + id).c_str()); }
};

std::string Header(uint64_t size) {
    DataBlockHeader h{};
    // Seven characters and the terminating zero make up the eight bytes copied.
    std::memcpy(h.magic, "PCL5eDB", 8);
    // Counts the bytes after the header, not the header itself: Header(100) followed by 100 bytes
    // is accepted below, while 99 bytes are refused.
    h.size = size;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

TEST(DataBlock, BytesWrittenByTheCreatorAreReadThroughTheId) {
    OwnedBlock block(4096);
    U8* out = static_cast<U8*>(DataBlock_Access(block.handle, kDataBlockWrite));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[4095], 0);  // a new block is zero-filled
    // 7 is odd, so the values repeat only after 256 bytes; data shifted by less than that would
    // not compare equal.
    for (int i = 0; i < 4096; ++i) out[i] = U8(i * 7);
    EXPECT_EQ(DataBlock_GetKerVirtAddress(block.handle), out);
    EXPECT_EQ(DataBlock_Deaccess(block.handle), kDataBlockOk);
    EXPECT_EQ(DataBlock_GetKerVirtAddress(block.handle), nullptr);

    DataBlockHandle reader = nullptr;
    ASSERT_EQ(DataBlock_FromPersistentID(block.Id().c_str(), &reader), kDataBlockOk);
    EXPECT_EQ(DataBlock_GetSize(reader), 4096u);
    const U8* in = static_cast<const U8*>(DataBlock_Access(reader, kDataBlockRead));
    ASSERT_NE(in, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(in[i], U8(i * 7)) << i;
    // A reader's release keeps the block; the creator's release removes it.
    EXPECT_EQ(DataBlock_ReleaseTicket(reader), kDataBlockOk);
    EXPECT_TRUE(ObjectExists(block.Id()));
    const std::string id = block.Id();
    DataBlock_ReleaseTicket(block.handle);
    // Stops the destructor from releasing the handle a second time.
    block.handle = nullptr;
    EXPECT_FALSE(ObjectExists(id));
    EXPECT_EQ(DataBlock_FromPersistentID(id.c_str(), &reader), kDataBlockFail);
    // The variable still held the released reader's handle, so null here shows that a failed open
    // clears it.
    EXPECT_EQ(reader, nullptr);
}

TEST(DataBlock, AnotherProcessReadsAndWritesTheBlock) {
    OwnedBlock block(64 * 1024);
    U8* mine = static_cast<U8*>(DataBlock_Access(block.handle, kDataBlockWrite));
    ASSERT_NE(mine, nullptr);
    std::memset(mine, 0x5A, 64 * 1024);
    const std::string id = block.Id();

    const pid_t pid = fork();
    if (pid == 0) {  // the other process: check every byte, then answer in the last one
        DataBlockHandle h = nullptr;
        // _exit ends the child without running destructors, so its copy of the OwnedBlock cannot
        // release the parent's block. Codes 2 to 4 tell which step failed.
        if (DataBlock_FromPersistentID(id.c_str(), &h) != kDataBlockOk) _exit(2);
        U8* p = static_cast<U8*>(DataBlock_Access(h, kDataBlockWrite));
        if (!p || DataBlock_GetSize(h) != 64 * 1024) _exit(3);
        for (size_t i = 0; i < 64 * 1024; ++i)
            if (p[i] != 0x5A) _exit(4);
        p[64 * 1024 - 1] = 0xA5;
        DataBlock_ReleaseTicket(h);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read through the mapping made before the fork, so the child's byte shows up only if both
    // processes share the same memory.
    EXPECT_EQ(mine[64 * 1024 - 1], 0xA5);
}

TEST(DataBlock, EveryCreatedBlockHasItsOwnId) {
    OwnedBlock a(0), b(0);
    ASSERT_NE(a.handle, nullptr);
    ASSERT_NE(b.handle, nullptr);
    EXPECT_NE(a.Id(), b.Id());
    EXPECT_TRUE(DataBlock_IsValidId(a.Id().c_str()));
    EXPECT_NE(DataBlock_Access(a.handle, kDataBlockRead), nullptr);  // an empty block maps too
}

// Blocks that a process made and left when it died are removed by its id, and only those.
TEST(DataBlock, BlocksLeftByADeadCreatorAreRemoved) {
    OwnedBlock mine(16);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataBlockHandle a = nullptr, b = nullptr;
        const U32 pool = DBPool_GetSystemPoolID();
        const bool made = DataBlock_CreateFromPoolForVekra(pool, 64, 1, &a, nullptr) == kDataBlockOk &&
                          DataBlock_CreateFromPoolForVekra(pool, 64, 1, &b, nullptr) == kDataBlockOk;
        _exit(made ? 0 : 1);  // dies holding both
    }
    int status = 0;
    // Waiting first guarantees that the child has finished creating and has died before its blocks
    // are removed and counted.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(DataBlock_RemoveCreatedBy(child), 2);
    EXPECT_EQ(DataBlock_RemoveCreatedBy(child), 0);
    EXPECT_TRUE(ObjectExists(mine.Id()));
}

TEST(DataBlock, MalformedIdsAreRefused) {
    const char* const kIds[] = {
        "", ".hidden", "../etc/passwd", "a/b", "with space", "0123456789012345678901234567890123", "name\n"};
    for (const char* id : kIds) {
        // Starts from a non-null value, so that the null check proves the call wrote to the
        // handle.
        DataBlockHandle h = reinterpret_cast<DataBlockHandle>(1);
        EXPECT_EQ(DataBlock_FromPersistentID(id, &h), kDataBlockFail) << id;
        EXPECT_EQ(h, nullptr) << id;
    }
    EXPECT_EQ(DataBlock_Remove("../x"), kDataBlockFail);
    DataBlockHandle h = nullptr;
    EXPECT_EQ(DataBlock_FromPersistentID(nullptr, &h), kDataBlockFail);
    EXPECT_EQ(DataBlock_FromPersistentID(("pcl5e-absent-" + std::to_string(getpid())).c_str(), &h),
              kDataBlockFail);
}

TEST(DataBlock, ObjectsWithoutAValidHeaderAreRefused) {
    const std::string tag = std::to_string(getpid());
    // The first object, 7 bytes long, ends inside the magic; the last announces 2^40 bytes and
    // holds none.
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"short", "PCL5eDB"},
        {"magic", std::string(64, 'x')},
        {"oversize", Header(100) + std::string(99, '\0')},  // announces more than it holds
        {"huge", Header(uint64_t(1) << 40)},
    };
    for (const auto& c : kCases) {
        RawObject raw("pcl5e-test-" + tag + "-" + c.name, c.bytes);
        DataBlockHandle h = nullptr;
        EXPECT_EQ(DataBlock_FromPersistentID(raw.id.c_str(), &h), kDataBlockFail) << c.name;
        EXPECT_EQ(h, nullptr);
    }
    RawObject exact("pcl5e-test-" + tag + "-exact", Header(100) + std::string(100, 'y'));
    DataBlockHandle h = nullptr;
    ASSERT_EQ(DataBlock_FromPersistentID(exact.id.c_str(), &h), kDataBlockOk);
    EXPECT_EQ(DataBlock_GetSize(h), 100u);
    DataBlock_ReleaseTicket(h);
}

TEST(DataBlock, BadCallsFailCleanly) {
    DataBlockHandle h = nullptr;
    EXPECT_EQ(DataBlock_CreateFromPoolForVekra(7, 16, 1, &h, nullptr), kDataBlockFail);
    EXPECT_EQ(
        DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), kDataBlockMaxSize + 1, 1, &h, nullptr),
        kDataBlockFail);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(DataBlock_Access(nullptr, kDataBlockRead), nullptr);
    EXPECT_EQ(DataBlock_Deaccess(nullptr), kDataBlockFail);
    EXPECT_EQ(DataBlock_ReleaseTicket(nullptr), kDataBlockFail);
    EXPECT_EQ(DataBlock_CreateTicket(nullptr), nullptr);
    OwnedBlock block(16);
    // The handle is live, which leaves the mode as the reason for failing.
    EXPECT_EQ(DataBlock_Access(block.handle, 3), nullptr);
    EXPECT_NE(std::string(DataBlock_LastError()), "");
}

}  // namespace
