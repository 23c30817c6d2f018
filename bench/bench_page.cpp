/*
 * Sets up and tears down the page that band benchmarks draw into, and times child processes.
 * StartHpglPage calls OpenBandStore for the arena and band store, then adds the HP-GL/2 state.
 * Between iterations DropHpglPage closes the open scanline table, has ReleasePage free the lists,
 * and restarts scanline output, so a loop refills the page without repeating the set-up. The page
 * lives in globals such as Kcall, SbBandstore, McVar and CxExchange, so there is one at a time.
 * RunTimed uses none of them.
 */
#include "bench_page.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/context_exchange.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "graphics/pm_printmodel.hpp"
#include "host/kc_table.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/sl_output.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/emu_entry.hpp"

namespace benchpage {

void OpenBandStore(bool fontRom) {
    ar_Create(size_t(1) << 30);
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;
    if (fontRom) {
        std::ifstream f(PCL5E_BUILD_DIR "/pcl5e.rom", std::ios::binary);
        const std::vector<U8> bytes{std::istreambuf_iterator<char>(f), {}};
        const U32 base = ar_Alloc(U32(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), ar_Ptr(base, bytes.size()));
        HcInput.FontRomSize = U32(bytes.size());
        SetFontAddress(base);
    }
    sb_ResetJobState();
    sb_InitFlexBandWidth(kBandWidth);
    sb_InitSmartBand(0xFFFF0000u);  // the memory end this platform reports: the widest thresholds
    crp_AllocPageRecords();
    *SbBandstore.pulBandNumber = kBands;
}

void StartHpglPage(bool fontRom) {
    OpenBandStore(fontRom);
    // Clearing must come before the two size fields, which it would otherwise wipe.
    McVar = {};
    McVar.printableWidth = kBandWidth;
    McVar.printableHeight = S16(kBands * kBandLines);
    sb_Initial();
    InitDramPatternArry();
    pm_Initial();
    InitROP3();
    SL_BeginPage();
    // HP-GL/2 on a 4800 x 6000-dot frame.
    CxExchange.cx_Orient = 0;
    CxExchange.cx_PaXmax = 4800, CxExchange.cx_PaYmax = U16(kBands * kBandLines);
    CxExchange.cx_PaLp1 = {0, 0}, CxExchange.cx_PaLp2 = {57600, 76800};
    // 57600 units over 4800 dots is 12 a dot, or 7200 an inch at 600 dpi; 57600 / 7200 and 72000 /
    // 7200 give the plot sizes 8 and 10 below.
    CxExchange.cx_PaPf1 = {0, 0}, CxExchange.cx_PaPf2 = {57600, 72000};
    CxExchange.cx_HPlotSize = 8.0f, CxExchange.cx_VPlotSize = 10.0f;
    CxExchange.cx_Change = 5;
    CxExchange.cx_TxferCap = 0;
    cpi_hpglInit();
}

void ReleasePage() {
    // The release works from this local copy of the page's addresses, filled before InitMmVariable
    // runs.
    SpPageMemory page;
    page.kcTable = Kcall.pfaOsCall;
    page.bandList = SbBandstore.pubMultiBandList;
    page.headerTable = Get_pstCurrent();
    InitMmVariable();
    sp_ReleasePageOf(page, nullptr);
    sb_InitPage();
}

void DropHpglPage() {
    CloseCurQpSLT();
    ReleasePage();
    SL_BeginPage();
}

U32 BandPrologue(U32 head, U32 image, U8 destinationRop) {
    const U32 p = ar_Alloc(20);
    U8* o = ar_Ptr(p, 20);
    // The no-ops here and at byte 14 pad the orders so that each 32-bit operand starts on a
    // multiple of four.
    o[0] = kDlNop;
    o[1] = kDlSetDbmap;
    Put_U16(o + 2, kBandWidth);
    // The image's end, then its start, both in 32-bit words, so the image must be 4-byte aligned:
    // an image at 4096 gives 20736 and 1024.
    Put_U32(o + 4, (image + kBandBytes) / 4);
    Put_U32(o + 8, image / 4);
    o[12] = kDlBoolD, o[13] = destinationRop, o[14] = kDlNop, o[15] = kDlJump;
    Put_U32(o + 16, head);
    return p;
}

Timed RunTimed(const std::vector<std::string>& args, std::string_view input) {
    int in[2];
    if (pipe(in) != 0) throw std::runtime_error("no pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        // While the child held its own write end, it would never see the end of its input.
        close(in[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(127);
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size())) std::perror("input");
    // This ends the child's input and must precede the wait, or a child reading to the end would
    // block forever.
    close(in[1]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Timed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux reports ru_maxrss in kilobytes.
    t.peakMb = double(usage.ru_maxrss) / 1024;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return t;
}

}  // namespace benchpage
