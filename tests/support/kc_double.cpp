/*
 * Overrides kernel calls by swapping entries in a private copy of the real table. Table entries
 * are plain function pointers and cannot carry a handler, so each group and slot has its own
 * trampoline, which finds the live double and calls the handler stored there.
 */
#include "support/kc_double.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/kc_table.hpp"

namespace {

// One plain function per group and slot that calls the current double's handler.
template <int G, int S>
KcArg Trampoline(KcArg a, KcArg b, KcArg c, KcArg d, KcArg e) {
    return KcDouble::Current()->Call(G, S, a, b, c, d, e);
}
template <int G, int... S>
constexpr std::array<KcFn, KcDouble::kMaxSlots> GroupTrampolines(std::integer_sequence<int, S...>) {
    return {&Trampoline<G, S>...};
}
template <int... G>
constexpr std::array<std::array<KcFn, KcDouble::kMaxSlots>, kKcGroupCount> AllTrampolines(
    std::integer_sequence<int, G...>) {
    return {GroupTrampolines<G>(std::make_integer_sequence<int, KcDouble::kMaxSlots>())...};
}
constexpr auto kTrampolines = AllTrampolines(std::make_integer_sequence<int, kKcGroupCount>());

}  // namespace

KcDouble::KcDouble() {
    if (current_) {
        std::fputs("KcDouble: a second double while one lives\n", stderr);
        std::abort();
    }
    current_ = this;
    for (int g = 0; g < kKcGroupCount; ++g) {
        // A group that the real table lacks stays null here too.
        if (!apfnRip_IF_KcCalls[g]) continue;
        for (int s = 0; s < KcGroupSize(g); ++s) fns_[g][s] = apfnRip_IF_KcCalls[g][s];
        // The group pointers lead into this object's own arrays, so it must stay where it is.
        groups_[g] = fns_[g].data();
    }
}

KcDouble::~KcDouble() {
    current_ = nullptr;
    // The pointer is cleared only if it still names this table; another table installed since then
    // is left alone.
    if (Kcall.pfaOsCall == Table()) Kcall.pfaOsCall = nullptr;
}

// The entry changes in place, so an override also takes effect after Install().
void KcDouble::Set(int group, int slot, Handler handler) {
    handlers_[group][slot] = std::move(handler);
    fns_[group][slot] = kTrampolines[group][slot];
}

void KcDouble::Reset(int group, int slot) {
    handlers_[group][slot] = nullptr;
    fns_[group][slot] = apfnRip_IF_KcCalls[group][slot];
}

KcArg KcDouble::Call(int group, int slot, KcArg a, KcArg b, KcArg c, KcArg d, KcArg e) const {
    return handlers_[group][slot](a, b, c, d, e);
}
