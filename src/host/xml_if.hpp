// A small XML reader over libxml2 for the job configuration file and the host's replies.
//
// A lookup names one element by its absolute path ("/JobUEV/RIPConfig/Common/Copies"); the whole
// text is parsed again for every lookup, keeping only the nodes under that path.
#pragma once
#include <cstddef>

#include "base/types.hpp"

// Size of the value buffers of the host frame: at most 79 characters and the terminating NUL.
inline constexpr size_t kXmlValueSize = 80;

// The whole file at path in a new NUL-terminated buffer, or nullptr when it cannot be read.
char* XML_If_XMLFileToBuffer(const char* path);
void XML_If_FreeXMLBuffer(char* buffer);

// Copies the text of the element at path into out (outSize bytes) and returns 1. When several
// elements match, or an element holds several text pieces, the last one wins. Returns 0 with out
// unchanged when no element at the path has text, when the text is not well-formed XML, or when
// the value does not fit into out (refused with a message on standard error, never cut).
int XML_If_GetDataValue(const char* text, const char* path, char* out, size_t outSize = kXmlValueSize);

// Reads the text nodes under path as decimal numbers, alternately a table index and the value
// stored at that index (table holds tableSize bytes). An index outside the table or a value that
// is not a byte writes "Over the TrayMapping Table limits" on standard output and ends the
// reading; pairs read before stay. An index without a following value changes nothing.
// Returns the number of entries stored.
int XML_If_GetDataMultiValue(const char* text, const char* path, U8* table, size_t tableSize = 255);
