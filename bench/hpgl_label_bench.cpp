// HP-GL/2 labels through the whole interpreter: PCL bytes to band images ready for hand-over (no
// file is written). Letter pages of 45 label lines of 70 characters:
// - in the stick font (the default label font, 11.5 points, 9.0553 characters per inch) and in the
//   arc font, jobs of 0 pages (the power-up alone) and of 10 pages;
// - in a resident scalable font (CG Times, 12 points), painted as the font's bitmap glyphs
//   (upright) or filled as outlines (a slant of 0.2), jobs of 1 page and of 11: the first page
//   fills the glyph cache, so the difference of the two is 10 pages with the cache warm.
// Rates: pages and characters per second; counts: the characters a job painted from the
// stroked-glyph cache and those it kept there.
//
// Beside a yardstick: 2,000 stick-font labels of 3 characters (2 pages of 50 rows of 20) through
// the in-process job, and the same labels set in Courier at the same pitch and places from a
// PostScript file rendered by Ghostscript at 600 dpi into 1-bit BMP files in a memory folder. Each
// iteration runs both; the time measured is ours, and the counters give its ratios to Ghostscript's
// in wall time ("x gs wall") and in processor time ("x gs cpu", user and system, steadier on a busy
// machine), and the characters a job painted from the cache.
// The argument turns the stroked-glyph cache off (0, every character stroked) or on (1).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_page.hpp"
#include "hpgl/lb_cache.hpp"
#include "memory_job.hpp"

namespace {

constexpr int kLines = 45, kColumns = 70;

// Pages of labels: one LB per page after `select`, its lines separated by CR LF. With
// `samePages` every page has the same text (a warm cache meets the same glyphs); otherwise each
// page's text is shifted by one character.
std::string LabelPages(int pages, const std::string& select, bool samePages) {
    std::string job = "\x1b" "E";
    for (int p = 0; p < pages; ++p) {
        job += "\x1b%0BIN;" + select + "PA0,9900;LB";
        const int shift = samePages ? 0 : p;
        for (int line = 0; line < kLines; ++line) {
            for (int column = 0; column < kColumns; ++column) job += char(33 + (line * kColumns + column + shift) % 94);
            job += "\r\n";
        }
        job += "\x03;\x1b%0A\f";
    }
    return job;
}

void BM_LabelPages(benchmark::State& state, const char* select, bool samePages) {
    benchjob::UseBuildFontRom();
    const KcGroup* table = benchjob::MemoryJobTable();
    const std::string job = LabelPages(int(state.range(0)), select, samePages);
    benchjob::g_pages = 0;
    LbCache.painted = LbCache.kept = 0;
    for (auto _ : state) benchjob::RunMemoryJob(table, job, 0, 48);  // Courier 12 point, the default
    benchjob::CheckPagesPrinted(state, int(state.range(0)));
    state.counters["cached chars"] = double(LbCache.painted) / double(state.iterations());
    state.counters["kept chars"] = double(LbCache.kept) / double(state.iterations());
    state.counters["pages/s"] = benchmark::Counter(double(benchjob::g_pages), benchmark::Counter::kIsRate);
    state.counters["chars/s"] =
        benchmark::Counter(double(benchjob::g_pages) * kLines * kColumns, benchmark::Counter::kIsRate);
}

constexpr const char* kCgTimes = "SD1,21,2,1,4,12,5,0,6,0,7,4101;";
constexpr const char* kCgTimesSlanted = "SD1,21,2,1,4,12,5,0,6,0,7,4101;SL0.2;";

}  // namespace

BENCHMARK_CAPTURE(BM_LabelPages, stick, "", false)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, arc, "SD2,1;", false)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, pcl_bitmap_glyphs, kCgTimes, true)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, pcl_outlines, kCgTimesSlanted, true)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);

