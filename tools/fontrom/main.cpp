// fontrom: builds the interpreter's font ROM file from the Debian font packages.
//
//   fontrom -o pcl5e.rom [-v] [--urw DIR] [--liberation DIR] [--hershey DIR] [--dejavu DIR] [--symbola DIR]
//           [--freefont DIR]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>  // IWYU pragma: keep
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "base/fontrom_layout.hpp"
#include "base/types.hpp"
#include "builder.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "rom_image.hpp"
#include "stroke_fonts.hpp"

namespace fontrom {

// Distributed with the stroke font data, as its licence asks.
static const char kAcknowledgement[] =
    "HP-GL/2 stick and arc fonts: made from the Hershey Fonts (Roman Simplex). "
    "The Hershey Fonts were originally created by Dr. A. V. Hershey while working at the "
    "U. S. National Bureau of Standards. The format of the Font data in this distribution was "
    "originally created by James Hurt, Cognition, Inc., 900 Technology Park Drive, Billerica, "
    "MA 01821 (mit-eddie!ci-dandelion!hurt). Scalable faces: URW base 35 fonts (URW++), "
    "Liberation fonts (Red Hat), DejaVu fonts (the Arabic faces too), Symbola (George Douros) and "
    "FreeMono (GNU FreeFont), embedded whole under their licences.";

// Room for the records is reserved first and the maps are appended behind it, so a map's offset is
// the size of the data just before it is added.
std::vector<uint8_t> BuildDirectory() {
    // Records {value, offset high, offset low} by ascending value, then 0xFFFF; maps after them.
    const size_t records = kSsDirectoryCount + 1;
    std::vector<uint8_t> data(records * 6);
    for (size_t i = 0; i < kSsDirectoryCount; ++i) {
        const SsDirectoryMap& m = ss_DirectoryMaps[i];
        // The strict comparison rejects a repeated value as well as a wrong order.
        if (i > 0 && ss_DirectoryMaps[i - 1].value >= m.value) throw BuildError("directory not sorted");
        const uint32_t offset = uint32_t(data.size());
        PutLe16(data.data() + 6 * i, m.value);
        // The high word comes first, though each word is little-endian: offset 0x12345 is stored
        // as 01 00 45 23.
        PutLe16(data.data() + 6 * i + 2, offset >> 16);
        PutLe16(data.data() + 6 * i + 4, offset & 0xFFFF);
        // Both ends are included: codes 32 to 127 make 96 entries, so the map takes 6 + 192 = 198
        // bytes. The resize may move the buffer, which is why data.data() is fetched again for
        // each write.
        const size_t at = data.size(), count = size_t(m.last - m.first + 1);
        data.resize(at + 6 + 2 * count);
        data[at] = 3;  // code system: Unicode
        data[at + 1] = m.type;
        PutLe16(data.data() + at + 2, m.first);
        PutLe16(data.data() + at + 4, m.last);
        for (size_t c = 0; c < count; ++c) PutLe16(data.data() + at + 6 + 2 * c, m.unicode[c]);
    }
    // Fills the one record reserved beyond the count; its offset words stay zero.
    PutLe16(data.data() + 6 * kSsDirectoryCount, 0xFFFF);
    return data;
}

// Builds the image front to back, because several blocks must land on fixed offsets. The finished
// bytes are then checked at those offsets, and a misplaced block ends the build with a BuildError.
std::vector<uint8_t> BuildRom(const Sources& src, std::vector<std::string>* report) {
    RomImage rom;
    // Appended without AddBlock, since these blocks already carry their own tags and lengths.
    rom.Append(BuildLinePrinterBlocks(src, report));
    rom.AddBlock(kTagDirectory, BuildDirectory());

    // Font version data.
    std::vector<uint8_t> version(64);
    PutLe32(version.data(), 0x00010000);
    // The text is 18 bytes long, so the zeros left in the 64-byte record end it.
    std::memcpy(version.data() + 4, "pcl5e font ROM 1.0", 18);
    // sizeof counts the closing zero, so the text is stored terminated.
    version.insert(version.end(), kAcknowledgement, kAcknowledgement + sizeof kAcknowledgement);
    rom.FillTo(kFontVersionOffset);
    rom.AddBlock(kTagFontVersion, version);

    // HP-GL/2: arc font, stick font at +0x6000, discs at +0x8000.
    const auto repertoire = StrokeRepertoire(ReadHershey(src.hershey + "/rowmans.jhf"));
    // The three parts share one block, and each is found by its distance from the arc font. The
    // builder is told how much room it has, because the resize below would cut off a longer font
    // as readily as it pads a shorter one.
    std::vector<uint8_t> hpgl = BuildArcFont(repertoire, kStickFontOffset - kArcFontOffset);
    // Taken before the padding, so that the report gives the font's real size.
    const size_t arcBytes = hpgl.size();
    hpgl.resize(kStickFontOffset - kArcFontOffset);
    const auto stick = BuildStickFont(repertoire, kDiscOffset - kStickFontOffset);
    hpgl.insert(hpgl.end(), stick.begin(), stick.end());
    hpgl.resize(kDiscOffset - kArcFontOffset);
    const auto discs = BuildDiscBlock();
    hpgl.insert(hpgl.end(), discs.begin(), discs.end());
    hpgl.insert(hpgl.end(), kAcknowledgement, kAcknowledgement + sizeof kAcknowledgement);
    rom.FillTo(kArcFontOffset);
    rom.AddBlock(kTagHpglFonts, hpgl);
    if (report)
        report->push_back("hpgl: arc " + std::to_string(arcBytes) + " bytes, stick " +
                          std::to_string(stick.size()) + " bytes, discs " + std::to_string(discs.size()));

    // The Arabic block at its probe; the tail of the resident bitmap area falls into the zeros
    // between its FIT records and its face bundle.
    const uint32_t arabicData = kArabicProbe + kBlockHeader;
    // The third argument tells the builder where the block's data will lie in the ROM, so it must
    // agree with the FillTo below. The fourth is the end of the bitmap area's tail, which keeps
    // the face bundle behind it.
    const ScalableBlocks scalable =
        BuildScalableBlocks(src, ResidentFaces(), arabicData, kBitmapAreaTailRom + kBitmapAreaTail, report);
    // FillTo is given the place of the block's data, not of its tag: the header goes in front,
    // which puts the tag at kArabicProbe itself.
    rom.FillTo(arabicData);
    rom.AddBlock(kArabicTag, scalable.arabic);
    rom.AddBlock(kTagScalable, scalable.main);
    rom.AddBlock(kTagEnd, {});

    // Only the Arabic block answers the probes for optional fonts.
    auto word = [&](uint32_t at) { return at + 4 <= rom.Size() ? Le32(rom.At(at)) : 0u; };
    // Glyph data could hold a tag's value at one of these offsets by chance, hence the test on the
    // finished image. A probe beyond the end of the ROM reads as 0 and so finds nothing.
    if (word(kEuroProbe1) == kTagScalable || word(kEuroProbe2) == kTagScalable || word(kHebrewProbe) == kHebrewTag)
        throw BuildError("a probe for an optional font finds a tag");
    if (word(kArabicProbe) != kArabicTag) throw BuildError("the Arabic block is not at its probe");
    // The tail overlaps the Arabic block, so a stray byte here would show up as part of a bitmap
    // glyph.
    for (uint32_t k = 0; k < kBitmapAreaTail; ++k)
        if (*rom.At(kBitmapAreaTailRom + k) != 0) throw BuildError("the bitmap area's tail is not blank");
    if (word(kArcFontOffset) != kArcMarker) throw BuildError("arc font marker missing");
    if (report) report->push_back("rom: " + std::to_string(rom.Size()) + " bytes");
    // Hands the buffer over instead of copying the whole image; rom is not used after this.
    return std::move(rom.Bytes());
}

}  // namespace fontrom

