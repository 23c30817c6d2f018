// Runs the pcl5e program under the job host (tools/jobhost) in a scratch folder: the transcript of
// the exchange, the host's summary and the page images.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_job.hpp"

namespace testsupport {

struct JobHostRun {
    ProcessResult host;                        // the job host's exit status, stdout, stderr
    std::vector<std::string> transcript;       // "> " sent to the program, "< " received
    std::map<std::string, long long> summary;  // exit-status, bytes-delivered, data-blocks, pages, ...
    std::filesystem::path pages;               // page-NNN-PLANE.pbm files
};

// Runs `pcl5e_jobhost hostArgs -- program -store-path <dir>/store programArgs` with the transcript
// and the pages in dir. program defaults to the pcl5e program built with the tests.
JobHostRun RunJobHost(const TempDir& dir, const std::vector<std::string>& hostArgs,
                      const std::vector<std::string>& programArgs = {}, const std::string& program = "");

// The lines of the transcript that belong to the given messages, each with the reply it got, and
// the signals the host sent ("! SIGUSR1").
std::vector<std::string> Exchanges(const std::vector<std::string>& transcript,
                                   const std::vector<std::string>& messages);

// Transcript lines of the common exchanges ("< " from the program, "> " the host's reply).
namespace transcript {
inline const std::vector<std::string> kDataMessages = {"ripRequestData", "ripRewindData", "ripEndOfJob"};
inline const std::string kOk = "> <ripAck>OK</ripAck>";
inline std::string Ask() { return "< <ripRequestData><size>2097152</size></ripRequestData>"; }
inline std::string Give(long n) {
    return "> <ripSendData><size>" + std::to_string(n) + "</size></ripSendData>";
}
inline std::string Rewind(long n) {
    return "< <ripRewindData><size>" + std::to_string(n) + "</size></ripRewindData>";
}
inline std::string End(const std::string& reason, long pages = 0, long skipped = 0) {
    return "< <ripEndOfJob><reason>" + reason + "</reason><totalPages>" + std::to_string(pages) +
           "</totalPages><skipPages>" + std::to_string(skipped) +
           "</skipPages><elapsedTime>0</elapsedTime></ripEndOfJob>";
}
}  // namespace transcript

}  // namespace testsupport
