#include "fuzz_jobs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/page_control.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/job_record.hpp"
#include "host/kc_table.hpp"
#include "host/page_handover.hpp"
#include "host/print_file.hpp"
#include "host/rip_pcl5e_if.hpp"
#include "host/startup.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/emu_entry.hpp"
#include "platform/csp_player.hpp"
#include "platform/datablock.hpp"
#include "platform/fs_scaler.hpp"
#include "support/kc_double.hpp"
#include "support/power_on.hpp"

#if defined(PCL5E_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A small job that touches what the job record and the font ROM decide: text in the default and a
// selected font, a rectangle, HP-GL/2 lines and labels, two pages.
constexpr std::string_view kFixedJob =
    "\x1b"
    "E"
    "Fuzz 0123 \xe9\xfc\r\n"
    "\x1b(8U\x1b(s1p12v0s0b4148T"
    "Proportional\r\n"
    "\x1b(0N\x1b(s0p10h12v0s3b3T"
    "Fixed \xa9\x1b*p300x600Y\x1b*c600a300b0P\f"
    "\x1b%0BIN;SP1;PA1000,1000;PD2000,2000;SI0.5,0.7;LBLabel\x03;DT*;LBStick*;\x1b%0A"
    "\x1b&l1O\x1b(19U\x1b(s0p16.67h8.5v0s0b0TLine printer\r\n"
    "\x1b"
    "E";

// The job configuration of every target but the job record's: the defaults (no file).
constexpr const char* kNoJobRecord = "";

