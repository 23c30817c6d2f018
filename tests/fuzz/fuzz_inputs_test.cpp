// The inputs of the fuzz targets run in the normal suite: every seed (fuzz/corpus/TARGET/) and every
// input a target once found a fault with (tests/fuzz/TARGET/, kept when the fault was mended) runs
// through the target's job. Each must run to its end with nothing reported by the sanitizers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_jobs.hpp"
#include "support/run_job.hpp"

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target kTargets[] = {
    {"pcl_job", Fuzz_PclJob},
    {"job_record", Fuzz_JobRecord},
    {"host_replies", Fuzz_HostReplies},
    {"font_rom", Fuzz_FontRom},
    {"soft_font", Fuzz_SoftFont},
    {"truetype", Fuzz_TrueType},
    {"raster", Fuzz_Raster},
    {"hpgl", Fuzz_Hpgl},
    {"downloads", Fuzz_Downloads},
};

std::vector<fs::path> InputsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

class FuzzInputs : public ::testing::TestWithParam<Target> {
protected:
    static void SetUpTestSuite() { Fuzz_Setup(PCL5E_BUILD_DIR "/pcl5e.rom"); }

    static void RunAll(const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            const std::string bytes = testsupport::ReadFile(file);
            EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        }
    }
};

TEST_P(FuzzInputs, SeedsRunToTheirEnd) {
    const std::vector<fs::path> seeds = InputsIn(fs::path(PCL5E_SOURCE_DIR) / "fuzz/corpus" / GetParam().name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << GetParam().name;
    RunAll(seeds);
}

TEST_P(FuzzInputs, FoundFaultsStayMended) {
    RunAll(InputsIn(fs::path(PCL5E_SOURCE_DIR) / "tests/fuzz" / GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
