// The kernel-call interface: the interpreter reaches every platform service through the table
// `pfaOsCall`, by group and slot. Every slot has one calling convention: up to five
// pointer-sized arguments, one pointer-sized result; pointers and integers both travel as KcArg.
//
// Slots are named once, here: each group is an enum class whose values are the slot numbers of
// the operations the platform offers, so a call names its group and slot together and a wrong
// name does not compile:
//
//     KcCall(KcCommon::AllocBlock, units, 1);
//
// Slots that hold no named operation (the platform's dummies) have no name and cannot be called.
// A slot that the table leaves empty, or a call without a table, is a fatal error.
#pragma once
#include <cstdint>
#include <type_traits>  // IWYU pragma: keep (used in templates)

using KcArg = intptr_t;
using KcFn = KcArg (*)(KcArg, KcArg, KcArg, KcArg, KcArg);
using KcGroup = const KcFn*;

enum KcGroupId : int {
    kKcCommon = 0,
    kKcSysInfoBootTime = 1,
    kKcSysInfoRunTime = 2,
    kKcImT = 3,
    kKcModelConfig = 4,
    kKcLUT = 5,
    kKcMiscel = 6,
    kKcPerm = 7,
    kKcPermFlash = 8,
    kKcDebug = 9,
    kKcNewFs = 11,
    kKcGroupCount = 13,
};

enum class KcCommon : int {
    GetDataStream = 0,    // (buffer, size): next piece of print data; byte count or status
    ProcessLastData = 1,  // (count): the bytes used of the last piece
    PageCheckIn = 2,      // (page control block): a display-list page is complete
    AllocBlock = 3,       // (units, kind): units x 64 bytes, or 0
    FreeBlock = 4,        // (address, units)
    AutoParserEntry = 5,
    NotifyNormalExit = 6,  // (callback, argument, reason): the job has ended
    PageInfo = 7,          // (paper, resolution code, U16* width, U16* height, U32* count)
    GetSupportInfo = 9,    // (U32* record): record[0] paper code, record[1] resolution code
    Zul_StartPage = 10,    // (page control block): an object-list page starts
    Zul_QueueBand = 11,    // (band, data, bytes, colour, last): one object-list band
    // The object-list band buffers in shared memory (heap memory stand-alone):
    CreateSMADataBuffer = 12,   // (size, U8** address, DataBlockHandle* handle): 0 made, -1 none
    GetKernVirtAddr = 13,       // (handle): the address under which the image enhancer sees it
    ReleaseSMADataBuffer = 14,  // (address, handle): the buffer closed and its block released
};
enum class KcSysInfoBootTime : int {
    MMInfo = 0,  // the platform's four-word memory record
    InstalledInterpreter = 1,
    InstalledFontAddress = 2,  // the font ROM image
    InstalledTrayInfo = 3,
    ResolutionInfo = 4,
    InstalledDuplexKit = 5,
};
enum class KcSysInfoRunTime : int {
    MMAvailMem = 0,
    MMLargestBlock = 1,
    InstalledPaperInfo = 2,  // (paper, source, type): 1 fed long edge first, 0 short edge first
    DotCountFreq = 3,
    FixedOverlay = 4,
    GetTimerTick = 11,
    GetDefaultPaperSize = 14,
};
enum class KcImT : int {
    RunGEU = 0,  // (display list): executes one band display list
    RunCODEC = 1,
    RunRSH = 2,  // (command, parameters, data): the scaling and halftoning driver
    RunSPLCodec = 3,
};
enum class KcModelConfig : int {
    ReadModelID = 0,
    ReadModelName = 1,
    WriteModelName = 2,
    WriteDIDString = 3,
};
enum class KcLUT : int {
    GetGammaCorrectionTable = 0,
    GetHalftoneTable = 1,
    GetColorMatchingTable = 2,
};
enum class KcMiscel : int {
    RespondMAC = 0,
    PrintFooter = 1,
    GetCheckInCount = 2,    // pages checked in during the job
    GetCompleteCount = 3,   // pages printed
    GetSelfTestString = 4,  // (index)
    GetSelfTestInfo = 5,    // (U32* a, U32* b)
    GetTopMargin = 6,
    GetLeftMargin = 7,
    OutString = 8,      // (text): status readback output
    OutChar = 9,        // (character): status readback output
    GetTrayMaped = 10,  // (tray): the platform's tray, 0xFF unmapped
    GetFMUType = 18,    // the resource store's version
};
enum class KcPerm : int {
    PermSetPermanentBlk = 0,
    PermGetPermanentStartBlk = 1,
    PermReleasePermanentBlk = 2,
    PermCheckPermanentBlk = 3,
};
enum class KcPermFlash : int {};
enum class KcDebug : int {
    DebugPrintf = 0,  // (text): to standard error
    TimerStart = 1,
    TimerStop = 2,
    GetTimerTick = 3,
    PutC = 4,  // (character): to standard error
    GetBandType = 5,
};
enum class KcNewFs : int {  // the resource store's files
    FMUSupport = 0,         // non-zero: a resource store is present
    Fopen = 2,              // (const char* name, mode, FILE** handle): 1 when opened
    Fclose = 3,             // (FILE*)
    Fread = 4,              // (FILE*, U8* buffer, count, U32* read): the bytes read
    VolumeInfo = 13,        // (record): the storage device's free space (no service: its argument)
    GetVolume = 15,         // (U32* volume)
    FileSize = 25,          // (FILE*, U32* size)
};