// An in-memory file that the interpreter opens by path like any other.
class MemFile {
public:
    explicit MemFile(const char* name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
    }
    ~MemFile() { close(fd_); }
    int fd() const { return fd_; }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Replaces the content; returns the path.
    const std::string& Fill(const void* bytes, size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        const char* p = static_cast<const char*>(bytes);
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd_, p + done, size - done, off_t(done));
            if (n <= 0) std::abort();
            done += size_t(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_ = "/proc/self/fd/" + std::to_string(fd_);
};

struct Setup {
    std::unique_ptr<MemFile> referenceRom;  // the reference font ROM, mapped into every job
    size_t referenceRomSize = 0;
    FILE* null = nullptr;  // stands in for the host's end of standard output
    FILE* nullMessages = nullptr;  // the messages' stream while standard error goes nowhere
    dev_t nullDevice = 0;
    std::unique_ptr<MemFile> printFile, jobRecord;
    std::string enhancerFolder;  // where the image enhancer writes its job record
};
Setup* g_setup = nullptr;

// The font ROM of the next job: the reference ROM (its file, with a patch written over it) or an
// image of its own.
struct RomImage {
    int fd = -1;  // the file of the reference ROM, or -1
    const U8* bytes = nullptr;
    size_t size = 0;
    size_t patchOffset = 0;
    const U8* patch = nullptr;
    size_t patchSize = 0;
};
RomImage g_rom;

FuzzJobTrace* g_trace = nullptr;

// FNV-1a, 64 bits.
uint64_t Digest(uint64_t hash, const void* bytes, size_t count) {
    const U8* p = static_cast<const U8*>(bytes);
    for (size_t i = 0; i < count; ++i) hash = (hash ^ p[i]) * 0x100000001B3u;
    return hash;
}

Setup& S() {
    if (!g_setup) {
        std::fputs("fuzz: Fuzz_Setup was not called\n", stderr);
        std::abort();
    }
    return *g_setup;
}

// Copies a file into `to` inside the kernel (a copy through the process would cost AddressSanitizer's
// checks on every byte of the ten-megabyte ROM at every start of a fuzzer); returns the bytes
// copied, 0 when there is no such file.
size_t CopyWholeFile(const char* path, const MemFile& to) {
    const int from = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (from < 0) return 0;
    size_t copied = 0;
    for (ssize_t n; (n = sendfile(to.fd(), from, nullptr, size_t(1) << 30)) > 0;) copied += size_t(n);
    close(from);
    return copied;
}

void Poison(const U8* bytes, size_t count) {
#if defined(PCL5E_ASAN)
    ASAN_POISON_MEMORY_REGION(bytes, count);
#else
    (void)bytes;
    (void)count;
#endif
}

// A slot of the arena for a ROM image of `size` bytes, on a page boundary, the arena bytes around
// it poisoned; nullptr when it does not fit.
U8* RomSlot(size_t size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (size < 4 || size > (size_t(1) << 28)) return nullptr;
    const size_t span = (size + page - 1) / page * page + page;
    const U32 slot = ar_Alloc(U32(span));
    if (slot == 0) return nullptr;
    U8* const start = ar_Ptr(slot, span);
    U8* const at = reinterpret_cast<U8*>((reinterpret_cast<uintptr_t>(start) + page - 1) / page * page);
    Poison(start, size_t(at - start));
    Poison(at + size, size_t(start + span - (at + size)));
    return at;
}

// The arena kept from input to input: the reference font ROM at its bottom, mapped copy-on-write
// from its file (a copy of ten megabytes for every input would cost more than most jobs), and the
// mark that every input starts from.
struct KeptArena {
    U32 generation = 0;  // of the arena after the last rewind; another one: it was released
    U8* rom = nullptr;   // the reference ROM's image, nullptr none
    ArenaMark mark;
};
KeptArena g_kept;

// The pages of the kept ROM image that the jobs wrote since the last rewind. The image is mapped
// read-only: the first write to one of its pages faults, and NoteRomWrite makes that page writable
// and notes it (a job writes a few: link words, a patch). The rewind then drops exactly those
// pages (their private copies, so that they read from the file again) and protects them again,
// instead of asking the kernel's page map about every page of the image after every job.
struct RomWrites {
    static constexpr size_t kMaxPages = 512;
    U8* rom = nullptr;  // the kept image, nullptr none
    size_t size = 0, page = 0;
    size_t pages[kMaxPages] = {};
    size_t count = 0;
    bool overflow = false;  // more pages than noted: every page is dropped
    bool handling = false;  // NoteRomWrite is the signal's handler
    struct sigaction previous = {};
};
RomWrites g_romWrites;

// A write into the kept ROM image; any other fault goes back to the handler before this one (the
// sanitizer's, the fuzzer's), which the faulting instruction then meets again.
void NoteRomWrite(int, siginfo_t* info, void*) {
    RomWrites& w = g_romWrites;
    U8* const at = static_cast<U8*>(info->si_addr);
    if (w.rom && at >= w.rom && at < w.rom + w.size) {
        const size_t index = size_t(at - w.rom) / w.page;
        if (mprotect(w.rom + index * w.page, w.page, PROT_READ | PROT_WRITE) == 0) {
            if (w.count < RomWrites::kMaxPages)
                w.pages[w.count++] = index;
            else
                w.overflow = true;
            return;
        }
    }
    sigaction(SIGSEGV, &w.previous, nullptr);
    w.handling = false;
}

void HandleRomWrites() {
    struct sigaction action = {};
    action.sa_sigaction = NoteRomWrite;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    g_romWrites.handling = sigaction(SIGSEGV, &action, &g_romWrites.previous) == 0;
}

// Watches the writes into the reference ROM mapped read-only at `at`.
void WatchRom(U8* at, size_t size) {
    RomWrites& w = g_romWrites;
    w.rom = at;
    w.size = size;
    w.page = size_t(sysconf(_SC_PAGESIZE));
    w.count = 0;
    w.overflow = false;
    if (!w.handling) HandleRomWrites();
}

// The ROM's pages as in its file again, read-only: the pages noted, or all of them when the notes
// are incomplete (too many pages, or a fault elsewhere took the handler away in between).
void RevertRomPages() {
    RomWrites& w = g_romWrites;
    if (w.overflow || !w.handling) {
        madvise(w.rom, w.size, MADV_DONTNEED);
        mprotect(w.rom, w.size, PROT_READ);
    } else {
        for (size_t i = 0; i < w.count; ++i) {
            U8* const page = w.rom + w.pages[i] * w.page;
            madvise(page, w.page, MADV_DONTNEED);
            mprotect(page, w.page, PROT_READ);
        }
    }
    w.count = 0;
    w.overflow = false;
    if (!w.handling) HandleRomWrites();
}

// The arena of the next input: the kept one rewound to its mark (the memory the last input used
// reads as zero and is poisoned again, and the reference ROM's pages are as in its file again:
// a job may write into its ROM image), or, the first time and whenever the arena was released in
// between (as the test suite's power-on guard does), a new one with the reference ROM mapped in.
// The ROM pages written since the last rewind, by their index; false when the notes are
// incomplete.
bool WrittenRomPages(std::vector<size_t>& written) {
    const RomWrites& w = g_romWrites;
    if (w.overflow || !w.handling) return false;
    written.assign(w.pages, w.pages + w.count);
    return true;
}

void DropKeptScan();
void DropKeptPowerUp();

void FreshArena() {
    const size_t romSize = S().referenceRomSize;
    if (ar_Exists() && g_kept.generation == ar_Generation() && g_kept.mark.top != 0) {
        ar_Rewind(g_kept.mark);
        if (g_kept.rom) RevertRomPages();
    } else {
        ar_Destroy();
        ar_Create();
        g_kept = {};
        DropKeptScan();
        DropKeptPowerUp();
        g_romWrites.rom = nullptr;
        if (romSize) {
            g_kept.rom = RomSlot(romSize);
            if (g_kept.rom && mmap(g_kept.rom, romSize, PROT_READ, MAP_PRIVATE | MAP_FIXED,
                                   S().referenceRom->fd(), 0) == MAP_FAILED) {
                std::perror("fuzz: font ROM not mapped");
                std::abort();
            }
            if (g_kept.rom) WatchRom(g_kept.rom, romSize);
        }
        g_kept.mark = ar_Mark();
    }
    g_kept.generation = ar_Generation();
}

// Places the job's font ROM image in the job arena, as the platform reads its file whole into
// it: the reference ROM (with the input's patch written over it) where it is kept, an image of
// the input's own copied in.
void PlaceRom() {
    const RomImage& rom = g_rom;
    U8* at = nullptr;
    if (rom.fd >= 0) {
        at = g_kept.rom;
        if (at && rom.patchSize) std::memcpy(at + rom.patchOffset, rom.patch, rom.patchSize);
    } else if ((at = RomSlot(rom.size)) != nullptr) {
        std::memcpy(at, rom.bytes, rom.size);
    }
    if (!at) return;
    KcTable.ulFontRomAddress = ar_Addr(at);
    KcTable.ulFontRomSize = U32(rom.size);
}

// The platform's font ROM: placed on the first request of a job.
KcArg InstalledFontAddress(KcArg, KcArg, KcArg, KcArg, KcArg) {
    if (!ar_Exists()) ar_Create();
    if (KcTable.ulFontRomAddress == 0) PlaceRom();
    return reinterpret_cast<KcArg>(
        KcTable.ulFontRomAddress ? ar_Ptr(KcTable.ulFontRomAddress, KcTable.ulFontRomSize) : nullptr);
}

// ---- The font ROM scan, kept from input to input ----
//
// The power-up's scan of the font ROM (fiInitFontVar, fiScanResFont) builds the same font table
// for every job of the same ROM and settings, and costs a third of a small job. The first job
// scans; what its scan built is kept (the states it writes, the arena above the kept ROM, the
// ROM's pages it wrote, the player's open faces) and put back, at the same addresses, for every
// later job that reaches the scan as that job did: the reference ROM unpatched, the job record's
// settings that the scan reads, the script fonts found, every state the scan's result replaces
// and the arena as the first job had them. Any other job scans (and its scan is kept instead).

// The states that the put-back replaces whole, by the names they are registered with: those the
// scan writes, and those it reads that the power-up set before it. All are compared byte by byte
// before the scan. (The font table's state, with its index on the heap, and the player's open faces
// are copied as objects.)
constexpr const char* kScanStates[] = {
    "FiRomscan",   "FmCurrent", "FmSelect",    "FrRotate", "SsMapping", "RqRequest", "RqCallbacks",
    "ScalableFrontend", "CspgGlue", "CacheGlyphs", "TtFrontend", "McVar"};

const std::vector<HkState>& ScanStates() {
    static const std::vector<HkState> states = [] {
        std::vector<HkState> found;
        for (const char* name : kScanStates) {
            const HkState state = hk_FindState(name);
            if (!state.at) {
                std::fprintf(stderr, "fuzz: no state %s to keep\n", name);
                std::abort();
            }
            found.push_back(state);
        }
        return found;
    }();
    return states;
}

// The states' bytes, one after the other; back into the states.
std::vector<U8> StateBytes() {
    std::vector<U8> bytes;
    for (const HkState& state : ScanStates())
        bytes.insert(bytes.end(), static_cast<const U8*>(state.at), static_cast<const U8*>(state.at) + state.bytes);
    return bytes;
}
bool SameStateBytes(const std::vector<U8>& bytes) {
    size_t at = 0;
    for (const HkState& state : ScanStates()) {
        if (std::memcmp(bytes.data() + at, state.at, state.bytes) != 0) return false;
        at += state.bytes;
    }
    return true;
}
void PutStateBytes(const std::vector<U8>& bytes) {
    size_t at = 0;
    for (const HkState& state : ScanStates()) {
        std::memcpy(state.at, bytes.data() + at, state.bytes);
        at += state.bytes;
    }
}

// What the scan reads beyond those states: the ROM's place and size, the settings of the job
// record, the script fonts the power-up found, and the font table's head and serial.
std::vector<U32> ScanInputs() {
    return {KcTable.ulFontRomAddress,
            KcTable.ulFontRomSize,
            Uev_Byte(kUevCourier),
            Uev_Byte(kUevSymbol),
            Uev_Byte(kUevOrientation),
            HcInput.FontStartAddress,
            HcInput.FontRomSize,
            HcInput.FontHebrewStartAddress,
            HcInput.FontHebrewSecStartAddress,
            HcInput.FontOcrStartAddress,
            HcInput.FontArabicStartAddress,
            U32(HcInput.EuroExist) | U32(HcInput.GreekExist) << 1 | U32(HcInput.OcrAExist) << 2 |
                U32(HcInput.CyrillicExist) << 3 | U32(HcInput.HebrewExist) << 4 | U32(HcInput.HebrewSecExist) << 5 |
                U32(HcInput.OcrExist) << 6 | U32(HcInput.ArabicExist) << 7,
            FiFonttab.fi_FirstFont ? 1u : 0u,
            FiFonttab.fm_UniqueId,
            U32(FiFonttab.g_index.byId.size())};
}

// The job's ROM is the reference ROM as in its file, at its kept place.
bool PristineReferenceRom() {
    static std::vector<size_t> written;
    return g_rom.fd >= 0 && g_rom.patchSize == 0 && g_kept.rom && KcTable.ulFontRomAddress == ar_Addr(g_kept.rom) &&
           WrittenRomPages(written) && written.empty();
}

struct KeptScan {
    // As the job stood before its scan.
    std::vector<U32> inputs;
    std::vector<U8> before;
    ArenaImage arenaBefore;
    // What the scan left.
    std::vector<U8> after;
    FiFonttabState fontTable;
    ArenaImage arenaAfter;
    std::vector<std::pair<size_t, std::vector<U8>>> romPages;  // index, bytes
    std::shared_ptr<const CspOpened> faces;
    U32 generation = 0;  // of the arena the scan ran in
};
struct ScanKeeping {
    std::unique_ptr<KeptScan> kept;     // the last scan kept
    std::unique_ptr<KeptScan> pending;  // the scan running now, as it stood before
};
ScanKeeping g_scan;

void DropKeptScan() { g_scan = {}; }

bool PutBackScan() {
    g_scan.pending.reset();
    if (!PristineReferenceRom()) return false;
    std::vector<U32> inputs = ScanInputs();
    KeptScan* kept = g_scan.kept.get();
    if (kept && kept->inputs == inputs &&
        SameStateBytes(kept->before) &&
        ar_MatchesImage(kept->arenaBefore) && ar_PutBackImage(kept->arenaAfter)) {
        PutStateBytes(kept->after);
        ss_AdoptMaps(kept->generation);
        FiFonttab = kept->fontTable;
        CspPutBackOpened(*kept->faces);
        // The TrueType scaler's set-up holds nothing but its readiness (its faces come with the
        // fonts a job loads): made again.
        FsInput input{};
        FsOutput output{};
        fs_Initialize(&input, &output);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        for (const auto& [index, bytes] : kept->romPages)
            std::memcpy(g_kept.rom + index * page, bytes.data(), bytes.size());
        return true;
    }
    auto pending = std::make_unique<KeptScan>();
    if (!ar_TakeImage(g_kept.mark.top, pending->arenaBefore)) return false;
    pending->inputs = std::move(inputs);
    pending->before = StateBytes();
    g_scan.pending = std::move(pending);
    return false;
}

void KeepScan() {
    std::unique_ptr<KeptScan> scan = std::move(g_scan.pending);
    if (!scan || !ar_TakeImage(g_kept.mark.top, scan->arenaAfter)) return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<size_t> written;
    if (!WrittenRomPages(written)) return;
    for (const size_t i : written) {
        const size_t bytes = std::min(page, g_rom.size - i * page);
        scan->romPages.emplace_back(i, std::vector<U8>(g_kept.rom + i * page, g_kept.rom + i * page + bytes));
    }
    scan->after = StateBytes();
    scan->fontTable = FiFonttab;
    scan->faces = CspKeepOpened();
    scan->generation = ar_Generation();
    g_scan.kept = std::move(scan);
}

constexpr FiScanKeeper kScanKeeper = {PutBackScan, KeepScan};

// ---- The power-up, kept from input to input ----
//
// Every stand-alone job of the reference ROM and the default job record powers up alike, and the
// power-up is a fifth of a small job even with its ROM scan kept. The first such job powers up;
// what its power-up left is kept (every state that may be kept: the bytes of those copied as
// bytes, a copy of those copied as objects; the arena above the mark with its generation; the
// ROM's pages it wrote; the player's open faces; the messages it wrote) and put back, at the same
// addresses, for every later job that reaches its power-up as that job did: the reference ROM
// unpatched, every state copied as bytes and the arena byte for byte as they stood then. The
// states copied as objects are as the restore before the job made them (a stand-alone job's
// start-up touches none of them). Any other job powers up (and its power-up is kept instead).
// The arena's generation goes back to the kept one with it: every state then names the memory of
// that generation, as it did when the power-up ended.

// States the put-back treats apart: the player's open faces (kept without their FreeType faces)
// and the TrueType scaler (its set-up holds nothing but its readiness).
bool StateKeptApart(const char* name) {
    return std::strcmp(name, "CspPlayer") == 0 || std::strcmp(name, "FsScaler") == 0;
}

struct PowerUpStates {
    std::vector<HkState> bytes;    // copied as bytes
    std::vector<HkState> objects;  // copied as objects
};
const PowerUpStates& KeptStates() {
    static const PowerUpStates states = [] {
        PowerUpStates found;
        for (const HkState& state : hk_States()) {
            if (state.at)
                found.bytes.push_back(state);
            else if (!StateKeptApart(state.name))
                found.objects.push_back(state);
        }
        return found;
    }();
    return states;
}

struct KeptPowerUp {
    // As the job stood before its power-up.
    std::vector<U8> before;  // every state copied as bytes, one after the other
    ArenaImage arenaBefore;
    // What the power-up left.
    std::vector<std::pair<U8*, std::vector<U8>>> changed;  // the runs of state bytes it changed: where, bytes
    std::vector<std::unique_ptr<HkCopy>> objects;
    std::shared_ptr<const CspOpened> faces;
    ArenaImage arenaAfter;
    std::vector<std::pair<size_t, std::vector<U8>>> romPages;  // index, bytes
    std::string messages;
};
struct PowerUpKeeping {
    bool allowed = false;               // the job may keep or put back its power-up
    std::unique_ptr<KeptPowerUp> kept;     // the last power-up kept
    std::unique_ptr<KeptPowerUp> pending;  // the power-up running now, as it stood before
    // The pending power-up's messages, caught, and the stream they go on to.
    FILE* caught = nullptr;
    FILE* messages = nullptr;
    char* caughtText = nullptr;
    size_t caughtBytes = 0;
};
PowerUpKeeping g_powerUp;

void DropKeptPowerUp() {
    g_powerUp.kept.reset();
    g_powerUp.pending.reset();
}

// The messages caught while the pending power-up ran go on to where they were going; returns them.
std::string EndCatchingMessages() {
    PowerUpKeeping& k = g_powerUp;
    if (!k.caught) return {};
    std::fclose(k.caught);
    stderr = k.messages;
    std::string text(k.caughtText, k.caughtBytes);
    std::free(k.caughtText);
    k.caught = nullptr;
    k.caughtText = nullptr;
    k.caughtBytes = 0;
    std::fwrite(text.data(), 1, text.size(), stderr);
    return text;
}

bool SameBytes(const std::vector<U8>& bytes, const std::vector<HkState>& states) {
    size_t at = 0;
    for (const HkState& state : states) {
        if (std::memcmp(bytes.data() + at, state.at, state.bytes) != 0) return false;
        at += state.bytes;
    }
    return true;
}

// The job's start time (for the time its end reports) and its open print file are what the
// start-up sets differently for every job, and the power-up reads neither: they are 0 while
// states are compared or kept, and back when the put-back or the keeping is done.
class JobStartAside {
public:
    JobStartAside()
        : time_{Startup.start_timevar[0], Startup.start_timevar[1]}, file_(std::exchange(Startup.pfInputFile, nullptr)) {
        Startup.start_timevar[0] = Startup.start_timevar[1] = 0;
    }
    ~JobStartAside() {
        Startup.start_timevar[0] = time_[0];
        Startup.start_timevar[1] = time_[1];
        Startup.pfInputFile = file_;
    }
    JobStartAside(const JobStartAside&) = delete;
    JobStartAside& operator=(const JobStartAside&) = delete;

private:
    U32 time_[2];
    FILE* file_;
};

bool PutBackPowerUp() {
    g_powerUp.pending.reset();
    const JobStartAside aside;
    std::vector<size_t> written;
    if (!g_powerUp.allowed || g_rom.fd < 0 || g_rom.patchSize != 0 || !g_kept.rom || KcTable.ulFontRomAddress != 0 ||
        !WrittenRomPages(written) || !written.empty())
        return false;
    const PowerUpStates& states = KeptStates();
    KeptPowerUp* kept = g_powerUp.kept.get();
    if (kept && SameBytes(kept->before, states.bytes) && ar_MatchesImage(kept->arenaBefore) &&
        ar_PutBackImageAndGeneration(kept->arenaAfter)) {
        for (const auto& [at, bytes] : kept->changed) std::memcpy(at, bytes.data(), bytes.size());
        for (const std::unique_ptr<HkCopy>& object : kept->objects) object->PutBack();
        CspPutBackOpened(*kept->faces);
        FsInput input{};
        FsOutput output{};
        fs_Initialize(&input, &output);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        for (const auto& [index, bytes] : kept->romPages) std::memcpy(g_kept.rom + index * page, bytes.data(), bytes.size());
        g_kept.generation = ar_Generation();
        std::fwrite(kept->messages.data(), 1, kept->messages.size(), stderr);
        return true;
    }
    auto pending = std::make_unique<KeptPowerUp>();
    if (!ar_TakeImage(g_kept.mark.top, pending->arenaBefore)) return false;
    for (const HkState& state : states.bytes)
        pending->before.insert(pending->before.end(), static_cast<const U8*>(state.at),
                               static_cast<const U8*>(state.at) + state.bytes);
    // What the power-up writes on standard error is kept with it.
    std::fflush(stderr);
    g_powerUp.caught = open_memstream(&g_powerUp.caughtText, &g_powerUp.caughtBytes);
    if (!g_powerUp.caught) return false;
    g_powerUp.messages = stderr;
    stderr = g_powerUp.caught;
    g_powerUp.pending = std::move(pending);
    return false;
}

void KeepPowerUp() {
    std::unique_ptr<KeptPowerUp> up = std::move(g_powerUp.pending);
    if (!up) return;
    up->messages = EndCatchingMessages();
    // A job on the object-list path holds band buffers outside the arena from its power-up on.
    if (UevRecord.pstUEV[kUevObjectList] != 0) return;
    if (!ar_TakeImage(g_kept.mark.top, up->arenaAfter)) return;
    ar_NoteChanges(up->arenaAfter, up->arenaBefore);
    std::vector<size_t> written;
    if (!WrittenRomPages(written)) return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (const size_t i : written) {
        const size_t bytes = std::min(page, g_rom.size - i * page);
        up->romPages.emplace_back(i, std::vector<U8>(g_kept.rom + i * page, g_kept.rom + i * page + bytes));
    }
    const PowerUpStates& states = KeptStates();
    const JobStartAside aside;
    // By runs of 256 bytes: the power-up changes a few fields of most states, and a part of the
    // largest (the symbol-set state's code maps).
    constexpr size_t kRun = 256;
    const U8* before = up->before.data();
    for (const HkState& state : states.bytes) {
        U8* const now = static_cast<U8*>(state.at);
        for (size_t at = 0; at < state.bytes; at += kRun) {
            const size_t length = std::min(kRun, state.bytes - at);
            if (std::memcmp(before + at, now + at, length) == 0) continue;
            if (!up->changed.empty() && up->changed.back().first + up->changed.back().second.size() == now + at)
                up->changed.back().second.insert(up->changed.back().second.end(), now + at, now + at + length);
            else
                up->changed.emplace_back(now + at, std::vector<U8>(now + at, now + at + length));
        }
        before += state.bytes;
    }
    for (const HkState& state : states.objects) up->objects.push_back(state.copy());
    up->faces = CspKeepOpened();
    g_powerUp.kept = std::move(up);
}

constexpr EmuPowerUpKeeper kPowerUpKeeper = {PutBackPowerUp, KeepPowerUp};

// A stand-alone page: counted, rendered, dropped. The planes are kept for the next page (fresh
// memory for every page would cost more than the page itself), all 0 between pages: the page is
// rendered onto clear planes, and afterwards only the bands it drew in are cleared again, rather
// than every band of the paper cleared before it is drawn.
KcArg RenderAndDrop(KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
    static std::vector<U8> planes[kPlaneCount];
    void* block = reinterpret_cast<void*>(pcb);
    ++KcTable.ulCheckInCount;
    const TY_PINFO& info = *pcb_PInfoOf(block);
    const TY_PMEM& mem = *pcb_PMemOf(block);
    const size_t planeBytes = size_t(mem.bandHeight) * mem.bandCount * ((mem.bandWidth + 7u) / 8u);
    const size_t bandBytes = size_t(mem.bandWidth) * mem.bandHeight / 8;  // as RenderPage places the bands
    U8* address[kPlaneCount] = {};
    for (int p = 0; p < kPlaneCount; ++p) {
        if (p != kPlaneBlack && info.colorPage != 1) continue;
        if (planes[p].size() < planeBytes) planes[p].resize(planeBytes);
        address[p] = planes[p].data();
    }
    U8 drawn[kMaxBands];
    RenderPage(block, address, true, drawn);
    if (g_trace) {
        uint64_t hash = Digest(0xCBF29CE484222325u, &info, sizeof info);
        for (int p = 0; p < kPlaneCount; ++p)
            if (address[p]) hash = Digest(hash, address[p], planeBytes);
        g_trace->pages.push_back(hash);
    }
    for (U32 b = 0; b < mem.bandCount && b < kMaxBands; ++b) {
        if (!drawn[b]) continue;
        for (U8* plane : address)
            if (plane) std::memset(plane + b * bandBytes, 0, bandBytes);
    }
    return 0;
}

struct Job {
    const char* recordPath = kNoJobRecord;
    const char* printFile = nullptr;     // stand-alone: the print file; else the host channel
    const char* dataBlockId = nullptr;   // host channel: the input data block
    FILE* replies = nullptr;             // host channel: the host's replies on standard input
    RomImage rom;
};

// Whether standard error goes to the null device (the fuzzer's -close_fd_mask): the job's messages
// may then be written a buffer at a time rather than a call to the kernel each.
bool MessagesGoNowhere() {
    struct stat err;
    return S().nullMessages && fstat(STDERR_FILENO, &err) == 0 && S_ISCHR(err.st_mode) &&
           err.st_rdev == S().nullDevice;
}

// What the restore at the end of the last job left: every module's state at its power-on value,
// as long as no flow of the interpreter ran since (no hook event) and the arena is the one it left.
// The next input then starts from there without a second restore; anything the harness does
// between (the image enhancer's reading of a job record, a data block made) takes the knowledge
// away, and the next restore is a whole one.
struct RestoredState {
    bool known = false;
    U64 events = 0;       // hk_EventsRun() after the restore
    U32 generation = 0;   // of the arena after the restore
};
RestoredState g_restored;

// Every module's state and the arena as they are before the first job.
void FreshInterpreter() {
    const RestoredState restored = std::exchange(g_restored, {});
    if (restored.known && restored.events == hk_EventsRun() && ar_Exists() &&
        restored.generation == ar_Generation())
        ar_SetLimit(0);
    else
        RestoreModuleState();
    FreshArena();
}

// Runs one job as start-up does (settings, print file, job record, interpreter entry), from the
// power-on state (the next input starts from it again).
void RunJob(const Job& job) {
    FreshInterpreter();
    g_rom = job.rom;
    if (g_trace) *g_trace = {};

    // The host's ends of the channel, and the messages' stream, for the job only (however it is
    // left).
    struct Streams {
        FILE* const out = stdout;
        FILE* const in = stdin;
        FILE* const err = stderr;
        ~Streams() {
            std::fflush(stdout);
            std::fflush(stderr);
            stdout = out;
            stdin = in;
            stderr = err;
        }
    } saved;
    stdout = S().null;
    if (job.replies) stdin = job.replies;
    if (MessagesGoNowhere()) stderr = S().nullMessages;

    GetMicroSecond(Startup.start_timevar);
    const bool standAlone = job.printFile != nullptr;
    Startup.ub_flag_output_type = standAlone ? 1 : 0;
    bool opened = true;
    if (standAlone) {
        std::snprintf(Startup.uba_input_file, sizeof Startup.uba_input_file, "%s", job.printFile);
        Startup.ub_flag_filemode = 1;
        opened = Warp_Inital(Startup.uba_input_file) != 0;
        if (opened) Warp_Remove_PJL();
    }
    if (opened) {
        // The job's kernel-call table, at the same address for every job (the states name it, and
        // a kept power-up compares them), made anew for the job and gone with it however it ends.
        static std::optional<KcDouble> jobDouble;
        KcDouble& kc = jobDouble.emplace();
        struct Ends {
            ~Ends() { jobDouble.reset(); }
        } ends;
        kc.Override(KcSysInfoBootTime::InstalledFontAddress, InstalledFontAddress);
        if (standAlone) kc.Override(KcCommon::PageCheckIn, RenderAndDrop);
        Rip_Initialize(job.dataBlockId ? job.dataBlockId : "");
        RipBridge_If_XMLToUEV(job.recordPath, UevRecord.stUEV);
        fi_SetScanKeeper(&kScanKeeper);
        emu_SetPowerUpKeeper(&kPowerUpKeeper);
        g_powerUp.allowed = standAlone && job.recordPath == kNoJobRecord;
        RipPCL5e_IF_InterpreterEntry(PCL5E_Entry, kc.Table(), UevRecord.stUEV, Startup.gul_specfunc);
        emu_SetPowerUpKeeper(nullptr);
        fi_SetScanKeeper(nullptr);
        // A power-up left by a jump keeps nothing; its messages go on.
        g_powerUp.pending.reset();
        EndCatchingMessages();
    }
    if (Startup.pfInputFile) {
        std::fclose(Startup.pfInputFile);
        Startup.pfInputFile = nullptr;
    }

    g_rom = {};
    if (g_trace) {
        g_trace->pagesCheckedIn = KcTable.ulCheckInCount;
        g_trace->arenaInUse = ar_InUse();
    }
    // What the job kept on the heap (a module's tables, the arena's free lists) goes now rather
    // than at the next input's start: the fuzzer checks every input whose mallocs outnumber its
    // frees for a leak, by running it again, and a job that kept more than the one before would
    // pay for that.
    FreshInterpreter();
    g_restored = {true, hk_EventsRun(), ar_Generation()};
}

RomImage ReferenceRom() {
    RomImage rom;
    if (S().referenceRomSize == 0) return rom;
    rom.fd = S().referenceRom->fd();
    rom.size = S().referenceRomSize;
    return rom;
}

}  // namespace

