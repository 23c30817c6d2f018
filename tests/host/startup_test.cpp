#include "host/startup.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

class StartupTest : public testing::Test {
protected:
    void SetUp() override { Startup_SetDefaults(); }
    void TearDown() override { Startup_SetDefaults(); }

    static int Read(std::vector<std::string> args) {
        args.insert(args.begin(), "pcl5e");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return Startup_ReadArguments(int(args.size()), argv.data());
    }
};

struct ArgCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> check;
};

TEST_F(StartupTest, ReadsOptions) {
    const ArgCase cases[] = {
        {"defaults",
         {},
         [] {
             EXPECT_EQ(Startup.ub_flag_output_color_space, 1);
             EXPECT_EQ(Startup.gul_feed_orientation, 255u);
             EXPECT_EQ(Startup.ul_arg_mode, 0u);
             EXPECT_STREQ(Startup.uba_tmp_dir, "/Mortava/sys/common/PCL5CEdisk0/");
             EXPECT_STREQ(Startup.uba_status_dir, "/Mortava/sys/statusinfo/");
             EXPECT_STREQ(Startup.uba_cms_files_dir, "./cms/");
         }},
        {"second value wins",
         {"-uev", "a.xml", "b.xml"},
         [] {
             EXPECT_STREQ(Startup.uba_uev_file, "b.xml");
             EXPECT_EQ(Startup.ul_arg_mode, kArgUev);
         }},
        {"print file becomes the prefix",
         {"-input-port", "FILE", "job.pcl"},
         [] {
             EXPECT_EQ(Startup.ub_flag_filemode, 1);
             EXPECT_STREQ(Startup.uba_input_file, "job.pcl");
             EXPECT_STREQ(Startup.uba_output_filename_prefix, "job.pcl");
             EXPECT_EQ(Startup.ul_arg_mode, kArgInputPort);
         }},
        {"given prefix kept",
         {"-input-port", "FILE", "job.pcl", "-output-filename-prefix", "p"},
         [] {
             EXPECT_STREQ(Startup.uba_output_filename_prefix, "p");
             EXPECT_EQ(Startup.ul_arg_mode, kArgInputPort | kArgFilenamePrefix);
         }},
        {"data block",
         {"-input-port", "DATABLOCK", "db-17", "-font", "f.rom"},
         [] {
             EXPECT_STREQ(Startup.uba_input_datablock, "db-17");
             EXPECT_EQ(Startup.ub_flag_filemode, 0);
             EXPECT_STREQ(Startup.uba_font_file, "f.rom");
             EXPECT_STREQ(Startup.uba_output_filename_prefix, "");
         }},
        {"data block id FILE is tested again",
         {"-input-port", "DATABLOCK", "FILE", "x.pcl"},
         [] {
             EXPECT_STREQ(Startup.uba_input_datablock, "FILE");
             EXPECT_STREQ(Startup.uba_input_file, "x.pcl");
             EXPECT_EQ(Startup.ub_flag_filemode, 1);
         }},
        {"DATABLOCK without an id",
         {"-input-port", "DATABLOCK"},
         [] {
             EXPECT_STREQ(Startup.uba_input_datablock, "");
             EXPECT_EQ(Startup.ub_flag_filemode, 0);
         }},
        {"folders get a slash",
         {"-fmu-path", "/fmu", "-cms-table", "t/"},
         [] {
             EXPECT_STREQ(Startup.uba_fmu_path, "/fmu/");
             EXPECT_STREQ(Startup.uba_cms_table, "t//");
             EXPECT_EQ(Startup.ul_arg_mode, kArgFmuPath | kArgCmsTable);
         }},
        {"fixed folders",
         {"-store-path", "/s", "-status-path", "/st/", "-cms-path", "c"},
         [] {
             EXPECT_STREQ(Startup.uba_tmp_dir, "/s/");
             EXPECT_STREQ(Startup.uba_status_dir, "/st/");
             EXPECT_STREQ(Startup.uba_cms_files_dir, "c/");
         }},
        {"BMP and DRLE",
         {"-output-port", "BMP", "-output-compress-format", "DRLE", "-output-path", "o"},
         [] {
             EXPECT_EQ(Startup.ub_flag_output_type, 1);
             EXPECT_EQ(Startup.ub_flag_comp_type, 1);
             EXPECT_STREQ(Startup.uba_output_path, "o");
             EXPECT_EQ(Startup.ul_arg_mode, kArgOutputPort | kArgOutputPath);
         }},
        {"RAW and JBIG",
         {"-output-port", "RAW", "-output-compress-format", "JBIG"},
         [] {
             EXPECT_EQ(Startup.ub_flag_output_type, 2);
             EXPECT_EQ(Startup.ub_flag_comp_type, 2);
         }},
        {"other port and format",
         {"-output-port", "XML", "-output-compress-format", "NO"},
         [] {
             EXPECT_EQ(Startup.ub_flag_output_type, 0);
             EXPECT_EQ(Startup.ub_flag_comp_type, 0);
         }},
        {"RGB", {"-output-color-space", "RGB"}, [] { EXPECT_EQ(Startup.ub_flag_output_color_space, 2); }},
        {"aRGB", {"-output-color-space", "aRGB"}, [] { EXPECT_EQ(Startup.ub_flag_output_color_space, 2); }},
        {"RGB8 changes nothing",
         {"-output-color-space", "GRAY", "-output-color-space", "RGB8"},
         [] { EXPECT_EQ(Startup.ub_flag_output_color_space, 3); }},
        {"aK", {"-output-color-space", "aK"}, [] { EXPECT_EQ(Startup.ub_flag_output_color_space, 3); }},
        {"CMYK1", {"-output-color-space", "CMYK1"}, [] { EXPECT_EQ(Startup.ub_flag_output_color_space, 0); }},
        {"K1",
         {"-output-color-space", "CMYK", "-output-color-space", "K1"},
         [] { EXPECT_EQ(Startup.ub_flag_output_color_space, 1); }},
        {"band, feed, group",
         {"-band", "128", "-feedorg", "LONG", "-db_groupid", "g1"},
         [] {
             EXPECT_EQ(Startup.gul_band_height, 128u);
             EXPECT_EQ(Startup.gul_feed_orientation, 1u);
             EXPECT_STREQ(Startup.pub_group_id, "g1");
         }},
        {"SHORT then unknown feed",
         {"-feedorg", "SHORT", "-feedorg", "SIDE"},
         [] { EXPECT_EQ(Startup.gul_feed_orientation, 0u); }},
        {"fontlist keeps the option name",
         {"-uev", "-fontlist", "a.xml"},
         [] {
             EXPECT_EQ(Startup.gul_specfunc, 1u);
             EXPECT_STREQ(Startup.uba_uev_file, "a.xml");
         }},
        {"values of unknown options and stray values ignored",
         {"stray", "-colour", "x", "-font", "f"},
         [] {
             EXPECT_STREQ(Startup.uba_font_file, "f");
             EXPECT_EQ(Startup.ul_arg_mode, kArgFont);
         }},
        {"longest values fit",
         {"-font", std::string(127, 'f'), "-fmu-path", std::string(126, 'm'), "-db_groupid",
          std::string(31, 'g'), "-output-filename-prefix", std::string(255, 'p')},
         [] {
             EXPECT_EQ(std::strlen(Startup.uba_font_file), 127u);
             EXPECT_EQ(std::strlen(Startup.uba_fmu_path), 127u);
             EXPECT_EQ(std::strlen(Startup.pub_group_id), 31u);
             EXPECT_EQ(std::strlen(Startup.uba_output_filename_prefix), 255u);
         }},
        {"16-byte group id for the image enhancer",
         {"-output-color-space", "RGB", "-db_groupid", std::string(16, 'g')},
         [] { EXPECT_EQ(std::strlen(Startup.pub_group_id), 16u); }},
    };
    for (const auto& c : cases) {
        Startup_SetDefaults();
        EXPECT_EQ(Read(c.args), -1) << c.name;
        c.check();
        if (HasFailure()) FAIL() << c.name;
    }
}

