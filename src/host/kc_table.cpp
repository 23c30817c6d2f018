// The kernel-call table and the platform services behind its slots.
#include "host/kc_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/trace.hpp"
#include "host/band_painter.hpp"
#include "host/common_if.hpp"
#include "host/ct_tables.hpp"
#include "host/datablock_if.hpp"
#include "host/job_record.hpp"
#include "host/objectlist_handover.hpp"
#include "host/page_handover.hpp"
#include "host/rip_bridge.hpp"
#include "host/rsh/rsh_driver.hpp"
#include "host/startup.hpp"
#include "platform/color_transform.hpp"
#include "platform/datablock.hpp"

namespace {

// Serves the interpreter's numbered platform calls. Each service takes five KcArg words, which
// hold integers or native pointers, and turns the latter back with ArgPtr, an unchecked cast.
// Group builds a table of function pointers for one call group at compile time, and
// apfnRip_IF_KcCalls lists those tables by group number. What has to last between calls, such as
// the page count, the block memory totals and the font image, sits in KcTable, while settings are
// read from JobRecord and Startup. Blocks have to be freed with the unit count they were allocated
// with, and Rip_NotifyNormalExit closes the job.
template <class T>
T* ArgPtr(KcArg a) {
    return reinterpret_cast<T*>(a);
}

// ---- Band geometry ----

struct PaperSize {
    U16 width, length;  // dots at 300 dpi
};

// Paper table by the interpreter's paper code; codes beyond it are measured as Letter.
constexpr PaperSize kPaperTable[] = {
    {2550, 3300}, {2550, 4200}, {2480, 3507}, {2175, 3150}, {2149, 3035}, {2078, 2952},  //  0- 5
    {1237, 2850}, {1162, 2250}, {1299, 2598}, {1913, 2704}, {1200, 1800}, {1346, 1913},  //  6-11
    {2550, 3900}, {1748, 2480}, {1650, 2550}, {1240, 1748}, {3300, 5100}, {3510, 4950},  // 12-17
    {3036, 4299}, {1182, 1749}, {1748, 2362}, {2550, 4200}, {3300, 2550}, {3507, 2480},  // 18-23
    {3035, 2149}, {2480, 1748}, {3150, 2175}, {2550, 1650}, {3684, 5703}, {2079, 2952},  // 24-29
    {2550, 4050}, {1087, 1950}, {1162, 2662}, {2550, 3300}, {2550, 3300}, {2550, 3300},  // 30-35
    {2550, 3300}, {2550, 3300}, {2550, 3300}, {2550, 3300}, {2550, 3300}, {2550, 3300},  // 36-41
    {3780, 5315}, {3189, 4606}, {2303, 3189}, {3600, 5400}, {2706, 3816}, {2952, 2078},  // 42-47
};

const PaperSize& PaperOf(U32 paper) {
    // The code is unsigned, so one test is enough: 47 is the last row, and 48 or more falls back
    // to row 0, 2550 by 3300 dots.
    return paper < std::size(kPaperTable) ? kPaperTable[paper] : kPaperTable[0];
}

struct Resolution {
    U32 code, xDpi, yDpi, bandHeight;
    bool fixedWidth;  // fax widths: 1728 bits whatever the paper
};

// Searched from the top by code, so the order of the rows is free as long as the codes stay
// unique. The bandHeight is only what Rip_PageInfo reports; CM_IF_GetFlexBandNum works out its own
// divisor from yDpi, so a changed height has to be followed up there.
constexpr Resolution kResolutions[] = {
    {0, 0, 100, 64, true},
    {1, 0, 200, 64, true},
    {2, 200, 400, 64, false},
    {3, 300, 300, 64, false},
    {10, 300, 300, 64, false},
    {4, 400, 400, 64, false},
    {kResolutionCode, kDpi, kDpi, kBandLines, false},
    {23, 600, 300, 64, false},
    {30, 1200, 1200, 128, false},
    {31, 1200, 600, 128, false},
};
constexpr U32 kFixedBandWidth = 1728;

// Gives nullptr for an unknown code; ResolutionOf is the variant with a fallback.
const Resolution* FindResolution(U32 code) {
    for (const Resolution& r : kResolutions)
        if (r.code == code) return &r;
    return nullptr;
}

// Codes not in the table are measured as the interpreter's own code.
const Resolution& ResolutionOf(U32 code) {
    const Resolution* r = FindResolution(code);
    // The second lookup is dereferenced unchecked, so the row for kResolutionCode has to stay in
    // kResolutions.
    return r ? *r : *FindResolution(kResolutionCode);
}

// ---- Group 0: Common ----

KcArg Rip_Dummy(KcArg a, KcArg, KcArg, KcArg, KcArg) { return a; }

KcArg Rip_GetDataStream(KcArg buffer, KcArg size, KcArg, KcArg, KcArg) {
    return RipBridge_If_GetDataStream(ArgPtr<U8>(buffer), S32(size));
}

// The consume block goes out only while gul_specfunc is 0; otherwise the call does nothing, and
// the interpreter gets 0 either way.
KcArg Rip_ProcessLastData(KcArg count, KcArg, KcArg, KcArg, KcArg) {
    if (Startup.gul_specfunc == 0) RipBridge_If_SendConsumeBlock(S32(count));
    return 0;
}

KcArg Rip_PageCheckInSlot(KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
    Rip_PageCheckIn(ArgPtr<void>(pcb));
    return 0;
}

// The limit keeps units times kArenaUnit inside a U32. Rip_AllocBlock and Rip_FreeBlock test
// against it before they narrow the argument.
constexpr KcArg kMaxBlockUnits = KcArg(0xFFFFFFFFu / kArenaUnit) - 1;

// Gives 0 for success and -1 for failure. Both output pointers have to be valid, since
// If_CreateSMADataBuffer clears them before it allocates.
KcArg Rip_CreateSMADataBuffer(KcArg size, KcArg address, KcArg handle, KcArg, KcArg) {
    return If_CreateSMADataBuffer(U32(size), ArgPtr<U8*>(address), ArgPtr<DataBlockHandle>(handle));
}

KcArg Rip_GetKernVirtAddr(KcArg handle, KcArg, KcArg, KcArg, KcArg) {
    return reinterpret_cast<KcArg>(DataBlock_If_GetKernVirtAddr(ArgPtr<DataBlock>(handle)));
}

// Closes first and releases second, both on the same handle. A buffer made without a handle is
// plain heap memory, which the close step frees by its address.
KcArg Rip_ReleaseSMADataBuffer(KcArg address, KcArg handle, KcArg, KcArg, KcArg) {
    If_CloseImageDataBuffer(ArgPtr<U8>(address), ArgPtr<DataBlock>(handle));
    DataBlock_If_ReleaseImageDataBuffer(ArgPtr<DataBlock>(handle));
    return 0;
}

// Turns a count of arena units into bytes and returns a native pointer, or 0 when the count is out
// of range or the arena gives no address. The totals are raised only after the allocation
// succeeded. ul_remain_mem grows with each block, so it counts bytes in use, and ul_max_mem keeps
// its highest value.
KcArg Rip_AllocBlock(KcArg units, KcArg, KcArg, KcArg, KcArg) {
    if (units < 0 || units > kMaxBlockUnits) return 0;
    const U32 bytes = U32(units) * kArenaUnit;
    const U32 address = ar_Alloc(bytes);
    if (!address) return 0;
    KcTable.ul_remain_mem += bytes;
    KcTable.ul_max_mem = std::max(KcTable.ul_max_mem, KcTable.ul_remain_mem);
    return reinterpret_cast<KcArg>(ar_Ptr(address, bytes));
}

// No size is kept with the block here, so the caller has to pass the unit count it allocated with;
// both the arena and the total rely on it. A null address or a count out of range changes nothing.
KcArg Rip_FreeBlock(KcArg address, KcArg units, KcArg, KcArg, KcArg) {
    if (!address || units < 0 || units > kMaxBlockUnits) return 0;
    const U32 bytes = U32(units) * kArenaUnit;
    ar_Free(ar_Addr(ArgPtr<void>(address)), bytes);
    // Subtracting at most the current total stops the unsigned counter from wrapping: with 100 in
    // use, freeing 300 leaves 0.
    KcTable.ul_remain_mem -= std::min(KcTable.ul_remain_mem, bytes);
    return 0;
}

KcArg Rip_AutoParserEntry(KcArg, KcArg, KcArg, KcArg, KcArg) { return 4; }

// Ends the job in a fixed order. An unfinished object-list page is closed and released first, then
// the callback runs if there is one, and only then does the end-of-job message take
// ulCheckInCount. The loaded tables and the CTS service go last.
KcArg Rip_NotifyNormalExit(KcArg callback, KcArg argument, KcArg reason, KcArg, KcArg) {
    Rip_Zul_AbandonPage();  // an object-list page whose bands did not all come (a cancel)
    if (callback) reinterpret_cast<RipExitCallback>(callback)(ArgPtr<void>(argument));
    RipBridge_If_SendEndJob(U32(reason), KcTable.ulCheckInCount, 0);
    TRACE_CALL(ClearLoadingGammaTable());
    TRACE_CALL(ClearLoadingHalftoneTable());
    TRACE_CALL(ClearLoadingColorTable());
    Tavilo_CloseCTSService();
    return 0;
}

KcArg Rip_PageInfoSlot(KcArg paper, KcArg code, KcArg width, KcArg height, KcArg count) {
    Rip_PageInfo(U32(paper), U32(code), ArgPtr<U16>(width), ArgPtr<U16>(height), ArgPtr<U32>(count));
    return 0;
}

// The record's first word is both question and answer: 16, 17, 18 or 28 is overwritten with the
// default paper, while other values are left as they were.
KcArg Rip_GetSupportInfo(KcArg record, KcArg, KcArg, KcArg, KcArg) {
    U32* r = ArgPtr<U32>(record);
    if (r && (r[0] == 16 || r[0] == 17 || r[0] == 18 || r[0] == 28)) r[0] = JobRecord.ubDefaultPaper;
    return 0;
}

// ---- Group 1: SysInfoBootTime ----

KcArg Rip_MMInfo(KcArg, KcArg, KcArg, KcArg, KcArg) {
    // Set on each call, so word 3 is right even if the state was cleared in between. The returned
    // address points into KcTable itself, not to a copy.
    KcTable.stRipMMInfo[3] = 0xFFFF0000u;
    return reinterpret_cast<KcArg>(KcTable.stRipMMInfo);
}

KcArg Rip_InstalledFontAddressSlot(KcArg, KcArg, KcArg, KcArg, KcArg) {
    return reinterpret_cast<KcArg>(Rip_InstalledFontAddress());
}

KcArg Rip_ResolutionInfo(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg Rip_InstalledDuplexKit(KcArg, KcArg, KcArg, KcArg, KcArg) { return 1; }

// ---- Group 2: SysInfoRunTime ----

KcArg Rip_MMAvailMem(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0x1000000; }

KcArg Rip_InstalledPaperInfo(KcArg paper, KcArg source, KcArg type, KcArg, KcArg) {
    // 255 means that no orientation is forced; only then is it worked out from paper, source and
    // type.
    if (Startup.gul_feed_orientation != 255) return KcArg(Startup.gul_feed_orientation);
    return KcArg(if_FeedOrientation(U32(paper), U32(source), U32(type)));
}

KcArg Rip_Zero(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg Rip_GetTimerTick(KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(Common_If_GetTickCount()); }
KcArg Rip_GetDefaultPaperSize(KcArg, KcArg, KcArg, KcArg, KcArg) { return JobRecord.ubDefaultPaper; }

// ---- Group 3: ImT ----

KcArg Rip_RunGEU(KcArg list, KcArg, KcArg, KcArg, KcArg) {
    // The list is narrowed to 32 bits instead of going through ArgPtr, so it must not be a native
    // pointer such as Rip_AllocBlock returns.
    IRSWGEU_Render(U32(list));
    return 0;
}

// No job path uses a band codec (band images stay raw).
KcArg Rip_RunCODEC(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }

// ---- Group 4: ModelConfig ----

KcArg Rip_ReadModelID(KcArg, KcArg, KcArg, KcArg, KcArg) { return 16; }
KcArg Rip_ReadModelName(KcArg, KcArg, KcArg, KcArg, KcArg) { return 2; }

// ---- Group 6: Miscel ----

KcArg Rip_GetCheckInCount(KcArg, KcArg, KcArg, KcArg, KcArg) { return KcTable.ulCheckInCount; }
// Pages completed: a page counts as printed once it is checked in.
KcArg Rip_GetCompleteCount(KcArg, KcArg, KcArg, KcArg, KcArg) { return KcTable.ulCheckInCount; }

// Indexes 0 and 1 have their own text, and other indexes share the last one. There is a single
// buffer, so the next call overwrites the text an earlier caller still points to.
KcArg Rip_GetSelfTestString(KcArg index, KcArg, KcArg, KcArg, KcArg) {
    std::snprintf(KcTable.text, sizeof KcTable.text, "%s",
                  index == 0   ? "1000 page"
                  : index == 1 ? "1.00 01-01-2002"
                               : "General Error");
    return reinterpret_cast<KcArg>(KcTable.text);
}

KcArg Rip_GetSelfTestInfo(KcArg a, KcArg b, KcArg, KcArg, KcArg) {
    if (a) *ArgPtr<U32>(a) = 100;
    if (b) *ArgPtr<U32>(b) = 1000;
    return 10;
}

KcArg Rip_GetTopMargin(KcArg, KcArg, KcArg, KcArg, KcArg) { return JobRecord.ulTopMargin; }
KcArg Rip_GetLeftMargin(KcArg, KcArg, KcArg, KcArg, KcArg) { return JobRecord.ulLeftMargin; }

KcArg Rip_GetTrayMaped(KcArg tray, KcArg, KcArg, KcArg, KcArg) {
    // The table has 255 entries, so tray 254 is the last one looked up; 255, like a negative tray,
    // gives 0xFF.
    if (tray < 0 || tray >= KcArg(std::size(JobRecord.TrayMappingTable))) return 0xFF;
    return JobRecord.TrayMappingTable[tray];
}

KcArg Rip_GetFMUType(KcArg, KcArg, KcArg, KcArg, KcArg) { return 140; }

// ---- Group 9: DEBUG ----

KcArg Rip_DebugPrintf(KcArg text, KcArg, KcArg, KcArg, KcArg) {
    // Written with fputs, so percent signs in the text are printed as they are and not read as
    // formats.
    if (text) std::fputs(ArgPtr<const char>(text), stderr);
    return 0;
}

KcArg Rip_PutC(KcArg character, KcArg, KcArg, KcArg, KcArg) {
    Common_If_PrintChar(int(character));
    return character;
}

// ---- Group 11: NEW_FS, the resource store ----

KcArg Rip_FMUSupport(KcArg, KcArg, KcArg, KcArg, KcArg) { return 2; }

// A resource name is a plain file name of the store folder: no folder part, no way out of it.
bool IsPlainStoreName(const char* name) {
    // The null test has to come before the string calls. Two dots are refused anywhere in the
    // name, so "a..b" fails as well as "..".
    return name && *name && !std::strchr(name, '/') && !std::strstr(name, "..");
}

// Hands the open stream over through handle, and the caller owns it until Rip_Fclose. Folder and
// name are joined without a separator, so uba_fmu_path has to end in one. With a null handle the
// call is a test for existence: the file is opened, closed again and 1 returned.
KcArg Rip_Fopen(KcArg name, KcArg, KcArg handle, KcArg, KcArg) {
    FILE** out = ArgPtr<FILE*>(handle);
    // Cleared before the first check, so a refused name or a failed open leaves a null stream,
    // which Rip_Fclose, Rip_Fread and Rip_FileSize accept.
    if (out) *out = nullptr;
    const char* file = ArgPtr<const char>(name);
    if (!IsPlainStoreName(file)) {
        std::fprintf(stderr, "PCL5e : Rip_Fopen - resource name \"%s\" refused\n", file ? file : "");
        return 0;
    }
    // Nothing is written to the store: read-only is enough.
    FILE* f = std::fopen((std::string(Startup.uba_fmu_path) + file).c_str(), "rb");
    if (!f) return 0;
    if (out)
        *out = f;
    else
        std::fclose(f);
    return 1;
}

KcArg Rip_Fclose(KcArg handle, KcArg, KcArg, KcArg, KcArg) {
    if (handle) std::fclose(ArgPtr<FILE>(handle));
    return 1;
}

// Returns the number of bytes read. A null handle or buffer, or a count of 0 or less, reads
// nothing and gives 0 in both results.
KcArg Rip_Fread(KcArg handle, KcArg buffer, KcArg count, KcArg readOut, KcArg) {
    size_t n = 0;
    if (handle && buffer && count > 0)
        n = std::fread(ArgPtr<U8>(buffer), 1, size_t(count), ArgPtr<FILE>(handle));
    if (readOut) *ArgPtr<U32>(readOut) = n > 0 ? U32(count) : 0;
    return KcArg(n);
}

KcArg Rip_GetVolume(KcArg volume, KcArg, KcArg, KcArg, KcArg) {
    if (volume) *ArgPtr<U32>(volume) = 0;
    return 1;
}

// Measures by seeking to the end and then goes back to the start, so the reading position is lost:
// ask for the size before the first Rip_Fread, not between two.
KcArg Rip_FileSize(KcArg handle, KcArg sizeOut, KcArg, KcArg, KcArg) {
    FILE* f = ArgPtr<FILE>(handle);
    U32* out = ArgPtr<U32>(sizeOut);
    if (out) *out = 0;
    if (!f || std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // The answer has to fit a U32, so a larger size is refused; sizeOut already holds 0 by then.
    if (size < 0 || size > long(0xFFFFFFFFu)) return 0;
    if (out) *out = U32(size);
    return 1;
}

// ---- The table ----

template <KcSlot Slot>
struct Served {
    Slot slot;
    KcFn fn;
};

// A group: the named operations in their slots, `Rip_Dummy` in every other slot the platform
// serves, nothing in the slots it leaves empty.
template <KcSlot Slot>
constexpr std::array<KcFn, KcGroupOf<Slot>::size> Group(std::initializer_list<Served<Slot>> served = {}) {
    std::array<KcFn, KcGroupOf<Slot>::size> group{};
    // Slots from served up to size are not touched here and stay null unless they are named.
    for (int i = 0; i < KcGroupOf<Slot>::served; ++i) group[i] = Rip_Dummy;
    // Has to run after the fill, so that a named operation replaces Rip_Dummy. The tables are
    // constexpr, so a slot number beyond the array fails to compile.
    for (const Served<Slot>& s : served) group[size_t(s.slot)] = s.fn;
    return group;
}

constexpr auto apfnRip_Brdg_Common = Group<KcCommon>({
    {KcCommon::GetDataStream, Rip_GetDataStream},
    {KcCommon::ProcessLastData, Rip_ProcessLastData},
    {KcCommon::PageCheckIn, Rip_PageCheckInSlot},
    {KcCommon::AllocBlock, Rip_AllocBlock},
    {KcCommon::FreeBlock, Rip_FreeBlock},
    {KcCommon::AutoParserEntry, Rip_AutoParserEntry},
    {KcCommon::NotifyNormalExit, Rip_NotifyNormalExit},
    {KcCommon::PageInfo, Rip_PageInfoSlot},
    {KcCommon::GetSupportInfo, Rip_GetSupportInfo},
    {KcCommon::Zul_StartPage, Rip_Zul_StartPage},
    {KcCommon::Zul_QueueBand, Rip_Zul_QueueBand},
    {KcCommon::CreateSMADataBuffer, Rip_CreateSMADataBuffer},
    {KcCommon::GetKernVirtAddr, Rip_GetKernVirtAddr},
    {KcCommon::ReleaseSMADataBuffer, Rip_ReleaseSMADataBuffer},
});
// Naming a served slot with Rip_Dummy gives the same result as leaving it out: the call returns
// its first argument.
constexpr auto apfnRip_Brdg_SysInfoBootTime = Group<KcSysInfoBootTime>({
    {KcSysInfoBootTime::MMInfo, Rip_MMInfo},
    {KcSysInfoBootTime::InstalledInterpreter, Rip_Dummy},
    {KcSysInfoBootTime::InstalledFontAddress, Rip_InstalledFontAddressSlot},
    {KcSysInfoBootTime::InstalledTrayInfo, Rip_Dummy},
    {KcSysInfoBootTime::ResolutionInfo, Rip_ResolutionInfo},
    {KcSysInfoBootTime::InstalledDuplexKit, Rip_InstalledDuplexKit},
});
// Free memory and largest block share one service and report a fixed 0x1000000 bytes, 16 MiB,
// whatever the arena holds.
constexpr auto apfnRip_Brdg_SysInfoRunTime = Group<KcSysInfoRunTime>({
    {KcSysInfoRunTime::MMAvailMem, Rip_MMAvailMem},
    {KcSysInfoRunTime::MMLargestBlock, Rip_MMAvailMem},
    {KcSysInfoRunTime::InstalledPaperInfo, Rip_InstalledPaperInfo},
    {KcSysInfoRunTime::DotCountFreq, Rip_Dummy},
    {KcSysInfoRunTime::FixedOverlay, Rip_Zero},
    {KcSysInfoRunTime::GetTimerTick, Rip_GetTimerTick},
    {KcSysInfoRunTime::GetDefaultPaperSize, Rip_GetDefaultPaperSize},
});
constexpr auto apfnRip_Brdg_ImT = Group<KcImT>({
    {KcImT::RunGEU, Rip_RunGEU},
    {KcImT::RunCODEC, Rip_RunCODEC},
    {KcImT::RunRSH, Rip_RunRSH},
    {KcImT::RunSPLCodec, Rip_Dummy},
});
constexpr auto apfnRip_Brdg_ModelConfig = Group<KcModelConfig>({
    {KcModelConfig::ReadModelID, Rip_ReadModelID},
    {KcModelConfig::ReadModelName, Rip_ReadModelName},
    {KcModelConfig::WriteModelName, Rip_Dummy},
    {KcModelConfig::WriteDIDString, Rip_Dummy},
});
constexpr auto apfnRip_Brdg_LUT = Group<KcLUT>({
    {KcLUT::GetGammaCorrectionTable, Rip_GetGammaCorrectionTable},
    {KcLUT::GetHalftoneTable, Rip_GetHalftoneTable},
    {KcLUT::GetColorMatchingTable, Rip_GetColorMatchingTable},
});
constexpr auto apfnRip_Brdg_Miscel = Group<KcMiscel>({
    {KcMiscel::RespondMAC, Rip_Dummy},
    {KcMiscel::PrintFooter, Rip_Zero},
    {KcMiscel::GetCheckInCount, Rip_GetCheckInCount},
    {KcMiscel::GetCompleteCount, Rip_GetCompleteCount},
    {KcMiscel::GetSelfTestString, Rip_GetSelfTestString},
    {KcMiscel::GetSelfTestInfo, Rip_GetSelfTestInfo},
    {KcMiscel::GetTopMargin, Rip_GetTopMargin},
    {KcMiscel::GetLeftMargin, Rip_GetLeftMargin},
    {KcMiscel::OutString, Rip_Dummy},
    {KcMiscel::OutChar, Rip_Dummy},
    {KcMiscel::GetTrayMaped, Rip_GetTrayMaped},
    {KcMiscel::GetFMUType, Rip_GetFMUType},
});
// Nothing is stored for this group: setting and releasing echo their first argument, and both
// queries answer 0.
constexpr auto apfnRip_Brdg_Perm = Group<KcPerm>({
    {KcPerm::PermSetPermanentBlk, Rip_Dummy},
    {KcPerm::PermGetPermanentStartBlk, Rip_Zero},
    {KcPerm::PermReleasePermanentBlk, Rip_Dummy},
    {KcPerm::PermCheckPermanentBlk, Rip_Zero},
});
constexpr auto apfnRip_Brdg_PermFlash = Group<KcPermFlash>();
constexpr auto apfnRip_Brdg_DEBUG = Group<KcDebug>({
    {KcDebug::DebugPrintf, Rip_DebugPrintf},
    {KcDebug::TimerStart, Rip_Dummy},
    {KcDebug::TimerStop, Rip_Dummy},
    {KcDebug::GetTimerTick, Rip_GetTimerTick},
    {KcDebug::PutC, Rip_PutC},
    {KcDebug::GetBandType, Rip_Zero},
});
constexpr auto apfnRip_Brdg_NEW_FS = Group<KcNewFs>({
    {KcNewFs::FMUSupport, Rip_FMUSupport},
    {KcNewFs::Fopen, Rip_Fopen},
    {KcNewFs::Fclose, Rip_Fclose},
    {KcNewFs::Fread, Rip_Fread},
    {KcNewFs::VolumeInfo, Rip_Dummy},
    {KcNewFs::GetVolume, Rip_GetVolume},
    {KcNewFs::FileSize, Rip_FileSize},
});

}  // namespace

// The position in this list is the group number, so the order must not change and the null entries
// have to keep their places.
const KcGroup apfnRip_IF_KcCalls[kKcGroupCount] = {
    apfnRip_Brdg_Common.data(),
    apfnRip_Brdg_SysInfoBootTime.data(),
    apfnRip_Brdg_SysInfoRunTime.data(),
    apfnRip_Brdg_ImT.data(),
    apfnRip_Brdg_ModelConfig.data(),
    apfnRip_Brdg_LUT.data(),
    apfnRip_Brdg_Miscel.data(),
    apfnRip_Brdg_Perm.data(),
    apfnRip_Brdg_PermFlash.data(),
    apfnRip_Brdg_DEBUG.data(),
    nullptr,
    apfnRip_Brdg_NEW_FS.data(),
    nullptr,
};

// ---- Band geometry ----

U16 CM_IF_GetFlexBandWidth(U32 paper, U16 customWidth, U32 xDpi, U32) {
    // Table sizes are dots at 300 dpi, so a whole factor scales them: 600 dpi gives 2 and 1200 dpi
    // gives 4.
    const S32 k = S32(xDpi / 300);
    // Taken once off the whole width: 200 dots at 600 dpi, or 136 for A4 with the wide setting.
    const S32 margin = (paper == kPaperA4 && JobRecord.ubWide_A4 == 1 ? 68 : 100) * k;
    // A custom width already counts dots at the page's own resolution, so only the margin is
    // scaled for it.
    const S32 width = paper == kPaperCustom ? S32(customWidth) : k * PaperOf(paper).width;
    const S32 printable = width - margin;
    // Rounded up to a multiple of 32 bits. Letter at 600 dpi: 2 * 2550 - 200 = 4900, which becomes
    // 4928.
    return U16((printable + 31) & ~31);
}

U32 CM_IF_GetFlexBandNum(U32 paper, U16 customLength, U32 yDpi) {
    const S32 k = S32(yDpi / 300);
    const S32 margin = (paper == kPaperA4R && JobRecord.ubWide_A4 == 1 ? 68 : 100) * k;
    const S32 length = PaperOf(paper).length;
    U16 printable;
    // Below 300 dpi k is 0, so table papers are scaled by a fraction instead and lose no margin:
    // 3300 dots become 1100 lines at 100 dpi and 2200 at 200 dpi.
    if (paper == kPaperCustom)
        printable = U16(customLength - margin);
    else if (yDpi == 100)
        printable = U16(length / 3);
    else if (yDpi == 200)
        printable = U16(2 * length / 3);
    else
        printable = U16(length * k - margin);

    U32 bands;
    // Keeps resolutions below 300 dpi away from the last branch, where k = 0 would make the
    // divisor zero.
    if (yDpi < 300)
        bands = printable / 64u;
    else if (yDpi == 1200 || yDpi == 2400 || yDpi == 3600 || yDpi == 4800)
        bands = printable / 128u;
    else
        bands = printable / U32(64 * k);
    // A partly filled last band counts as a whole one. At 600 dpi, Letter has 6400 lines and
    // exactly 50 bands of 128, while Legal has 8200 lines, 64 bands and 8 lines over, so 65.
    if (printable % ((64 * yDpi) / 300) != 0) ++bands;
    return bands;
}

void Rip_PageInfo(U32 paper, U32 resolutionCode, U16* width, U16* height, U32* count) {
    const Resolution& r = ResolutionOf(resolutionCode);
    // Width and height carry the custom size in and the band size out, so both have to be read
    // before either is overwritten.
    const U16 customWidth = width ? *width : 0;
    const U16 customLength = height ? *height : 0;
    // Rows with a fixed width hold 0 as xDpi and must not reach the width calculation.
    if (width)
        *width = r.fixedWidth ? U16(kFixedBandWidth) : CM_IF_GetFlexBandWidth(paper, customWidth, r.xDpi, 1);
    if (height) *height = U16(r.bandHeight);
    if (count) *count = CM_IF_GetFlexBandNum(paper, customLength, r.yDpi);
}

// ---- Font ROM ----

namespace {
}

// Loads the font image once per arena and afterwards answers from KcTable. The address belongs to
// the arena, so a new arena generation makes the old one invalid and causes a fresh load.
U8* Rip_InstalledFontAddress() {
    if (!ar_Exists()) ar_Create();
    if (KcTable.g_fontRomGeneration == ar_Generation())
        return ar_Ptr(KcTable.ulFontRomAddress, KcTable.ulFontRomSize);
    // Recorded before the attempt, so a failed load is not tried again in the same arena; address
    // and size then stay 0.
    KcTable.g_fontRomGeneration = ar_Generation();
    KcTable.ulFontRomAddress = KcTable.ulFontRomSize = 0;

    const int fd = open(Startup.uba_font_file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fputs("PCL5e : Rip_InstalledFontAddress - The Font Rom is not opened.\n", stderr);
        return nullptr;
    }
    struct stat st {};
    // Only a regular file has an st_size that can be relied on as its length.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fputs("Error: Get File Size", stdout);
        close(fd);
        return nullptr;
    }
    // The interpreter reads the image's first word: a shorter file is no font ROM.
    if (st.st_size < 4 || st.st_size > off_t(0xFFFFFFFFu - kArenaUnit)) {
        std::fputs("PCL5e : Rip_InstalledFontAddress - The Font SIZE is wrong.\n", stderr);
        close(fd);
        return nullptr;
    }
    // The narrowing loses nothing, because the range test above has already refused sizes beyond a
    // U32.
    const U32 size = U32(st.st_size);
    const U32 address = ar_AllocPages(size);
    if (!address) {
        std::fprintf(stderr, "PCL5e : Rip_InstalledFontAddress - no memory for the font ROM of %u bytes\n",
                     size);
        close(fd);
        return nullptr;
    }
    // Mapped where it can be rather than read: the file's pages are shared by every job run on it.
    const bool loaded = ar_LoadFile(address, fd, size);
    // The descriptor is no longer needed on either path: a file mapping stays valid after its
    // descriptor is closed.
    close(fd);
    if (!loaded) {
        std::fputs("PCL5e : Rip_InstalledFontAddress - The Font SIZE is wrong.\n", stderr);
        ar_Free(address, size);
        return nullptr;
    }
    // Published only after a complete load, so readers that check bounds against ulFontRomSize do
    // not see a half-loaded image.
    KcTable.ulFontRomAddress = address;
    KcTable.ulFontRomSize = size;
    return ar_Ptr(address, size);
}

// One hook covers the whole of KcTable; state kept by a service outside that struct would need its
// own.
const ModuleHooks kHooks("kc_table", {
    FRESH_HOOK(KcTable),
});