void Fuzz_Setup(const char* referenceRom) {
    if (g_setup) return;
    g_setup = new Setup;
    g_setup->referenceRom = std::make_unique<MemFile>("pcl5e-fuzz-rom");
    g_setup->referenceRomSize = CopyWholeFile(referenceRom, *g_setup->referenceRom);
    g_setup->null = std::fopen("/dev/null", "w");
    g_setup->nullMessages = std::fopen("/dev/null", "w");
    struct stat null;
    if (g_setup->nullMessages && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode))
        g_setup->nullDevice = null.st_rdev;
    else if (g_setup->nullMessages)
        std::fclose(std::exchange(g_setup->nullMessages, nullptr));
    g_setup->printFile = std::make_unique<MemFile>("pcl5e-fuzz-job");
    g_setup->jobRecord = std::make_unique<MemFile>("pcl5e-fuzz-record");
    char folder[] = "/tmp/pcl5e-fuzz-XXXXXX";
    if (!g_setup->null || !mkdtemp(folder)) {
        std::perror("Fuzz_Setup");
        std::abort();
    }
    g_setup->enhancerFolder = folder;
    std::atexit([] { std::filesystem::remove_all(g_setup->enhancerFolder); });
}

void Fuzz_Trace(FuzzJobTrace* trace) { g_trace = trace; }

