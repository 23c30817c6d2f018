/*
 * Reads values and number tables out of XML text by element path, using the libxml2 text reader. A
 * file is first loaded into a terminated buffer, which the caller gives back through
 * XML_If_FreeXMLBuffer. The two free lookup functions parse the whole text again on each call,
 * while XmlValues parses it once in its constructor and answers later lookups from its maps. Both
 * ways share the same helpers for copying a value and filling a table, and text that cannot be
 * parsed to its end yields nothing.
 */
#include "host/xml_if.hpp"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlstring.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Parses text keeping only the nodes under path, then calls visit(walker) for every kept node.
// Returns false when the text cannot be read to its end.
template <class Visit>
bool WalkPreserved(const char* text, const char* path, Visit visit) {
    if (text == nullptr || path == nullptr) return false;
    xmlTextReaderPtr reader = xmlReaderForMemory(text, int(std::strlen(text)), nullptr, nullptr, 0);
    if (reader == nullptr) return false;
    // The pattern must be registered before the first read, as the reader otherwise discards nodes
    // once it has passed them.
    xmlTextReaderPreservePattern(reader, reinterpret_cast<const xmlChar*>(path), nullptr);
    int status;
    // The loop body is empty because reading alone builds the reduced document. The status ends as
    // 0 at the end of the text and negative on a parse error.
    while ((status = xmlTextReaderRead(reader)) == 1) {
    }
    if (status != 0) {
        xmlFreeTextReader(reader);
        return false;
    }
    // Asking for the document makes it outlive the reader and hands it to this function, so it is
    // freed below, after the walker that runs over it.
    xmlDocPtr doc = xmlTextReaderCurrentDoc(reader);
    xmlFreeTextReader(reader);
    if (doc != nullptr) {
        if (xmlTextReaderPtr walker = xmlReaderWalker(doc)) {
            while (xmlTextReaderRead(walker) == 1) visit(walker);
            xmlFreeTextReader(walker);
        }
        xmlFreeDoc(doc);
    }
    xmlCleanupParser();
    return true;
}

// Returns 1 and copies value into out when it fits, else 0 with a message.
int CopyValue(const char* path, const std::string& value, size_t length, char* out, size_t outSize) {
    // The terminator needs a byte too, so an 8-byte buffer takes at most 7. The sizes differ when
    // XmlValues dropped a text that was too long to keep and remembered only its length.
    if (length >= outSize || value.size() != length) {
        std::fprintf(stderr, "PCL5e : value of %s is %zu bytes long, more than %zu; ignored\n", path, length,
                     outSize - 1);
        return 0;
    }
    std::memcpy(out, value.c_str(), length + 1);
    return 1;
}

// Stores the index and value pairs of a table (see XML_If_GetDataMultiValue).
int StoreTablePairs(const std::vector<std::string>& texts, U8* table, size_t tableSize) {
    // Texts are taken in turn as index and value. "3", "7", "4", "300" stores 7 at index 3 and
    // then stops at 300, returning 1; pairs stored before the stop remain. An index without a
    // value at the end is ignored, and text that is no number counts as 0.
    int stored = 0;
    bool haveIndex = false;
    long index = 0;
    for (const std::string& text : texts) {
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // be taken for a new one.
        errno = 0;
        const long number = std::strtol(text.c_str(), nullptr, 10);
        const bool overflow = errno == ERANGE;
        bool stop = false;
        if (!haveIndex) {
            // The index is checked before it is kept, so the store below stays inside the table.
            stop = overflow || number < 0 || size_t(number) >= tableSize;
            index = number;
            haveIndex = true;
        } else {
            stop = overflow || number < 0 || number > 255;
            if (!stop) {
                table[index] = U8(number);
                ++stored;
            }
            haveIndex = false;
        }
        if (stop) {
            std::printf("Over the TrayMapping Table limits\n");
            break;
        }
    }
    return stored;
}

constexpr int kTextNode = 3;  // xmlTextReaderNodeType of a text node

}  // namespace

char* XML_If_XMLFileToBuffer(const char* path) {
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) return nullptr;
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return nullptr;
    // Comes from malloc to match the free in XML_If_FreeXMLBuffer. The added terminator lets the
    // parsers take the length with strlen, and an empty file gives an empty string rather than
    // null.
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}

