// What the benchmarks share: the page fixtures of the band benchmarks (a fresh arena and the band
// store of a Letter page at 600 dpi, the HP-GL/2 page on top of it, and dropping a page without
// executing it), and running a real program timed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace benchpage {

constexpr U16 kBandWidth = 4928;  // Letter at 600 dpi
constexpr U32 kBands = 50;
constexpr U32 kBandBytes = kBandWidth * 16u;  // a band image: 128 rows of 1-bit pixels

// A fresh 1 GiB arena with the real call table (its Rip_RunGEU runs the executor), with `fontRom`
// the build's font ROM placed in it, and the band store of a page of kBands bands at the widest
// thresholds.
void OpenBandStore(bool fontRom = false);

// A page for HP-GL/2: the band store, the print model, scanline output, and HP-GL/2 initialised
// on a 4800 x 6000-dot frame.
void StartHpglPage(bool fontRom = false);

// Frees the page's lists and band memory without executing them.
void ReleasePage();

// Closes the open scanline table, releases the page and starts the next one.
void DropHpglPage();

// A prologue of 20 bytes in the arena that runs the band list at `head` onto the band image at
// `image` with the destination ROP given; the caller frees it.
U32 BandPrologue(U32 head, U32 image, U8 destinationRop);

// One run of a program: wall and processor time (user and system) in seconds, its peak memory
// (resident, in MB) and its exit status (128 + the signal that ended it).
struct Timed {
    double wall = 0, cpu = 0, peakMb = 0;
    int status = -1;
};

// Runs args[0] (looked up in PATH unless it names a path) with args, `input` on its standard input
// (nothing when empty), its output and errors discarded.
Timed RunTimed(const std::vector<std::string>& args, std::string_view input);

}  // namespace benchpage
