// A small XML reader over libxml2 for the job configuration file and the host's replies.
//
// A lookup names one element by its absolute path ("/JobUEV/RIPConfig/Common/Copies"). The
// XML_If_ functions parse the whole text again for every lookup, keeping only the nodes under
// that path (a host reply is looked up once or twice); XmlValues reads a text once and answers
// every lookup of the job configuration from what it kept.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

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

// A text parsed once. Answers as XML_If_GetDataValue for every path, and as
// XML_If_GetDataMultiValue for the paths named when it is made.
class XmlValues {
public:
    // Values longer than this are kept only as their length (every lookup refuses them).
    static constexpr size_t kKeptValueBytes = 4096;

    XmlValues(const char* text, std::initializer_list<const char*> tablePaths = {});

    int GetDataValue(const char* path, char* out, size_t outSize = kXmlValueSize) const;
    int GetDataMultiValue(const char* path, U8* table, size_t tableSize = 255) const;

private:
    struct Value {
        std::string text;   // empty when the value was longer than kKeptValueBytes
        size_t length = 0;  // its length
    };
    bool read_ = false;                                                // the text was read to its end
    std::unordered_map<std::string, Value> last_;                      // by element path: its last value
    std::unordered_map<std::string, std::vector<std::string>> texts_;  // text nodes under table paths
};
