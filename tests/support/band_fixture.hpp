// Shared set-up of the band tests: a fresh arena, a kernel-call table whose block calls use the
// arena and whose Rip_RunGEU runs the executor, display lists built by hand, band images with
// guard bytes around them, and a page end that assembles the bands as the page hand-over does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "host/band_painter.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "support/kc_double.hpp"
#include "support/page_digest.hpp"

namespace bandtest {

inline U32 gGeuRuns = 0;

inline U8* At(U32 address, U32 bytes = 1) { return ar_Ptr(address, bytes); }

// Arena bytes holding a copy of data; the address is a multiple of 64.
inline U32 Place(const std::vector<U8>& data) {
    const U32 a = ar_Alloc(U32(data.size() ? data.size() : 1));
    if (!data.empty()) std::memcpy(At(a, U32(data.size())), data.data(), data.size());
    return a;
}

// Orders assembled by hand, in the byte format of band/dl_orders.hpp.
struct Orders {
    std::vector<U8> b;
    Orders& U8s(std::initializer_list<U8> v) {
        b.insert(b.end(), v);
        return *this;
    }
    Orders& P16(U32 v) { return U8s({U8(v), U8(v >> 8)}); }
    Orders& P32(U32 v) { return U8s({U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24)}); }
    Orders& Op(U8 op) { return U8s({op}); }
    Orders& Dbmap(U32 pitch, U32 start, U32 end) {
        return Op(kDlSetDbmap).P16(pitch).P32(end / 4).P32(start / 4);
    }
    Orders& Sbmap(U32 pitch) { return Op(kDlSetSbmap).P16(pitch); }
    Orders& Pbmap(U32 w, U32 h, U32 address) { return Op(kDlSetPbmap).P16(w).P16(h).P32(address / 4); }
    Orders& Rop(U8 op, U8 rop) { return U8s({op, rop}); }
    Orders& Blit(U8 op, U32 d, U32 w, U32 h) { return Op(op).P32(d).P16(w).P16(h); }
    Orders& B56(U32 d, U32 w, U32 h) { return Blit(kDlBlt2bD, d, w, h); }
    Orders& B58(U32 d, U32 w, U32 h, U32 px, U32 py) { return Blit(kDlBlt2bPD, d, w, h).P16(px).P16(py); }
    Orders& B73(U32 d, U32 w, U32 h, U8 fb, U32 src) { return Blit(kDlBlt2bSD, d, w, h).U8s({fb}).P32(src); }
    Orders& B75(U32 d, U32 w, U32 h, U8 fb, U32 src, U32 px, U32 py) {
        return Blit(kDlBlt2bSPD, d, w, h).U8s({fb}).P32(src).P16(px).P16(py);
    }
    Orders& B77(U32 d, U32 w, U32 h, U8 fb, U32 src, U32 pitch, U32 desc) {
        return Blit(kDlBlt2bXD, d, w, h).U8s({fb}).P32(src).P16(pitch).P16(desc);
    }
    Orders& B79(U32 d, U32 w, U32 h, U8 fb, U32 src, U32 pitch, U32 desc, U32 px, U32 py) {
        return Blit(kDlBlt2bXPD, d, w, h).U8s({fb}).P32(src).P16(pitch).P16(desc).P16(px).P16(py);
    }
    Orders& S20(U32 d, U32 table) { return Op(kDlSl2bD).P32(d).P32(table / 2); }
    Orders& S22(U32 d, U32 px, U32 py, U32 table) {
        return Op(kDlSl2bPD).P32(d).P16(px).P16(py).P32(table / 2);
    }
    // The list in the arena, ended by a stop.
    U32 Commit() const {
        std::vector<U8> bytes = b;
        bytes.push_back(kDlStop);
        return Place(bytes);
    }
};

// A 1-bit image of `rows` rows of `pitch` bits in the arena, with guard bytes on both sides.
struct TestImage {
    static constexpr U32 kGuard = 64;
    static constexpr U8 kGuardByte = 0xA5;
    U32 pitch = 0, rows = 0, bytes = 0, block = 0, start = 0;

