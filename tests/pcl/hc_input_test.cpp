/*
 * Drives the PCL input layer from a scripted host and checks three things: the bytes delivered,
 * the count reported back, and the jump that ends a read when its source runs dry. Tests queue
 * replies in the host script, read through hc_GetC, pio_BulkC or hc_PrcGetS, then look at the
 * global HcInput state and the script's log. The later tests build font ROM images in the job
 * arena, find them with SearchFontAddress and hand the result to SetFontAddress, after which the
 * getters report offsets. Since all this state is global, the fixture sets it before a test and
 * clears it afterwards.
 */
#include "pcl/hc_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/fontrom_layout.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "base/uev.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/kc_table.hpp"
#include "pcl/job/emu_entry.hpp"
#include "support/kc_script.hpp"

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        kc_.Install();
        // Nothing is left to read at the start, so the first read of a test has to go to its
        // source.
        HcInput.stPCL5eBuf = {HcInput.ubInputBuffer2, HcInput.ubInputBuffer1, HcInput.ubInputBuffer2, 0, 0};
        HcInput.slReadCount = 0;
        EmuEntry.ulFontList = kModeNormal;
        Endcode.Handle = 0;
        EmuEntry.ubCheckFMU = 0;
        Endcode.slIntStatus = 0;
    }
    void TearDown() override {
        Kcall.pfaOsCall = nullptr;
        Endcode.Handle = 0;
        EmuEntry.ubCheckFMU = 0;
        EmuEntry.ulFontList = kModeNormal;
        HcInput.FontStartAddress = 0;
        HcInput.FontRomSize = 0;
        KcTable.ulFontRomSize = 0;
        // The record is a member of the fixture and dies with it, while this pointer is global and
        // would dangle into the next test.
        UevRecord.pstUEV = nullptr;
        ar_Destroy();
    }

    static std::string Read(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(hc_GetC());
        return s;
    }
    // Runs f and returns the code of the Jump it throws. An exception of another type is not
    // caught and fails the test, so the check covers the jump's type as well as its code.
    template <class Jump = HandleStartJump, class F>
    static S32 JumpCode(F f) {
        try {
            f();
        } catch (const Jump& jump) {
            return jump.code;
        }
        // Reached only when f returns without jumping.
        return -1000;
    }

    KcScript kc_;
    U8 record_[64] = {};  // the job record the interpreter is given, for as long as the test runs
};

// The copy takes the 4 bytes left of the first fill (EFGH) and 6 of the second, which leaves 4 of
// its 10.
TEST_F(InputTest, BulkCopyCarriesOnIntoTheNextFill) {
    kc_.replies = {"ABCDEFGH", "0123456789"};
    EXPECT_EQ(Read(4), "ABCD");
    U8 out[10];
    pio_BulkC(out, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 10), "EFGH012345");
    // The count covers the latest fill only: 6, not the 14 bytes read in all.
    EXPECT_EQ(HcInput.slReadCount, 6);
    EXPECT_EQ(HcInput.stPCL5eBuf.left, 4u);
    EXPECT_EQ(kc_.dataRequests, 2);
}

TEST_F(InputTest, SkipAndCopyThroughThePayloadHook) {
    kc_.replies = {"ABCD", "EFGHIJ"};
    // A first argument of 0 skips and needs no destination. The 7 bytes cross a fill: ABCD, then
    // EFG of the next reply, so H is the fourth byte used there.
    hc_PrcGetS(0, nullptr, 7);
    EXPECT_EQ(Read(1), "H");
    EXPECT_EQ(HcInput.slReadCount, 4);
    U8 out[2];
    hc_PrcGetS(1, out, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "IJ");
    // Reporting the 6 used bytes to the host also drops the rest of the buffer and zeroes the
    // count, so the same bytes cannot be reported twice.
    SetBlockCnt(HcInput.slReadCount);
    EXPECT_EQ(kc_.rewinds, (std::vector<KcArg>{6}));
    EXPECT_EQ(HcInput.slReadCount, 0);
    EXPECT_EQ(HcInput.stPCL5eBuf.left, 0u);
}

// The power-on restore clears only what fills wrote of the buffers: after a job's fills, with every
// other field changed, the state reads as one made anew, byte for byte.
TEST_F(InputTest, FreshStateEqualsANewOneAfterFills) {
    const std::string shortFill(100, 'a'), longFill(5000, 'b');
    kc_.replies = {shortFill, longFill, shortFill};
    U8 out[5100];
    pio_BulkC(out, 5100);  // the second fill reaches byte 5000 of buffer 1, the third only 100
    HcInput.stPCL5eBuf.current = HcInput.ubInputBuffer2 + 7;
    HcInput.slReadCount = -3;
    HcInput.pubFontListBuffer = out;
    HcInput.ulFontListDataCount = 9;
    HcInput.FontRomSize = 12345;
    HcInput.ArabicExist = 1;
    HcInput.FontOffset = 77;
    hk_Run(HookEvent::kFresh);
    const auto made = std::make_unique<HcInputState>();
    const U8* now = reinterpret_cast<const U8*>(&HcInput);
    const U8* fresh = reinterpret_cast<const U8*>(made.get());
    // The comparison spans the whole object, so any byte changed above that the kFresh hooks fail
    // to restore is caught here.
    EXPECT_TRUE(std::equal(now, now + sizeof(HcInputState), fresh));
}