int Fuzz_PclJob(const uint8_t* data, size_t size) {
    Job job;
    job.printFile = S().printFile->Fill(data, size).c_str();
    job.rom = ReferenceRom();
    RunJob(job);
    return 0;
}

int Fuzz_JobRecord(const uint8_t* data, size_t size) {
    const std::string record = S().jobRecord->Fill(data, size);
    // The image enhancer's reading of the record (the object-list colour spaces) on its own: the
    // jobs of that path are not run here.
    FreshInterpreter();
    Startup.ub_flag_output_color_space = 3;
    std::snprintf(Startup.uba_output_path, sizeof Startup.uba_output_path, "%s", S().enhancerFolder.c_str());
    U8 enhancerRecord[kUevSize] = {};
    RipBridge_If_XMLToUEV(record.c_str(), enhancerRecord);

    Job job;
    job.recordPath = record.c_str();
    job.printFile = S().printFile->Fill(kFixedJob.data(), kFixedJob.size()).c_str();
    job.rom = ReferenceRom();
    RunJob(job);
    return 0;
}

int Fuzz_HostReplies(const uint8_t* data, size_t size) {
    const U8* nul = static_cast<const U8*>(std::memchr(data, 0, size));
    const size_t replyBytes = nul ? size_t(nul - data) : size;
    const size_t blockBytes = nul ? size - replyBytes - 1 : 0;

    // The block is made in the power-on state, and the job restores every state after it (the
    // platform's block names start again).
    FreshInterpreter();
    DataBlockHandle block = nullptr;
    if (DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), blockBytes, 1, &block, "") != kDataBlockOk) {
        std::fprintf(stderr, "fuzz: no input data block: %s\n", DataBlock_LastError());
        std::abort();
    }
    if (blockBytes) {
        void* bytes = DataBlock_Access(block, kDataBlockWrite);
        if (!bytes) std::abort();
        std::memcpy(bytes, nul + 1, blockBytes);
        DataBlock_Deaccess(block);
    }
    // One byte at a time, as from a pipe: the channel discards whatever it has buffered before
    // it reads a reply.
    std::vector<char> replyText(data, data + replyBytes);
    FILE* replies = replyBytes ? fmemopen(replyText.data(), replyBytes, "r") : std::fopen("/dev/null", "r");
    if (!replies) std::abort();
    std::setvbuf(replies, nullptr, _IONBF, 0);

    Job job;
    job.dataBlockId = DataBlock_CreateTicket(block);
    job.replies = replies;
    job.rom = ReferenceRom();
    RunJob(job);

    std::fclose(replies);
    DataBlock_ReleaseTicket(block);
    return 0;
}

