// Whole jobs in process, through the interpreter's entry as the host starts them: the job's bytes
// come in one piece (the next request ends the job, or cancels it), on a 64 mm square custom page,
// and each page's bands are drawn into one plane in memory, which gives the page's memory back.
#pragma once
#include <string>
#include <vector>

#include "base/types.hpp"
#include "support/kc_double.hpp"

namespace testsupport {

class EntryJobs {
public:
    // Points the interpreter at the build's font ROM and installs the host's side of the calls.
    EntryJobs();

    // Runs one job; the planes of the pages it printed, one byte a row of eight pixels.
    std::vector<std::vector<U8>> Run(const std::string& bytes, bool cancelled = false);

private:
    KcDouble kc_;
};

}  // namespace testsupport