    TestImage(U32 pitchBits, U32 rowCount) : pitch(pitchBits), rows(rowCount) {
        bytes = (U32((U64(pitch) * rows + 7) / 8) + 3) & ~3u;
        block = ar_Alloc(bytes + 2 * kGuard);
        start = block + kGuard;
        std::memset(At(block, bytes + 2 * kGuard), kGuardByte, bytes + 2 * kGuard);
        std::memset(Data(), 0, bytes);
    }
    U8* Data() const { return At(start, bytes); }
    U32 End() const { return start + bytes; }
    U32 Pixel(U64 x, U64 y) const {
        const U64 bit = y * pitch + x;
        return (Data()[bit >> 3] >> (7 - (bit & 7))) & 1u;
    }
    std::vector<U8> Copy() const { return {Data(), Data() + bytes}; }
    void Load(const std::vector<U8>& v) const { std::memcpy(Data(), v.data(), bytes); }
    bool GuardsIntact() const {
        const U8* all = At(block, bytes + 2 * kGuard);
        for (U32 i = 0; i < kGuard; ++i)
            if (all[i] != kGuardByte || all[kGuard + bytes + i] != kGuardByte) return false;
        return true;
    }
    // Row y as '0'/'1' characters, pixels x0 to x0 + n - 1.
    std::string Row(U32 y, U32 x0, U32 n) const {
        std::string s;
        for (U32 x = x0; x < x0 + n; ++x) s += char('0' + Pixel(x, y));
        return s;
    }
};

// Bits as a byte string, most significant bit first ("1011" -> 0xB0).
inline std::vector<U8> BitsToBytes(const std::string& bits, U32 padBytes = 0) {
    std::vector<U8> out((bits.size() + 7) / 8 + padBytes, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] |= U8(0x80 >> (i % 8));
    return out;
}

// The band store, writers and executor on a fresh arena and page.
class BandTest : public ::testing::Test {
protected:
    static constexpr U16 kBandWidth = 256;

    void SetUp() override {
        current = this;
        ar_Create(size_t(256) << 20);
        sb_ResetJobState();
        gGeuRuns = 0;
        // The real table, counting the runs of the executor.
        kc_.Override(KcImT::RunGEU, [](KcArg list, KcArg, KcArg, KcArg, KcArg) {
            ++gGeuRuns;
            IRSWGEU_Render(U32(list));
            return KcArg(0);
        });
        kc_.Install();
        McVar.rop3 = 252;  // the ROP3 of power-up
        SetPage(kBandWidth, kBandWidth, 10 * 128, 10);
        sb_Initial();
        // No early execution unless a test lowers the thresholds.
        SbBandstore.ulUsedMemoryThreshold = SbBandstore.ulTotalMemoryThreshold = 0xFFFFFFFFu;
    }
    void TearDown() override {
        ar_SetLimit(0);
        sb_ResetJobState();
        ar_Destroy();
    }

    KcDouble kc_;

    // The band count of the page geometry that the platform gave.
    static void SetBandCount(U32 bands) {
        crp_AllocPageRecords();
        *SbBandstore.pulBandNumber = bands;
    }
    static void SetPage(U16 bandWidth, S16 printableWidth, S16 printableHeight, U32 bands) {
        sb_InitFlexBandWidth(bandWidth);
        McVar.printableWidth = printableWidth;
        McVar.printableHeight = printableHeight;
        SetBandCount(bands);
    }

    // The orders of one band's chain, in order, without the jumps between blocks.
    static std::vector<std::vector<U8>> BandOrders(U32 band) {
        std::vector<std::vector<U8>> out;
        U32 at = sb_BandHead(band) & ~1u;
        while (at) {
            const U8* p = At(at, 1);
            const U8 op = *p;
            if (op == kDlStop) break;
            const U32 size = uwaByteSizeGpOd[op];
            const U8* o = At(at, size);
            if (op == kDlJump) {
                at = Get_U32(o + 1);
                continue;
            }
            out.emplace_back(o, o + size);
            at += size;
        }
        return out;
    }
    static std::vector<std::vector<U8>> DrawingOrders(U32 band) {
        std::vector<std::vector<U8>> out;
        for (auto& o : BandOrders(band))
            if (dl_IsDrawingOpcode(o[0])) out.push_back(o);
        return out;
    }

