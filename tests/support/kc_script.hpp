// A scripted platform for unit tests of the PCL core, on a kernel-call double: data requests are
// answered from a queue of byte strings and statuses, block memory comes from the job arena, and
// the calls that end a job (rewind, end of job) and the pages checked in are recorded. Every other
// slot is the real one. Install() points pfaOsCall at it (PCL5E_Entry can be given Table()).
#pragma once
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/kcall.hpp"
#include "base/types.hpp"
#include "support/kc_double.hpp"

class KcScript {
public:
    // One reply to a data request: bytes, or a status (0 end of data, -1 .. -6, ...).
    using Reply = std::variant<std::string, KcArg>;

    std::deque<Reply> replies;                      // an empty queue answers 0 (end of data)
    std::vector<KcArg> rewinds;                     // counts given to ProcessLastData ("ripRewindData")
    std::vector<KcArg> endReasons;                  // reasons given to NotifyNormalExit ("ripEndOfJob")
    std::vector<std::array<KcArg, 3>> feedQueries;  // paper, source, type of each feed query
    int dataRequests = 0;
    int blockRequests = 0;
    int pagesCheckedIn = 0;
    KcArg feedOrientation = 0;
    KcArg defaultPaper = 2;
    KcArg fmuSupport = 0;
    const U8* fontRom = nullptr;
    std::function<void()> beforeDataReply;  // runs inside each data request
    std::function<void()> onPageCheckIn;    // runs at each page check-in
    std::function<void()> onFeedQuery;      // runs inside each feed-orientation query

    KcScript();
    const KcGroup* Table() const { return double_.Table(); }
    void Install() const { double_.Install(); }

private:
    KcArg DataRequest(U8* buffer, KcArg size);
    KcDouble double_;
};
