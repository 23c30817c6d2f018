/*
 * Takes a data block through its whole life. It is created, filled through the mapped pointer,
 * closed, read by its id text and released. Closing ends only the mapping, so the id still reads
 * the block, while releasing ends the block itself and later reads give -1.
 */
#include "host/datablock_if.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/startup.hpp"

namespace {

TEST(DataBlockIf, APlaneBlockIsReadByItsIdUntilItsTicketIsReleased) {
    std::snprintf(Startup.pub_group_id, sizeof Startup.pub_group_id, "group-7");
    U8* plane = nullptr;
    DataBlockHandle handle = nullptr;
    const char* idText = DataBlock_If_CreateImageDataBuffer(616 * 128, &plane, &handle);
    ASSERT_NE(idText, nullptr);
    ASSERT_NE(plane, nullptr);
    // Copied at once, so the later reads do not rest on the lifetime of the returned text.
    const std::string id = idText;
    std::memset(plane, 0x81, 616 * 128);
    DataBlock_If_CloseImageDataBuffer(handle);  // unmapped before the message goes out

    std::string copy(616 * 128, '\0');
    EXPECT_EQ(DataBlock_If_GetDataStream(id.c_str(), reinterpret_cast<U8*>(copy.data()), U32(copy.size())),
              0);
    EXPECT_EQ(copy, std::string(616 * 128, '\x81'));
    // More than the block holds is refused and nothing is copied.
    std::string more(616 * 128 + 1, 'z');
    EXPECT_EQ(DataBlock_If_GetDataStream(id.c_str(), reinterpret_cast<U8*>(more.data()), U32(more.size())),
              -1);
    EXPECT_EQ(more, std::string(616 * 128 + 1, 'z'));

    DataBlock_If_ReleaseImageDataBuffer(handle);  // after the host's reply: the block is gone
    EXPECT_EQ(DataBlock_If_GetDataStream(id.c_str(), reinterpret_cast<U8*>(copy.data()), 1), -1);
    Startup.pub_group_id[0] = '\0';
}

TEST(DataBlockIf, BandBufferIsSeenAtItsMapping) {
    DataBlockHandle handle = nullptr;
    U8* band = DataBlock_If_MallocSMA(4096, &handle);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(DataBlock_If_GetKernVirtAddr(handle), band);
    // The last of the 4096 bytes is written to show that the mapping covers the whole size asked
    // for.
    band[4095] = 1;
    DataBlock_If_ReleaseImageDataBuffer(handle);
}

}  // namespace