    // Runs a list with the prologue of the page assembly onto an image of one band.
    static void ExecuteOnto(U32 head, U32 start, U32 end) {
        Orders prologue;
        prologue.Op(kDlNop)
            .Dbmap(SbBandstore.uwBandWidth, start, end)
            .Rop(kDlBoolD, 255)
            .Op(kDlNop)
            .Op(kDlJump)
            .P32(head & ~1u);
        const U32 list = prologue.Commit();
        IRSWGEU_Render(list);
        ar_Free(list, U32(prologue.b.size() + 1));
    }

    // Ends the page as the page end and the page assembly do: every band executed, each band's
    // image placed (with what its list still holds drawn over it), the bands and the page
    // released, the next page started. Returns the page image, bands one after another.
    std::vector<U8> EndPage() {
        const U32 bands = sb_EndPage();
        const U32 bandBytes = U32(SbBandstore.uwBandWidth) * 16;
        SpPageMemory page;
        page.kcTable = Kcall.pfaOsCall;
        page.bandCount = bands;
        page.bandList = SbBandstore.pubMultiBandList;
        page.headerTable = Get_pstCurrent();
        InitMmVariable();
        std::vector<U8> plane(size_t(bands) * bandBytes, 0);
        const U32 scratch = ar_Alloc(bandBytes);
        for (U32 b = 0; b < bands; ++b) {
            const U8* table = At(SbBandstore.pastPageImage, kSbPageImageWords * 4);
            const U32 image = Get_U32(table + 4 * (kPiAddress + b));
            const U32 size = Get_U32(table + 4 * (kPiSize + b));
            std::memset(At(scratch, bandBytes), 0, bandBytes);
            if (image) {
                EXPECT_EQ(Get_U32(table + 4 * (kPiKind + b)), 1u);
                EXPECT_EQ(size, bandBytes);
                std::memcpy(At(scratch, bandBytes), At(image, size), size);
                ar_Free(image, size);
            }
            const U32 head = page.bandList ? Get_U32(At(page.bandList, 4 * kMaxBands) + 4 * b) : 0;
            if (head) ExecuteOnto(head, scratch, scratch + bandBytes);
            std::memcpy(plane.data() + size_t(b) * bandBytes, At(scratch, bandBytes), bandBytes);
            sp_ReleaseBandOf(page, b, nullptr);
        }
        ar_Free(scratch, bandBytes);
        sp_ReleasePageOf(page, nullptr);
        ++pagesEnded;
        sb_InitPage();
        reset_CountOrder();
        MmMemory.CheckOverflow = 0;
        if (testsupport::PageDigestsOn())
            testsupport::RecordPageDigest("band-page", SbBandstore.uwBandWidth, int(plane.size() * 8 / SbBandstore.uwBandWidth),
                                          testsupport::Fnv1a(plane.data(), plane.size()));
        return plane;
    }
    static U32 PlanePixel(const std::vector<U8>& plane, U32 x, U32 y) {
        const U64 bit = U64(y) * SbBandstore.uwBandWidth + x;
        return (plane[bit >> 3] >> (7 - (bit & 7))) & 1u;
    }

    U32 pagesEnded = 0;

    // Block requests that eject the page once, as block memory does when it runs out: the
    // armed request ends the page (kept in ejectedPage) and then succeeds with CheckOverflow 1.
    static inline BandTest* current = nullptr;
    bool ejectArmed = false;
    std::vector<U8> ejectedPage;
    static void* EjectingReqBlk(U32 units) {
        BandTest* t = current;
        if (t->ejectArmed && sb_DataExist()) {
            t->ejectArmed = false;
            t->ejectedPage = t->EndPage();
            void* p = mm_ReqBlk(units);
            MmMemory.CheckOverflow = 1;
            return p;
        }
        return mm_ReqBlk(units);
    }
    void ArmEject() {
        SbBandstore.sb_pfnReqBlk = EjectingReqBlk;
        ejectArmed = true;
    }
};

}  // namespace bandtest
