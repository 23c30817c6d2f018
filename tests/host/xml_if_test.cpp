#include "host/xml_if.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_job.hpp"

namespace {

constexpr const char* kPath = "/JobUEV/RIPConfig/Common/Copies";

struct ValueCase {
    const char* name;
    std::string xml;
    int result;
    std::string value;  // expected out ("-" when it must stay unchanged)
};

std::string Doc(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\n<JobUEV>\n  <RIPConfig>\n    <Common>\n      " + inner +
           "\n    </Common>\n  </RIPConfig>\n</JobUEV>\n";
}

TEST(XmlIfTest, GetDataValue) {
    const ValueCase cases[] = {
        {"plain", Doc("<Copies>3</Copies>"), 1, "3"},
        {"inner spaces kept", Doc("<Copies> 3 x</Copies>"), 1, " 3 x"},
        {"second element wins", Doc("<Copies>3</Copies><Copies>7</Copies>"), 1, "7"},
        {"last text piece wins", Doc("<Copies>3<b/>9</Copies>"), 1, "9"},
        {"absent", Doc("<Source>Tray1</Source>"), 0, "-"},
        {"empty element", Doc("<Copies></Copies>"), 0, "-"},
        {"other parent", "<JobUEV><JobConfig><Copies>4</Copies></JobConfig></JobUEV>", 0, "-"},
        {"not well-formed", Doc("<Copies>3</Copie>"), 0, "-"},
        {"empty text", "", 0, "-"},
        {"79 characters fit", Doc("<Copies>" + std::string(79, 'a') + "</Copies>"), 1, std::string(79, 'a')},
        {"80 characters refused", Doc("<Copies>" + std::string(80, 'a') + "</Copies>"), 0, "-"},
        {"over-long last value refused",
         Doc("<Copies>5</Copies><Copies>" + std::string(300, 'b') + "</Copies>"), 0, "-"},
    };
    for (const auto& c : cases) {
        char out[kXmlValueSize];
        std::memset(out, 0, sizeof out);
        std::strcpy(out, "-");
        EXPECT_EQ(XML_If_GetDataValue(c.xml.c_str(), kPath, out), c.result) << c.name;
        EXPECT_EQ(std::string(out), c.value) << c.name;
    }
}

TEST(XmlIfTest, GetDataMultiValue) {
    struct Case {
        const char* name;
        std::string inner;
        std::vector<std::pair<int, int>> set;  // entries that differ from 0xFF
        int stored;
        bool limitMessage;
    } cases[] = {
        {"pairs", "<i>1</i><v>3</v><i>2</i><v>5</v>", {{1, 3}, {2, 5}}, 2, false},
        {"later pair overwrites", "<i>1</i><v>3</v><i>1</i><v>9</v>", {{1, 9}}, 2, false},
        {"index without value", "<i>4</i><v>6</v><i>7</i>", {{4, 6}}, 1, false},
        {"index past the table", "<i>1</i><v>3</v><i>255</i><v>1</v><i>2</i><v>2</v>", {{1, 3}}, 1, true},
        {"negative index", "<i>-1</i><v>3</v>", {}, 0, true},
        {"value above a byte", "<i>0</i><v>254</v><i>1</i><v>256</v>", {{0, 254}}, 1, true},
        {"last index and value", "<i>254</i><v>255</v>", {{254, 255}}, 1, false},
    };
    for (const auto& c : cases) {
        U8 table[255];
        std::memset(table, 0xFF, sizeof table);
        const std::string xml =
            "<JobUEV><RIPConfig><PCL><TrayMap>" + c.inner + "</TrayMap></PCL></RIPConfig></JobUEV>";
        U8 expected[255];
        std::memset(expected, 0xFF, sizeof expected);
        for (auto [i, v] : c.set) expected[i] = U8(v);
        // The lookup that parses the text, and the one-pass reader.
        const char* const path = "/JobUEV/RIPConfig/PCL/TrayMap";
        const XmlValues values(xml.c_str(), {path});
        for (const bool once : {false, true}) {
            std::memset(table, 0xFF, sizeof table);
            testing::internal::CaptureStdout();
            const int stored = once ? values.GetDataMultiValue(path, table)
                                    : XML_If_GetDataMultiValue(xml.c_str(), path, table);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(stored, c.stored) << c.name;
            EXPECT_EQ(out == "Over the TrayMapping Table limits\n", c.limitMessage) << c.name << ": " << out;
            EXPECT_EQ(0, std::memcmp(table, expected, sizeof table)) << c.name;
        }
    }
}

// The one-pass reader answers every lookup as the lookup that parses the text again does.
TEST(XmlIfTest, ValuesReadOnceAnswerAsTheLookups) {
    const std::string texts[] = {
        Doc("<Copies>3</Copies>"),
        Doc("<Copies> 3 x</Copies><Source>Tray1</Source>"),
        Doc("<Copies>3</Copies><Copies>7</Copies>"),
        Doc("<Copies>3<b>4</b>9</Copies>"),
        Doc("<Copies>3<b>4</b></Copies><Copies/>"),
        Doc("<Copies><!-- note -->5<![CDATA[<6>]]></Copies>"),
        Doc("<Copies>1</Copies>") + "<!-- after the root -->",
        Doc("<Copies></Copies><Paper><Size>A4</Size><Custom><ShortEdge>100</ShortEdge></Custom></Paper>"),
        "<JobUEV><RIPConfig><Common><Copies>2</Copies></Common></RIPConfig><RIPConfig><Common><Copies>8</"
        "Copies>"
        "</Common></RIPConfig></JobUEV>",
        "<JobUEV><JobConfig><Copies>4</Copies></JobConfig></JobUEV>",
        Doc("<Copies>" + std::string(79, 'a') + "</Copies>"),
        Doc("<Copies>" + std::string(80, 'a') + "</Copies>"),
        Doc("<Copies>5</Copies><Copies>" + std::string(5000, 'b') + "</Copies>"),
        Doc("<Copies>3</Copie>"),
        "",
    };
    const char* const paths[] = {kPath,
                                 "/JobUEV/RIPConfig/Common/Source",
                                 "/JobUEV/RIPConfig/Common",
                                 "/JobUEV/RIPConfig/Common/Paper/Size",
                                 "/JobUEV/RIPConfig/Common/Copies/b",
                                 "/JobUEV/RIPConfig/Common/Paper/Custom/ShortEdge",
                                 "/JobUEV"};
    for (const std::string& text : texts) {
        const XmlValues values(text.c_str());
        for (const char* path : paths) {
            char expected[kXmlValueSize] = "-", got[kXmlValueSize] = "-";
            EXPECT_EQ(values.GetDataValue(path, got), XML_If_GetDataValue(text.c_str(), path, expected))
                << path << " in " << text;
            EXPECT_STREQ(got, expected) << path << " in " << text;
        }
    }
    const XmlValues none(nullptr);
    char out[kXmlValueSize] = "-";
    EXPECT_EQ(none.GetDataValue(kPath, out), 0);
}

TEST(XmlIfTest, FileToBuffer) {
    testsupport::TempDir dir;
    const std::string bytes = Doc("<Copies>2</Copies>");
    const auto path = dir.Write("uev.xml", bytes);
    char* text = XML_If_XMLFileToBuffer(path.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), bytes);
    char out[kXmlValueSize] = {};
    EXPECT_EQ(XML_If_GetDataValue(text, kPath, out), 1);
    EXPECT_STREQ(out, "2");
    XML_If_FreeXMLBuffer(text);
    EXPECT_EQ(XML_If_XMLFileToBuffer((dir / "missing.xml").c_str()), nullptr);
    EXPECT_EQ(XML_If_XMLFileToBuffer(dir.path().c_str()), nullptr);  // a folder
}

}  // namespace
