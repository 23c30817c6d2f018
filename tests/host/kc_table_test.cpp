/*
 * Checks the table of functions that the platform offers, mostly by calling its slots as a client
 * would. KcCall takes a slot, finds its group in the table that Kcall.pfaOsCall points to, and
 * passes on up to five arguments; results, even pointers, come back as the integer KcArg. The
 * slots answer from shared globals: JobRecord for paper, margins and trays, Startup for paths, and
 * ::KcTable for counts, memory and the font image. Tests therefore store what a slot reads before
 * calling it, and clear it afterwards where later tests could see it.
 */
#include "host/kc_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/fatal.hpp"
#include "base/geometry.hpp"
#include "host/job_record.hpp"
#include "host/startup.hpp"
#include "support/call_trace.hpp"
#include "support/host_channel.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::StdinFeed;
using testsupport::StdoutCapture;
using testsupport::TempDir;

// Has the same name as the global table, so the tests write ::KcTable to reach the global and not
// this class.
class KcTable : public ::testing::Test {
protected:
    // Installed afresh for each test, because one of them sets the pointer to null.
    void SetUp() override { Kcall.pfaOsCall = apfnRip_IF_KcCalls; }
    // These settings live in globals and would otherwise change the paper sizes and files that a
    // later test sees.
    void TearDown() override {
        JobRecord.ubWide_A4 = 0;
        JobRecord.ubDefaultPaper = 0;
        Startup.uba_fmu_path[0] = '\0';
        Startup.uba_font_file[0] = '\0';
    }
};

// Every slot of the group that the platform serves holds an operation, those it leaves empty
// none; a slot with no name answers with its first argument.
template <KcSlot Slot>
void ExpectGroupLayout(std::initializer_list<Slot> named) {
    const KcGroup group = apfnRip_IF_KcCalls[KcGroupOf<Slot>::id];
    // A failed ASSERT leaves only this function, not the test that called it, so the groups after
    // this one are still checked.
    ASSERT_NE(group, nullptr);
    for (int s = 0; s < KcGroupOf<Slot>::size; ++s) {
        if (s >= KcGroupOf<Slot>::served) {
            EXPECT_EQ(group[s], nullptr) << KcGroupOf<Slot>::id << "/" << s;
            continue;
        }
        ASSERT_NE(group[s], nullptr) << KcGroupOf<Slot>::id << "/" << s;
        const bool isNamed = std::any_of(named.begin(), named.end(), [s](Slot n) { return int(n) == s; });
        if (!isNamed) {
            // Named slots are not called here, since they may need real arguments. The others must
            // hand back the 9 they are given.
            EXPECT_EQ(group[s](9, 0, 0, 0, 0), 9) << KcGroupOf<Slot>::id << "/" << s;
        }
    }
}

