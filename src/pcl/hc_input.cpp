#include "pcl/hc_input.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/fontrom_layout.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "host/kc_table.hpp"
#include "host/rip_bridge.hpp"

namespace {

// Counts the bytes of buffer 1 that a fill wrote, for the power-on restore.
void NoteFill(const U8* buffer, U32 filled) {
    const U8* const first = HcInput.ubInputBuffer1;
    if (buffer < first || buffer >= first + kInputBufferSize) return;
    const U32 end = U32(std::min<size_t>(size_t(buffer - first) + filled, kInputBufferSize));
    HcInput.filledBytes = std::max(HcInput.filledBytes, end);
}

bool InMemoryMode() {
    return EmuEntry.ulFontList == kModeMemoryData || EmuEntry.ulFontList == kModeMemoryData2;
}
bool ReportInput() { return Endcode.Handle == kEndReport; }

// Refills buffer 1 from the platform; returns only with bytes in it.
void Refill() {
    // A cancel that arrived while the last fill was parsed ends the job before more is asked;
    // the bytes used of that fill are still reported.
    if (Endcode.slIntStatus != 0) JumpHandleStart(kEndCancel);
    HcInput.slReadCount = 0;
    HcInput.stPCL5eBuf.current = HcInput.stPCL5eBuf.buffer1;
    HcInput.stPCL5eBuf.left = U32(GetSegment(HcInput.stPCL5eBuf.buffer1, kInputBufferSize));
}

// Takes n bytes from a counted memory source (replay file, report text, in-memory data). A source
// that runs out ends the job (or the replay) with its code; no byte beyond its count is read.
void TakeCounted(const U8*& next, U32& count, U8* destination, U32 n, void (*exhausted)()) {
    while (n != 0) {
        if (count == 0) exhausted();
        const U32 take = std::min(n, count);
        if (destination) {
            std::memcpy(destination, next, take);
            destination += take;
        }
        next += take;
        count -= take;
        n -= take;
    }
}

[[noreturn]] void ReplayEnded() { JumpFmuHandleStart(kEndNormal); }
[[noreturn]] void ReportEnded() { JumpHandleStart(kEndReport); }
[[noreturn]] void MemoryDataEnded() { JumpHandleStart(kEndExit); }

// Reads or skips n bytes of whatever source is current; destination nullptr skips.
void TakeBytes(U8* destination, U32 n) {
    if (EmuEntry.ubCheckFMU)
        return TakeCounted(HcInput.pubOutBufferParseData, HcInput.outBufferSize, destination, n, ReplayEnded);
    if (InMemoryMode()) {
        const U8* next = HcInput.stPCL5eBuf.current;
        TakeCounted(next, HcInput.stPCL5eBuf.left, destination, n, MemoryDataEnded);
        HcInput.stPCL5eBuf.current = const_cast<U8*>(next);
        return;
    }
    if (ReportInput())
        return TakeCounted(HcInput.pubFontListBuffer, HcInput.ulFontListDataCount, destination, n,
                           ReportEnded);
    // Host channel: across as many fills as it takes.
    while (n != 0) {
        if (HcInput.stPCL5eBuf.left == 0) Refill();
        const U32 take = std::min(n, HcInput.stPCL5eBuf.left);
        if (destination) {
            std::memcpy(destination, HcInput.stPCL5eBuf.current, take);
            destination += take;
        }
        HcInput.stPCL5eBuf.current += take;
        HcInput.stPCL5eBuf.left -= take;
        HcInput.slReadCount += S32(take);
        n -= take;
    }
}

}  // namespace

U8 hc_GetC() {
    if (EmuEntry.ubCheckFMU || InMemoryMode() || ReportInput()) [[unlikely]] {
        U8 byte;
        TakeBytes(&byte, 1);
        return byte;
    }
    if (HcInput.stPCL5eBuf.left == 0) [[unlikely]]
        Refill();
    ++HcInput.slReadCount;
    --HcInput.stPCL5eBuf.left;
    return *HcInput.stPCL5eBuf.current++;
}

U32 hc_Peek(const U8** bytes) {
    if (EmuEntry.ubCheckFMU) {
        *bytes = HcInput.pubOutBufferParseData;
        return HcInput.outBufferSize;
    }
    if (ReportInput() && !InMemoryMode()) {
        *bytes = HcInput.pubFontListBuffer;
        return HcInput.ulFontListDataCount;
    }
    *bytes = HcInput.stPCL5eBuf.current;
    return HcInput.stPCL5eBuf.left;
}

void pio_BulkC(U8* destination, U32 n) { TakeBytes(destination, n); }

void hc_PrcGetS(U32 mode, U8* buffer, U32 count) { TakeBytes(mode == 1 ? buffer : nullptr, count); }

S32 GetSegment(U8* buffer, U32 size) {
    const KcArg r = KcCall(KcCommon::GetDataStream, buffer, size);
    if (r > 0) {
        const U32 filled = U32(std::min<KcArg>(r, size));
        NoteFill(buffer, filled);
        return S32(filled);
    }
    switch (r) {
        case kRipDataEnd: JumpHandleStart(kEndOfData);
        case kRipDataResume: JumpHandleStart(kEndResume);
        case kRipDataReturn: JumpHandleStart(kEndReturn);
        case kRipDataReportEnd: JumpHandleStart(kEndReport);
        case kRipDataCancel: JumpHandleStart(kEndCancel);
        default: JumpHandleStart(kEndNormal);  // kRipDataNormalEnd, -3 and below -6
    }
}

