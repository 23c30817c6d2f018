/*
 * Starts the job host as a child process on a scratch folder and turns what it leaves behind into
 * values a test can compare. RunJobHost builds the command line, runs it, then reads back the
 * transcript file and the host's stdout. Exchanges cuts such a transcript down to the messages a
 * test asks about.
 */
#include "support/run_jobhost.hpp"

#include <algorithm>
#include <sstream>

namespace testsupport {

JobHostRun RunJobHost(const TempDir& dir, const std::vector<std::string>& hostArgs,
                      const std::vector<std::string>& programArgs, const std::string& program) {
    JobHostRun run;
    run.pages = dir / "pages";
    std::filesystem::create_directories(run.pages);
    std::filesystem::create_directories(dir / "store");
    std::vector<std::string> args = hostArgs;
    // The host's own options stand before "--"; the program and its arguments follow it.
    args.insert(args.end(), {"--transcript", (dir / "transcript.txt").string(), "--pages", run.pages.string(),
                             "--timeout", "100", "--", program.empty() ? PCL5E_BINARY : program,
                             "-store-path", (dir / "store").string()});
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    run.host = RunProcess(PCL5E_JOBHOST, args, "");

    std::istringstream transcript(ReadFile(dir / "transcript.txt"));
    for (std::string line; std::getline(transcript, line);) run.transcript.push_back(line);
    // Reading stops at the first pair whose second word is not an integer, and a repeated key
    // keeps its last value.
    std::istringstream summary(run.host.out);
    std::string key;
    long long value;
    while (summary >> key >> value) run.summary[key] = value;
    return run;
}

std::vector<std::string> Exchanges(const std::vector<std::string>& transcript,
                                   const std::vector<std::string>& messages) {
    std::vector<std::string> kept;
    // Set by a wanted message and cleared by its first reply line; a signal in between leaves it
    // set.
    bool keepReply = false;
    for (const std::string& line : transcript) {
        if (line.rfind("< ", 0) == 0) {
            keepReply = std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                // The closing ">" makes the name match whole, not as a prefix of a longer one.
                return line.rfind("< <" + m + ">", 0) == 0;
            });
            if (keepReply) kept.push_back(line);
        } else if (line.rfind("! ", 0) == 0) {
            kept.push_back(line);  // a signal the host sent, kept where it happened
        } else if (keepReply) {
            kept.push_back(line);
            keepReply = false;
        }
    }
    return kept;
}

}  // namespace testsupport