namespace {

constexpr int kLabelPages = 2, kLabelRows = 50, kLabelColumns = 20;
// Label places in plotter units (1016 an inch) from the frame's lower left corner.
constexpr int kLabelX0 = 100, kLabelDx = 400, kLabelY0 = 9900, kLabelDy = 196;

std::string LabelText(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", n % 1000);
    return text;
}

std::string StickLabelJob() {
    std::string job = "\x1b" "E";
    int n = 0;
    for (int p = 0; p < kLabelPages; ++p) {
        job += "\x1b%0BIN;SP1;";
        for (int row = 0; row < kLabelRows; ++row)
            for (int column = 0; column < kLabelColumns; ++column, ++n)
                job += "PA" + std::to_string(kLabelX0 + column * kLabelDx) + "," +
                       std::to_string(kLabelY0 - row * kLabelDy) + ";LB" + LabelText(n) + "\x03";
        job += "\x1b%0A\f";
    }
    return job;
}

// The same labels in PostScript on Letter pages: the frame's lower left corner 1/12 inch from the
// left edge and 2/3 inch from the bottom; Courier at 13.25 points advances 1/9.0553 inch, the
// stick font's pitch.
std::string CourierLabelJob() {
    std::string ps = "%!PS\n/Courier findfont 13.25 scalefont setfont\n";
    int n = 0;
    for (int p = 0; p < kLabelPages; ++p) {
        for (int row = 0; row < kLabelRows; ++row)
            for (int column = 0; column < kLabelColumns; ++column, ++n) {
                const double x = 6 + (kLabelX0 + column * kLabelDx) * 72.0 / 1016;
                const double y = 48 + (kLabelY0 - row * kLabelDy) * 72.0 / 1016;
                ps += std::to_string(x) + " " + std::to_string(y) + " moveto (" + LabelText(n) + ") show\n";
            }
        ps += "showpage\n";
    }
    return ps;
}

double Cpu(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_StickLabelsVsGhostscript(benchmark::State& state) {
    benchjob::UseBuildFontRom();
    const KcGroup* table = benchjob::MemoryJobTable();
    const std::string job = StickLabelJob();
    std::string dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/pcl5e-labels-XXXXXX"
                                                                : "/tmp/pcl5e-labels-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("no scratch folder");
    const std::string ps = dir + "/labels.ps";
    std::ofstream(ps) << CourierLabelJob();
    const bool gs = std::system("command -v gs >/dev/null 2>&1") == 0;
    const std::vector<std::string> gsArgs = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bmpmono",
                                             "-r600", "-sOutputFile=" + dir + "/p_%03d.bmp", ps};
    benchpage::Timed ours, theirs;
    benchjob::g_pages = 0;
    LbCache.enabled = state.range(0) != 0;
    LbCache.painted = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        benchjob::RunMemoryJob(table, job, 0, 48);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        state.SetIterationTime(wall);
        ours.wall += wall;
        ours.cpu += Cpu(after) - Cpu(before);
        if (!gs) continue;
        const benchpage::Timed t = benchpage::RunTimed(gsArgs, "");
        if (t.status != 0) {
            state.SkipWithError("Ghostscript failed");
            break;
        }
        theirs.wall += t.wall;
        theirs.cpu += t.cpu;
        theirs.peakMb = std::max(theirs.peakMb, t.peakMb);
    }
    state.counters["cached chars"] = double(LbCache.painted) / double(state.iterations());
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    state.counters["peak MB"] = double(self.ru_maxrss) / 1024;  // this process's alone, the jobs ran in it
    LbCache.enabled = true;
    std::filesystem::remove_all(dir);
    benchjob::CheckPagesPrinted(state, kLabelPages);
    state.counters["labels/s"] = benchmark::Counter(double(state.iterations()) * kLabelPages * kLabelRows *
                                                    kLabelColumns / ours.wall);
    if (theirs.wall > 0 && theirs.cpu > 0) {
        state.counters["x gs wall"] = ours.wall / theirs.wall;
        state.counters["x gs cpu"] = ours.cpu / theirs.cpu;
        state.counters["gs peak MB"] = theirs.peakMb;
    }
}

}  // namespace

BENCHMARK(BM_StickLabelsVsGhostscript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
