/*
 * Copies the build's font ROM into the arena and walks its chain of blocks to find the scalable
 * block and the face bundle inside it. Each LoadFontRom call makes a new copy and points HcInput
 * at it.
 */
#include "support/font_rom.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "pcl/hc_input.hpp"

const std::vector<uint8_t>& FontRomBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream f(PCL5E_BUILD_DIR "/pcl5e.rom", std::ios::binary);
        if (!f) throw std::runtime_error("no font ROM in the build folder");
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }();
    return bytes;
}

LoadedRom LoadFontRom() {
    using namespace fontrom;
    const std::vector<uint8_t>& rom = FontRomBytes();
    if (!ar_Exists()) ar_Create(size_t(256) << 20);
    LoadedRom out;
    out.base = ar_Alloc(uint32_t(rom.size()));
    std::copy(rom.begin(), rom.end(), ar_Ptr(out.base, rom.size()));
    HcInput.FontStartAddress = out.base;
    HcInput.FontRomSize = uint32_t(rom.size());
    for (uint32_t at = 0; at + kBlockHeader <= rom.size();) {
        const uint32_t tag = Le32(rom.data() + at), length = Le32(rom.data() + at + 4);
        if (tag == kTagScalable) {
            out.scalable = out.base + at;
            out.scalableLength = length;
            const uint32_t end = at + length;
            // The bundle is found backwards from the block's end: the value stored 16 bytes before
            // the end is its distance from the start of the tail.
            out.bundle = out.base + end - kScalableTail - Be24(rom.data() + end - 16);
        }
        // A length includes its header; stopping on a smaller one keeps a length of 0 from looping
        // forever.
        if (tag == kTagEnd || length < kBlockHeader) break;
        // Blocks start on multiples of 4: from 0 with length 10, the next is at 12.
        at = (at + length + 3) & ~3u;
    }
    if (out.scalable == 0) throw std::runtime_error("the font ROM has no scalable block");
    return out;
}
