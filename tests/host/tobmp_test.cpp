// Stand-alone page files: names, BMP headers and row order, the CMYK merge, RAW planes,
// object-list bands, and files that cannot be written.
#include "host/tobmp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/endcode.hpp"
#include "host/kc_table.hpp"
#include "host/rip_bridge.hpp"
#include "host/startup.hpp"
#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::ReadBmp;
using testsupport::ReadFile;
using testsupport::TempDir;

class TobmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::strcpy(Startup.uba_output_path, dir.path().c_str());
        Startup.ul_arg_mode = kArgOutputPath;
        std::strcpy(Startup.uba_output_filename_prefix, "abc");
        Startup.ub_flag_output_type = 1;
        KcTable.ulCheckInCount = 1;
        RipBridge.ubRipJobFault = 0;
    }
    void TearDown() override {
        Startup.uba_output_path[0] = Startup.uba_output_filename_prefix[0] = '\0';
        Startup.ul_arg_mode = 0;
        Startup.ub_flag_output_type = 0;
        KcTable.ulCheckInCount = 0;
        RipBridge.ubRipJobFault = 0;
        Tobmp.ub_page_file_error = 0;
    }
    TempDir dir;
};

// A 64 x 3 page: row 0 has pixel 0 black, row 2 has pixel 63 black.
std::vector<U8> SmallPlane() {
    std::vector<U8> plane(8 * 3, 0);
    plane[0] = 0x80;
    plane[2 * 8 + 7] = 0x01;
    return plane;
}

PageImageInfo Info(U32 width, U32 lines) {
    PageImageInfo info = {};
    info.width = width;
    info.lines = lines;
    info.bytesPerLine = (width + 7) / 8;
    info.planeBytes[kPlaneBlack] = info.bytesPerLine * lines;
    return info;
}

TEST_F(TobmpTest, MonoPageIsAOneBitBmpStoredBottomRowFirst) {
    std::vector<U8> black = SmallPlane();
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, black.data()};
    Warp_OutputFile(planes, Info(64, 3));
    const auto path = dir / "abc_001.bmp";
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 62u + 3 * 8);
    EXPECT_EQ(Get_U32(bytes.data() + 2), 62u + 24);  // file size
    EXPECT_EQ(Get_U32(bytes.data() + 10), 62u);      // pixel data offset
    EXPECT_EQ(Get_U32(bytes.data() + 22), 3u);       // positive height: bottom row first
    EXPECT_EQ(Get_U16(bytes.data() + 28), 1u);
    EXPECT_EQ(Get_U32(bytes.data() + 34), 24u);          // image size
    EXPECT_EQ(Get_U32(bytes.data() + 54), 0x00FFFFFFu);  // palette: white, then black
    EXPECT_EQ(Get_U32(bytes.data() + 58), 0u);
    EXPECT_EQ(U8(bytes[62 + 2 * 8]), 0x80);  // the top row is stored last
    EXPECT_EQ(U8(bytes[62 + 7]), 0x01);
    const auto image = ReadBmp(path);
    EXPECT_TRUE(image.at(0, 0));
    EXPECT_TRUE(image.at(63, 2));
    EXPECT_EQ(testsupport::CountInk(image, {0, 0, 63, 2}), 2u);
}

// Rows of 12 pixels take 2 plane bytes and 4 in the file; more rows than one write takes pieces.
TEST_F(TobmpTest, MonoRowsArePaddedToFourBytesOverManyRows) {
    constexpr U32 kWidth = 12, kLines = 1500;
    std::vector<U8> black(2 * kLines);
    for (U32 r = 0; r < kLines; ++r) black[2 * r] = U8(r), black[2 * r + 1] = U8(0xF0 | (r >> 8));
    const auto path = dir / "padded.bmp";
    Warp_Bitmap(black.data(), kWidth, kLines, path.string());
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 62u + 4 * kLines);
    EXPECT_EQ(Get_U32(bytes.data() + 34), 4 * kLines);
    for (U32 r = 0; r < kLines; ++r) {
        const char* row = bytes.data() + 62 + 4 * (kLines - 1 - r);
        ASSERT_EQ(U8(row[0]), U8(r)) << r;
        ASSERT_EQ(U8(row[1]), U8(0xF0 | (r >> 8))) << r;
        ASSERT_EQ(row[2] | row[3], 0) << r;
    }
}