// Each group's id, its number of slots and the slots from which on the table leaves it empty.
template <class Slot>
struct KcGroupOf;

#define KC_GROUP(Slot, groupId, slotCount, firstEmpty) \
    template <>                                        \
    struct KcGroupOf<Slot> {                           \
        static constexpr KcGroupId id = groupId;       \
        static constexpr int size = slotCount;         \
        static constexpr int served = firstEmpty;      \
    }
KC_GROUP(KcCommon, kKcCommon, 15, 15);
KC_GROUP(KcSysInfoBootTime, kKcSysInfoBootTime, 7, 7);
KC_GROUP(KcSysInfoRunTime, kKcSysInfoRunTime, 15, 15);
KC_GROUP(KcImT, kKcImT, 5, 5);
KC_GROUP(KcModelConfig, kKcModelConfig, 6, 4);
KC_GROUP(KcLUT, kKcLUT, 3, 3);
KC_GROUP(KcMiscel, kKcMiscel, 19, 19);
KC_GROUP(KcPerm, kKcPerm, 4, 4);
KC_GROUP(KcPermFlash, kKcPermFlash, 8, 1);
KC_GROUP(KcDebug, kKcDebug, 6, 6);
KC_GROUP(KcNewFs, kKcNewFs, 26, 26);
#undef KC_GROUP

template <class Slot>
concept KcSlot = std::is_enum_v<Slot> && requires {
    KcGroupOf<Slot>::id;
};

struct KcallState {
    // The table the interpreter uses; set by the interpreter's entry (tests point it at a double).
    const KcGroup* pfaOsCall = nullptr;
};
inline constinit KcallState Kcall;

template <class T>
inline KcArg KcToArg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<KcArg>(value);
    else if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else
        return static_cast<KcArg>(value);
}

// The number of slots of a group (0 for the groups that are none).
int KcGroupSize(int group);

// The operation in the slot of the table, or a fatal error when there is none.
KcFn KcSlotFn(const KcGroup* table, int group, int slot);

template <KcSlot Slot>
inline KcFn KcSlotFn(const KcGroup* table, Slot slot) {
    return KcSlotFn(table, KcGroupOf<Slot>::id, int(slot));
}

// Calls the slot of `table` (of `pfaOsCall` in the short form) with up to five arguments.
template <KcSlot Slot, class... A>
inline KcArg KcCallIn(const KcGroup* table, Slot slot, A... args) {
    static_assert(sizeof...(A) <= 5, "a kernel call takes at most five arguments");
    KcArg a[5] = {KcToArg(args)...};
    return KcSlotFn(table, slot)(a[0], a[1], a[2], a[3], a[4]);
}
template <KcSlot Slot, class... A>
inline KcArg KcCall(Slot slot, A... args) {
    return KcCallIn(Kcall.pfaOsCall, slot, args...);
}