int Fuzz_SoftFont(const uint8_t* data, size_t size) {
    std::string job = "\x1b" "E";
    const auto esc = [&job](const std::string& command) { job += "\x1b" + command; };
    const auto counted = [&](const char* command, size_t count) { esc(command + std::to_string(count) + "W"); };
    std::string setName;  // the last symbol set defined, as a selection ("9Z")
    for (size_t at = 0; at + 4 <= size;) {
        const U8 kind = data[at] % 6, arg = data[at + 1];
        const size_t length = std::min<size_t>(size_t(data[at + 2]) << 8 | data[at + 3], size - at - 4);
        const std::string payload(reinterpret_cast<const char*>(data) + at + 4, length);
        at += 4 + length;
        switch (kind) {
            case 0:
                esc("*c" + std::to_string(arg % 4) + "D");
                counted(")s", length);
                job += payload;
                break;
            case 1:
                esc("*c" + std::to_string(arg) + "E");
                counted("(s", length);
                job += payload;
                break;
            case 2: {
                // Under the ID the definition names (an odd argument: the next one).
                const unsigned named = length >= 4 ? unsigned(U8(payload[2])) << 8 | U8(payload[3]) : 0;
                const unsigned id = (named + (arg & 1)) & 0x7FFF;
                esc("*c" + std::to_string(id) + "R");
                counted("(f", length);
                job += payload;
                setName = std::to_string(id / 32) + char('@' + id % 32);
                break;
            }
            case 3: esc("*c" + std::to_string(arg % 8) + "F"); break;
            case 4: esc("*c" + std::to_string(arg % 8) + "S"); break;
            default:  // a continuation block of a bitmap (even argument) or scalable character
                counted("(s", length + 2);
                job += std::string{char(arg & 1 ? 15 : 4), '\1'} + payload;
                break;
        }
    }
    // Each font ID, and the last symbol set on the default font, prints in every direction.
    std::vector<std::string> selections = {"(0X", "(1X", "(2X", "(3X"};
    if (!setName.empty()) selections.push_back("(3@\x1b(" + setName);
    for (const std::string& select : selections) {
        // A size of its own first: a font ID that names no font leaves the slot to the resident
        // faces, which would otherwise draw at whatever size a downloaded header left behind.
        esc("(s10h12V");
        esc(select);
        for (int direction = 0; direction < 360; direction += 90) {
            esc("&a" + std::to_string(direction) + "P");
            esc("*p1200x1200Y");
            job += "A~\xba$";  // plain, national (ISO variants), upper half
        }
        job += "\f";
    }
    esc("E");
    Job run;
    run.printFile = S().printFile->Fill(reinterpret_cast<const U8*>(job.data()), job.size()).c_str();
    run.rom = ReferenceRom();
    RunJob(run);
    return 0;
}

