// A real document beside its yardstick: the bash manual typeset by groff for a PCL 5 printer
// (-Tlj4), run stand-alone into BMP files in a memory folder, and the same manual typeset as
// PostScript (-Tps) rendered by Ghostscript at 600 dpi into 1-bit BMP files. Each iteration runs
// both programs once; the time measured is ours, and the counters give the ratios to Ghostscript
// in wall time ("x gs wall") and in processor time ("x gs cpu", user and system, steadier on a busy
// machine). Without groff the benchmark is skipped; without Ghostscript the ratios are left out.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_page.hpp"

namespace {

using benchpage::RunTimed;
using benchpage::Timed;

constexpr const char* kManual = "/usr/share/man/man1/bash.1.gz";

bool Have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The scratch folder: in memory where the machine has one, so that page files cost no disk.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string name = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/pcl5e-manual-XXXXXX"
                                                                     : "/tmp/pcl5e-manual-XXXXXX";
        if (!mkdtemp(name.data())) throw std::runtime_error("no scratch folder");
        dir = name;
        for (const char* sub : {"pcl", "gs", "store"}) std::filesystem::create_directories(dir / sub);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string operator/(const char* name) const { return (dir / name).string(); }
};

int Pages(const std::string& folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
    return n;
}

void BM_ManualVsGhostscript(benchmark::State& state) {
    if (!Have("groff") || !std::filesystem::exists(kManual)) {
        state.SkipWithError("groff or the bash manual is missing");
        return;
    }
    const Scratch s;
    const std::string typeset = std::string("zcat ") + kManual + " | groff -man -T";
    if (std::system((typeset + "lj4 > " + s / "bash.pcl" + " 2>/dev/null").c_str()) != 0 ||
        std::system((typeset + "ps > " + s / "bash.ps" + " 2>/dev/null").c_str()) != 0) {
        state.SkipWithError("groff failed");
        return;
    }
    const bool gs = Have("gs");
    const std::vector<std::string> ours = {PCL5E_BINARY,   "-font",        PCL5E_BUILD_DIR "/pcl5e.rom",
                                           "-input-port",  "FILE",         s / "bash.pcl",
                                           "-output-port", "BMP",          "-output-path",
                                           s / "pcl",      "-store-path",  s / "store"};
    const std::vector<std::string> theirs = {"gs",         "-q",      "-dNOPAUSE",         "-dBATCH", "-dSAFER",
                                             "-sDEVICE=bmpmono", "-r600", "-sOutputFile=" + s / "gs" + "/p_%03d.bmp",
                                             s / "bash.ps"};
    Timed sumOurs, sumTheirs;
    for (auto _ : state) {
        const Timed a = RunTimed(ours, "start\n");
        if (a.status != 0) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(a.wall);
        sumOurs.wall += a.wall;
        sumOurs.cpu += a.cpu;
        sumOurs.peakMb = std::max(sumOurs.peakMb, a.peakMb);
        if (!gs) continue;
        const Timed b = RunTimed(theirs, "");
        sumTheirs.wall += b.wall;
        sumTheirs.cpu += b.cpu;
        sumTheirs.peakMb = std::max(sumTheirs.peakMb, b.peakMb);
    }
    const int pages = Pages(s / "pcl");
    state.counters["pages"] = pages;
    state.counters["peak MB"] = sumOurs.peakMb;
    state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()) / sumOurs.wall);
    if (gs && sumTheirs.wall > 0 && sumTheirs.cpu > 0) {
        state.counters["x gs wall"] = sumOurs.wall / sumTheirs.wall;
        state.counters["x gs cpu"] = sumOurs.cpu / sumTheirs.cpu;
        state.counters["gs peak MB"] = sumTheirs.peakMb;
    }
}
BENCHMARK(BM_ManualVsGhostscript)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
