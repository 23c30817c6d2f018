#include "host/kc_table.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/arena.hpp"
#include "host/job_record.hpp"
#include "host/startup.hpp"
#include "support/host_channel.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::StdinFeed;
using testsupport::StdoutCapture;
using testsupport::TempDir;

class KcTable : public ::testing::Test {
protected:
    void SetUp() override {
        pfaOsCall = apfnRip_IF_KcCalls;
        ubWide_A4 = 0;
    }
    void TearDown() override {
        ubWide_A4 = 0;
        ubDefaultPaper = 0;
        gul_feed_orientation = 255;
        uba_fmu_path[0] = '\0';
        uba_font_file[0] = '\0';
        Rip_ResetFontRom();
    }
};

TEST_F(KcTable, BandGeometryAt600Dpi) {
    const struct {
        const char* what;
        U32 paper;
        U8 wideA4;
        U16 customWidth, customLength;
        U16 width;
        U32 count;
    } kCases[] = {
        {"Letter", 0, 0, 0, 0, 4928, 50},          // 2 x 2550 - 200 = 4900; 6400 lines
        {"Legal", 1, 0, 0, 0, 4928, 65},           // 8200 lines: 64 bands and a part
        {"A4", 2, 0, 0, 0, 4768, 54},              // 4760 -> 4768; 6814 lines
        {"wide A4", 2, 1, 0, 0, 4832, 54},         // 4960 - 136 = 4824 -> 4832
        {"A4R wide length", 23, 1, 0, 0, 6816, 38}, // 4960 - 136 = 4824 lines
        {"custom", 21, 0, 5000, 7000, 4800, 54},   // sizes in dots as given: 4800, 6800 lines
        {"custom exact", 21, 0, 4832, 6600, 4640, 50},
        {"beyond the table", 60, 0, 0, 0, 4928, 50},   // measured as Letter
    };
    for (const auto& c : kCases) {
        ubWide_A4 = c.wideA4;
        U16 width = c.customWidth, height = c.customLength;
        U32 count = 0;
        EXPECT_EQ(KcCall(kKcCommon, 7, c.paper, 20, &width, &height, &count), 0) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, 128) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

TEST_F(KcTable, BandGeometryAtOtherResolutions) {
    const struct {
        U32 code;
        U16 width, height;
        U32 count;
    } kCases[] = {
        {0, 1728, 64, 18},    // fax: 1100 lines / 64 = 17, remainder against 21
        {1, 1728, 64, 35},    // 2200 lines
        {3, 2464, 64, 50},    // 2450 -> 2464; 3200 lines / 64
        {10, 2464, 64, 50},
        {30, 9824, 128, 100}, // 9800 -> 9824; 12800 lines / 128, no remainder against 256
        {31, 9824, 128, 50},  // 6400 lines / 128
        {99, 4928, 128, 50},  // unknown codes are measured as 20
    };
    for (const auto& c : kCases) {
        U16 width = 0, height = 0;
        U32 count = 0;
        Rip_PageInfo(0, c.code, &width, &height, &count);
        EXPECT_EQ(width, c.width) << c.code;
        EXPECT_EQ(height, c.height) << c.code;
        EXPECT_EQ(count, c.count) << c.code;
    }
}

TEST_F(KcTable, SupportInfoReplacesTheLargePapers) {
    ubDefaultPaper = 2;
    const std::pair<U32, U32> kCases[] = {{16, 2}, {17, 2}, {18, 2}, {28, 2}, {19, 19}, {0, 0}, {21, 21}};
    for (const auto& [code, result] : kCases) {
        U32 record[2] = {code, 20};
        KcCall(kKcCommon, 9, record);
        EXPECT_EQ(record[0], result) << code;
        EXPECT_EQ(record[1], 20u);
    }
}

TEST_F(KcTable, TrayMap) {
    std::memset(TrayMappingTable, 0xFF, sizeof TrayMappingTable);
    TrayMappingTable[1] = 3;
    TrayMappingTable[254] = 7;
    const std::pair<KcArg, KcArg> kCases[] = {{1, 3},      {2, 0xFF},    {254, 7},
                                              {255, 0xFF}, {1000, 0xFF}, {-1, 0xFF}};
    for (const auto& [tray, result] : kCases) EXPECT_EQ(KcCall(kKcMiscel, 10, tray), result) << tray;
    std::memset(TrayMappingTable, 0, sizeof TrayMappingTable);
}

TEST_F(KcTable, FixedAnswers) {
    ubDefaultPaper = 5;
    ulTopMargin = 46;
    ulLeftMargin = 69;
    ulCheckInCount = 4;
    gul_feed_orientation = 1;
    const struct {
        int group, slot;
        KcArg arg, result;
    } kCases[] = {
        {kKcCommon, 5, 9, 4},           {kKcCommon, 8, 9, 9},
        {kKcSysInfoBootTime, 1, 9, 9},  {kKcSysInfoBootTime, 3, 9, 9},  {kKcSysInfoBootTime, 4, 9, 0},
        {kKcSysInfoBootTime, 5, 9, 1},  {kKcSysInfoRunTime, 0, 9, 0x1000000},
        {kKcSysInfoRunTime, 1, 9, 0x1000000}, {kKcSysInfoRunTime, 2, 9, 1},
        {kKcSysInfoRunTime, 3, 9, 9},   {kKcSysInfoRunTime, 4, 9, 0},   {kKcSysInfoRunTime, 14, 9, 5},
        {kKcImT, 3, 9, 9},              {kKcModelConfig, 0, 9, 16},     {kKcModelConfig, 1, 9, 2},
        {kKcModelConfig, 2, 9, 9},      {kKcModelConfig, 3, 9, 9},      {kKcMiscel, 0, 9, 9},
        {kKcMiscel, 1, 9, 0},           {kKcMiscel, 2, 9, 4},           {kKcMiscel, 3, 9, 4},
        {kKcMiscel, 6, 9, 46},          {kKcMiscel, 7, 9, 69},          {kKcMiscel, 8, 9, 9},
        {kKcMiscel, 9, 9, 9},           {kKcMiscel, 18, 9, 140},        {kKcPerm, 0, 9, 9},
        {kKcPerm, 1, 9, 0},             {kKcPerm, 2, 9, 9},             {kKcPerm, 3, 9, 0},
        {kKcPermFlash, 0, 9, 9},        {kKcDebug, 1, 9, 9},            {kKcDebug, 2, 9, 9},
        {kKcDebug, 5, 9, 0},            {kKcNewFs, 0, 9, 2},            {kKcNewFs, 13, 9, 9},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(KcCall(c.group, c.slot, c.arg), c.result) << c.group << "/" << c.slot;
    EXPECT_EQ(apfnRip_IF_KcCalls[10], nullptr);
    EXPECT_EQ(apfnRip_IF_KcCalls[12], nullptr);
    EXPECT_EQ(apfnRip_IF_KcCalls[kKcModelConfig][4], nullptr);
    EXPECT_EQ(apfnRip_IF_KcCalls[kKcPermFlash][7], nullptr);

    const U32* mm = reinterpret_cast<const U32*>(KcCall(kKcSysInfoBootTime, 0));
    EXPECT_EQ(mm[2], 0u);
    EXPECT_EQ(mm[3], 0xFFFF0000u);
    U32 a = 0, b = 0;
    EXPECT_EQ(KcCall(kKcMiscel, 5, &a, &b), 10);
    EXPECT_EQ(a, 100u);
    EXPECT_EQ(b, 1000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(KcCall(kKcMiscel, 4, 0)), "1000 page");
    EXPECT_STREQ(reinterpret_cast<const char*>(KcCall(kKcMiscel, 4, 1)), "1.00 01-01-2002");
    EXPECT_STREQ(reinterpret_cast<const char*>(KcCall(kKcMiscel, 4, 2)), "General Error");
    ulTopMargin = ulLeftMargin = ulCheckInCount = 0;
}

TEST_F(KcTable, BlockMemoryIsCountedAndReturnsToItsStart) {
    const U32 start = ul_remain_mem;
    const size_t arenaStart = ar_InUse();
    void* a = reinterpret_cast<void*>(KcCall(kKcCommon, 3, 10, 1));
    void* b = reinterpret_cast<void*>(KcCall(kKcCommon, 3, 64, 1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ar_Contains(a));
    std::memset(a, 0xAB, 640);
    EXPECT_EQ(ul_remain_mem, start + 74 * 64);
    EXPECT_GE(ul_max_mem, start + 74 * 64);
    KcCall(kKcCommon, 4, a, 10);
    EXPECT_EQ(ul_remain_mem, start + 64 * 64);
    KcCall(kKcCommon, 4, b, 64);
    KcCall(kKcCommon, 4, nullptr, 5);   // none is ignored
    EXPECT_EQ(ul_remain_mem, start);
    EXPECT_GE(ul_max_mem, start + 74 * 64);
    EXPECT_EQ(ar_InUse(), arenaStart);

    ar_SetLimit(ar_InUse() + 64 * 64);   // the platform refuses: none, nothing counted
    EXPECT_EQ(KcCall(kKcCommon, 3, 65, 1), 0);
    EXPECT_EQ(KcCall(kKcCommon, 3, -1, 1), 0);
    EXPECT_EQ(ul_remain_mem, start);
    ar_SetLimit(0);
}

TEST_F(KcTable, ResourceStoreFiles) {
    TempDir store;
    store.Write("FMU.dat", "0123456789");
    std::snprintf(uba_fmu_path, sizeof uba_fmu_path, "%s/", store.path().c_str());

    FILE* f = nullptr;
    ASSERT_EQ(KcCall(kKcNewFs, 2, "FMU.dat", 1, &f), 1);
    ASSERT_NE(f, nullptr);
    U32 size = 0;
    EXPECT_EQ(KcCall(kKcNewFs, 25, f, &size), 1);
    EXPECT_EQ(size, 10u);

    U8 buffer[32] = {};
    U32 got = 99;
    EXPECT_EQ(KcCall(kKcNewFs, 4, f, buffer, 4, &got), 4);   // a whole read
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(KcCall(kKcNewFs, 4, f, buffer, 20, &got), 6);  // more than is left: out is the count
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
    EXPECT_EQ(KcCall(kKcNewFs, 4, f, buffer, 20, &got), 0);  // nothing left
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(KcCall(kKcNewFs, 3, f), 1);

    U32 volume = 7;
    EXPECT_EQ(KcCall(kKcNewFs, 15, &volume), 1);
    EXPECT_EQ(volume, 0u);
}

TEST_F(KcTable, ResourceNamesThatLeaveTheStoreAreRefused) {
    TempDir root;
    std::filesystem::create_directory(root / "store");
    std::filesystem::create_directory(root / "store" / "sub");
    root.Write("secret", "x");
    root.Write("store/sub/inner", "x");
    root.Write("store/a..b", "x");
    std::snprintf(uba_fmu_path, sizeof uba_fmu_path, "%s/store/", root.path().c_str());
    const char* const kRefused[] = {"../secret", "sub/inner", "/etc/passwd", "..", "a..b", ""};
    for (const char* name : kRefused) {
        FILE* f = reinterpret_cast<FILE*>(1);
        EXPECT_EQ(KcCall(kKcNewFs, 2, name, 1, &f), 0) << name;
        EXPECT_EQ(f, nullptr) << name;
    }
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(KcCall(kKcNewFs, 2, "missing.pcl", 1, &f), 0);
    EXPECT_EQ(f, nullptr);
}

TEST_F(KcTable, FontRomIsLoadedOnceIntoTheArena) {
    TempDir dir;
    std::string rom = std::string("\x01\x00\x00\xFF", 4) + std::string(1000, 'r');
    std::snprintf(uba_font_file, sizeof uba_font_file, "%s", dir.Write("rom.bin", rom).c_str());

    const U8* image = reinterpret_cast<const U8*>(KcCall(kKcSysInfoBootTime, 2));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(ar_Contains(image));
    EXPECT_EQ(Get_U32(image), 0xFF000001u);
    EXPECT_EQ(ulFontRomSize, rom.size());
    EXPECT_EQ(ar_Ptr(ulFontRomAddress, ulFontRomSize), image);
    EXPECT_EQ(std::memcmp(image, rom.data(), rom.size()), 0);
    std::filesystem::remove(dir / "rom.bin");   // a later call does not read again
    EXPECT_EQ(reinterpret_cast<const U8*>(KcCall(kKcSysInfoBootTime, 2)), image);
}

TEST_F(KcTable, AMissingOrShortFontRomGivesNone) {
    TempDir dir;
    const struct {
        std::string path;
        const char* message;
    } kCases[] = {
        {(dir / "absent.bin").string(), "The Font Rom is not opened."},
        {dir.Write("short.bin", "\x01\x00").string(), "The Font SIZE is wrong."},
        {dir.path().string(), "Error: Get File Size"},
    };
    for (const auto& c : kCases) {
        Rip_ResetFontRom();
        std::snprintf(uba_font_file, sizeof uba_font_file, "%s", c.path.c_str());
        StdoutCapture out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(KcCall(kKcSysInfoBootTime, 2), 0) << c.path;
        const std::string text = out.Take() + testing::internal::GetCapturedStderr();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(ulFontRomAddress, 0u);
        EXPECT_EQ(ulFontRomSize, 0u);
    }
}

TEST_F(KcTable, NormalExitCallsBackAndEndsTheJob) {
    static int called = 0;
    static void* seen = nullptr;
    RipExitCallback callback = [](void* argument) {
        ++called;
        seen = argument;
    };
    static bool released = false;
    pfnRip_ReleaseColourTables = [] { released = true; };
    ulCheckInCount = 3;
    int token = 0;
    StdinFeed in("<ripAck>OK</ripAck>\n");
    StdoutCapture out;
    KcCall(kKcCommon, 6, callback, &token, 0);
    EXPECT_EQ(out.Take(),
              "<ripEndOfJob><reason>Normal</reason><totalPages>3</totalPages><skipPages>0</skipPages>"
              "<elapsedTime>0</elapsedTime></ripEndOfJob>\n");
    EXPECT_EQ(called, 1);
    EXPECT_EQ(seen, &token);
    EXPECT_TRUE(released);
    pfnRip_ReleaseColourTables = nullptr;
    ulCheckInCount = 0;
}

TEST_F(KcTable, ImageRunsTheExecutorWithAnArenaAddress) {
    const U32 list = ar_Alloc(64);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(KcCall(kKcImT, 0, list), 0);
    ar_Free(list, 64);
}

}  // namespace