// The width is the paper's width less the margins, rounded up to a multiple of 32: 4900 / 32 =
// 153.1, so 154 * 32 = 4928. Bands are 128 lines high and a started band counts as a whole one:
// 8200 / 128 = 64.06 gives 65, while 6400 / 128 is exactly 50.
TEST_F(KcTable, BandGeometryAt600Dpi) {
    const struct {
        const char* what;
        U32 paper;
        U8 wideA4;
        U16 customWidth, customLength;
        U16 width;
        U32 count;
    } kCases[] = {
        {"Letter", 0, 0, 0, 0, 4928, 50},            // 2 x 2550 - 200 = 4900; 6400 lines
        {"Legal", 1, 0, 0, 0, 4928, 65},             // 8200 lines: 64 bands and a part
        {"A4", 2, 0, 0, 0, 4768, 54},                // 4760 -> 4768; 6814 lines
        {"wide A4", 2, 1, 0, 0, 4832, 54},           // 4960 - 136 = 4824 -> 4832
        {"A4R wide length", 23, 1, 0, 0, 6816, 38},  // 4960 - 136 = 4824 lines
        {"custom", 21, 0, 5000, 7000, 4800, 54},     // sizes in dots as given: 4800, 6800 lines
        {"custom exact", 21, 0, 4832, 6600, 4640, 50},
        {"beyond the table", 60, 0, 0, 0, 4928, 50},  // measured as Letter
    };
    for (const auto& c : kCases) {
        JobRecord.ubWide_A4 = c.wideA4;
        // Both are in and out: a custom paper (21) passes its size in through them, and the band's
        // width and height come back in the same variables. They have to be set again before each
        // call.
        U16 width = c.customWidth, height = c.customLength;
        U32 count = 0;
        EXPECT_EQ(KcCall(KcCommon::PageInfo, c.paper, kResolutionCode, &width, &height, &count), 0) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, 128) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

// Paper 0 throughout, so just the resolution changes. Codes 0, 1, 3 and 10 use bands of 64 lines,
// the others 128. Codes 30 and 31 share a width but differ in lines: 12800 / 128 = 100 bands
// against 6400 / 128 = 50.
TEST_F(KcTable, BandGeometryAtOtherResolutions) {
    const struct {
        U32 code;
        U16 width, height;
        U32 count;
    } kCases[] = {
        {0, 1728, 64, 18},  // fax: 1100 lines / 64 = 17, remainder against 21
        {1, 1728, 64, 35},  // 2200 lines
        {3, 2464, 64, 50},  // 2450 -> 2464; 3200 lines / 64
        {10, 2464, 64, 50},
        {30, 9824, 128, 100},  // 9800 -> 9824; 12800 lines / 128, no remainder against 256
        {31, 9824, 128, 50},   // 6400 lines / 128
        {99, 4928, 128, 50},   // unknown codes are measured as 20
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

// Papers 16, 17, 18 and 28 are overwritten in the caller's record with the default paper, here 2.
// Other codes and the second word stay as they were.
TEST_F(KcTable, SupportInfoReplacesTheLargePapers) {
    JobRecord.ubDefaultPaper = 2;
    const std::pair<U32, U32> kCases[] = {{16, 2}, {17, 2}, {18, 2}, {28, 2}, {19, 19}, {0, 0}, {21, 21}};
    for (const auto& [code, result] : kCases) {
        U32 record[2] = {code, 20};
        KcCall(KcCommon::GetSupportInfo, record);
        EXPECT_EQ(record[0], result) << code;
        EXPECT_EQ(record[1], 20u);
    }
}

TEST_F(KcTable, TrayMap) {
    // 0xFF is also the answer for numbers outside the table, so 255, 1000 and -1 look just like
    // tray 2, which has no mapping. 254 is the last index that is looked up.
    std::memset(JobRecord.TrayMappingTable, 0xFF, sizeof JobRecord.TrayMappingTable);
    JobRecord.TrayMappingTable[1] = 3;
    JobRecord.TrayMappingTable[254] = 7;
    const std::pair<KcArg, KcArg> kCases[] = {{1, 3},      {2, 0xFF},    {254, 7},
                                              {255, 0xFF}, {1000, 0xFF}, {-1, 0xFF}};
    for (const auto& [tray, result] : kCases) EXPECT_EQ(KcCall(KcMiscel::GetTrayMaped, tray), result) << tray;
    std::memset(JobRecord.TrayMappingTable, 0, sizeof JobRecord.TrayMappingTable);
}

// The argument is 9, so a slot that merely returns its argument shows as 9. The stored values come
// back as 5 from GetDefaultPaperSize, 46 and 69 from the margins, and 4 from both counts.
TEST_F(KcTable, FixedAnswers) {
    JobRecord.ubDefaultPaper = 5;
    JobRecord.ulTopMargin = 46;
    JobRecord.ulLeftMargin = 69;
    ::KcTable.ulCheckInCount = 4;
    Startup.gul_feed_orientation = 1;
    // The slots are called while this array is being built, so the globals above must be set
    // before it. The loop below only compares.
    const struct {
        const char* what;
        KcArg result, expected;
    } kCases[] = {
        {"AutoParserEntry", KcCall(KcCommon::AutoParserEntry, 9), 4},
        {"InstalledInterpreter", KcCall(KcSysInfoBootTime::InstalledInterpreter, 9), 9},
        {"InstalledTrayInfo", KcCall(KcSysInfoBootTime::InstalledTrayInfo, 9), 9},
        {"ResolutionInfo", KcCall(KcSysInfoBootTime::ResolutionInfo, 9), 0},
        {"InstalledDuplexKit", KcCall(KcSysInfoBootTime::InstalledDuplexKit, 9), 1},
        {"MMAvailMem", KcCall(KcSysInfoRunTime::MMAvailMem, 9), 0x1000000},
        {"MMLargestBlock", KcCall(KcSysInfoRunTime::MMLargestBlock, 9), 0x1000000},
        {"InstalledPaperInfo", KcCall(KcSysInfoRunTime::InstalledPaperInfo, 9), 1},
        {"DotCountFreq", KcCall(KcSysInfoRunTime::DotCountFreq, 9), 9},
        {"FixedOverlay", KcCall(KcSysInfoRunTime::FixedOverlay, 9), 0},
        {"GetDefaultPaperSize", KcCall(KcSysInfoRunTime::GetDefaultPaperSize, 9), 5},
        {"RunSPLCodec", KcCall(KcImT::RunSPLCodec, 9), 9},
        {"ReadModelID", KcCall(KcModelConfig::ReadModelID, 9), 16},
        {"ReadModelName", KcCall(KcModelConfig::ReadModelName, 9), 2},
        {"WriteModelName", KcCall(KcModelConfig::WriteModelName, 9), 9},
        {"WriteDIDString", KcCall(KcModelConfig::WriteDIDString, 9), 9},
        {"RespondMAC", KcCall(KcMiscel::RespondMAC, 9), 9},
        {"PrintFooter", KcCall(KcMiscel::PrintFooter, 9), 0},
        {"GetCheckInCount", KcCall(KcMiscel::GetCheckInCount, 9), 4},
        {"GetCompleteCount", KcCall(KcMiscel::GetCompleteCount, 9), 4},
        {"GetTopMargin", KcCall(KcMiscel::GetTopMargin, 9), 46},
        {"GetLeftMargin", KcCall(KcMiscel::GetLeftMargin, 9), 69},
        {"OutString", KcCall(KcMiscel::OutString, 9), 9},
        {"OutChar", KcCall(KcMiscel::OutChar, 9), 9},
        {"GetFMUType", KcCall(KcMiscel::GetFMUType, 9), 140},
        {"PermSetPermanentBlk", KcCall(KcPerm::PermSetPermanentBlk, 9), 9},
        {"PermGetPermanentStartBlk", KcCall(KcPerm::PermGetPermanentStartBlk, 9), 0},
        {"PermReleasePermanentBlk", KcCall(KcPerm::PermReleasePermanentBlk, 9), 9},
        {"PermCheckPermanentBlk", KcCall(KcPerm::PermCheckPermanentBlk, 9), 0},
        {"TimerStart", KcCall(KcDebug::TimerStart, 9), 9},
        {"TimerStop", KcCall(KcDebug::TimerStop, 9), 9},
        {"GetBandType", KcCall(KcDebug::GetBandType, 9), 0},
        {"FMUSupport", KcCall(KcNewFs::FMUSupport, 9), 2},
        {"VolumeInfo", KcCall(KcNewFs::VolumeInfo, 9), 9},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.result, c.expected) << c.what;

    const U32* mm = reinterpret_cast<const U32*>(KcCall(KcSysInfoBootTime::MMInfo));
    EXPECT_EQ(mm[2], 0u);
    EXPECT_EQ(mm[3], 0xFFFF0000u);
    U32 a = 0, b = 0;
    EXPECT_EQ(KcCall(KcMiscel::GetSelfTestInfo, &a, &b), 10);
    EXPECT_EQ(a, 100u);
    EXPECT_EQ(b, 1000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(KcCall(KcMiscel::GetSelfTestString, 0)), "1000 page");
    EXPECT_STREQ(reinterpret_cast<const char*>(KcCall(KcMiscel::GetSelfTestString, 1)), "1.00 01-01-2002");
    EXPECT_STREQ(reinterpret_cast<const char*>(KcCall(KcMiscel::GetSelfTestString, 2)), "General Error");
    // TearDown does not touch these three, so the test clears them itself.
    JobRecord.ulTopMargin = JobRecord.ulLeftMargin = ::KcTable.ulCheckInCount = 0;
}

TEST_F(KcTable, LayoutOfTheGroups) {
    // These two groups are missing as a whole, so a caller may not index into them without a
    // check.
    EXPECT_EQ(apfnRip_IF_KcCalls[10], nullptr);
    EXPECT_EQ(apfnRip_IF_KcCalls[12], nullptr);
    using C = KcCommon;
    // The lists name the slots that do more than return their argument. Giving a slot a real
    // operation means adding it here, or the check with 9 would call it.
    ExpectGroupLayout<C>({C::GetDataStream, C::ProcessLastData, C::PageCheckIn, C::AllocBlock, C::FreeBlock,
                          C::AutoParserEntry, C::NotifyNormalExit, C::PageInfo, C::GetSupportInfo,
                          C::Zul_StartPage, C::Zul_QueueBand, C::CreateSMADataBuffer, C::GetKernVirtAddr,
                          C::ReleaseSMADataBuffer});
    using B = KcSysInfoBootTime;
    ExpectGroupLayout<B>({B::MMInfo, B::InstalledFontAddress, B::ResolutionInfo, B::InstalledDuplexKit});
    using R = KcSysInfoRunTime;
    ExpectGroupLayout<R>({R::MMAvailMem, R::MMLargestBlock, R::InstalledPaperInfo, R::FixedOverlay,
                          R::GetTimerTick, R::GetDefaultPaperSize});
    ExpectGroupLayout<KcImT>({KcImT::RunGEU, KcImT::RunCODEC, KcImT::RunRSH});
    ExpectGroupLayout<KcModelConfig>({KcModelConfig::ReadModelID, KcModelConfig::ReadModelName});
    ExpectGroupLayout<KcLUT>(
        {KcLUT::GetGammaCorrectionTable, KcLUT::GetHalftoneTable, KcLUT::GetColorMatchingTable});
    using M = KcMiscel;
    ExpectGroupLayout<M>({M::PrintFooter, M::GetCheckInCount, M::GetCompleteCount, M::GetSelfTestString,
                          M::GetSelfTestInfo, M::GetTopMargin, M::GetLeftMargin, M::GetTrayMaped,
                          M::GetFMUType});
    ExpectGroupLayout<KcPerm>({KcPerm::PermGetPermanentStartBlk, KcPerm::PermCheckPermanentBlk});
    // No name at all: the slots served in this group all just return their argument.
    ExpectGroupLayout<KcPermFlash>({});
    using D = KcDebug;
    ExpectGroupLayout<D>({D::DebugPrintf, D::GetTimerTick, D::PutC, D::GetBandType});
    using F = KcNewFs;
    ExpectGroupLayout<F>({F::FMUSupport, F::Fopen, F::Fclose, F::Fread, F::GetVolume, F::FileSize});
}

// A slot the table leaves empty, and a call without a table, are fatal errors, never a jump into
// nowhere.
TEST_F(KcTable, EmptySlotsAndNoTableAreFatal) {
    // Three ways to miss: an empty slot in a group that exists, a group that is missing, and an
    // index one past the end of a group.
    EXPECT_THROW(KcSlotFn(apfnRip_IF_KcCalls, kKcPermFlash, 1), FatalError);
    EXPECT_THROW(KcSlotFn(apfnRip_IF_KcCalls, 10, 0), FatalError);
    EXPECT_THROW(KcSlotFn(apfnRip_IF_KcCalls, kKcCommon, KcGroupOf<KcCommon>::size), FatalError);
    Kcall.pfaOsCall = nullptr;
    EXPECT_THROW(KcCall(KcCommon::AutoParserEntry), FatalError);
}

TEST_F(KcTable, BlockMemoryIsCountedAndReturnsToItsStart) {
    // Despite its name this counts the bytes in use: it rises on allocation and falls on release.
    // Sizes are given in units of 64 bytes, so 10 and 64 units make 74 * 64 = 4736 bytes, and
    // releasing the 10 leaves 4096. The release takes the number of units again, so it must match
    // the allocation. ul_max_mem keeps the highest value and does not fall.
    const U32 start = ::KcTable.ul_remain_mem;
    const size_t arenaStart = ar_InUse();
    void* a = reinterpret_cast<void*>(KcCall(KcCommon::AllocBlock, 10, 1));
    void* b = reinterpret_cast<void*>(KcCall(KcCommon::AllocBlock, 64, 1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ar_Contains(a));
    std::memset(a, 0xAB, 640);
    EXPECT_EQ(::KcTable.ul_remain_mem, start + 74 * 64);
    EXPECT_GE(::KcTable.ul_max_mem, start + 74 * 64);
    KcCall(KcCommon::FreeBlock, a, 10);
    EXPECT_EQ(::KcTable.ul_remain_mem, start + 64 * 64);
    KcCall(KcCommon::FreeBlock, b, 64);
    KcCall(KcCommon::FreeBlock, nullptr, 5);  // none is ignored
    EXPECT_EQ(::KcTable.ul_remain_mem, start);
    EXPECT_GE(::KcTable.ul_max_mem, start + 74 * 64);
    EXPECT_EQ(ar_InUse(), arenaStart);

    // The limit leaves room for exactly 64 more units, so 65 is the smallest request that must
    // fail.
    ar_SetLimit(ar_InUse() + 64 * 64);  // the platform refuses: none, nothing counted
    EXPECT_EQ(KcCall(KcCommon::AllocBlock, 65, 1), 0);
    EXPECT_EQ(KcCall(KcCommon::AllocBlock, -1, 1), 0);
    EXPECT_EQ(::KcTable.ul_remain_mem, start);
    ar_SetLimit(0);
}

TEST_F(KcTable, ResourceStoreFiles) {
    TempDir store;
    store.Write("FMU.dat", "0123456789");
    // The path ends in a slash, with the file name to follow it.
    std::snprintf(Startup.uba_fmu_path, sizeof Startup.uba_fmu_path, "%s/", store.path().c_str());

    FILE* f = nullptr;
    ASSERT_EQ(KcCall(KcNewFs::Fopen, "FMU.dat", 1, &f), 1);
    ASSERT_NE(f, nullptr);
    U32 size = 0;
    EXPECT_EQ(KcCall(KcNewFs::FileSize, f, &size), 1);
    EXPECT_EQ(size, 10u);

    U8 buffer[32] = {};
    // Starts at 99 so that a call which leaves it alone would show. The return value is the number
    // of bytes read, while got holds the number asked for whenever something was read: with 6
    // bytes left, asking for 20 returns 6 and sets got to 20. Use the return value for the length.
    U32 got = 99;
    EXPECT_EQ(KcCall(KcNewFs::Fread, f, buffer, 4, &got), 4);  // a whole read
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(KcCall(KcNewFs::Fread, f, buffer, 20, &got), 6);  // more than is left: out is the count
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
    EXPECT_EQ(KcCall(KcNewFs::Fread, f, buffer, 20, &got), 0);  // nothing left
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(KcCall(KcNewFs::Fclose, f), 1);

    U32 volume = 7;
    EXPECT_EQ(KcCall(KcNewFs::GetVolume, &volume), 1);
    EXPECT_EQ(volume, 0u);
}

// A name with a slash or two dots in a row is refused, wherever they stand. The files secret,
// sub/inner and a..b do exist, so a failure to open them comes from the name and not from a
// missing file.
TEST_F(KcTable, ResourceNamesThatLeaveTheStoreAreRefused) {
    TempDir root;
    std::filesystem::create_directory(root / "store");
    std::filesystem::create_directory(root / "store" / "sub");
    root.Write("secret", "x");
    root.Write("store/sub/inner", "x");
    root.Write("store/a..b", "x");
    std::snprintf(Startup.uba_fmu_path, sizeof Startup.uba_fmu_path, "%s/store/", root.path().c_str());
    const char* const kRefused[] = {"../secret", "sub/inner", "/etc/passwd", "..", "a..b", ""};
    for (const char* name : kRefused) {
        // Not null beforehand, to show that a refused open clears the caller's pointer.
        FILE* f = reinterpret_cast<FILE*>(1);
        EXPECT_EQ(KcCall(KcNewFs::Fopen, name, 1, &f), 0) << name;
        EXPECT_EQ(f, nullptr) << name;
    }
    // An acceptable name without a file gives the same answer as a refused one, so the caller
    // cannot tell them apart.
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(KcCall(KcNewFs::Fopen, "missing.pcl", 1, &f), 0);
    EXPECT_EQ(f, nullptr);
}

TEST_F(KcTable, FontRomIsLoadedOnceIntoTheArena) {
    TempDir dir;
    // The length 4 is given because the literal holds zero bytes, at which the string would
    // otherwise end. The bytes 01 00 00 FF, low byte first, read as 0xFF000001 below.
    std::string rom = std::string("\x01\x00\x00\xFF", 4) + std::string(1000, 'r');
    std::snprintf(Startup.uba_font_file, sizeof Startup.uba_font_file, "%s",
                  dir.Write("rom.bin", rom).c_str());

    const U8* image = reinterpret_cast<const U8*>(KcCall(KcSysInfoBootTime::InstalledFontAddress));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(ar_Contains(image));
    EXPECT_EQ(Get_U32(image), 0xFF000001u);
    EXPECT_EQ(::KcTable.ulFontRomSize, rom.size());
    // The table keeps an arena address, not a pointer; ar_Ptr turns it back into the pointer that
    // the slot returned.
    EXPECT_EQ(ar_Ptr(::KcTable.ulFontRomAddress, ::KcTable.ulFontRomSize), image);
    EXPECT_EQ(std::memcmp(image, rom.data(), rom.size()), 0);
    std::filesystem::remove(dir / "rom.bin");  // a later call does not read again
    EXPECT_EQ(reinterpret_cast<const U8*>(KcCall(KcSysInfoBootTime::InstalledFontAddress)), image);
}

// An absent file, one that is too short and a directory each give 0 with a message of their own.
// Address and size stay 0, so no half-loaded image is left on record.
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
        ar_Destroy();  // a new arena: the image is asked for afresh
        ar_Create();
        std::snprintf(Startup.uba_font_file, sizeof Startup.uba_font_file, "%s", c.path.c_str());
        StdoutCapture out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(KcCall(KcSysInfoBootTime::InstalledFontAddress), 0) << c.path;
        // The two streams are joined, so the test does not depend on which of them carries the
        // message.
        const std::string text = out.Take() + testing::internal::GetCapturedStderr();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(::KcTable.ulFontRomAddress, 0u);
        EXPECT_EQ(::KcTable.ulFontRomSize, 0u);
    }
}

TEST_F(KcTable, NormalExitCallsBackAndEndsTheJob) {
    // Static, because a lambda without captures is needed to convert to a function pointer, and it
    // can reach only static variables.
    static int called = 0;
    static void* seen = nullptr;
    RipExitCallback callback = [](void* argument) {
        ++called;
        seen = argument;
    };
    CallTrace trace;
    ::KcTable.ulCheckInCount = 3;
    int token = 0;
    // The host's answer is queued before the call, so it is there when the end of the job is
    // reported.
    StdinFeed in("<ripAck>OK</ripAck>\n");
    StdoutCapture out;
    KcCall(KcCommon::NotifyNormalExit, callback, &token, 0);
    // The 3 pages reported are the check-in count set above.
    EXPECT_EQ(out.Take(),
              "<ripEndOfJob><reason>Normal</reason><totalPages>3</totalPages><skipPages>0</skipPages>"
              "<elapsedTime>0</elapsedTime></ripEndOfJob>\n");
    EXPECT_EQ(called, 1);
    EXPECT_EQ(seen, &token);
    // The colour tables are freed: gamma, then halftone, then colour matching.
    EXPECT_EQ(trace.calls(), (std::vector<std::string>{"ClearLoadingGammaTable", "ClearLoadingHalftoneTable",
                                                       "ClearLoadingColorTable"}));
}

TEST_F(KcTable, ImageRunsTheExecutorWithAnArenaAddress) {
    // The executor slot takes the 32-bit arena address itself, not a pointer. Address 0 means that
    // the allocation failed, and the block is released with the same 64 bytes.
    const U32 list = ar_Alloc(64);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(KcCall(KcImT::RunGEU, list), 0);
    ar_Free(list, 64);
}

}  // namespace
