/*
 * Turns small job configuration files into the record of bytes and compares each byte, then checks
 * what is filled along with it: the JobRecord globals and, for colour spaces 2 and 3, the image
 * enhancer's job. Keys go through Config into an XML file in a temporary directory, and
 * RipBridge_If_XMLToUEV reads it under the colour space stored in Startup. Expected records start
 * from AbsentRecord, so a case lists just what its keys change. Startup is reset around each test,
 * but JobRecord is not, so look at it only after the same test's own Read.
 */
#include "host/job_record.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/uev.hpp"
#include "host/startup.hpp"
#include "platform/image_enhancer.hpp"
#include "support/run_job.hpp"

namespace {

using Key = std::pair<std::string, std::string>;  // path under /JobUEV, value
using Bytes = std::vector<std::pair<int, int>>;   // byte position, value

// A job configuration file: every key in its own chain of elements under the root.
std::string Config(const std::vector<Key>& keys) {
    // Values go in without escaping, which lets TrayMap pass nested elements as its value. A path
    // given twice yields two elements in the order of the list, as the case where the second
    // element wins needs.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JobUEV>\n";
    for (const auto& [path, value] : keys) {
        std::vector<std::string> parts;
        // For Paper/Size the first pass takes 0 to 5 and the second 6 to 10, where no slash is
        // left and end becomes the size. Then start is 11, past the size, and the loop ends.
        for (size_t start = 0, end; start <= path.size(); start = end + 1) {
            end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            parts.push_back(path.substr(start, end - start));
        }
        std::string open, close;
        for (const auto& p : parts) open += "<" + p + ">";
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) close += "</" + *it + ">";
        xml += "  " + open + value + close + "\n";
    }
    return xml + "</JobUEV>\n";
}

// The record of a job configuration without any key, per output colour space.
std::array<U8, kUevSize> AbsentRecord(int colorSpace) {
    std::array<U8, kUevSize> r{};
    r[kUevCopies] = 1;
    r[kUevResolution] = 1;
    r[kUevMultiBit] = 1;
    r[kUevCmsRgb] = 1;
    r[kUevScreenMatching] = 2;
    r[kUevAutoCR] = 1;
    r[kUevSymbol] = 33;
    r[kUevFormLines] = 64;
    Put_U16(&r[kUevMacroId], 0xFFFF);
    Put_U16(&r[kUevPitch], 1000);
    Put_U16(&r[kUevPointSize], 48);
    // Colour spaces 1 (MONO) and 3 (GRAY) print mono without trapping; 0 (CMYK) and 2 (RGB) get
    // trapping 2. The object list splits them differently: 2 and 3 use it, so GRAY is mono and
    // still on that path.
    const bool mono = colorSpace == 1 || colorSpace == 3;
    r[kUevMonoPrinting] = mono;
    r[kUevColorMode] = !mono;
    r[kUevTrapping] = mono ? 0 : 2;
    r[kUevObjectList] = colorSpace >= 2;
    return r;
}

class JobRecordTest : public testing::Test {
protected:
    // Both paths point into the test's own directory, where the tests put cmsenv.dat and look for
    // ie_job.bin and ie_job.txt.
    void SetUp() override {
        Startup_SetDefaults();
        std::strcpy(Startup.uba_output_path, dir.path().c_str());
        std::strcpy(Startup.uba_status_dir, (dir.path().string() + "/").c_str());
    }
    void TearDown() override { Startup_SetDefaults(); }

    // Reads keys under colour space; returns the record.
    std::array<U8, kUevSize> Read(const std::vector<Key>& keys, int colorSpace = 1) {
        return ReadFile(dir.Write("uev.xml", Config(keys)).c_str(), colorSpace);
    }
    std::array<U8, kUevSize> ReadFile(const char* path, int colorSpace) {
        // Must be set before the read, because the reader gets the colour space from Startup and
        // not as an argument.
        Startup.ub_flag_output_color_space = U8(colorSpace);
        // Starts as zeros like AbsentRecord, so a byte that the reader leaves untouched compares
        // as 0.
        std::array<U8, kUevSize> record{};
        testing::internal::CaptureStderr();
        RipBridge_If_XMLToUEV(path, record.data());
        stderrText = testing::internal::GetCapturedStderr();
        EXPECT_EQ(JobRecord.gpstUEV, record.data());
        return record;
    }