// Exit status 2 means a wrong command line, 1 a failed build or write, 0 a ROM in place.
int main(int argc, char** argv) {
    fontrom::Sources src;
    std::string out;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the option's value, so the loop does not take that value for an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "fontrom: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-o")
            out = value();
        else if (a == "-v")
            verbose = true;
        else if (a == "--urw")
            src.urwOpenType = value();
        else if (a == "--liberation")
            src.liberation = value();
        else if (a == "--hershey")
            src.hershey = value();
        else if (a == "--dejavu")
            src.dejavu = value();
        else if (a == "--symbola")
            src.symbola = value();
        else if (a == "--freefont")
            src.freefont = value();
        else {
            std::cerr << "usage: fontrom -o FILE [-v] [--urw DIR] [--liberation DIR] [--hershey DIR] [--dejavu DIR] [--symbola DIR] [--freefont DIR]\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "usage: fontrom -o FILE [-v] [--urw DIR] [--liberation DIR] [--hershey DIR] [--dejavu DIR] [--symbola DIR] [--freefont DIR]\n";
        return 2;
    }
    try {
        std::vector<std::string> report;
        // Runs before a file is opened, so a failed build leaves an existing ROM as it was.
        const auto rom = fontrom::BuildRom(src, &report);
        // Written beside the target and then renamed, so a failed write does not damage an earlier
        // ROM of that name.
        const std::string tmp = out + ".tmp";
        std::ofstream f(tmp, std::ios::binary);
        f.write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
        // Closed before the test, because the last buffered bytes are written here and an error
        // may first show then.
        f.close();
        if (!f || std::rename(tmp.c_str(), out.c_str()) != 0) {
            std::cerr << "fontrom: cannot write " << out << "\n";
            return 1;
        }
        // Without -v just warnings and missing glyphs are shown: "line printer: no glyph for
        // U+..." gets through, the closing "rom: ... bytes" does not.
        for (const auto& line : report)
            if (verbose || line.find("warning") != std::string::npos ||
                line.find("no glyph") != std::string::npos)
                std::cout << line << "\n";
    } catch (const std::exception& e) {
        std::cerr << "fontrom: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
