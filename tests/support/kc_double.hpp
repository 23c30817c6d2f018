// A kernel-call table for tests: the real table (host/kc_table.hpp) with slots overridden by name.
//
//     KcDouble kc;
//     kc.Override(KcCommon::PageCheckIn, [&](KcArg pcb, KcArg, KcArg, KcArg, KcArg) { ...; return 0; });
//     kc.Install();   // pfaOsCall = kc.Table()
//
// One double lives at a time: its overridden slots call into it. Installing it is up to the test;
// its destruction uninstalls it.
#pragma once
#include <array>
#include <functional>
#include <utility>

#include "base/kcall.hpp"

class KcDouble {
public:
    using Handler = std::function<KcArg(KcArg, KcArg, KcArg, KcArg, KcArg)>;
    static constexpr int kMaxSlots = 26;

    KcDouble();
    ~KcDouble();
    KcDouble(const KcDouble&) = delete;
    KcDouble& operator=(const KcDouble&) = delete;

    template <KcSlot Slot>
    KcDouble& Override(Slot slot, Handler handler) {
        Set(KcGroupOf<Slot>::id, int(slot), std::move(handler));
        return *this;
    }
    // The slot as the real table has it again.
    template <KcSlot Slot>
    KcDouble& Restore(Slot slot) {
        Reset(KcGroupOf<Slot>::id, int(slot));
        return *this;
    }

    const KcGroup* Table() const { return groups_.data(); }
    void Install() const { Kcall.pfaOsCall = Table(); }

    // The double alive, or nullptr.
    static KcDouble* Current() { return current_; }

    // Calls the handler of a slot (used by the table's trampolines).
    KcArg Call(int group, int slot, KcArg a, KcArg b, KcArg c, KcArg d, KcArg e) const;

private:
    void Set(int group, int slot, Handler handler);
    void Reset(int group, int slot);

    std::array<std::array<KcFn, kMaxSlots>, kKcGroupCount> fns_{};
    std::array<KcGroup, kKcGroupCount> groups_{};
    std::array<std::array<Handler, kMaxSlots>, kKcGroupCount> handlers_{};
    static inline KcDouble* current_ = nullptr;
};
