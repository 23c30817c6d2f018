#include "host/xml_if.hpp"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlstring.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Parses text keeping only the nodes under path, then calls visit(walker) for every kept node.
// Returns false when the text cannot be read to its end.
template <class Visit>
bool WalkPreserved(const char* text, const char* path, Visit visit) {
    if (text == nullptr || path == nullptr) return false;
    xmlTextReaderPtr reader = xmlReaderForMemory(text, int(std::strlen(text)), nullptr, nullptr, 0);
    if (reader == nullptr) return false;
    xmlTextReaderPreservePattern(reader, reinterpret_cast<const xmlChar*>(path), nullptr);
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1) {
    }
    if (status != 0) {
        xmlFreeTextReader(reader);
        return false;
    }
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
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer == nullptr) return nullptr;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}

void XML_If_FreeXMLBuffer(char* buffer) { std::free(buffer); }

int XML_If_GetDataValue(const char* text, const char* path, char* out, size_t outSize) {
    std::string last;
    bool found = false;
    const bool read = WalkPreserved(text, path, [&](xmlTextReaderPtr walker) {
        if (const xmlChar* value = xmlTextReaderConstValue(walker)) {
            last.assign(reinterpret_cast<const char*>(value), size_t(xmlStrlen(value)));
            found = true;
        }
    });
    if (!read || !found) return 0;
    if (last.size() >= outSize) {
        std::fprintf(stderr, "PCL5e : value of %s is %zu bytes long, more than %zu; ignored\n", path,
                     last.size(), outSize - 1);
        return 0;
    }
    std::memcpy(out, last.c_str(), last.size() + 1);
    return 1;
}

int XML_If_GetDataMultiValue(const char* text, const char* path, U8* table, size_t tableSize) {
    constexpr int kTextNode = 3;
    int stored = 0;
    bool haveIndex = false, stopped = false;
    long index = 0;
    WalkPreserved(text, path, [&](xmlTextReaderPtr walker) {
        if (stopped || xmlTextReaderNodeType(walker) != kTextNode) return;
        const xmlChar* value = xmlTextReaderConstValue(walker);
        if (value == nullptr) return;
        errno = 0;
        const long number = std::strtol(reinterpret_cast<const char*>(value), nullptr, 10);
        const bool overflow = errno == ERANGE;
        if (!haveIndex) {
            if (overflow || number < 0 || size_t(number) >= tableSize) stopped = true;
            index = number;
            haveIndex = !stopped;
        } else {
            if (overflow || number < 0 || number > 255) {
                stopped = true;
            } else {
                table[index] = U8(number);
                ++stored;
            }
            haveIndex = false;
        }
        if (stopped) std::printf("Over the TrayMapping Table limits\n");
    });
    return stored;
}
