#pragma once
// Walks a font ROM with bounds checks and validates every part the interpreter reads.
#include <cstdint>
#include <string>
#include <vector>

#include "base/fontrom_layout.hpp"

namespace romdump {

struct Block {
    uint32_t offset = 0, tag = 0, length = 0;
};

struct RomInfo {
    std::vector<Block> blocks;
    std::vector<uint32_t> bitmapFonts;  // block offsets
    uint32_t directory = 0;             // offset of the first directory record, 0 none
    uint32_t directoryCount = 0;
    uint32_t scalable = 0;  // block offset of the first scalable block, 0 none
    uint32_t fitCount = 0;
    uint32_t bundle = 0, bundleLength = 0;  // ROM offset and length of the face bundle
    uint32_t arabic = 0;                    // block offset of the Arabic block, 0 none
    uint32_t arabicBundle = 0, arabicBundleLength = 0;
    std::vector<std::string> lines;         // the listing
    std::vector<std::string> errors;        // empty: the ROM is valid
};

// Validates `rom`; never reads outside it.
RomInfo CheckRom(const std::vector<uint8_t>& rom);

// A byte of the resident bitmap area copy (offset < 30984), as the interpreter builds it.
inline const uint8_t* BitmapAreaByte(const std::vector<uint8_t>& rom, uint32_t offset) {
    using namespace fontrom;
    const uint64_t at =
        offset < kBitmapAreaHead ? offset : uint64_t(kBitmapAreaTailRom) + offset - kBitmapAreaHead;
    return offset < kBitmapArea && at < rom.size() ? rom.data() + at : nullptr;
}

// Draws a chart of the ROM's fonts (stick, arc, Line Printer, one line per scalable face,
// discs) into a 1-bit PNG. Returns an error text, empty on success.
std::string WriteChart(const std::vector<uint8_t>& rom, const RomInfo& info, const std::string& path);

}  // namespace romdump
