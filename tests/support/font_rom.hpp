// The font ROM the build makes, loaded into the job arena for tests of the font layers.
#pragma once
#include <cstdint>
#include <vector>

// The ROM file's bytes (read once per process).
const std::vector<uint8_t>& FontRomBytes();

struct LoadedRom {
    uint32_t base = 0;            // arena address of the image
    uint32_t scalable = 0;        // arena address of the scalable block
    uint32_t scalableLength = 0;  // its length
    uint32_t bundle = 0;          // arena address of the face bundle
};
// Creates the arena when there is none, copies the ROM into it and records it as the
// interpreter's font ROM (FontStartAddress, FontRomSize).
LoadedRom LoadFontRom();
