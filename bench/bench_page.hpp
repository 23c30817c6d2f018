// The page fixtures the band benchmarks share: a fresh arena and the band store of a Letter page
// at 600 dpi, the HP-GL/2 page on top of it, and dropping a page without executing it.
#pragma once
#include "base/types.hpp"

namespace benchpage {

constexpr U16 kBandWidth = 4928;  // Letter at 600 dpi
constexpr U32 kBands = 50;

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

}  // namespace benchpage