int Fuzz_FontRom(const uint8_t* data, size_t size) {
    constexpr std::string_view kPatch = "ROM+";
    Job job;
    if (size >= kPatch.size() + 4 && std::memcmp(data, kPatch.data(), kPatch.size()) == 0) {
        job.rom = ReferenceRom();
        const size_t offset = Get_U32(data + kPatch.size());
        if (offset < job.rom.size) {
            job.rom.patchOffset = offset;
            job.rom.patch = data + kPatch.size() + 4;
            job.rom.patchSize = std::min(size - kPatch.size() - 4, job.rom.size - offset);
        }
    } else {
        job.rom.bytes = data;
        job.rom.size = size;
    }
    job.printFile = S().printFile->Fill(kFixedJob.data(), kFixedJob.size()).c_str();
    RunJob(job);
    return 0;
}

namespace {

std::string Number(size_t value) { return std::to_string(value); }

U8 ByteSum(const std::string& bytes, size_t from = 0) {
    U8 sum = 0;
    for (size_t i = from; i < bytes.size(); ++i) sum = U8(sum + U8(bytes[i]));
    return sum;
}

// The job of the TrueType target: a format 15 font of the input's segments, its characters, and
// each character printed in two sizes and two print directions.
std::string TrueTypeJob(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto take = [&](size_t n) {
        const size_t k = std::min(n, size - at);
        std::string out(reinterpret_cast<const char*>(data + at), k);
        at += k;
        return out;
    };
    const auto word = [&] {
        const std::string w = take(2);
        return w.size() < 2 ? 0u : unsigned(U8(w[0])) | unsigned(U8(w[1])) << 8;
    };
    std::string header(72, '\0');
    header[1] = 72, header[2] = 15, header[3] = 2, header[13] = 1;
    header[14] = 1, header[15] = 0x15;  // Roman-8
    header[38] = 0, header[39] = char(255);
    header[64] = 8, header[65] = 0;    // 2048 units per em
    header[70] = 1;
    std::string font = header + take(word()) + std::string(1, '\0');
    font += char(U8(0 - ByteSum(font, 64)));
    std::string job = "\x1b" "E\x1b*c1D\x1b)s" + Number(font.size()) + "W" + font;
    std::string text;
    while (at + 6 <= size) {
        const unsigned code = word(), glyph = word();
        const std::string program = take(word());
        std::string body = {char((4 + program.size()) >> 8), char(4 + program.size()), char(glyph >> 8), char(glyph)};
        body += program;
        std::string record = std::string{char(15), 0, char(2), char(15)} + body + '\0';
        record += char(U8(0 - ByteSum(body)));
        job += "\x1b*c" + Number(code) + "E\x1b(s" + Number(record.size()) + "W" + record;
        if (code < 256) text += "\x1b&p1X" + std::string(1, char(code));
    }
    return job + "\x1b(1X\x1b(s12V" + text + "\x1b&a90P\x1b(s150V" + text + "\f\x1b" "E";
}

}  // namespace