    testsupport::TempDir dir;
    std::string stderrText;
};

// Gives an empty text for equal records, so one comparison reports all differing bytes with their
// positions.
std::string Diff(const std::array<U8, kUevSize>& got, const std::array<U8, kUevSize>& want) {
    std::string text;
    for (int i = 0; i < kUevSize; ++i)
        if (got[i] != want[i])
            text += " byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " want " +
                    std::to_string(want[i]) + ";";
    return text;
}

struct RecordCase {
    const char* name;
    std::vector<Key> keys;
    Bytes bytes;  // bytes that differ from the record without keys
    int colorSpace = 1;
};

const char* const C = "RIPConfig/Common/";
const char* const Q = "RIPConfig/Common/Quality/";
const char* const P = "RIPConfig/PCL/";
const char* const J = "JobConfig/";
std::string Cm(const char* k) { return std::string(C) + k; }
std::string Ql(const char* k) { return std::string(Q) + k; }
std::string Pl(const char* k) { return std::string(P) + k; }
std::string Jb(const char* k) { return std::string(J) + k; }

// Numbers wider than a byte lie low byte first: a long edge of 297 is 41 at byte 12 and 1 at byte
// 13, a pitch of 1200 is 176 at byte 46 and 4 at byte 47. MacroID -2 lists just 0xFE at byte 44,
// because byte 45 is 0xFF already by default.
TEST_F(JobRecordTest, RecordByteByByte) {
    const RecordCase cases[] = {
        {"no keys, MONO", {}, {}},
        {"no keys, CMYK", {}, {}, 0},
        {"no keys, RGB", {}, {}, 2},
        {"no keys, GRAY", {}, {}, 3},
        {"every key",
         {{Cm("Paper/Size"), "A4"},
          {Cm("Source"), "Tray5"},
          {Cm("Paper/Type"), "Photo"},
          {Cm("Destination"), "DEST_BIN_3RD"},
          {Cm("Copies"), "3"},
          {Cm("Duplex"), "Reverse_ShortEdge"},
          {Ql("Res/X"), "1200"},
          {Ql("Res/Y"), "1200"},
          {Cm("Paper/Custom/ShortEdge"), "210"},
          {Cm("Paper/Custom/LongEdge"), "297"},
          {Jb("TonerSave"), "true"},
          {Cm("Paper/Color"), "Unspecified"},
          {Jb("Collate"), "true"},
          {Jb("Staple"), "true"},
          {Jb("Offset"), "true"},
          {Ql("Density"), "Dark"},
          {Ql("MultiBit"), "4"},
          {Ql("DarkenText"), "minimum"},
          {Ql("ScreenMatching"), "Detailed"},
          {Cm("Orientation"), "Reverse_Landscape"},
          {Cm("TopMargin"), "10"},
          {Cm("LeftMargin"), "7"},
          {Cm("AutoCR"), "false"},
          {Pl("FontSource"), "Flash"},
          {Pl("Typeface"), "52"},
          {Pl("Symbol"), "11U"},
          {Pl("FormLines"), "60"},
          {Pl("MacroID"), "-2"},
          {Pl("Pitch"), "1200"},
          {Pl("PointSize"), "40"},
          {Pl("Courier"), "Dark"},
          {Pl("WideA4"), "true"},
          {Pl("OldTraySet"), "true"},
          {Cm("SkipBlankPage"), "true"},
          {Ql("CMS/RGB"), "device"}},
         {{0, 2},          {1, 9},    {2, 107},        {3, 64},  {4, 3},     {6, 6},
          {7, 3},          {10, 210}, {12, 297 & 255}, {13, 1},  {16, 1},    {18, 19},
          {19, 1},         {20, 1},   {21, 1},         {22, 2},  {23, 4},    {27, 3},
          {28, 3},         {31, 3},   {32, 3},         {33, 10}, {34, 7},    {35, 0},
          {40, 4},         {41, 52},  {42, 34},        {43, 60}, {44, 0xFE}, {46, 1200 & 255},
          {47, 1200 >> 8}, {48, 40},  {50, 1},         {51, 1},  {52, 1},    {53, 1}}},
        {"first of twice-listed names",
         {{Cm("Paper/Type"), "Plain"}, {Pl("Symbol"), "10U"}},
         {{2, 1}, {42, 33}}},
        {"last names of the lists",
         {{Cm("Paper/Size"), "eEnd"}, {Cm("Paper/Type"), "eEnd"}, {Cm("Source"), "eEnd"}},
         {{0, 50}, {2, 0}, {1, 10}}},
        {"names not in the lists",
         {{Cm("Paper/Size"), "a4"},
          {Pl("Symbol"), "XX"},
          {Ql("CMS/RGB"), "bogus"},
          {Ql("ScreenMatching"), "bogus"},
          {Cm("Destination"), "DEST_BIN_5TH"},
          {Ql("Density"), "light"}},
         {{42, 0}, {27, 1}, {31, 1}}},
        {"flags only for exactly true",
         {{Jb("Collate"), "True"}, {Pl("WideA4"), "1"}, {Cm("AutoCR"), "yes"}},
         {{35, 0}}},
        {"1200 x 600", {{Ql("Res/X"), "1200"}, {Ql("Res/Y"), "600"}}, {{26, 1}}},
        {"Res/X alone", {{Ql("Res/X"), "1200"}}, {}},
        {"vivid, detailed",
         {{Ql("CMS/RGB"), "vivid"}, {Ql("ScreenMatching"), "Detailed"}},
         {{27, 2}, {31, 3}}},
        {"numbers in the field's width",
         {{Pl("Typeface"), "300"}, {Cm("TopMargin"), "-1"}, {Pl("PointSize"), "65537"}},
         {{41, 300 & 255}, {33, 255}, {48, 1}, {49, 0}}},
        {"second element wins", {{Cm("Copies"), "4"}, {Cm("Copies"), "7"}}, {{4, 7}}},
        {"over-long value counts as absent",
         {{Pl("Symbol"), std::string(100, '1')}, {Cm("Copies"), '9' + std::string(80, '0')}},
         {}},
        {"empty element counts as absent", {{Pl("Symbol"), ""}, {Pl("FormLines"), ""}}, {}},
        // Values that readers divide by or index with stay in range.
        {"copies 0", {{Cm("Copies"), "0"}}, {}},
        {"copies negative or not a number", {{Cm("Copies"), "-4"}, {Cm("Copies"), "abc"}}, {}},
        {"copies above the page's range", {{Cm("Copies"), "40000"}}, {{4, 0xFF}, {5, 0x7F}}},
        {"form lines 0 and 256", {{Pl("FormLines"), "256"}}, {}},
        {"form lines 300 in a byte", {{Pl("FormLines"), "300"}}, {{43, 300 & 255}}},
        {"pitch 0", {{Pl("Pitch"), "0"}}, {}},
        {"custom size past the paper tables",
         {{Cm("Paper/Custom/ShortEdge"), "5000"}, {Cm("Paper/Custom/LongEdge"), "99999999999"}},
         {{10, 312 & 255}, {11, 312 >> 8}, {12, 482 & 255}, {13, 482 >> 8}}},
        {"negative custom size", {{Cm("Paper/Custom/ShortEdge"), "-1"}}, {}},
        // The output colour space forces bytes whatever the file says.
        {"GRAY over MonoPrinting false",
         {{Ql("MonoPrinting"), "false"},
          {Ql("ColorMode"), "true"},
          {J + std::string("ImageEnhancer/Trapping"), "maximum"}},
         {},
         3},
        {"MONO over trapping", {{J + std::string("ImageEnhancer/Trapping"), "maximum"}}, {}, 1},
        {"CMYK keeps trapping and mono printing",
         {{J + std::string("ImageEnhancer/Trapping"), "maximum"},
          {Ql("MonoPrinting"), "true"},
          {Ql("ColorMode"), "false"}},
         {{29, 3}, {24, 1}},
         0},
        {"RGB keeps mono printing false", {{Ql("MonoPrinting"), "false"}, {Ql("ColorMode"), "false"}}, {}, 2},
    };
    for (const auto& c : cases) {
        const auto got = Read(c.keys, c.colorSpace);
        auto want = AbsentRecord(c.colorSpace);
        // Lays the listed bytes over the defaults. A byte may be listed with its default value, as
        // 42 with 33, to state that a key leads to it.
        for (auto [byte, value] : c.bytes) want[size_t(byte)] = U8(value);
        EXPECT_EQ(Diff(got, want), "") << c.name;
    }
}

