/*
 * Keeps one unfinished message at a time in XmlTags. New fragments are spliced in after
 * tag_current_ptr, and their lengths add up in ul_tag_total_length so that ConvertTag2Str can
 * allocate once before it copies. A null tag_current_ptr means that no document is open, and the
 * next attach then starts one by itself. ConvertTag2Str empties the list, which closes the
 * document. The Select_ functions are separate lookups from numeric codes to names.
 */
#include "host/xml_tags.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/hooks.hpp"
#include "base/uev.hpp"
#include "host/job_record.hpp"

namespace {

// The length counts a NUL for each fragment ("<a>" counts 4), so the running total is never too
// small for the joined text, which needs only one NUL.
TagFragment* NewFragment(std::string text) {
    auto* fragment = new TagFragment{U32(text.size() + 1), nullptr, std::move(text)};
    XmlTags.ul_tag_total_length += fragment->length;
    return fragment;
}

void FreeFragments() {
    for (TagFragment* f = XmlTags.tag_Initial_ptr; f;) {
        TagFragment* next = f->next;
        delete f;
        f = next;
    }
    XmlTags.tag_Initial_ptr = XmlTags.tag_current_ptr = nullptr;
    XmlTags.ul_tag_total_length = 0;
}

// Links the fragments first..last after the insertion point, or makes them the whole list when no
// document is being built.
void Link(TagFragment* first, TagFragment* last) {
    if (!XmlTags.tag_current_ptr) {
        XmlTags.tag_Initial_ptr = first;
    } else {
        // The last new fragment takes over the old successor before the first one is hung in; in
        // the reverse order the chain would point back at itself.
        last->next = XmlTags.tag_current_ptr->next;
        XmlTags.tag_current_ptr->next = first;
    }
}

struct PaperName {
    const char* name;
    bool longEdge;  // an R size
};

// The index is the paper code, so entries cannot be moved or dropped. A null name holds the place
// of a code that Select_PaperSize answers with Letter.
constexpr PaperName kPaperSizes[] = {
    {"Letter", false},    {"Legal", false},
    {"A4", false},        {"Executive", false},  // 0-3
    {"JIS-B5", false},    {"ISO-B5", false},
    {"Com-10", false},    {"Monarch", false},  // 4-7
    {"DL", false},        {"C5", false},
    {"Postcard", false},  {"C6", false},  // 8-11
    {"Folio", false},     {"A5", false},
    {"Statement", false}, {"A6", false},  // 12-15
    {"Tabloid", false},   {"A3", false},
    {"JIS-B4", false},    {"JPost", false},  // 16-19
    {nullptr, false},     {"Custom", false},
    {"Letter", true},     {"A4", true},  // 20-23
    {"JIS-B5", true},     {"A5", true},
    {"Executive", true},  {"Statement", true},  // 24-27
    {"A3Over", false},    {"B5Envelope", false},
    {"Oficio", false},    {nullptr, false},  // 28-31
    {"N09", false},       {nullptr, false},
    {nullptr, false},     {"B6", false},  // 32-35
    {nullptr, false},     {nullptr, false},
    {"A6", true},         {"JPost", true},  // 36-39
    {"Postcard", true},   {nullptr, false},
    {"SRA3", false},      {"8K", false},  // 40-43
    {"16K", false},       {"TabloidExtra", false},
    {"C4", false},        {"ISO-B5", true},  // 44-47
    {"16K", false},                          // 48
};

}  // namespace

void Start_Tag(const char* name, int first) {
    // Runs before the new fragments are made, because it also sets the total length to 0 and would
    // lose theirs.
    if (first || !XmlTags.tag_current_ptr) FreeFragments();
    TagFragment* start = NewFragment(std::string("<") + name + ">");
    TagFragment* end = NewFragment(std::string("</") + name + ">");
    start->next = end;
    Link(start, end);
    XmlTags.tag_current_ptr = start;
}

void Attach_TagStr(const char* name, const char* text) {
    if (!XmlTags.tag_current_ptr) FreeFragments();
    TagFragment* fragment = NewFragment(std::string("<") + name + ">" + text + "</" + name + ">");
    Link(fragment, fragment);
    XmlTags.tag_current_ptr = fragment;
}

void Attach_TagInt(const char* name, S32 value) { Attach_TagStr(name, std::to_string(value).c_str()); }

void End_Tag() {
    // What was attached inside the element lies before the insertion point, so the next fragment
    // is the pending end tag. After Start_Tag a and Attach_TagStr b the list is <a>, <b>..</b>,
    // </a>, and one step reaches </a>.
    if (XmlTags.tag_current_ptr && XmlTags.tag_current_ptr->next)
        XmlTags.tag_current_ptr = XmlTags.tag_current_ptr->next;
}

void ConvertTag2Str(char** out) {
    // An empty list still gets one byte, for the NUL of an empty text.
    char* text =
        static_cast<char*>(std::malloc(XmlTags.ul_tag_total_length ? XmlTags.ul_tag_total_length : 1));
    char* at = text;
    for (const TagFragment* f = XmlTags.tag_Initial_ptr; f; f = f->next) {
        std::memcpy(at, f->text.c_str(), f->length);  // over the NUL of the one before
        at += f->length - 1;
    }
    *at = '\0';
    FreeFragments();
    *out = text;
}

const char* Select_PaperSize(U32 code) {
    // Cleared first so that the fallback to Letter leaves it 0. Code 2 gives A4 with 0, code 23
    // gives A4 with 1.
    XmlTags.gPaperInstallOrientation = 0;
    if (code >= std::size(kPaperSizes) || !kPaperSizes[code].name) return "Letter";
    XmlTags.gPaperInstallOrientation = kPaperSizes[code].longEdge ? 1 : 0;
    return kPaperSizes[code].name;
}

const char* Select_PaperSource(U32 code) {
    switch (code) {
        case 1: return "Tray1";
        case 2: return "MPTray";
        case 3: return "Tray2";
        case 4: return "Tray3";
        case 5: return "Tray4";
        case 6: return "ManualTray";
        case 9: return "Tray5";
        default: return "Auto";
    }
}

const char* Select_PaperType(U32 code) {
    if (code == 0 || code >= uev_PaperTypes.size()) code = UevRecord.stUEV[kUevPaperType];
    return uev_PaperTypes[code];
}

const ModuleHooks kHooks("xml_tags", {
    FRESH_HOOK(XmlTags),
});
