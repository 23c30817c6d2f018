/*
 * Drives the XML tag builder and the lookups that turn numeric paper codes into names. Start_Tag,
 * Attach_TagStr, Attach_TagInt and End_Tag grow one document held in the global XmlTags, and Join
 * fetches its text, which also empties the builder. A document therefore has to be read before the
 * next one starts. The lookups are checked from tables of codes, and the one for paper sizes also
 * writes an orientation flag into XmlTags.
 */
#include "host/xml_tags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "base/uev.hpp"

namespace {

// ConvertTag2Str hands back a heap buffer that the caller owns, so the text is copied into the
// string before free releases it.
std::string Join() {
    char* text = nullptr;
    ConvertTag2Str(&text);
    std::string s = text;
    std::free(text);
    return s;
}

TEST(XmlTags, ElementsNestAndFollowInDocumentOrder) {
    Start_Tag("ripRequestInfo", 1);
    Start_Tag("feedOrientation", 0);
    Attach_TagStr("paperType", "Plain");
    Attach_TagStr("paperSize", "A4");
    Attach_TagInt("count", -42);
    End_Tag();
    Attach_TagStr("after", "x");
    // Has to be read before Join, since the conversion sets the running length back to 0, as the
    // last expectation checks.
    const U32 total = XmlTags.ul_tag_total_length;
    const std::string text = Join();
    EXPECT_EQ(text,
              "<ripRequestInfo><feedOrientation><paperType>Plain</paperType><paperSize>A4</paperSize>"
              "<count>-42</count></feedOrientation><after>x</after></ripRequestInfo>");
    EXPECT_EQ(total, text.size() + 8);  // each of the eight fragments counted with its NUL
    EXPECT_EQ(XmlTags.tag_Initial_ptr, nullptr);
    EXPECT_EQ(XmlTags.ul_tag_total_length, 0u);
}

TEST(XmlTags, ANewDocumentDropsAnUnfinishedOne) {
    Start_Tag("old", 1);
    Attach_TagInt("n", 1);
    // The second argument 1 begins a new document and discards the open "old" one, while 0 nests
    // the element inside the current one.
    Start_Tag("ripSendPage", 1);
    Attach_TagInt("pageNumber", 3);
    Start_Tag("paperInfo", 0);
    Attach_TagStr("paperSize", "Letter");
    End_Tag();
    End_Tag();
    End_Tag();  // past the outermost end tag: stays there
    Attach_TagStr("copies", "1");
    EXPECT_EQ(Join(),
              "<ripSendPage><pageNumber>3</pageNumber><paperInfo><paperSize>Letter</paperSize>"
              "</paperInfo></ripSendPage><copies>1</copies>");
}

TEST(XmlTags, PaperNames) {
    const struct {
        U32 code;
        const char* name;
        U8 longEdge;
    } kCases[] = {
        {0, "Letter", 0},    {1, "Legal", 0},   {2, "A4", 0},      {19, "JPost", 0},     {20, "Letter", 0},
        {21, "Custom", 0},   {22, "Letter", 1}, {23, "A4", 1},     {27, "Statement", 1}, {28, "A3Over", 0},
        {31, "Letter", 0},   {32, "N09", 0},    {35, "B6", 0},     {38, "A6", 1},        {39, "JPost", 1},
        {40, "Postcard", 1}, {44, "16K", 0},    {47, "ISO-B5", 1}, {48, "16K", 0},       {49, "Letter", 0},
        {255, "Letter", 0},
    };
    for (const auto& c : kCases) {
        // 7 is neither expected value, so a lookup that leaves the flag unwritten fails instead of
        // passing on the result of the row before.
        XmlTags.gPaperInstallOrientation = 7;
        EXPECT_STREQ(Select_PaperSize(c.code), c.name) << c.code;
        EXPECT_EQ(XmlTags.gPaperInstallOrientation, c.longEdge) << c.code;
    }
}

TEST(XmlTags, SourceAndTypeNames) {
    const std::pair<U32, const char*> kSources[] = {{0, "Auto"},  {1, "Tray1"},      {2, "MPTray"},
                                                    {3, "Tray2"}, {6, "ManualTray"}, {7, "Auto"},
                                                    {9, "Tray5"}, {10, "Auto"}};
    for (const auto& [code, name] : kSources) EXPECT_STREQ(Select_PaperSource(code), name) << code;

    // UevRecord is global, so the value set for the type lookups is put back to 0 at the end of
    // the test.
    UevRecord.stUEV[2] = 9;
    const std::pair<U32, const char*> kTypes[] = {
        {0, "Envelope"},
        {1, "Plain"},
        {17, "Archive"},
        {18, ""},
        {30, "PersonalCheck"},
        {31, "3MDecal"},
        {100, "Custom1"},
        {107, "Photo"},
        {108, "Other"},
        {115, "Plain"},
        {121, "Extraheavyweight1"},
        {126, "Thinglossy"},
        {127, ""},
        {255, "Unspecified"},
        {256, "eEnd"},
        {257, "Envelope"},
    };
    for (const auto& [code, name] : kTypes) EXPECT_STREQ(Select_PaperType(code), name) << code;
    UevRecord.stUEV[2] = 0;
}

}  // namespace
