#include "host/objectlist_handover.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/kc_table.hpp"
#include "host/startup.hpp"
#include "platform/image_enhancer.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// The enhancer writes into the output folder.
class ImageEnhancer : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        IE_Create(4, dir.path().c_str());
    }

    static IEPageInfo Page(U32 width, U32 lines, U32 bands) {
        IEPageInfo info = {};
        info.field[kIeInputFormat] = kIeInputGrey;
        info.field[kIePageWidth] = width;
        info.field[kIeImageHeight] = lines;
        info.field[kIeTotalBandNum] = bands;
        return info;
    }
    std::string Problems() const {
        return std::filesystem::exists(dir / "ie_problems.txt") ? ReadFile(dir / "ie_problems.txt") : "";
    }
};

// Bands are checked in through the host bridge: the counter moves for bands with data only, and
// each band's pixels are copied at once (a buffer is filled again later).
TEST_F(ImageEnhancer, BandsCheckedInMakeThePage) {
    ObjectlistHandover.ul_band_global_idx = 3;
    const IEPageInfo info = Page(2, 6, 3);
    ASSERT_EQ(IE_SetPageInfo(&info), 1);
    std::vector<U8> buffer = {0xFB, 0x00, 0xF7, 0x80, 0xFF, 0xFF, 0xFE, 0x10};  // 2 x 2 pixels
    RipBridge_If_QueueBandInfo(0, buffer.data(), 8, 0);
    std::fill(buffer.begin(), buffer.end(), 0x55);  // the renderer reuses the buffer
    RipBridge_If_QueueBandInfo(1, nullptr, 8, 0);
    RipBridge_If_QueueBandInfo(2, buffer.data() + 0, 8, 1);
    EXPECT_EQ(ObjectlistHandover.ul_band_global_idx, 5u);
    const std::string pgm = "P5\n2 6\n255\n";
    EXPECT_EQ(ReadFile(dir / "ie_001_grey.pgm"),
              pgm + std::string("\x00\x80\xFF\x10\xFF\xFF\xFF\xFF\x55\x55\x55\x55", 12));
    EXPECT_EQ(ReadFile(dir / "ie_001_tag.pgm"),
              pgm + std::string("\xFB\xF7\xFF\xFE\xFF\xFF\xFF\xFF\x55\x55\x55\x55", 12));
    const std::string text = ReadFile(dir / "ie_001.txt");
    EXPECT_NE(text.find("ulTotalBandNum 3\n"), std::string::npos);
    EXPECT_NE(text.find("band 0 buffer 0 data yes blank 0 last 0\nband 1 buffer 0 data no blank 1 last 0\n"
                        "band 2 buffer 1 data yes blank 0 last 1\n"),
              std::string::npos)
        << text;
    // Buffer 1 at the address buffer 0 had: the rotation is broken.
    EXPECT_NE(Problems().find("band 2: buffer 1 at the address of buffer 0"), std::string::npos) << Problems();
}

TEST_F(ImageEnhancer, ReportsBandsOutOfOrderOrMissing) {
    std::vector<U8> a(8, 0xFF), b(8, 0xFF);
    IEPageInfo info = Page(2, 6, 3);
    IE_SetPageInfo(&info);
    IEBandRecord record = {0, 0, a.data(), {}, 0, 0, 0};
    IE_BandCheckIn(&record);
    record = {2, 1, b.data(), {}, 0, 1, 0};  // band 1 skipped
    IE_BandCheckIn(&record);
    IE_SetPageInfo(&info);  // a page that never gets its bands
    record = {0, 3, b.data(), {}, 0, 0, 0};  // buffer 3 after buffer 1, at buffer 1's address
    IE_BandCheckIn(&record);
    IE_JobEnd(0, 2, 0, 1);
    const std::string problems = Problems();
    EXPECT_NE(problems.find("page 1: band 2 where band 1 was due"), std::string::npos) << problems;
    EXPECT_NE(problems.find("page 2: band 0: buffer 3 after buffer 1"), std::string::npos) << problems;
    EXPECT_NE(problems.find("page 2: ended after 1 of 3 bands"), std::string::npos) << problems;
    EXPECT_TRUE(std::filesystem::exists(dir / "ie_002_grey.pgm"));
}

// A band the enhancer does not take: the page no longer counts, once per page, never below 0.
TEST_F(ImageEnhancer, RefusedBandsUncountThePageOnce) {
    ::ImageEnhancer.ie_RefuseBands = 1;
    KcTable.ulCheckInCount = 1;
    const IEPageInfo info = Page(2, 6, 3);
    IE_SetPageInfo(&info);
    RipBridge_If_QueueBandInfo(0, nullptr, 8, 0);
    RipBridge_If_QueueBandInfo(1, nullptr, 8, 0);
    EXPECT_EQ(KcTable.ulCheckInCount, 0u);
    Rip_Zul_ResetState();  // the next page
    RipBridge_If_QueueBandInfo(2, nullptr, 8, 1);
    EXPECT_EQ(KcTable.ulCheckInCount, 0u);
}

TEST(ObjectlistHandover, BandBuffersAreDataBlocksInHostMode) {
    for (U8 output : {U8(0), U8(1)}) {
        Startup.ub_flag_output_type = output;
        U8* address = nullptr;
        DataBlockHandle handle = nullptr;
        ASSERT_EQ(If_CreateSMADataBuffer(4096, &address, &handle), 0);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(handle != nullptr, output == 0);
        address[4095] = 1;
        If_CloseImageDataBuffer(address, handle);
        if (handle) DataBlock_ReleaseTicket(handle);
    }
    Startup.ub_flag_output_type = 0;
}

}  // namespace
