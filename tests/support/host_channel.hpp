// Points the process's standard input and output at test data for in-process tests of the host
// channel, and puts them back afterwards.
#pragma once
#include <string>

namespace testsupport {

// While it lives, standard output goes to a scratch file; Take() returns what was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string Take();  // ends the capture

private:
    int saved_ = -1;
    int file_ = -1;
};

// While it lives, standard input reads the given text and then ends (the host has gone). The text
// may hold several replies, one after the other.
class StdinFeed {
public:
    explicit StdinFeed(const std::string& text);
    ~StdinFeed();
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

private:
    int saved_ = -1;
};

}  // namespace testsupport
