// The program's start-up as the host sees it: command line, start token, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/run_job.hpp"

namespace {

using testsupport::RunPcl5e;
using testsupport::TempDir;

// Compared whole with standard output, so the line feed at its end counts and nothing may come
// before or after it.
const std::string kVersionLine = "<version>PCL5e 6.91 11-28-2013</version>\n";

// GoogleTest builds a new fixture object for each test, so runs inside one test share dir and its
// store, while separate tests do not.
class StartupE2eTest : public testing::Test {
protected:
    // Puts the store option ahead of the test's own arguments: {"-version"} becomes -store-path,
    // the store path, -version. An option under test is therefore read after the store is already
    // named.
    std::vector<std::string> Args(std::vector<std::string> more) {
        more.insert(more.begin(), {"-store-path", store()});
        return more;
    }
    // Only names a path; the folder appears when the program makes it, which lets tests check
    // whether it did.
    std::string store() const { return (dir / "store").string(); }
    // Must never be created: the tests that pass it rely on the print file failing to open.
    std::string missingJob() const { return (dir / "missing.pcl").string(); }
    TempDir dir;
};

TEST_F(StartupE2eTest, VersionSendsOnlyTheVersionLine) {
    // The option is honoured after a whole job command line as well as alone. With -help behind it
    // the version still wins; HelpWritesTheUsageText has the opposite order, and there the help
    // wins.
    const std::vector<std::vector<std::string>> cases = {
        {"-version"},
        {"-uev", "job.xml", "-output-color-space", "RGB", "-input-port", "FILE", "job.pcl", "-version"},
        {"-version", "-help"},
    };
    for (const auto& args : cases) {
        // A token waits on standard input, so the exact match of the output also shows that it is
        // not echoed.
        const auto r = RunPcl5e(Args(args), "token\n");
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, kVersionLine);
        EXPECT_EQ(r.err, "");
    }
    // One check after the loop covers the three runs, since they were all given the same store
    // path.
    struct stat info;
    EXPECT_NE(stat(store().c_str(), &info), 0) << "no job runs, no store folder is made";
}

TEST_F(StartupE2eTest, HelpWritesTheUsageText) {
    const auto r = RunPcl5e(Args({"-font", "f.rom", "-help", "-version"}), "");
    // The usage text holds the program's path twice, so the expected text is put together around
    // it.
    const std::string program = PCL5E_BINARY;
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "USAGE\n" + program + " -uev FILENAME -font FONTNAME \n" +
                         " -input-port DATABLOCK|FILE FILENAME \n"
                         " -output-compress-format NO|DRLE|JBIG\n"
                         " -cms-table TABLEPATH -output-port XML|BMP|RAW\n"
                         " [-output-path PATH] [-output-filename-prefix PREFIXNAME]\n"
                         " [-output-color-space CMYK1|MONO|RGB8] [-band BANDHEIGHT]\n"
                         " [-feedorg LONG|SHORT][-fontlist] [-version]\n"
                         "\n"
                         "ex) " +
                         program +
                         " -uev job.xml -font pcl5e.rom -input-port FILE job.pcl "
                         "-output-port BMP -output-path pages\n");
}

// The refusal still ends with status 0, and the message is the entire output: the waiting token is
// not echoed.
TEST_F(StartupE2eTest, UnsupportedOutputPort) {
    for (const char* port : {"TIFF", "JFIF"}) {
        const auto r = RunPcl5e(Args({"-output-port", port}), "token\n");
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, "Not support format\n");
    }
}

// The start token is echoed before the print file is opened; a print file that cannot be read
// ends the process with status 1.
TEST_F(StartupE2eTest, StartTokenEchoAndUnreadablePrintFile) {
    // The token is the first input line without its leading blanks; "rest" on the second line must
    // not show up in the echo.
    const auto r = RunPcl5e(Args({"-input-port", "FILE", missingJob()}), "  job-42/<x>\nrest\n");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "PCL5e Start job-42/<x>\n\nopen error");
    EXPECT_NE(r.err.find("PCL5e Start\n"), std::string::npos) << r.err;

    struct stat info;
    // Fatal on failure, because info holds nothing to read unless stat succeeded.
    ASSERT_EQ(stat(store().c_str(), &info), 0) << "the permanent store folder is made";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "private to the printer's user";

    // A second run finds the folder there and uses it without a notice.
    const std::string token(999, 't');
    // 999 characters is accepted and echoed in full; OverLongValuesAreRefused sends one more and
    // is turned away.
    const auto again = RunPcl5e(Args({"-input-port", "FILE", missingJob()}), token + "\n");
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.out, "PCL5e Start " + token + "\n\nopen error");
    EXPECT_EQ(again.err.find("permanent store"), std::string::npos) << again.err;
}

// A store that is no folder, or whose folder cannot be made, gets a notice; start-up goes on.
TEST_F(StartupE2eTest, UnusablePermanentStoreGetsANotice) {
    const std::string file = dir.Write("plain-file", "x").string();
    // The first path exists but is a plain file; the second lacks its parent folder.
    for (const std::string& store : {file, (dir / "missing" / "store").string()}) {
        // Args() is not used, as it would name the fixture's usable store. No token is given
        // either, so the helper's default one appears in the echo as "start".
        const auto r = RunPcl5e({"-store-path", store, "-input-port", "FILE", missingJob()});
        EXPECT_EQ(r.exitStatus, 1) << store;
        EXPECT_EQ(r.out, "PCL5e Start start\n\nopen error") << store;
        EXPECT_NE(r.err.find("permanent store folder " + store + "/ not usable"), std::string::npos) << r.err;
    }
}

TEST_F(StartupE2eTest, OverLongValuesAreRefused) {
    // The first case has -version behind the long font name: the refusal must come before the
    // version line is written.
    const std::vector<std::vector<std::string>> cases = {
        {"-font", std::string(200, 'f'), "-version"},
        {"-input-port", "FILE", std::string(300, 'p')},
        {"-db_groupid", std::string(40, 'g')},
    };
    for (const auto& args : cases) {
        const auto r = RunPcl5e(Args(args), "token\n");
        // Status 2 sets a refused value apart from the unreadable print file's status 1.
        EXPECT_EQ(r.exitStatus, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    }
    const auto token = RunPcl5e(Args({"-input-port", "FILE", missingJob()}), std::string(1000, 't') + "\n");
    EXPECT_EQ(token.exitStatus, 2);
    EXPECT_EQ(token.out, "");
    EXPECT_NE(token.err.find("start token"), std::string::npos) << token.err;
}

}  // namespace