TEST_F(JobRecordTest, GlobalsFilledWithTheRecord) {
    // Margins are scaled by 23 on the way into the globals: 10 gives 230 and 2 gives 46. The tray
    // map is read as pairs, i being the index and v its entry, and the entries not named hold
    // 0xFF.
    Read({{Cm("Paper/DefaultPaper"), "Legal"},
          {Cm("TopMargin"), "10"},
          {Cm("LeftMargin"), "2"},
          {Pl("WideA4"), "true"},
          {Pl("TrayMap"), "<i>1</i><v>3</v><i>2</i><v>5</v>"}});
    EXPECT_EQ(JobRecord.ubDefaultPaper, 1);
    EXPECT_EQ(JobRecord.ulTopMargin, 230u);
    EXPECT_EQ(JobRecord.ulLeftMargin, 46u);
    EXPECT_EQ(JobRecord.ubWide_A4, 1);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(JobRecord.TrayMappingTable[i], i == 1 ? 3 : i == 2 ? 5 : 0xFF) << i;

    // Plants a stale entry; the next read has to put the whole table back to 0xFF, as well as the
    // other globals, or one job's trays would reach the next.
    JobRecord.TrayMappingTable[7] = 1;
    Read({});
    EXPECT_EQ(JobRecord.ubDefaultPaper, 0);
    EXPECT_EQ(JobRecord.ulTopMargin, 0u);
    EXPECT_EQ(JobRecord.ubWide_A4, 0);
    EXPECT_EQ(JobRecord.TrayMappingTable[7], 0xFF);
}