// After 4 of the 10 bytes the script has nothing more to give, and pio_BulkC leaves by the jump
// instead of returning a short copy.
TEST_F(InputTest, EmptyRefillEndsTheJobEvenInsideABulkCopy) {
    kc_.replies = {"ABCD"};
    U8 out[10];
    EXPECT_EQ(JumpCode([&] { pio_BulkC(out, 10); }), kEndOfData);
}

TEST_F(InputTest, DataStatusesBecomeEndCodes) {
    const std::pair<KcArg, S32> kCases[] = {
        {0, kEndOfData},  {-1, kEndNormal}, {-2, kEndResume}, {-3, kEndNormal},    {-4, kEndReturn},
        {-5, kEndReport}, {-6, kEndCancel}, {-7, kEndNormal}, {-1000, kEndNormal},
    };
    // GetSegment is called directly so that each status is the very first answer. Statuses without
    // an end code of their own, such as -7 and -1000, fall back to kEndNormal.
    for (const auto& [status, code] : kCases) {
        kc_.replies = {status};
        EXPECT_EQ(JumpCode([] { GetSegment(HcInput.ubInputBuffer1, kInputBufferSize); }), code) << status;
    }
}

TEST_F(InputTest, CountedSourcesDeliverExactlyTheirBytes) {
    // Report text: N bytes, then the job ends with code 8; a copy never reads past the text.
    const std::vector<U8> report = {'X', 'Y', 'Z'};
    // This handle value makes reads come from the report text instead of the host. It must be
    // cleared before the next source is tried.
    Endcode.Handle = kEndReport;
    HcInput.pubFontListBuffer = report.data();
    HcInput.ulFontListDataCount = 3;
    EXPECT_EQ(Read(3), "XYZ");
    EXPECT_EQ(JumpCode([] { hc_GetC(); }), kEndReport);
    // Reading used up both the pointer and the count, so both are set again for the bulk copy.
    HcInput.pubFontListBuffer = report.data();
    HcInput.ulFontListDataCount = 3;
    U8 out[5];
    EXPECT_EQ(JumpCode([&] { pio_BulkC(out, 5); }), kEndReport);
    // Asking for 5 bytes of 3 must stop the unsigned count at zero, not wrap it.
    EXPECT_EQ(HcInput.ulFontListDataCount, 0u);
    Endcode.Handle = 0;

    // Replay of a stored resource: its end leaves the replay, not the job.
    const std::vector<U8> replay = {'r', 's'};
    EmuEntry.ubCheckFMU = 1;
    HcInput.pubOutBufferParseData = replay.data();
    HcInput.outBufferSize = 2;
    EXPECT_EQ(Read(2), "rs");
    // A replay ends with a jump type of its own, so a handler for the job's HandleStartJump does
    // not take it for the end of the job.
    EXPECT_EQ(JumpCode<FmuHandleStartJump>([] { hc_GetC(); }), kEndNormal);
    EmuEntry.ubCheckFMU = 0;

    // In-memory data: its end is the end of the job.
    U8 memory[] = {'m', 'n'};
    // This source has no pointer of its own: it reads through the ordinary buffer's current and
    // left fields, and running out gives kEndExit where an empty host reply gives kEndOfData.
    EmuEntry.ulFontList = kModeMemoryData;
    HcInput.stPCL5eBuf.current = memory;
    HcInput.stPCL5eBuf.left = 2;
    EXPECT_EQ(Read(2), "mn");
    EXPECT_EQ(JumpCode([] { hc_GetC(); }), kEndExit);
    EXPECT_EQ(kc_.dataRequests, 0);
}

TEST_F(InputTest, CancelEndsTheJobBeforeMoreDataIsAsked) {
    kc_.replies = {"AB", "CD"};
    EXPECT_EQ(Read(2), "AB");
    // Both bytes of the fill are used, so the next read would need a refill. The cancel is seen
    // first, and "CD" is never requested.
    Endcode.slIntStatus = kCancelled;
    EXPECT_EQ(JumpCode([] { hc_GetC(); }), kEndCancel);
    EXPECT_EQ(HcInput.slReadCount, 2);  // the bytes used of the last fill are still reported
    EXPECT_EQ(kc_.dataRequests, 1);
    Endcode.slIntStatus = 0;
}

// ---- Font ROM ----

std::vector<U8> Rom(size_t size, U32 firstWord) {
    std::vector<U8> rom(size, 0);
    // An image shorter than 4 bytes has no room for the tag word and stays all zero.
    if (size >= 4) Put_U32(rom.data(), firstWord);
    return rom;
}

