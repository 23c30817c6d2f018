#pragma once
// The parts of the font ROM, each made from the Debian font packages.
#include <cstdint>
#include <string>
#include <vector>

#include "rom_image.hpp"

namespace fontrom {

struct Sources {
    std::string urwOpenType = "/usr/share/fonts/opentype/urw-base35";
    std::string liberation = "/usr/share/fonts/truetype/liberation2";
    std::string hershey = "/usr/share/hershey-fonts";
    std::string dejavu = "/usr/share/fonts/truetype/dejavu";
    std::string symbola = "/usr/share/fonts/truetype/ancient-scripts";
    std::string freefont = "/usr/share/fonts/truetype/freefont";
};

// Resident Line Printer bitmap fonts (300 dpi, 8.5 point, 16.67 pitch): blocks for the head of
// the ROM, all glyphs inside the copied bitmap area. The blocks start the ROM.
std::vector<uint8_t> BuildLinePrinterBlocks(const Sources& src, std::vector<std::string>* report);

// The symbol-set directory block's data.
std::vector<uint8_t> BuildDirectory();

// One logical scalable face of the FIT.
struct FaceSpec {
    std::string name;  // FIT name ("Unnamed" for plug-in faces)
    std::string file;  // file name in one of the source folders
    uint16_t typeface = 0;
    uint16_t style = 0;               // PCL style word
    int8_t weight = 0;                // PCL stroke weight
    uint16_t symbolSet = 0;           // 0: unbound, served by its complement
    uint32_t pluginId = 0;            // plug-in faces only
    int32_t xScale = 65536;           // 16.16 horizontal scale (Letter Gothic from a wider design)
    int32_t slant = 0;                // 16.16 shear
    uint16_t embolden = 0;            // outline units per em added to the strokes (dark Courier)
    int link = -1;                    // fallback face index, -1: the symbol chain, -2: end
    uint32_t complement[2] = {0, 0};  // 0, 0: computed from the face's coverage
    bool hebrew = false;
    bool arabic = false;  // a face of the Arabic block
    std::vector<std::string> supplements;  // files searched for characters `file` lacks
    // The printer's face whose widths a plug-in face takes: typeface, weight, style (0: none).
    uint16_t widthsOf[3] = {0, 0, 0};
};
std::vector<FaceSpec> ResidentFaces();

// The scalable blocks' data. The main (scalable) block: the FIT records of the main faces (the
// first 98), the Arabic faces' records again (the fallback walk reads every face's link word from
// the main FIT), the face bundle, the tail {FIT count, CRC-32 of the bundle}. The Arabic block,
// whose data starts at ROM offset `arabicData`: the FIT records of faces 98 .. 113, zeros up to
// ROM offset `arabicBundleFrom` at least, its face bundle, which ends the block.
struct ScalableBlocks {
    std::vector<uint8_t> main, arabic;
};
ScalableBlocks BuildScalableBlocks(const Sources& src, const std::vector<FaceSpec>& faces, uint32_t arabicData,
                                   uint32_t arabicBundleFrom, std::vector<std::string>* report);

// Everything in order: the whole ROM.
std::vector<uint8_t> BuildRom(const Sources& src, std::vector<std::string>* report);

}  // namespace fontrom
