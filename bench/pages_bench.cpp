// Pages per second of the whole program: a job of blank Letter pages run stand-alone into BMP files
// and under the job host, whose pages go to the host in new shared-memory blocks (the host maps
// every plane and checks its size). Each iteration is one run of the real programs; the rate is
// pages per second ("pages/s").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_page.hpp"

namespace {

constexpr int kPages = 100;

// A scratch folder with the job, its configuration and the folders the runs write into.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        char name[] = "/tmp/pcl5e-bench-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("no scratch folder");
        dir = name;
        std::ofstream(dir / "job.pcl", std::ios::binary) << "\x1b"
                                                            "E"
                                                         << std::string(kPages, '\f');
        std::ofstream(dir / "job.xml")
            << "<?xml version=\"1.0\"?><JobUEV><RIPConfig><Common></Common><PCL></PCL>"
               "</RIPConfig><JobConfig></JobConfig></JobUEV>";
        std::filesystem::create_directories(dir / "out");
        std::filesystem::create_directories(dir / "store");
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string operator/(const char* name) const { return (dir / name).string(); }
};

// Runs program with args, "start" on its standard input, its output discarded; its exit status.
int Run(const std::vector<std::string>& args) { return benchpage::RunTimed(args, "start\n").status; }

void Finish(benchmark::State& state) {
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PagesStandAloneBmp(benchmark::State& state) {
    const Scratch s;
    const std::vector<std::string> args = {PCL5E_BINARY,   "-uev",        s / "job.xml",  "-input-port",
                                           "FILE",         s / "job.pcl", "-output-port", "BMP",
                                           "-output-path", s / "out",     "-store-path",  s / "store"};
    for (auto _ : state)
        if (Run(args) != 0) state.SkipWithError("the program failed");
    Finish(state);
}
BENCHMARK(BM_PagesStandAloneBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PagesHostMode(benchmark::State& state) {
    const Scratch s;
    const std::vector<std::string> args = {PCL5E_JOBHOST, "--job",       s / "job.pcl",
                                           "--",          PCL5E_BINARY,  "-uev",
                                           s / "job.xml", "-store-path", s / "store"};
    for (auto _ : state)
        if (Run(args) != 0) state.SkipWithError("the job host failed");
    Finish(state);
}
BENCHMARK(BM_PagesHostMode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
