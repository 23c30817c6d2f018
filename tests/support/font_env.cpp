/*
 * Brings up the font layer on a ROM image held in the arena. FontEnv starts from a fresh power-on
 * state and arena and answers kernel calls through its own script, while PowerUpFonts works inside
 * the arena and double that are already alive. Both put the image and its size in place before the
 * font calls run.
 */
#include "support/font_env.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/uev.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/ss_mapping.hpp"
#include "host/kc_table.hpp"
#include "pcl/hc_input.hpp"
#include "support/kc_double.hpp"
#include "support/power_on.hpp"

namespace testsupport {

const std::vector<U8>& BuiltFontRom() {
    // A file that cannot be opened gives an empty vector, which FontEnv takes as no ROM to load.
    static const std::vector<U8> rom = [] {
        std::ifstream in(PCL5E_BUILD_DIR "/pcl5e.rom", std::ios::binary);
        return std::vector<U8>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return rom;
}

FontEnv::FontEnv(const std::vector<U8>& rom, std::vector<UevByteSetting> uev) {
    RestorePowerOnState();
    ar_Create();
    for (const auto& [position, value] : uev) UevRecord.stUEV[position] = value;
    UevRecord.pstUEV = UevRecord.stUEV;
    if (!rom.empty()) {
        const U32 address = ar_Alloc(U32(rom.size()));
        std::memcpy(ar_Ptr(address, rom.size()), rom.data(), rom.size());
        kc_.fontRom = ar_Ptr(address, rom.size());
        KcTable.ulFontRomSize = U32(rom.size());
    }
    kc_.Install();
    SetFontAddress(SearchFontAddress());
    Alloc_UserExceptList();
    fi_InitFont();
}

void PowerUpFonts() {
    const std::vector<U8>& rom = BuiltFontRom();
    U8* image = ar_Ptr(ar_Alloc(U32(rom.size())), rom.size());
    std::copy(rom.begin(), rom.end(), image);
    KcTable.ulFontRomSize = U32(rom.size());
    // The override edits the live double's table in place, so a table already installed answers
    // with it. The lambda holds the pointer by value because it outlives this call.
    KcDouble::Current()->Override(
        KcSysInfoBootTime::InstalledFontAddress,
        [image](KcArg, KcArg, KcArg, KcArg, KcArg) { return reinterpret_cast<KcArg>(image); });
    SetFontAddress(SearchFontAddress());
    Alloc_UserExceptList();
    fi_InitFont();
    fiSetDefaultFont();
}

}  // namespace testsupport
