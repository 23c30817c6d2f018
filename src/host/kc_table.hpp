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
