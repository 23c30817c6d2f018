// The kernel-call table: the interpreter reaches every platform service through it, by group and
// slot (`pfaOsCall[group][slot](...)`). Every slot has one calling convention: up to five
// pointer-sized arguments, one pointer-sized result. Pointers and integers both travel as KcArg;
// KcCall converts them, and a slot casts them back to what it takes.
#pragma once
#include <type_traits>

#include "host/std_types.hpp"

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

// The table itself (group 10 and 12 are none), defined with its services in kc_table.cpp.
extern const KcGroup apfnRip_IF_KcCalls[kKcGroupCount];
// The table the interpreter uses; set by the interpreter's entry (tests may point it at a double).
inline const KcGroup* pfaOsCall = nullptr;

template <class T>
inline KcArg KcToArg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<KcArg>(value);
    else if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else
        return static_cast<KcArg>(value);
}

// Calls slot `slot` of group `group` of `pfaOsCall` with up to five arguments.
template <class... A>
inline KcArg KcCall(int group, int slot, A... args) {
    static_assert(sizeof...(A) <= 5, "a kernel call takes at most five arguments");
    KcArg a[5] = {KcToArg(args)...};
    return pfaOsCall[group][slot](a[0], a[1], a[2], a[3], a[4]);
}

// ---- State kept by the platform services behind the table ----

// Pages checked in during the job (cleared at start-up, raised per page by the page hand-over);
// also the count of printed pages the interpreter is told.
inline U32 ulCheckInCount = 0;
// Block memory in use (bytes) and its peak, kept by Rip_AllocBlock and Rip_FreeBlock.
inline U32 ul_remain_mem = 0;
inline U32 ul_max_mem = 0;
// The font ROM image, loaded whole into the job arena on first request: its arena address (0 when
// it could not be loaded) and its size in bytes, for every reader's bounds checks.
inline U32 ulFontRomAddress = 0;
inline U32 ulFontRomSize = 0;
// The platform's memory record: word 2 free memory (0), word 3 the end of system memory.
inline U32 stRipMMInfo[4] = {};

// Called by Rip_NotifyNormalExit at the end of every job with the callback's argument.
using RipExitCallback = void (*)(void* argument);
// Called by Rip_NotifyNormalExit to free the loaded colour tables (gamma, then halftone, then
// colour matching); set by the colour-table module.
inline void (*pfnRip_ReleaseColourTables)() = nullptr;

// Slot arguments that are records (all fields u32 unless said):
//   Common 7  Rip_PageInfo(paper, resolution code, U16* width, U16* height, U32* count)
//   Common 9  Rip_GetSupportInfo(U32* record): record[0] paper code, record[1] resolution code
//   ImT 0     Rip_RunGEU(list): the arena address (U32) of a band display list
//   Miscel 5  Rip_GetSelfTestInfo(U32* a, U32* b)
//   NEW_FS 2  Rip_Fopen(const char* name, mode, FILE** handle); 4 Rip_Fread(FILE*, U8* buffer,
//             count, U32* read); 15 Rip_GetVolume(U32* volume); 25 Rip_FileSize(FILE*, U32* size)

// Band geometry of a page (Common slot 7), reachable directly for the page model and tests.
void Rip_PageInfo(U32 paper, U32 resolutionCode, U16* width, U16* height, U32* count);
// Printable band width in bits for a paper at x dpi (custom width in dots for paper 21).
U16 CM_IF_GetFlexBandWidth(U32 paper, U16 customWidth, U32 xDpi, U32 unused);
// Band count for a paper at y dpi (custom length in dots for paper 21).
U32 CM_IF_GetFlexBandNum(U32 paper, U16 customLength, U32 yDpi);
// Loads the font ROM named by "-font" on the first call; the image's native address or nullptr.
U8* Rip_InstalledFontAddress();
// Forgets the font ROM image (frees it from the arena), so that the next request loads it again.
void Rip_ResetFontRom();