void SetBlockCnt(S32 count) {
    KcCall(KcCommon::ProcessLastData, count);
    HcInput.stPCL5eBuf.left = 0;
    HcInput.slReadCount = 0;
}

// ---- Font ROM ----

namespace {

// Offsets of the HP-GL/2 data from the arc font: the stick font and the round discs.
constexpr U32 kStickFromArc = fontrom::kStickFontOffset - fontrom::kArcFontOffset;
constexpr U32 kDiscFromArc = fontrom::kDiscOffset - fontrom::kArcFontOffset;

// The 32-bit word at a ROM address, or 0 when the word does not lie in the image.
U32 RomWord(U32 address) {
    if (!hc_InFontRom(address, 4)) return 0;
    return Get_U32(ar_Ptr(address, 4));
}

// The address `offset` bytes into the ROM image when `bytes` from there lie in it, else 0.
U32 RomAddress(U32 base, U32 offset, U32 bytes) {
    if (base == 0) return 0;
    const uint64_t address = uint64_t(base) + offset;
    if (address > 0xFFFFFFFFu || !hc_InFontRom(U32(address), bytes)) return 0;
    return U32(address);
}

}  // namespace

bool hc_InFontRom(U32 address, U32 bytes) {
    if (HcInput.FontStartAddress == 0 || address < HcInput.FontStartAddress) return false;
    const uint64_t end = uint64_t(address) + bytes;
    return end <= uint64_t(HcInput.FontStartAddress) + HcInput.FontRomSize;
}

U32 SearchFontAddress() {
    // The platform loads the file whole into the job arena and keeps its size beside it.
    const U8* image = reinterpret_cast<const U8*>(KcCall(KcSysInfoBootTime::InstalledFontAddress));
    const U32 size = KcTable.ulFontRomSize;
    HcInput.FontRomSize = 0;
    const bool inArena = image != nullptr && size >= 4 && ar_Contains(image) && ar_Contains(image + size - 1);
    if (!inArena || Get_U32(image) != fontrom::kTagBitmapFont) {
        std::fprintf(stderr, "PCL5e : no valid font ROM image; the job runs without resident fonts.\n");
        return 0;
    }
    HcInput.FontRomSize = size;
    return ar_Addr(image);
}

U32 SearchHPGLFont() {
    const U32 address = RomAddress(HcInput.FontStartAddress, fontrom::kArcFontOffset, 4);
    return address != 0 && RomWord(address) == fontrom::kArcMarker ? address : 0;
}

void hc_SetFontRom(U32 base) {
    HcInput.FontStartAddress = base;
    if (base == 0) HcInput.FontRomSize = 0;
    HcInput.FontOffset = SearchHPGLFont();
}

U32 GetFontAddress() { return HcInput.FontStartAddress; }
U32 GetHebrewFontAddress() { return HcInput.FontHebrewStartAddress; }
U32 GetHebrewSecFontAddress() { return HcInput.FontHebrewSecStartAddress; }
U32 GetOcrFontAddress() { return HcInput.FontOcrStartAddress; }
U32 GetArabicFontAddress() { return HcInput.FontArabicStartAddress; }

U32 GetEuroFontAddress() {
    for (const U32 offset : {fontrom::kEuroProbe1, fontrom::kEuroProbe2}) {
        const U32 address = RomAddress(HcInput.FontStartAddress, offset, 4);
        if (address != 0 && RomWord(address) == fontrom::kEuroTag) return address;
    }
    // A block without the Euro tag: the font scan then finds no Euro font.
    return HcInput.FontStartAddress;
}

U32 GetArcOffset() { return HcInput.FontOffset; }
U32 GetStickOffset() { return HcInput.FontOffset ? RomAddress(HcInput.FontOffset, kStickFromArc, 4) : 0; }
U32 GetRJOffset() { return HcInput.FontOffset ? RomAddress(HcInput.FontOffset, kDiscFromArc, 4) : 0; }
U32 GetFontverOffset() { return RomAddress(HcInput.FontStartAddress, fontrom::kFontVersionOffset, 4); }

// ---- Object-list kernel calls ----

U8 KcCall_Zul_StartPage(KcArg a, KcArg b, KcArg c) { return U8(KcCall(KcCommon::Zul_StartPage, a, b, c)); }

KcArg KcCall_Zul_QueueBand(KcArg band, KcArg data, KcArg bytes, KcArg colour, KcArg last) {
    return KcCall(KcCommon::Zul_QueueBand, band, data, bytes, colour, last);
}

namespace {

// The power-on state. The two input buffers are nearly all of it and a job writes a few bytes of
// them, so only what fills wrote of buffer 1 is cleared (buffer 2 is never written); every other
// field's initialiser is zero (the tests check it), so they are cleared as bytes.
void hc_FreshInput() {
    static_assert(std::is_trivially_copyable_v<HcInputState> && std::is_standard_layout_v<HcInputState>);
    std::memset(HcInput.ubInputBuffer1, 0, HcInput.filledBytes);
    U8* const state = reinterpret_cast<U8*>(&HcInput);
    constexpr size_t kBuffersFrom = offsetof(HcInputState, ubInputBuffer1);
    constexpr size_t kBuffersTo = offsetof(HcInputState, ubInputBuffer2) + kInputBufferSize;
    std::memset(state, 0, kBuffersFrom);
    std::memset(state + kBuffersTo, 0, sizeof(HcInputState) - kBuffersTo);
}

}  // namespace

const ModuleHooks kHooks("hc_input", {
    FRESH_HOOK_BY_KEEPING(HcInput, hc_FreshInput, offsetof(HcInputState, ubInputBuffer1)),
});