// Loads an image the way the platform does: whole, into the job arena, its size kept beside it.
const U8* LoadRom(const std::vector<U8>& image) {
    // Set before the empty check, so that an empty image also replaces the size left by the
    // previous case.
    KcTable.ulFontRomSize = U32(image.size());
    if (image.empty()) return nullptr;
    U8* rom = ar_Ptr(ar_Alloc(U32(image.size())), image.size());
    std::memcpy(rom, image.data(), image.size());
    return rom;
}

TEST_F(InputTest, MissingOrShortRomLeavesNoResidentFontData) {
    struct Case {
        const char* what;
        std::vector<U8> image;
        bool present;
    };
    const Case kCases[] = {
        {"no image", {}, false},
        {"two bytes", Rom(2, 0), false},
        {"wrong tag", Rom(64, 0x12345678), false},
        {"tag only", Rom(16, fontrom::kTagBitmapFont), true},
    };
    // An image outside the job arena cannot be named by the records that point into it.
    const std::vector<U8> onHeap = Rom(16, fontrom::kTagBitmapFont);
    kc_.fontRom = onHeap.data();
    KcTable.ulFontRomSize = 16;
    EXPECT_EQ(SearchFontAddress(), 0u);

    // SetFontAddress reads the default typeface from this record, so it must be in place before
    // the loop.
    UevRecord.pstUEV = record_;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        kc_.fontRom = LoadRom(c.image);
        const U32 base = SearchFontAddress();
        EXPECT_EQ(base != 0, c.present);
        SetFontAddress(base);
        EXPECT_EQ(GetFontAddress(), base);
        // Even the accepted 16-byte image ends long before these blocks, and a block the image
        // does not reach is reported as 0.
        EXPECT_EQ(GetArcOffset(), 0u);
        EXPECT_EQ(GetStickOffset(), 0u);
        EXPECT_EQ(GetRJOffset(), 0u);
        EXPECT_EQ(GetFontverOffset(), 0u);
        EXPECT_EQ(GetEuroFontAddress(), base);  // no Euro block
        if (base) {
            EXPECT_EQ(Get_U32(ar_Ptr(base, 4)), fontrom::kTagBitmapFont);
        }
    }
}

TEST_F(InputTest, RomAddressesAreFoundWhereTheImageReaches) {
    constexpr U32 kHpgl = 0x252544;
    struct Case {
        const char* what;
        U32 size;
        bool stick, discs;
    };
    // The sizes sit on the limits. Discs start at kHpgl + 0x8000: 4 bytes there are enough, 2 are
    // not. The last image stops exactly where the stick font would begin, so neither block is
    // found.
    const Case kCases[] = {
        {"whole", kHpgl + 0x8000 + 4, true, true},
        {"ends inside the disc block", kHpgl + 0x8000 + 2, true, false},
        {"ends before the stick font", kHpgl + 0x6000, false, false},
    };
    UevRecord.pstUEV = record_;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<U8> rom = Rom(c.size, fontrom::kTagBitmapFont);
        Put_U32(&rom[kHpgl], 760);
        // With this word in place GetEuroFontAddress returns base + 0xF2E00; the 16-byte image of
        // the previous test gives plain base.
        Put_U32(&rom[0xF2E00], 0xFF000009);
        // Images stay in the arena until TearDown. Three of about 2.4 MB each fit easily in its 64
        // MB.
        kc_.fontRom = LoadRom(rom);
        const U32 base = SearchFontAddress();
        ASSERT_NE(base, 0u);
        SetFontAddress(base);
        EXPECT_EQ(GetArcOffset(), base + kHpgl);
        EXPECT_EQ(GetStickOffset(), c.stick ? base + kHpgl + 0x6000 : 0u);
        EXPECT_EQ(GetRJOffset(), c.discs ? base + kHpgl + 0x8000 : 0u);
        EXPECT_EQ(GetFontverOffset(), base + 0xEC500);
        EXPECT_EQ(GetEuroFontAddress(), base + 0xF2E00);
    }
}

TEST_F(InputTest, DefaultTypefaceChoosesTheMasterSymbolSetTable) {
    UevRecord.pstUEV = record_;
    // Byte 41 of the record holds the typeface. The values lie on both sides of the switches, 6
    // against 7 and 44 against 45.
    for (const U8 typeface : {7, 10, 43, 44}) {
        record_[41] = typeface;
        // An address of 0 is enough here: the table is chosen even when there is no font ROM.
        SetFontAddress(0);
        EXPECT_EQ(SsMapping.gMasterSymbolSets, gMasternewSymbolSets_newArabic) << int(typeface);
    }
    for (const U8 typeface : {0, 6, 45, 97}) {
        record_[41] = typeface;
        SetFontAddress(0);
        EXPECT_EQ(SsMapping.gMasterSymbolSets, gMasternewSymbolSets_oldArabic) << int(typeface);
    }
}

}  // namespace