// Pages given band by band, with blank bands (none given) and runs of blank rows short and long,
// at the file's start and end: the blank rows are left out of the writes as holes, and the file
// reads back byte for byte as the rows, bottom row first, each padded to 4 bytes.
TEST_F(TobmpTest, MonoPagesFromBandsReadBackWholeAroundTheirBlankRows) {
    struct Case {
        U32 width, bandRows, bands;
        U32 inkEvery;  // 1 row in inkEvery has ink; 0: runs of ink and blank of random lengths
    };
    const Case kCases[] = {
        {4928, 128, 6, 0},  // a Letter page's bands: 616 bytes a row, no padding
        {4928, 128, 4, 97},
        {100, 64, 9, 0},  // 13 bytes a row and 3 of padding
        {12, 200, 5, 0},
        {4928, 16, 3, 1},  // no blank row
        {4928, 16, 3, 1000},  // no ink at all
    };
    std::mt19937 rng(7);
    for (const Case& c : kCases) {
        const U32 lines = c.bandRows * c.bands, planeRow = (c.width + 7) / 8, fileRow = (planeRow + 3) / 4 * 4;
        std::vector<U8> plane(size_t(planeRow) * lines, 0);
        bool ink = false;
        for (U32 r = 0, run = 0; r < lines; ++r) {
            if (c.inkEvery) {
                ink = r % c.inkEvery == c.inkEvery / 2 && c.inkEvery < 1000;
            } else if (run-- == 0) {
                ink = !ink;
                run = rng() % 3 == 0 ? rng() % 300 : rng() % 20;
            }
            if (ink) plane[size_t(r) * planeRow + rng() % planeRow] = U8(1 + rng() % 255);
        }
        std::vector<const U8*> bands(c.bands);
        for (U32 b = 0; b < c.bands; ++b) {
            const U8* band = plane.data() + size_t(b) * c.bandRows * planeRow;
            const bool blank = std::all_of(band, band + size_t(c.bandRows) * planeRow, [](U8 v) { return v == 0; });
            bands[b] = blank && b % 2 ? nullptr : band;  // blank bands are given both ways
        }
        const auto path = dir / "bands.bmp";
        const char* what = nullptr;
        ASSERT_TRUE(Warp_WriteBitmapBands(bands.data(), c.bandRows, c.width, lines, path.string(), &what));
        const std::string bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), 62u + size_t(fileRow) * lines) << c.width << " " << c.inkEvery;
        EXPECT_EQ(Get_U32(bytes.data() + 22), lines);
        std::string rows;
        for (U32 r = lines; r-- > 0;) {
            rows.append(reinterpret_cast<const char*>(plane.data()) + size_t(r) * planeRow, planeRow);
            rows.append(fileRow - planeRow, '\0');
        }
        EXPECT_TRUE(bytes.compare(62, std::string::npos, rows) == 0) << c.width << " " << c.inkEvery;
    }
}

TEST_F(TobmpTest, AFileThatCannotBeWrittenEndsTheJob) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::vector<U8> black = SmallPlane();
    try {
        Warp_Bitmap(black.data(), 64, 3, "/dev/full");
        FAIL() << "no jump";
    } catch (const HandleStartJump& jump) {
        EXPECT_EQ(jump.code, 2);
    }
    EXPECT_EQ(RipBridge.ubRipJobFault, 1);
    EXPECT_EQ(Tobmp.ub_page_file_error, 1);
}

TEST_F(TobmpTest, NamesJoinTheOutputFolderAndTheBaseNameOrKeepThePrefixWhole) {
    struct {
        const char* folder;  // nullptr: no "-output-path"
        const char* prefix;
        U32 page;
        std::string name;
    } cases[] = {
        {nullptr, "abc", 7, "abc_007"},
        {nullptr, "/some/where/job.pcl", 123, "/some/where/job.pcl_123"},
        {nullptr, "rel/job.pcl", 2, "rel/job.pcl_002"},
        {"out", "abc", 12, "out/abc_012"},
        {"out/", "/some/where/job.pcl", 1, "out/job.pcl_001"},
        {"", "/some/where/job.pcl", 4, "job.pcl_004"},
    };
    for (const auto& c : cases) {
        Startup.ul_arg_mode = c.folder ? U32(kArgOutputPath) : 0;
        std::strcpy(Startup.uba_output_path, c.folder ? c.folder : "");
        std::strcpy(Startup.uba_output_filename_prefix, c.prefix);
        EXPECT_EQ(Warp_PageFileBase(c.page), c.name);
    }
}

TEST_F(TobmpTest, ObjectListBmpNamesDropTheLastFourCharactersOfTheName) {
    struct {
        bool outputPath;
        std::string prefix;
        std::string file;  // in the test's folder
    } cases[] = {
        {true, "/x/job.pcl", "job_Gray_001.bmp"},
        {true, "abcd", "abcd_Gray_001.bmp"},
        {false, (dir / "job.pcl").string(), "job_Gray_001.bmp"},
        {false, (dir / "ab").string(), "ab_Gray_001.bmp"},
    };
    for (const auto& c : cases) {
        Startup.ul_arg_mode = c.outputPath ? U32(kArgOutputPath) : 0;
        std::strcpy(Startup.uba_output_filename_prefix, c.prefix.c_str());
        Warp_BmpFile_Open(0, 32, 128);
        Wrap_BmpFile_Close();
        EXPECT_TRUE(std::filesystem::exists(dir / c.file)) << c.prefix;
        std::filesystem::remove(dir / c.file);
    }
}

