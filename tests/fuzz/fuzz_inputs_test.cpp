// The inputs of the fuzz targets run in the normal suite: every seed (fuzz/corpus/TARGET/) and every
// input a target once found a fault with (tests/fuzz/TARGET/, kept when the fault was mended) runs
// through the target's job. Each must run to its end with nothing reported by the sanitizers, and
// must run after the others as it runs first in a process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_jobs.hpp"
#include "support/power_on.hpp"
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

std::vector<fs::path> InputsOf(const char* target) {
    std::vector<fs::path> files = InputsIn(fs::path(PCL5E_SOURCE_DIR) / "fuzz/corpus" / target);
    const std::vector<fs::path> found = InputsIn(fs::path(PCL5E_SOURCE_DIR) / "tests/fuzz" / target);
    files.insert(files.end(), found.begin(), found.end());
    std::sort(files.begin(), files.end());
    return files;
}

// One input's run: what its job left and what it wrote on standard error (the interpreter's
// messages, caught in an in-memory file), but for the times it measured ("... Time: 0.002").
struct InputRun {
    FuzzJobTrace trace;
    std::string messages;
};

InputRun RunInput(int (*run)(const uint8_t*, size_t), const fs::path& file) {
    const std::string bytes = testsupport::ReadFile(file);
    InputRun result;
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int caught = memfd_create("fuzz-messages", MFD_CLOEXEC);
    if (saved < 0 || caught < 0 || dup2(caught, STDERR_FILENO) < 0) {
        ADD_FAILURE() << "standard error not caught";
        return result;
    }
    Fuzz_Trace(&result.trace);
    EXPECT_EQ(run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    Fuzz_Trace(nullptr);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(caught, chunk, sizeof chunk, at);
        if (n <= 0) break;
        text.append(chunk, size_t(n));
        at += n;
    }
    close(caught);
    for (size_t line = 0; line < text.size();) {
        const size_t end = std::min(text.find('\n', line), text.size());
        const std::string_view message(text.data() + line, end - line);
        if (message.find(" Time: ") == std::string_view::npos) result.messages.append(message).push_back('\n');
        line = end + 1;
    }
    return result;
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

// Every input, run after the other inputs (as the fuzzer runs them, the arena and the font ROM
// kept: all of them in order, then in the reverse order, so that each follows every other one
// once), prints the same pages, leaves the same arena and says the same as when it runs first,
// from the power-on state with a new arena. The inputs differ in what they leave behind (fonts,
// patterns, a patched or a foreign font ROM, pages of other sizes), so each is a test of what
// the restore between inputs must undo.
TEST_P(FuzzInputs, EachInputRunsAsItRunsFirst) {
    const std::vector<fs::path> inputs = InputsOf(GetParam().name);
    ASSERT_FALSE(inputs.empty());
    const size_t n = inputs.size();
    std::vector<InputRun> forward(n), backward(n);
    RestorePowerOnState();
    for (size_t i = 0; i < n; ++i) forward[i] = RunInput(GetParam().run, inputs[i]);
    for (size_t i = n; i-- > 0;) backward[i] = RunInput(GetParam().run, inputs[i]);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(inputs[i].string());
        RestorePowerOnState();
        const InputRun first = RunInput(GetParam().run, inputs[i]);
        for (const InputRun* following : {&forward[i], &backward[i]}) {
            EXPECT_EQ(following->trace.pages, first.trace.pages);
            EXPECT_EQ(following->trace.pagesCheckedIn, first.trace.pagesCheckedIn);
            EXPECT_EQ(following->trace.arenaInUse, first.trace.arenaInUse);
            EXPECT_EQ(following->messages, first.messages);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