TEST_F(StartupTest, RefusesOverLongValues) {
    const std::vector<std::vector<std::string>> cases = {
        {"-font", std::string(128, 'f')},
        {"-fmu-path", std::string(127, 'm')},
        {"-cms-table", std::string(127, 'c')},
        {"-output-path", std::string(128, 'o')},
        {"-output-filename-prefix", std::string(256, 'p')},
        {"-db_groupid", std::string(32, 'g')},
        {"-uev", std::string(256, 'u')},
        {"-input-port", "FILE", std::string(256, 'i')},
        {"-input-port", "DATABLOCK", std::string(32, 'd')},
        {"-store-path", std::string(255, 's')},
        {"-status-path", std::string(300, 's')},
        {"-cms-path", std::string(255, 'c')},
        {"-db_groupid", std::string(17, 'g'), "-output-color-space", "RGB"},
        {"-output-color-space", "GRAY", "-db_groupid", std::string(17, 'g')},
    };
    for (const auto& args : cases) {
        Startup_SetDefaults();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Read(args), 2) << args[0];
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("refused"), std::string::npos) << args[0] << ": " << err;
    }
}

TEST_F(StartupTest, VersionHelpAndUnsupportedPortsEndAtOnce) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Read({"-uev", "a.xml", "-version", "-font", "f"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<version>PCL5e 6.91 11-28-2013</version>\n");
    EXPECT_STREQ(Startup.uba_font_file, "");  // nothing behind it is read
    for (const char* port : {"TIFF", "JFIF"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Read({"-output-port", port, "-version"}), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not support format\n");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read({"-font", "f", "-help"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("USAGE\npcl5e -uev FILENAME -font FONTNAME \n", 0),
              0u);
}

// A crash signal names itself, lists the call stack and ends the process with 128 + the signal.
TEST(StartupDeathTest, CrashSignals) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int signalNumber;
        const char* message;
    } cases[] = {
        {SIGINT, "SIGINT occureed!!!\nCall Stack : [0-9]+\n"},
        {SIGTERM, "SGITERM occureed!!!\nCall Stack : [0-9]+\n"},
        {SIGSEGV, "SIGSEGV occureed!!!\nCall Stack : [0-9]+\n"},
        {SIGILL, "SIGILL occureed!!!\nCall Stack : [0-9]+\n"},
        {SIGFPE, "SIGFPE occureed!!!\nCall Stack : [0-9]+\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                InitiailzeSignalHandler();
                raise(c.signalNumber);
            },
            testing::ExitedWithCode(128 + c.signalNumber), c.message)
            << c.signalNumber;
    }
}

}  // namespace
