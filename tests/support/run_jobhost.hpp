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
    ProcessResult host;                      // the job host's exit status, stdout, stderr
    std::vector<std::string> transcript;     // "> " sent to the program, "< " received
    std::map<std::string, long long> summary;   // exit-status, bytes-delivered, data-blocks, pages, ...
    std::filesystem::path pages;             // page-NNN-PLANE.pbm files
};

// Runs `pcl5e_jobhost hostArgs -- program -store-path <dir>/store programArgs` with the transcript
// and the pages in dir. program defaults to the pcl5e program built with the tests.
JobHostRun RunJobHost(const TempDir& dir, const std::vector<std::string>& hostArgs,
                      const std::vector<std::string>& programArgs = {}, const std::string& program = "");

// The lines of the transcript that belong to the given messages, each with the reply it got.
std::vector<std::string> Exchanges(const std::vector<std::string>& transcript,
                                   const std::vector<std::string>& messages);

}  // namespace testsupport