void XML_If_FreeXMLBuffer(char* buffer) { std::free(buffer); }

int XML_If_GetDataValue(const char* text, const char* path, char* out, size_t outSize) {
    // A copy is needed because the walker's string lasts only until its next read. Each value
    // replaces the one before, so the last one under the path wins.
    std::string last;
    bool found = false;
    const bool read = WalkPreserved(text, path, [&](xmlTextReaderPtr walker) {
        if (const xmlChar* value = xmlTextReaderConstValue(walker)) {
            last.assign(reinterpret_cast<const char*>(value), size_t(xmlStrlen(value)));
            found = true;
        }
    });
    if (!read || !found) return 0;
    return CopyValue(path, last, last.size(), out, outSize);
}

int XML_If_GetDataMultiValue(const char* text, const char* path, U8* table, size_t tableSize) {
    std::vector<std::string> texts;
    // The result can be ignored: nodes are visited only after a complete parse, so a failed one
    // leaves texts empty and 0 is returned.
    WalkPreserved(text, path, [&](xmlTextReaderPtr walker) {
        if (xmlTextReaderNodeType(walker) != kTextNode) return;
        if (const xmlChar* value = xmlTextReaderConstValue(walker))
            texts.emplace_back(reinterpret_cast<const char*>(value));
    });
    return StoreTablePairs(texts, table, tableSize);
}

XmlValues::XmlValues(const char* text, std::initializer_list<const char*> tablePaths) {
    if (text == nullptr) return;
    // Creates an empty list for each table path. Texts are collected only for these, and
    // GetDataMultiValue returns 0 for any other path.
    for (const char* path : tablePaths) texts_[path];
    xmlTextReaderPtr reader = xmlReaderForMemory(text, int(std::strlen(text)), nullptr, nullptr, 0);
    if (reader == nullptr) return;
    constexpr int kElement = 1;
    std::vector<std::string> paths;  // the path of the open element at each depth
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        const int depth = xmlTextReaderDepth(reader);
        if (depth < 0) continue;
        const int type = xmlTextReaderNodeType(reader);
        if (type == kElement) {
            const xmlChar* name = xmlTextReaderConstName(reader);
            // Depth is the number of enclosing elements, so cutting to it drops closed siblings
            // and their children. After "/a/b", an element c at depth 1 leaves "/a" and adds
            // "/a/c".
            paths.resize(size_t(depth));
            paths.push_back(
                (depth > 0 ? paths.back() : std::string()) + "/" +
                reinterpret_cast<const char*>(name ? name : reinterpret_cast<const xmlChar*>("")));
            continue;
        }
        const xmlChar* raw = xmlTextReaderConstValue(reader);
        // End tags carry no value and are passed over here.
        if (raw == nullptr || size_t(depth) > paths.size()) continue;
        const size_t length = size_t(xmlStrlen(raw));
        const char* value = reinterpret_cast<const char*>(raw);
        // The value belongs to every element it stands in.
        for (size_t d = 0; d < size_t(depth); ++d) {
            Value& kept = last_[paths[d]];
            // The true length is kept even if the text is too long to store, so that CopyValue can
            // refuse the value and report its size.
            kept.length = length;
            if (length <= kKeptValueBytes)
                kept.text.assign(value, length);
            else
                kept.text.clear();
            // Other nodes with a value, such as comments, count for single values but not for
            // tables, as in XML_If_GetDataMultiValue.
            if (type != kTextNode) continue;
            const auto table = texts_.find(paths[d]);
            if (table != texts_.end()) table->second.emplace_back(value, length);
        }
    }
    xmlFreeTextReader(reader);
    xmlCleanupParser();
    // The maps may be partly filled when a parse error ends the loop; this flag makes the lookups
    // ignore them.
    read_ = status == 0;
}

int XmlValues::GetDataValue(const char* path, char* out, size_t outSize) const {
    if (!read_) return 0;
    const auto found = last_.find(path);
    if (found == last_.end()) return 0;
    return CopyValue(path, found->second.text, found->second.length, out, outSize);
}

int XmlValues::GetDataMultiValue(const char* path, U8* table, size_t tableSize) const {
    const auto found = texts_.find(path);
    if (!read_ || found == texts_.end()) return 0;
    return StoreTablePairs(found->second, table, tableSize);
}
