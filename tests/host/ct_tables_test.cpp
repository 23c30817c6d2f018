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

// Gives each test a new 64 MiB arena and a service that answers. The loaded tables, the failure
// switch and the directory live outside the fixture, so TearDown resets them to keep one test's
// tables from reaching the next.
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
    // As it stands this request leads to file names with 600_1bit; setting resolution to 21 leads
    // to 600_2bit.
    LutRequest request{20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The request travels as an integer argument holding its address. It is not const because the
    // call writes field7 back into it.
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
    // Entries are arena addresses, not pointers: zero means no table, and ar_Ptr turns the others
    // into readable memory.
    ASSERT_TRUE(gamma && gamma[4]);
    const U8* transfer = ar_Ptr(gamma[4], 256);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(transfer[g], g);
    const HalftoneEntry* h = Halftone(request);
    ASSERT_TRUE(h);
    EXPECT_EQ(h[4].width, 16);
    EXPECT_EQ(h[4].height, 16);
    EXPECT_EQ(std::memcmp(ar_Ptr(h[4].address, 256), tavilo_Thresholds(), 256), 0);
    EXPECT_EQ(request.field7, 16);
    // The addresses are saved first because the next calls refill the same buffers, so only an
    // unchanged address proves the reuse.
    const U32 before = h[4].address, gammaBefore = gamma[4];
    EXPECT_EQ(Halftone(request)[4].address, before);  // the same buffers, cleared and filled again
    EXPECT_EQ(Gamma(request)[4], gammaBefore);
}

// Every gamma table is the identity; the colour-matching tables hold a 17 x 17 x 17 grid of RGB
// points, each with its grey (30 % red, 59 % green, 11 % blue); asked again, the same bytes.
TEST_F(ColourTablesTest, ServiceTablesHoldTheIdentityAndTheGreyOfEveryGridPoint) {
    for (int round = 0; round < 2; ++round) {
        const U32* gamma = Gamma(request);
        ASSERT_TRUE(gamma);
        for (U32 t = 0; t < kGammaTables; ++t) {
            ASSERT_NE(gamma[t], 0u) << t;
            const U8* table = ar_Ptr(gamma[t], 256);
            for (int g = 0; g < 256; ++g) ASSERT_EQ(table[g], g) << t;
        }
        const U32* matching = reinterpret_cast<const U32*>(
            Rip_GetColorMatchingTable(reinterpret_cast<KcArg>(&request), 0, 0, 0, 0));
        ASSERT_TRUE(matching && matching[0]);
        // The table's address points at its first grid point, so the block starts 6 bytes earlier.
        // Those bytes begin with 17 points per axis and 4 bytes per point.
        const U8* grid = ar_Ptr(matching[0] - 6, 6 + 17 * 17 * 17 * 4);
        EXPECT_EQ(grid[0], 17);
        EXPECT_EQ(grid[1], 4);
        struct Point {
            U32 r, g, b;
            U8 out[4];
        };
        // Blue varies fastest: point (1, 2, 3) has index (1 * 17 + 2) * 17 + 3 = 326. Its channels
        // are 255 * n / 16 rounded down, giving 15, 31 and 47, and its grey is (30 * 15 + 59 * 31
        // + 11 * 47) / 100 = 27.
        for (const Point& p : {Point{0, 0, 0, {0, 0, 0, 0}}, Point{16, 16, 16, {255, 255, 255, 255}},
                               Point{16, 0, 8, {255, 0, 127, 90}}, Point{1, 2, 3, {15, 31, 47, 27}}})
            EXPECT_EQ(std::memcmp(grid + 6 + ((p.r * 17 + p.g) * 17 + p.b) * 4, p.out, 4), 0)
                << p.r << " " << p.g << " " << p.b;
    }
}

// Table files: a 4-byte big-endian length, then the payload.
void WriteTable(const testsupport::TempDir& dir, const std::string& name, const std::vector<U8>& payload) {
    // A payload of 256 bytes gets the prefix 00 00 01 00.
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
        // The payload is a big-endian 16-bit width of 2 and height of 1, then the two thresholds 9
        // and 8.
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
    // With the files gone, another read would end the process, so a width of 2 can only come from
    // the tables already loaded.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    EXPECT_EQ(Halftone(request)[4].width, 2);  // not read again
}

TEST_F(ColourTablesTest, AMissingTableFileEndsTheProcess) {
    testsupport::TempDir dir;
    std::strcpy(Startup.uba_cms_files_dir, (dir.path().string() + "/").c_str());
    ColorTransform.tavilo_FailRequests = true;
    // The call runs in a child process, so its exit leaves the test run alive; the pattern is
    // matched against what the child wrote to stderr.
    EXPECT_EXIT(Halftone(request), ::testing::ExitedWithCode(1),
                "CMS File .*dither_600_1bit_p_yellow.bin is not found");
}

}  // namespace
