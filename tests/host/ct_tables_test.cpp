// Colour tables: the service's tables with their buffers reused, the table-file fallback with its
// file names, one read per resolution code, and a missing file.
#include "host/ct_tables.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "host/startup.hpp"
#include "platform/color_transform.hpp"
#include "support/run_job.hpp"

namespace {

class ColourTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        ColorTransform.tavilo_FailRequests = false;
    }
    void TearDown() override {
        ClearLoadingGammaTable();
        ClearLoadingHalftoneTable();
        ClearLoadingColorTable();
        ColorTransform.tavilo_FailRequests = false;
        Startup.uba_cms_files_dir[0] = 0;
    }
    LutRequest request{20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    static const HalftoneEntry* Halftone(LutRequest& r) {
        return reinterpret_cast<const HalftoneEntry*>(
            Rip_GetHalftoneTable(reinterpret_cast<KcArg>(&r), 0, 0, 0, 0));
    }
    static const U32* Gamma(LutRequest& r) {
        return reinterpret_cast<const U32*>(
            Rip_GetGammaCorrectionTable(reinterpret_cast<KcArg>(&r), 0, 0, 0, 0));
    }
};

TEST_F(ColourTablesTest, ServiceTablesAreKeptAndTheirBuffersReused) {
    const U32* gamma = Gamma(request);
    ASSERT_TRUE(gamma && gamma[4]);
    const U8* transfer = ar_Ptr(gamma[4], 256);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(transfer[g], g);
    const HalftoneEntry* h = Halftone(request);
    ASSERT_TRUE(h);
    EXPECT_EQ(h[4].width, 16);
    EXPECT_EQ(h[4].height, 16);
    EXPECT_EQ(std::memcmp(ar_Ptr(h[4].address, 256), tavilo_Thresholds(), 256), 0);
    EXPECT_EQ(request.field7, 16);
    const U32 before = h[4].address, gammaBefore = gamma[4];
    EXPECT_EQ(Halftone(request)[4].address, before);  // the same buffers, cleared and filled again
    EXPECT_EQ(Gamma(request)[4], gammaBefore);
}

// Table files: a 4-byte big-endian length, then the payload.
void WriteTable(const testsupport::TempDir& dir, const std::string& name, const std::vector<U8>& payload) {
    std::string bytes = {char(payload.size() >> 24), char(payload.size() >> 16), char(payload.size() >> 8),
                         char(payload.size())};
    bytes.append(payload.begin(), payload.end());
    dir.Write(name, bytes);
}

TEST_F(ColourTablesTest, WithoutTheServiceTableFilesAreReadOncePerResolution) {
    testsupport::TempDir dir;
    std::strcpy(Startup.uba_cms_files_dir, (dir.path().string() + "/").c_str());
    ColorTransform.tavilo_FailRequests = true;
    for (const char* plane : {"yellow", "magenta", "cyan", "black", "gray"}) {
        WriteTable(dir, std::string("dither_600_2bit_p_") + plane + ".bin", {0, 2, 0, 1, 9, 8});
        WriteTable(dir, std::string("1dlut_simplex_600_2bit_p_") + plane + ".bin", std::vector<U8>(256, 7));
    }
    request.resolution = 21;
    const HalftoneEntry* h = Halftone(request);
    ASSERT_TRUE(h);
    EXPECT_EQ(h[4].width, 2);
    EXPECT_EQ(h[4].height, 1);
    EXPECT_EQ(ar_Ptr(h[4].address, 2)[1], 8);
    EXPECT_EQ(request.field7, 16);
    EXPECT_EQ(ar_Ptr(Gamma(request)[4], 256)[0], 7);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    EXPECT_EQ(Halftone(request)[4].width, 2);  // not read again
}

TEST_F(ColourTablesTest, AMissingTableFileEndsTheProcess) {
    testsupport::TempDir dir;
    std::strcpy(Startup.uba_cms_files_dir, (dir.path().string() + "/").c_str());
    ColorTransform.tavilo_FailRequests = true;
    EXPECT_EXIT(Halftone(request), ::testing::ExitedWithCode(1),
                "CMS File .*dither_600_1bit_p_yellow.bin is not found");
}

}  // namespace
