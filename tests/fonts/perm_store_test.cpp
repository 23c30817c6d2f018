// The permanent store: objects made permanent in one run are there in the next one with the same
// store folder; damaged files are skipped with a notice and the rest loads; a write cut short by a
// kill leaves the previous file intact; the table's limits and its emptying.
#include "fonts/perm_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/arena.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/startup.hpp"
#include "support/font_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"
#include "support/run_job.hpp"
#include "support/truetype_softfont.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Cmd;
using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::MoveTo;
using testsupport::ReadFile;
using testsupport::Rect;
using testsupport::RunJobPages;
using testsupport::TempDir;

std::string Ctrl(int v) { return Esc("&f" + std::to_string(v) + "X"); }
std::string Id(int id) { return Esc("&f" + std::to_string(id) + "Y"); }
// Macro id: a rectangle at a place of its own, made permanent.
std::string PermanentMacro(int id, int x) {
    return Id(id) + Ctrl(0) + MoveTo(x, 300) + Rect(30, 30) + Ctrl(1) + Ctrl(10);
}

JobPages RunWithStore(const TempDir& store, const std::string& pcl) {
    return RunJobPages(JobRequest{.pcl = pcl, .extraArgs = {"-store-path", store.path().string() + "/"}});
}

// The ink box of a job that plays the macro (nothing when the macro is not there).
std::optional<testsupport::InkBox> Played(const TempDir& store, int id) {
    const JobPages run = RunWithStore(store, Id(id) + Ctrl(2) + Rect(1, 1) + "\f");
    if (run.pages.empty()) return std::nullopt;
    return FindInkBox(run.pages[0]);
}

TEST(PermanentStore, AMacroMadePermanentIsThereInTheNextRun) {
    TempDir store;
    const JobPages made = RunWithStore(store, PermanentMacro(5, 600));
    ASSERT_EQ(made.process.exitStatus, 0) << made.process.err;
    const std::string table = ReadFile(store / "perm_font.tbl");
    ASSERT_EQ(table.size(), kPitFileBytes);
    EXPECT_EQ(table[0], char(kPitMacro));
    EXPECT_TRUE(std::filesystem::exists(store / "0.mco"));
    EXPECT_FALSE(std::filesystem::exists(store / "perm_font.tbl.new"));

    const auto box = Played(store, 5);
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->x1 - box->x0, 50);  // the macro's rectangle, not just the 1-dot mark

    // Deleted in a later run: the table is emptied (512 free entries), the file stays behind,
    // and the macro does not come back.
    RunWithStore(store, Id(5) + Ctrl(8));
    EXPECT_EQ(ReadFile(store / "perm_font.tbl"), std::string(kPitFileBytes, '\0'));
    EXPECT_TRUE(std::filesystem::exists(store / "0.mco"));
    const auto after = Played(store, 5);
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(after->x1 - after->x0, 4);
}

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
// Bitmap soft font `id` (600 dpi) whose character 65 is a solid block w x h dots, made permanent.
std::string PermanentFont(int id, int w, int h) {
    std::string head = Be16(64) + char(20) + char(1) + std::string(2, '\0') + Be16(50) + Be16(40) + Be16(60) +
                       char(0) + char(0) + Be16(277) + Be16(200) + Be16(400);
    head += std::string(64 - head.size(), '\0') + Be16(600) + Be16(600);
    const std::string raster(size_t(h) * ((w + 7) / 8), '\xff');
    const std::string glyph = std::string{4, 0, 14, 1, 0, 0} + Be16(0) + Be16(U16(h)) + Be16(U16(w)) + Be16(U16(h)) +
                              Be16(U16(4 * w)) + raster;
    return Esc("*c" + std::to_string(id) + "D") + Esc(")s" + std::to_string(head.size()) + "W") + head +
           Esc("*c65E") + Esc("(s" + std::to_string(glyph.size()) + "W") + glyph + Esc("*c5F");
}
// The ink of a job that prints "A" in font `id`, or nothing when the font is not there.
std::optional<testsupport::InkBox> FontPrinted(const TempDir& store, int id) {
    const JobPages run = RunWithStore(store, MoveTo(600, 600) + Cmd("(", id, 'X') + "A\f");
    if (run.pages.empty()) return std::nullopt;
    return FindInkBox(run.pages[0]);
}