int Fuzz_TrueType(const uint8_t* data, size_t size) {
    const std::string bytes = TrueTypeJob(data, size);
    Job job;
    job.printFile = S().printFile->Fill(bytes.data(), bytes.size()).c_str();
    job.rom = ReferenceRom();
    RunJob(job);
    return 0;
}

namespace {

// A print file of the job's bytes, run stand-alone with the reference ROM.
void RunPrintFile(const std::string& bytes) {
    Job job;
    job.printFile = S().printFile->Fill(bytes.data(), bytes.size()).c_str();
    job.rom = ReferenceRom();
    RunJob(job);
}

// The records of an input: each a kind byte, an argument byte, a big-endian 16-bit length and
// that many payload bytes (the last one takes what is left).
template <class Record>
void ForEachRecord(const uint8_t* data, size_t size, const Record& record) {
    for (size_t at = 0; at + 4 <= size;) {
        const size_t length = std::min<size_t>(size_t(data[at + 2]) << 8 | data[at + 3], size - at - 4);
        record(data[at], data[at + 1], std::string(reinterpret_cast<const char*>(data) + at + 4, length));
        at += 4 + length;
    }
}

}  // namespace

int Fuzz_Raster(const uint8_t* data, size_t size) {
    static constexpr unsigned kResolutions[] = {75, 100, 150, 200, 300, 600};
    if (size < 2) return 0;
    const U8 setup = data[0], width = data[1];
    std::string job = "\x1b" "E\x1b*t" + Number(kResolutions[setup % 6]) + "R";
    if (width) job += "\x1b*r" + Number(size_t(width) * 8) + "S";
    if (setup & 0x40) job += "\x1b*r" + Number(size_t(width) * 4) + "T";
    job += "\x1b*p300x300Y\x1b*r" + Number((setup >> 3) & 1) + "A";
    ForEachRecord(data + 2, size - 2, [&job](U8 kind, U8 arg, const std::string& payload) {
        switch (kind % 8) {
            case 6: job += "\x1b*b" + Number(arg) + "Y"; return;  // rows skipped
            case 7: job += "\x1b*b" + Number(payload.size()) + "V" + payload; return;  // a plane
            default:  // a row in method 0 to 5
                job += "\x1b*b" + Number(kind % 8) + "m" + Number(payload.size()) + "W" + payload;
        }
    });
    RunPrintFile(job + "\x1b*rC\f\x1b" "E");
    return 0;
}