TEST_F(JobRecordTest, MissingOrMalformedFileCountsAsNoKeys) {
    EXPECT_EQ(Diff(ReadFile((dir / "missing.xml").c_str(), 1), AbsentRecord(1)), "");
    // The root and RIPConfig are never closed. Copies 3 comes before the error and still has no
    // effect, so a broken file is dropped as a whole and not used up to the break.
    const auto path = dir.Write("bad.xml", "<JobUEV><RIPConfig><Common><Copies>3</Copies></Common>");
    EXPECT_EQ(Diff(ReadFile(path.c_str(), 0), AbsentRecord(0)), "");
    EXPECT_EQ(Diff(ReadFile(nullptr, 3), AbsentRecord(3)), "");
}

TEST_F(JobRecordTest, CompString) {
    const char* const names[] = {"a", "", "b", "a"};
    // The answer is the position of the first match, and 0 also stands for not found. A caller
    // cannot tell an unknown name from the first one in the list.
    EXPECT_EQ(CompString("a", names, 4), 0);
    EXPECT_EQ(CompString("b", names, 4), 2);
    EXPECT_EQ(CompString("c", names, 4), 0);
    EXPECT_EQ(CompString("", names, 4), 0);
    EXPECT_EQ(CompString("b", names, 2), 0);  // only the first count names
}