TEST(PermanentStore, AFontAndAMacroMadePermanentAreThereInTheNextRun) {
    TempDir store;
    const JobPages made = RunWithStore(store, PermanentFont(7, 40, 60) + PermanentMacro(5, 1200));
    ASSERT_EQ(made.process.exitStatus, 0) << made.process.err;
    EXPECT_TRUE(made.pages.empty());
    EXPECT_TRUE(std::filesystem::exists(store / "0.fnt"));
    EXPECT_TRUE(std::filesystem::exists(store / "1.mco"));

    const auto font = FontPrinted(store, 7);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->x1 - font->x0 + 1, 40);
    EXPECT_EQ(font->y1 - font->y0 + 1, 60);
    const auto macro = Played(store, 5);
    ASSERT_TRUE(macro.has_value());
    EXPECT_GT(macro->x1 - macro->x0, 50);

    // Made temporary in a later run: the font no longer comes back.
    RunWithStore(store, Esc("*c7D") + Esc("*c4F"));
    const auto gone = FontPrinted(store, 7);
    EXPECT_TRUE(!gone || gone->x1 - gone->x0 + 1 != 40);
}

// Symbol set 9Z swaps the codes of "A" and "B" (an MSL map of 65 to 66).
std::string PermanentSymbolSet() {
    const std::string set = Be16(18) + Be16(9 * 32 + 26) + char(3) + char(2) + Be16(65) + Be16(66) +
                            std::string(8, '\0') + Be16(0x42) + Be16(0x41);
    return Esc("*c314R") + Esc("(f" + std::to_string(set.size()) + "W") + set + Esc("*c5S");
}

