// PCL bytes through the real parser in-process: the input hooks read a string, and the parser
// steps until every byte is used (a read past the end ends the job as the end of data does).
#pragma once
#include <cstddef>
#include <string>

namespace testsupport {

// Parses the bytes; returns how many were read (handlers that read past the end stop there).
size_t RunPcl(const std::string& bytes);

// Whether RunPcl lends the bytes not yet read to readers of long payloads (pi_Peek); with false
// every byte goes through the input hooks, the plain form the bulk readers are checked against.
inline bool g_feedLends = true;
// At most this many bytes lent at once (0: all of them): payloads then span several lends.
inline unsigned g_feedLendLimit = 0;

}  // namespace testsupport