int Fuzz_Hpgl(const uint8_t* data, size_t size) {
    RunPrintFile("\x1b" "E\x1b%0B" + std::string(reinterpret_cast<const char*>(data), size) + "\x1b%0A\f\x1b" "E");
    return 0;
}

int Fuzz_Downloads(const uint8_t* data, size_t size) {
    std::string job = "\x1b" "E";
    std::string setName;         // the last symbol set defined, as a selection ("9Z")
    std::vector<unsigned> patterns;  // the IDs of the patterns downloaded
    ForEachRecord(data, size, [&](U8 kind, U8 arg, const std::string& payload) {
        switch (kind % 4) {
            case 0: {  // a symbol-set definition under the ID it names (an odd argument: the next one)
                const unsigned named = payload.size() >= 4 ? unsigned(U8(payload[2])) << 8 | U8(payload[3]) : 0;
                const unsigned id = (named + (arg & 1)) & 0x7FFF;
                job += "\x1b*c" + Number(id) + "R\x1b(f" + Number(payload.size()) + "W" + payload;
                setName = Number(id / 32) + char('@' + id % 32);
                break;
            }
            case 1:  // a user pattern under ID arg
                job += "\x1b*c" + Number(arg) + "G\x1b*c" + Number(payload.size()) + "W" + payload;
                patterns.push_back(arg);
                break;
            case 2:  // symbol-set control (bit 7 clear) or pattern control, on the last ID given
                job += (arg & 0x80 ? "\x1b*c" + Number(arg % 8) + "Q" : "\x1b*c" + Number(arg % 8) + "S");
                break;
            default:  // the pattern of ID arg over a rectangle and text (pattern as source transparency)
                job += "\x1b*c" + Number(arg) + "G\x1b*c300a200b4P\x1b*v4TAB\x1b*v0T";
                break;
        }
    });
    // Text in the last symbol set, then every pattern downloaded over an area and under text.
    if (!setName.empty()) job += "\x1b(" + setName + "A~\xba$\x1b(8U";
    for (const unsigned id : patterns) job += "\x1b*c" + Number(id) + "G\x1b*c600a100b4P\x1b*v4TAB\x1b*v0T\r\n";
    RunPrintFile(job + "\f\x1b" "E");
    return 0;
}
