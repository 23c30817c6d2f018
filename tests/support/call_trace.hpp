// Records the calls that modules trace into one another (base/trace.hpp) while it lives: each by
// the name of the function called, without its arguments.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/trace.hpp"

class CallTrace {
public:
    CallTrace() {
        current_ = this;
        Trace.trace_pfnHook = [](const char* call) { current_->Record(call); };
    }
    ~CallTrace() {
        Trace.trace_pfnHook = nullptr;
        current_ = nullptr;
    }
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    const std::vector<std::string>& calls() const { return calls_; }
    long Count(const std::string& name) const { return std::count(calls_.begin(), calls_.end(), name); }
    bool Called(const std::string& name) const { return Count(name) > 0; }
    void Clear() { calls_.clear(); }

    // Runs after each call is recorded, with its name.
    std::function<void(const std::string&)> onCall;

private:
    void Record(const char* call) {
        std::string name = call;
        name = name.substr(0, name.find('('));
        if (const size_t space = name.find_last_of(' '); space != std::string::npos)
            name = name.substr(space + 1);
        calls_.push_back(name);
        if (onCall) onCall(name);
    }
    std::vector<std::string> calls_;
    static inline CallTrace* current_ = nullptr;
};