// On the object-list path the image enhancer's job record is built and handed over.
TEST_F(JobRecordTest, ImageEnhancerJob) {
    const std::string en = "JobConfig/ImageEnhancer/";
    auto E = [&](const char* k) { return en + k; };
    std::strcpy(Startup.pub_group_id, "group-0123456789");  // 16 bytes: no NUL in the record
    // Leading blanks are skipped and the first number counts, so the environment is 7 and the 9 is
    // ignored.
    dir.Write("cmsenv.dat", "  7\n9\n");
    // Brightness 150 and contrast -5 both end at 100: a negative number goes to the top of the
    // range, not to 0. Saturation 99 is inside the range and stays, and the text abc counts as 0.
    Read({{E("Trapping"), "minimum"},
          {E("EdgeEnhance"), "maximum"},
          {E("PatternOptimizer"), "true"},
          {Jb("TonerSave"), "true"},
          {E("BlackOptimization"), "true"},
          {E("ColorAdjustment/Brightness"), "150"},
          {E("ColorAdjustment/Contrast"), "-5"},
          {E("ColorAdjustment/Saturation"), "99"},
          {E("ColorAdjustment/CyanRed"), "0"},
          {E("ColorAdjustment/YellowBlue"), "abc"},
          {E("Adjustment"), "true"},
          {E("ColorOptimization"), "webpage"},
          {Ql("ScreenMatching"), "Detailed"},
          {Ql("CMS/RGB"), "vivid"},
          {Ql("DarkenText"), "maximum"},
          {Cm("SkipBlankPage"), "true"}},
         2);
    // Positions 14 and 15 hold 3 and 2, the numbers that Detailed and vivid also give at record
    // bytes 31 and 27. Position 16 is the 7 from cmsenv.dat.
    const U32 want[22] = {1, 1, 2, 1, 1, 1, 100, 100, 99, 0, 0, 0, 1, 4, 3, 2, 7, 0, 2, 0, 1, 1};
    for (int i = 0; i < 22; ++i) EXPECT_EQ(JobRecord.IEJobInfo.field[i], want[i]) << kIeJobFieldNames[i];
    EXPECT_EQ(std::string(JobRecord.IEJobInfo.groupId, 16), "group-0123456789");
    EXPECT_EQ(JobRecord.gubEpEnv, 7);
    EXPECT_NE(stderrText.find("Read cmsenv.dat\nEP Env : 7\nIE jobstart\n"), std::string::npos) << stderrText;

    const std::string bin = testsupport::ReadFile(dir / "ie_job.bin");
    // The file is a plain image of the struct. The size is asserted first, so that the comparison
    // below stays within both.
    ASSERT_EQ(bin.size(), sizeof(IEJobInfoRecord));
    EXPECT_EQ(std::memcmp(bin.data(), &JobRecord.IEJobInfo, bin.size()), 0);
    const std::string txt = testsupport::ReadFile(dir / "ie_job.txt");
    EXPECT_NE(txt.find("groupId group-0123456789\n"), std::string::npos) << txt;
    EXPECT_NE(txt.find("brightness 100\n"), std::string::npos) << txt;
}

TEST_F(JobRecordTest, ImageEnhancerDefaultsAndColorEnvironment) {
    // Environments up to 10 are accepted. 11, a negative, a text without a leading number and a
    // number too large to hold all fall back to 0.
    const struct {
        const char* name;
        const char* cmsenv;  // nullptr: no file
        U32 environment;
    } cases[] = {
        {"no file", nullptr, 0}, {"10", "10", 10},          {"11 too big", "11", 0},
        {"negative", "-2", 0},   {"no number", "env=3", 0}, {"huge", "99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "cmsenv.dat");
        if (c.cmsenv) dir.Write("cmsenv.dat", c.cmsenv);
        Read({}, 3);
        EXPECT_EQ(JobRecord.IEJobInfo.field[kIeColorEnvironment], c.environment) << c.name;
        EXPECT_EQ(JobRecord.gubEpEnv, c.environment) << c.name;
        // The message depends on the file being there, not on its number being accepted: "11" is
        // reported as read and still gives environment 0.
        EXPECT_EQ(stderrText.find("Read cmsenv.dat") != std::string::npos, c.cmsenv != nullptr) << c.name;
    }
    // Absent keys: trapping 2, edge enhance 1, RGB matching from byte 27 (1), screen matching 2.
    const U32 want[22] = {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0};
    // Looks at the record left by the last pass of the loop, whose number was refused, so position
    // 16 is 0.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(JobRecord.IEJobInfo.field[i], want[i]) << kIeJobFieldNames[i];
}

TEST_F(JobRecordTest, NoImageEnhancerJobOnTheDisplayListPath) {
    // These are the two colour spaces with object list 0 in AbsentRecord, so neither the job file
    // nor its message may appear.
    for (int colorSpace : {0, 1}) {
        Read({}, colorSpace);
        EXPECT_FALSE(std::filesystem::exists(dir / "ie_job.bin")) << colorSpace;
        EXPECT_EQ(stderrText.find("IE jobstart"), std::string::npos);
    }
}

}  // namespace
