// The small XML builder of the host messages, and the paper names the messages use.
//
// A message is built as a list of text fragments in document order. Start_Tag adds an element's
// start tag and its pending end tag and makes the start tag the insertion point, so that what is
// attached next goes inside the element; End_Tag steps over the pending end tag, out of the
// element. ConvertTag2Str joins the fragments into one text.
//
//     Start_Tag("ripRequestInfo", 1);
//     Start_Tag("feedOrientation", 0);
//     Attach_TagStr("paperSize", "A4");
//     End_Tag();
//     char* text = nullptr;
//     ConvertTag2Str(&text);   // <ripRequestInfo><feedOrientation><paperSize>A4</paperSize>...
//     Common_If_SendMsg(text);
//     std::free(text);
#pragma once
#include <string>

#include "base/types.hpp"

// One fragment of the message being built.
struct TagFragment {
    U32 length;  // bytes of text with one terminating NUL
    TagFragment* next;
    std::string text;
};

// "<name>" and its pending "</name>"; first = 1 starts a new document (dropping an unfinished one).
void Start_Tag(const char* name, int first);
// "<name>text</name>" at the insertion point.
void Attach_TagStr(const char* name, const char* text);
// "<name>value</name>" with the value in decimal.
void Attach_TagInt(const char* name, S32 value);
// Moves the insertion point past the pending end tag of the innermost open element.
void End_Tag();
// Joins the fragments into one new NUL-terminated text (malloc'd; the caller frees it with
// std::free) stored in *out, and frees the fragments.
void ConvertTag2Str(char** out);

struct XmlTagsState {
    TagFragment* tag_Initial_ptr = nullptr;  // first fragment of the document
    U32 ul_tag_total_length = 0;             // sum of the fragments' lengths

    // Set to 1 by Select_PaperSize for the paper codes fed long edge first (the R sizes), else 0.
    U8 gPaperInstallOrientation = 0;

    // Module-private
    TagFragment* tag_current_ptr = nullptr;  // insertion point
};
inline constinit XmlTagsState XmlTags;

// Paper name of a paper code ("Letter" for a code not listed); sets gPaperInstallOrientation.
const char* Select_PaperSize(U32 code);
// Paper source name ("Auto" for a code not listed).
const char* Select_PaperSource(U32 code);
// Paper type name at that position of the paper-type list; code 0 and codes above 256 use the
// job's media type (job record byte 2). Positions without a name give the empty text.
const char* Select_PaperType(U32 code);
