// Runs the real pcl5e program as a child process: command line, standard input text, and what it
// wrote on standard output and standard error with its exit status.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitStatus = -1;  // exit status, or 128 + signal when killed by a signal
    std::string out;
    std::string err;
};

// Runs program with args; stdinText is written to its standard input, which is then closed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdinText, int timeoutSeconds = 120);

// Runs the pcl5e program built with the tests.
ProcessResult RunPcl5e(const std::vector<std::string>& args, const std::string& stdinText = "start\n");

// A fresh, empty folder for one test, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes bytes into a file of this folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