TEST_F(TobmpTest, AFileThatCannotBeOpenedEndsTheJob) {
    std::strcpy(Startup.uba_output_path, (dir / "missing" / "folder").c_str());
    std::vector<U8> black = SmallPlane();
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, black.data()};
    try {
        Warp_OutputFile(planes, Info(64, 3));
        FAIL() << "no jump";
    } catch (const HandleStartJump& jump) {
        EXPECT_EQ(jump.code, 2);
    }
    EXPECT_EQ(RipBridge.ubRipJobFault, 1);
    EXPECT_EQ(Tobmp.ub_page_file_error, 1);
}

TEST_F(TobmpTest, ColourPageMergesFourPlanesIntoFourBitPixels) {
    // Pixel 0: cyan and yellow (green, 5); pixel 1: black over cyan (8); pixel 2: magenta (2).
    std::vector<U8> c(4, 0), m(4, 0), y(4, 0), k(4, 0);
    c[0] = 0xC0;
    y[0] = 0x80;
    k[0] = 0x40;
    m[0] = 0x20;
    U8* planes[kPlaneCount] = {c.data(), m.data(), y.data(), k.data()};
    Warp_OutputFile(planes, Info(32, 1));
    const std::string bytes = ReadFile(dir / "abc_001.bmp");
    ASSERT_EQ(bytes.size(), 118u + 16);
    EXPECT_EQ(Get_U16(bytes.data() + 28), 4u);
    EXPECT_EQ(Get_U32(bytes.data() + 46), 16u);
    EXPECT_EQ(Get_U32(bytes.data() + 54 + 5 * 4), 0x0000FF00u);  // entry 5 green
    EXPECT_EQ(Get_U32(bytes.data() + 54 + 8 * 4), 0u);           // entry 8 black
    EXPECT_EQ(U8(bytes[118]), 0x58);
    EXPECT_EQ(U8(bytes[119]), 0x20);
    EXPECT_EQ(U8(bytes[120]), 0x00);
}

TEST_F(TobmpTest, RawPagesAreFourPlaneFiles) {
    Startup.ub_flag_output_type = 2;
    std::vector<U8> black = SmallPlane();
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, black.data()};
    Warp_OutputFile(planes, Info(64, 3));
    EXPECT_EQ(ReadFile(dir / "abc_001_c.raw"), "");
    EXPECT_EQ(ReadFile(dir / "abc_001_y.raw"), "");
    EXPECT_EQ(ReadFile(dir / "abc_001_k.raw"), std::string(black.begin(), black.end()));
}

TEST_F(TobmpTest, GreyObjectListPageBandByBandWithABlankBand) {
    std::strcpy(Startup.uba_output_filename_prefix, "/x/job.pcl");
    const U32 width = 32, lines = 256;
    Warp_BmpFile_Open(0, width, lines);
    std::vector<U8> band(Tobmp.gul_band_size, 0);
    for (U32 i = 0; i < width * 128; ++i) band[2 * i + 1] = U8(i / width);  // grey = row
    Warp_GRAYBMP_Write(band.data(), width, U32(band.size()));
    Warp_GRAYBMP_Write(nullptr, width, 0);
    Wrap_BmpFile_Close();
    const std::string bytes = ReadFile(dir / "job_Gray_001.bmp");
    ASSERT_EQ(bytes.size(), 1078u + width * lines);
    // Bottom row first: the blank band (white) comes first, the top row of the page last.
    EXPECT_EQ(U8(bytes[1078]), 255);
    EXPECT_EQ(U8(bytes[1078 + width * 128]), 127);
    EXPECT_EQ(U8(bytes[bytes.size() - 1]), 0);
}

TEST_F(TobmpTest, ObjectListRawPageCarriesTheFolderInItsName) {
    Warp_RawFile_Open(1, 32, 128);
    std::vector<U8> band(Tobmp.gul_band_size, 0);
    band[1] = 10, band[2] = 20, band[3] = 30;
    Warp_RGBRawFile_Write(band.data(), U32(band.size()));
    Warp_RawFile_Close();
    const std::string bytes = ReadFile(dir / "abc_001.raw");
    ASSERT_EQ(bytes.size(), 32u * 128 * 3);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x0a\x14\x1e"));
}

}  // namespace
