// romdump: lists and validates a font ROM file; optionally draws its font chart.
//
//   romdump [-q] [--chart OUT.png] ROM
// Exit status 0 for a valid ROM, 1 for an invalid or unreadable one, 2 for a usage error.
#include <cstdint>
#include <fstream>  // IWYU pragma: keep
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "rom_check.hpp"

int main(int argc, char** argv) {
    std::string path, chart;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-q")
            quiet = true;
        else if (a == "--chart" && i + 1 < argc)
            chart = argv[++i];
        else if (!a.empty() && a[0] != '-' && path.empty())
            path = a;
        else {
            std::cerr << "usage: romdump [-q] [--chart OUT.png] ROM\n";
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << "usage: romdump [-q] [--chart OUT.png] ROM\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "romdump: cannot read " << path << "\n";
        return 1;
    }
    const std::vector<uint8_t> rom{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const romdump::RomInfo info = romdump::CheckRom(rom);
    if (!quiet) {
        std::cout << path << ": " << rom.size() << " bytes\n";
        for (const auto& line : info.lines) std::cout << line << "\n";
    }
    for (const auto& e : info.errors) std::cerr << "romdump: " << path << ": error: " << e << "\n";
    if (!info.errors.empty()) return 1;
    if (!chart.empty()) {
        const std::string err = romdump::WriteChart(rom, info, chart);
        if (!err.empty()) {
            std::cerr << "romdump: " << err << "\n";
            return 1;
        }
        if (!quiet) std::cout << "chart written to " << chart << "\n";
    }
    return 0;
}
