// PCL bytes through the real parser in-process: the input hooks read a string, and the parser
// steps until every byte is used (a read past the end ends the job as the end of data does).
#pragma once
#include <cstddef>
#include <string>

namespace testsupport {

// Parses the bytes; returns how many were read (handlers that read past the end stop there).
size_t RunPcl(const std::string& bytes);

}  // namespace testsupport