TEST(PermanentStore, ASymbolSetMadePermanentIsThereInTheNextRun) {
    TempDir store;
    const auto page = [&](const std::string& pcl) {
        const JobPages run = RunJobPages(JobRequest{
            .pcl = MoveTo(300, 300) + pcl + "\f",
            .extraArgs = {"-store-path", store.path().string() + "/", "-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
        EXPECT_EQ(run.pages.size(), 1u) << run.process.err;
        return run.pages.empty() ? testsupport::BitImage{} : run.pages[0];
    };
    const testsupport::BitImage swapped = page("BA");
    RunWithStore(store, PermanentSymbolSet());
    EXPECT_TRUE(std::filesystem::exists(store / "0.sbl"));
    EXPECT_TRUE(testsupport::SamePixels(page(Esc("(9Z") + "AB"), swapped));
}

TEST(PermanentStore, TheFontListGivesThePermanentFontsAPageOfTheirOwn) {
    TempDir store, dir;
    const std::vector<U8>& rom = testsupport::BuiltFontRom();
    const auto romFile = dir.Write("rom.bin", std::string(rom.begin(), rom.end()));
    const auto fontList = [&] {
        return RunJobPages(JobRequest{
            .extraArgs = {"-store-path", store.path().string() + "/", "-font", romFile.string(), "-fontlist"}});
    };
    const JobPages before = fontList();
    ASSERT_EQ(before.process.exitStatus, 0) << before.process.err;
    RunWithStore(store, PermanentFont(7, 40, 60));
    const JobPages after = fontList();
    ASSERT_EQ(after.process.exitStatus, 0) << after.process.err;
    ASSERT_EQ(after.pages.size(), before.pages.size() + 1);
    // The resident list is unchanged behind the new first page (below the title bar with its page
    // number).
    const auto list = [](const testsupport::BitImage& page) {
        return testsupport::CountInk(page, {0, 800, page.width - 1, page.height - 1});
    };
    EXPECT_EQ(list(after.pages.back()), list(before.pages.back()));
    EXPECT_NE(list(after.pages.front()), list(before.pages.front()));
}

TEST(PermanentStore, ADamagedFontFileIsSkippedAndTheOtherFontLoads) {
    TempDir store;
    RunWithStore(store, PermanentFont(7, 40, 60) + PermanentFont(8, 24, 24));
    ASSERT_TRUE(std::filesystem::exists(store / "1.fnt"));
    const std::string whole = ReadFile(store / "0.fnt");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badFlags = whole;
    badFlags[4 + 36 + 1] = char(0x20);  // a resident font
    std::string badSlot = whole;
    Put_U32(reinterpret_cast<U8*>(badSlot.data()), 4 + 84 + 68 + 4 * 256 + 4);  // the block runs on
    const Case cases[] = {{"cut short", whole.substr(0, whole.size() - 10)},
                          {"empty", ""},
                          {"resident flags", badFlags},
                          {"length past the file", badSlot},
                          {"bytes after the last character", whole + "xx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* f = std::fopen((store / "0.fnt").c_str(), "wb");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        const JobPages run =
            RunWithStore(store, MoveTo(600, 600) + Esc("(7X") + "A" + MoveTo(1200, 600) + Esc("(8X") + "A\f");
        EXPECT_NE(run.process.err.find("PCL5e :Permanent Font File is not opened"), std::string::npos) << run.process.err;
        ASSERT_EQ(run.pages.size(), 1u);
        const auto eight = FontPrinted(store, 8);
        ASSERT_TRUE(eight.has_value());
        EXPECT_EQ(eight->x1 - eight->x0 + 1, 24);
        // The table no longer lists the damaged font; the file is made again for the next case.
        const std::string table = ReadFile(store / "perm_font.tbl");
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[8], char(kPitFont));
        RunWithStore(store, PermanentFont(7, 40, 60));
        ASSERT_EQ(ReadFile(store / "0.fnt"), whole);
    }
}

// A TrueType soft font made permanent comes back in the next job with its characters: the job
// that selects it prints what the job that downloaded it printed, with no notice of damage.
TEST(PermanentStore, ATrueTypeFontMadePermanentPrintsInTheNextJob) {
    const testsupport::TrueTypeFile file;
    ASSERT_TRUE(file.ok()) << testsupport::kTrueTypeTestFont;
    TempDir store;
    const auto run = [&](const std::string& pcl) {
        return RunJobPages(JobRequest{
            .pcl = pcl,
            .extraArgs = {"-store-path", store.path().string() + "/", "-font", PCL5E_BUILD_DIR "/pcl5e.rom"}});
    };
    const std::string font = testsupport::TrueTypeSoftFont(file, 7, {{'A', 'A'}, {'H', 'H'}, {'x', 'x'}});
    const std::string text = MoveTo(300, 300) + Esc("(7X") + Esc("(s24V") + "AHx\f";
    const JobPages downloaded = run(Esc("E") + font + text);
    ASSERT_EQ(downloaded.pages.size(), 1u) << downloaded.process.err;
    ASSERT_TRUE(FindInkBox(downloaded.pages[0]).has_value());

    const JobPages made = run(Esc("E") + font + Esc("*c7D") + Esc("*c5F"));
    ASSERT_EQ(made.process.exitStatus, 0) << made.process.err;
    ASSERT_TRUE(std::filesystem::exists(store / "0.fnt"));
    const JobPages next = run(Esc("E") + text);
    EXPECT_EQ(next.process.err.find("damaged"), std::string::npos) << next.process.err;
    ASSERT_EQ(next.pages.size(), 1u) << next.process.err;
    EXPECT_TRUE(testsupport::SamePage(next.pages[0], downloaded.pages[0]));
}

std::string Be32(U32 v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
// A record of the 140-byte resource index: the name at 4, the type (big endian) at 72.
std::string IndexRecord(const std::string& name, U32 type) {
    std::string r(140, '\0');
    r.replace(4, name.size(), name);
    r.replace(72, 4, Be32(type));
    return r;
}

TEST(ResourceStore, TheIndexedFilesAreReplayedAtPowerUp) {
    TempDir store, resources;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::FILE* f = std::fopen((resources / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    // Font 9 and macro 4 from the store; font 9 is not made permanent, it is a storage font.
    std::string font = PermanentFont(9, 30, 30);
    font.resize(font.size() - Esc("*c5F").size());
    write("a.pcl", font + Id(4) + Ctrl(0) + MoveTo(1500, 900) + Rect(40, 40) + Ctrl(1));
    write("b.pcl", PermanentFont(10, 50, 50));
    write("c.pcl", PermanentFont(11, 50, 50));
    // Five records promised, four held: a.pcl, a refused name, b.pcl of another type, c.pcl.
    const std::string header = Be32(0) + Be32(0) + Be32(5) + Be32(0) + Be32(8) + std::string(16, '\0');
    write("FMU.dat", header + IndexRecord("a.pcl", 1) + IndexRecord("../a.pcl", 1) + IndexRecord("b.pcl", 2) +
                         IndexRecord("c.pcl", 1));
    const auto run = [&](const std::string& pcl) {
        return RunJobPages(JobRequest{.pcl = pcl,
                                      .extraArgs = {"-store-path", store.path().string() + "/", "-fmu-path",
                                                    resources.path().string() + "/"}});
    };
    const JobPages job = run(Esc("*c1F") + MoveTo(600, 600) + Esc("(9X") + "A" + Id(4) + Ctrl(2) + "\f");
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    EXPECT_NE(job.process.err.find("lists 5 files but holds 4"), std::string::npos) << job.process.err;
    EXPECT_NE(job.process.err.find("file name of record 1 refused"), std::string::npos) << job.process.err;
    ASSERT_EQ(job.pages.size(), 1u);
    const BitImage& page = job.pages[0];
    const auto glyph = FindInkBox(page);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_GT(glyph->x1, glyph->x0 + 100);  // the macro's rectangle lies right of and below the glyph
    EXPECT_GT(glyph->y1, glyph->y0 + 100);
    const testsupport::InkBox a{glyph->x0, glyph->y0, glyph->x0 + 29, glyph->y0 + 29};
    EXPECT_EQ(testsupport::CountInk(page, a), 900u);
    EXPECT_EQ(testsupport::CountInk(page, {a.x0 - 2, a.y0 - 2, a.x1 + 2, a.y1 + 2}), 900u);
    // c.pcl was replayed too, b.pcl (not a PCL file) was not.
    const auto printed = [&](int id) {
        const JobPages r = run(MoveTo(600, 600) + Cmd("(", id, 'X') + "A\f");
        const auto box = r.pages.empty() ? std::nullopt : FindInkBox(r.pages[0]);
        return box && box->x1 - box->x0 + 1 == 50;
    };
    EXPECT_TRUE(printed(11));
    EXPECT_FALSE(printed(10));
    // A short index is no index; a listed file that cannot be opened ends the replay there.
    write("FMU.dat", header.substr(0, 20));
    EXPECT_FALSE(printed(11));
    write("FMU.dat", header + IndexRecord("missing.pcl", 1) + IndexRecord("c.pcl", 1));
    EXPECT_FALSE(printed(11));
}

TEST(PermanentStore, ADamagedFileIsSkippedWithANoticeAndTheRestLoads) {
    TempDir store;
    RunWithStore(store, PermanentMacro(5, 600) + PermanentMacro(6, 900));
    ASSERT_TRUE(std::filesystem::exists(store / "1.mco"));
    std::filesystem::resize_file(store / "0.mco", 100);  // cut short
    const JobPages run = RunWithStore(store, Id(6) + Ctrl(2) + Id(5) + Ctrl(2) + Rect(1, 1) + "\f");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    EXPECT_NE(run.process.err.find("PCL5e :Permanent Macro File is not opened"), std::string::npos) << run.process.err;
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_TRUE(FindInkBox(run.pages[0]).has_value());  // macro 6 played
    // The rewritten table lists only macro 6 now.
    const std::string table = ReadFile(store / "perm_font.tbl");
    ASSERT_EQ(table.size(), kPitFileBytes);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[8], char(kPitMacro));
    // A table file of the wrong size is not used at all.
    std::filesystem::resize_file(store / "perm_font.tbl", 100);
    const JobPages bad = RunWithStore(store, "");
    EXPECT_NE(bad.process.err.find("is damaged"), std::string::npos) << bad.process.err;
    const auto six = Played(store, 6);
    ASSERT_TRUE(six.has_value());
    EXPECT_LT(six->x1 - six->x0, 4);
}

TEST(PermanentStore, AKilledWriteLeavesThePreviousFileIntact) {
    TempDir dir;
    const std::string path = (dir / "0.mco").string();
    const std::string previous = "the previous store file";
    ASSERT_TRUE(perm_WriteFile(path, reinterpret_cast<const U8*>(previous.data()), previous.size()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<U8> big(size_t(512) << 20, 0x55);  // takes a while to write
        for (;;) perm_WriteFile(path, big.data(), big.size());
    }
    // Kill the writer once its temporary file has started to grow.
    const auto temporary = dir / "0.mco.new";
    for (int i = 0; i < 2000 && !(std::filesystem::exists(temporary) && std::filesystem::file_size(temporary) > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadFile(dir / "0.mco");
    EXPECT_TRUE(now == previous || now.size() == size_t(512) << 20) << now.size();
}

// ---- Failures injected into the store's writes ----
//
// The first job runs in this process with the store's file calls replaced: either the disk stands
// still after the Nth rename (no later rename or removal takes effect, so the folder is left as a
// kill right after that rename leaves it, temporary files and all), or the Nth open fails with
// ENOSPC (the job goes on). The next job runs as a program of its own on the folder.
struct Faults {
    int freezeAfterRename = -1;  // -1: never
    int fullAtOpen = -1;         // -1: never
    int renames = 0, opens = 0;
    bool Frozen() const { return freezeAfterRename >= 0 && renames >= freezeAfterRename; }
};
Faults g_faults;

// The store's file calls with g_faults' failures injected; the job's power-on state brings back
// the system's calls, so a job installs these after it.
class InjectedFaults {
public:
    explicit InjectedFaults(Faults faults) { g_faults = faults; }
    void Install() const {
        PermFileCalls calls = perm_SystemFileCalls();
        calls.open = [](const char* path, int flags, unsigned mode) {
            if (++g_faults.opens == g_faults.fullAtOpen) return errno = ENOSPC, -1;
            return perm_SystemFileCalls().open(path, flags, mode);
        };
        calls.rename = [](const char* from, const char* to) {
            if (g_faults.Frozen()) return errno = EIO, -1;
            ++g_faults.renames;
            return perm_SystemFileCalls().rename(from, to);
        };
        calls.unlink = [](const char* path) {
            if (g_faults.Frozen()) return errno = EIO, -1;
            return perm_SystemFileCalls().unlink(path);
        };
        PermStore.perm_FileCalls = calls;
    }
    ~InjectedFaults() { PermStore.perm_FileCalls = perm_SystemFileCalls(); }
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;
};

// Runs the job in this process on the store, under the faults; the counts of the calls it made.
Faults RunFaulted(const TempDir& store, const std::string& pcl, Faults faults) {
    InjectedFaults injected(faults);
    testsupport::RunPclJob(pcl, [&] {
        injected.Install();
        std::snprintf(Startup.uba_tmp_dir, sizeof Startup.uba_tmp_dir, "%s/", store.path().c_str());
    });
    return g_faults;
}

// The objects a later job finds, as a word ("-" for none, else the names of the objects found).
using Probe = std::function<std::string(const TempDir& store)>;

// A store left by every failure the first job can meet, probed by a later job: a kill after any
// rename leaves the objects of some point of the job, and the points go forward with the kill
// (`states`, in the order the job passes them: its start, then after each of its steps); a full
// disk at any open loses at most the step it hit: every step after it still happens, so the later
// job finds one of the last two states. No temporary file outlives the later job's power-up.
void CheckEveryFailure(const std::string& job, const Probe& probe, const std::vector<std::string>& states) {
    Faults counted;
    {
        TempDir store;
        counted = RunFaulted(store, job, {});
        EXPECT_EQ(probe(store), states.back()) << "no failure";
    }
    ASSERT_GT(counted.renames, 0) << "the job made no rename through the injected calls";
    ASSERT_GT(counted.opens, 0);
    size_t reached = 0;
    for (int n = 0; n <= counted.renames; ++n) {
        SCOPED_TRACE("killed after rename " + std::to_string(n));
        TempDir store;
        RunFaulted(store, job, {.freezeAfterRename = n});
        const std::string found = probe(store);
        size_t at = reached;
        while (at < states.size() && states[at] != found) ++at;
        EXPECT_LT(at, states.size()) << found << " after " << states[reached];
        if (at < states.size()) reached = at;
        for (const auto& item : std::filesystem::directory_iterator(store.path()))
            EXPECT_NE(item.path().extension().string(), ".new") << item.path().string();
    }
    EXPECT_EQ(reached, states.size() - 1);
    for (int n = 1; n <= counted.opens; ++n) {
        SCOPED_TRACE("disk full at open " + std::to_string(n));
        TempDir store;
        RunFaulted(store, job, {.fullAtOpen = n});
        const std::string found = probe(store);
        EXPECT_TRUE(found == states[states.size() - 2] || found == states.back()) << found;
    }
}

TEST(PermanentStoreFaults, ADeletedMacroNeverComesBack) {
    // Macro 1 made permanent, then temporary, then deleted; macro 3 made permanent: its entry is
    // the one macro 1 had.
    const std::string job = PermanentMacro(1, 600) + Id(1) + Ctrl(9) + Id(1) + Ctrl(8) + PermanentMacro(3, 1200);
    const Probe macros = [](const TempDir& store) {
        const JobPages run = RunWithStore(store, Id(1) + Ctrl(2) + Id(3) + Ctrl(2) + MoveTo(100, 2000) + Rect(1, 1) + "\f");
        EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
        if (run.pages.size() != 1) return std::string("no page");
        const testsupport::BitImage& page = run.pages[0];
        std::string found;
        if (FindInkBox(page, {1000, 0, 1700, 1500})) found += "1";
        if (FindInkBox(page, {2200, 0, 2900, 1500})) found += "3";
        return found.empty() ? std::string("-") : found;
    };
    CheckEveryFailure(job, macros, {"-", "1", "-", "3"});
}

TEST(PermanentStoreFaults, ADeletedFontNeverComesBack) {
    // Font 7 made permanent and deleted; font 8 made permanent in the entry font 7 had.
    const std::string job = PermanentFont(7, 40, 60) + Esc("*c7D") + Esc("*c2F") + PermanentFont(8, 200, 20);
    const Probe fonts = [](const TempDir& store) {
        std::string found;
        for (const auto& [id, width, height] : {std::tuple{7, 40, 60}, std::tuple{8, 200, 20}}) {
            const auto box = FontPrinted(store, id);
            if (box && box->x1 - box->x0 + 1 == width && box->y1 - box->y0 + 1 == height) found += std::to_string(id);
        }
        return found.empty() ? std::string("-") : found;
    };
    CheckEveryFailure(job, fonts, {"-", "7", "-", "8"});
}

class PermanentTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(Startup.uba_tmp_dir, sizeof Startup.uba_tmp_dir, "%s/", store_.path().c_str());
    }
    testsupport::FontEnv env_;
    TempDir store_;
};

TEST_F(PermanentTable, TheFullTableRefusesMoreAndAnEmptiedOneIsFreed) {
    std::vector<U32> objects;
    for (U32 n = 0; n < kPitEntries; ++n) {
        objects.push_back(ar_Addr(rq_MAlloc(16)));
        ASSERT_EQ(fc_MakePIT(kPitMacro, objects.back()), 1) << n;
    }
    EXPECT_EQ(fc_MakePIT(kPitSymbolSet, ar_Addr(rq_MAlloc(16))), 0);  // the 513th
    EXPECT_EQ(KcCall_IsNotFontPermBlk(objects[7]), 1);
    for (const U32 object : objects) fc_DeletePIT(kPitMacro, object);
    EXPECT_EQ(PermStore.pub_PermInfoTablePtr, nullptr);
    EXPECT_EQ(ReadFile(store_ / "perm_font.tbl"), std::string(kPitFileBytes, '\0'));
    fc_DeletePIT(kPitMacro, objects[0]);  // no table: nothing happens
}

TEST_F(PermanentTable, ATrueTypeFontComesBackWithItsCharacters) {
    // A format-15 font of last code 2 (slots 0 to 2), 8 bytes of segment data; slot 1 holds a
    // character record, slot 2 was deleted.
    constexpr U32 kData = 8, kSlots = 3;
    const U32 bytes = sizeof(FontTabEntry) + 84 + kData + 6 * kSlots + 2;
    auto* font = static_cast<FontTabEntry*>(rq_MAlloc(S32(bytes)));
    std::memset(static_cast<void*>(font), 0, bytes);
    U8* desc = reinterpret_cast<U8*>(font + 1);
    desc[2] = 15;
    Put_U16(desc + 38, 2);
    Put_U32(desc + 80, kData);
    std::memcpy(desc + 84, "segments", kData);
    font->descriptor = ar_Addr(desc);
    font->fontId = 42;
    font->flags = U16(kFontDownloaded | kFontTrueType | kFontPermanent);
    font->sel.symbolSet = 277;
    font->sel.pitch = 500;
    auto* record = static_cast<U8*>(rq_MAlloc(20));
    // A complete TrueType record holds its data size (10) and glyph index (7) in host order.
    const U8 glyph[20] = {0, 1, 2, 15, 10, 0, 7, 0, 'g', 'l', 'y', 'p', 'h', 'd', 0, 0, 0, 0, 0, 0};
    std::memcpy(record, glyph, sizeof glyph);
    U8* slots = desc + 84 + kData;
    Put_U32(slots + 4, ar_Addr(record));
    Put_U32(slots + 8, 0xFFFFFFFF);
    Put_U16(slots + 4 * kSlots + 2, 65);  // code list: slot 1 holds code 65
    fc_SetPermFont(font);
    EXPECT_EQ(fc_CheckPermFont(fi_Addr(font)), 1);
    EXPECT_EQ(ReadFile(store_ / "0.fnt").size(), 4 + bytes + 4 + 20);

    FiFonttab.fi_FirstFont = nullptr;
    perm_initial();
    FontTabEntry* back = fm_GetFontId(42);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, font);
    EXPECT_EQ(back->flags, font->flags);
    EXPECT_EQ(back->sel.pitch, 500);
    EXPECT_EQ(fc_CheckPermFont(fi_Addr(back)), 1);
    const U8* d = ar_Ptr(back->descriptor, 84 + kData + 6 * kSlots);
    EXPECT_EQ(std::memcmp(d + 84, "segments", kData), 0);
    const U8* s = d + 84 + kData;
    EXPECT_EQ(Get_U32(s), 0u);
    EXPECT_EQ(Get_U32(s + 8), 0xFFFFFFFFu);
    EXPECT_EQ(Get_U16(s + 4 * kSlots + 2), 65);
    const U32 slot = Get_U32(s + 4);
    ASSERT_NE(slot, ar_Addr(record));
    const U8* r = ar_Ptr(slot, 20);
    EXPECT_EQ(Get_U16(r), 0);  // no longer shared
    EXPECT_EQ(std::memcmp(r + 2, glyph + 2, 18), 0);
}

// A bitmap font of ID 9 holding `characters` characters of the largest size (16384 x 16384 dots,
// 32 MiB each) under codes 65 and on.
FontTabEntry* LargestBitmapFont(U16 characters) {
    constexpr U32 kDesc = 68, kSide = 16384, kRecord = 14 + kSide * (kSide / 8);
    const U32 bytes = sizeof(FontTabEntry) + kDesc + 4u * characters;
    auto* font = static_cast<FontTabEntry*>(rq_MAlloc(S32(bytes)));
    std::memset(static_cast<void*>(font), 0, bytes);
    U8* desc = reinterpret_cast<U8*>(font + 1);
    Put_U16(desc + fh::kFirstCode, 65);
    Put_U16(desc + fh::kLastCode, U16(65 + characters - 1));
    font->descriptor = ar_Addr(desc);
    font->fontId = 9;
    font->flags = U16(kFontDownloaded | kFontBitmap | kFontPermanent);
    font->sel.symbolSet = 277;
    for (U16 i = 0; i < characters; ++i) {
        auto* record = static_cast<U8*>(rq_MAlloc(S32(kRecord)));
        std::memset(record, 0, 14);
        Put_U16(record + 8, U16(kSide));
        Put_U16(record + 10, U16(kSide));
        Put_U32(desc + kDesc + 4 * i, ar_Addr(record));
    }
    return font;
}

TEST_F(PermanentTable, AFontIsMadePermanentOnlyWhenItsFileCanBeReadBack) {
    // One character: a file of 32 MiB, which the next power-up reads back.
    FontTabEntry* fits = LargestBitmapFont(1);
    fc_SetPermFont(fits);
    EXPECT_EQ(fc_CheckPermFont(fi_Addr(fits)), 1);
    FiFonttab.fi_FirstFont = nullptr;
    perm_initial();
    ASSERT_NE(fm_GetFontId(9), nullptr);
    EXPECT_NE(fm_GetFontId(9), fits);

    // Two: more than a font file may hold (64 MiB): not recorded, no file, and the font already
    // stored stays.
    testing::internal::CaptureStderr();
    FontTabEntry* large = LargestBitmapFont(2);
    fc_SetPermFont(large);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than the store keeps"), std::string::npos);
    EXPECT_EQ(fc_CheckPermFont(fi_Addr(large)), 0);
    EXPECT_FALSE(std::filesystem::exists(store_ / "1.fnt"));
    EXPECT_FALSE(std::filesystem::exists(store_ / "1.fnt.new"));
    EXPECT_TRUE(std::filesystem::exists(store_ / "0.fnt"));
    EXPECT_EQ(ReadFile(store_ / "perm_font.tbl")[8], 0);
}

TEST_F(PermanentTable, ASymbolSetComesBackAtPowerUp) {
    // A set of codes 32 to 35.
    const U32 bytes = sizeof(SoftSymbolSet) + 6 + 2 * 4;
    auto* set = static_cast<SoftSymbolSet*>(rq_MAlloc(S32(bytes)));
    std::memset(static_cast<void*>(set), 0, bytes);
    set->value = 341;
    U8* map = ss_SoftSetMap(set);
    Put_U16(map + 2, 32);
    Put_U16(map + 4, 35);
    for (U32 i = 0; i < 4; ++i) Put_U16(map + 6 + 2 * i, U16(100 + i));
    fc_SetPermSymset(ar_Addr(set));
    EXPECT_EQ(fc_CheckPermSymbol(ar_Addr(set)), 1);
    const std::string file = ReadFile(store_ / "0.sbl");
    ASSERT_EQ(file.size(), 4 + bytes);
    EXPECT_EQ(Get_U32(reinterpret_cast<const U8*>(file.data())), 4 + bytes);

    SsMapping.fi_FirstSoftSym = 0;
    perm_initial();
    ASSERT_NE(SsMapping.fi_FirstSoftSym, 0u);
    SoftSymbolSet* back = ar_Ptr<SoftSymbolSet>(SsMapping.fi_FirstSoftSym, bytes);
    EXPECT_NE(back, set);
    EXPECT_EQ(back->value, 341);
    EXPECT_EQ(ss_MapCode(ss_SoftSetMap(back), 3), 103);
    EXPECT_EQ(fc_CheckPermSymbol(SsMapping.fi_FirstSoftSym), 1);

    // A file whose code range promises more than it holds is skipped; the entry goes.
    std::filesystem::resize_file(store_ / "0.sbl", 4 + bytes - 2);
    std::string cut = ReadFile(store_ / "0.sbl");
    Put_U32(reinterpret_cast<U8*>(cut.data()), U32(cut.size()));
    std::FILE* f = std::fopen((store_ / "0.sbl").c_str(), "wb");
    std::fwrite(cut.data(), 1, cut.size(), f);
    std::fclose(f);
    SsMapping.fi_FirstSoftSym = 0;
    perm_initial();
    EXPECT_EQ(SsMapping.fi_FirstSoftSym, 0u);
    EXPECT_EQ(PermStore.pub_PermInfoTablePtr, nullptr);
    EXPECT_EQ(ReadFile(store_ / "perm_font.tbl"), std::string(kPitFileBytes, '\0'));
}

}  // namespace
