// HP-GL/2 colour on bytes of a test: the default palettes of IN, PC's entries and the colour mode
// it switches on, CR's range, and what each ignores.
#include "hpgl/cpc_color.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/color_job.hpp"
#include "base/mcvar.hpp"
#include "graphics/color_commands.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "support/hpgl_input.hpp"
#include "support/kc_double.hpp"

namespace {

// Runs a handler right after its dispatch on the given parameter bytes.
void Exec(void (*handler)(), const std::string& bytes) {
    // The terminator is added here, so an empty string stands for the command without parameters.
    testsupport::FeedAfterDispatch(bytes + ";");
    handler();
}

using Entry = std::array<int, 4>;  // red, green, blue, grey
// Reads through pActivePalData, so the tests see the palette in force and not a particular storage
// area. The expected greys fit 30 % red, 59 % green and 11 % blue, cut to an integer: 10, 20, 30
// gives 3 + 11.8 + 3.3 = 18.1, hence 18.
Entry At(U32 i) {
    const U8* e = ColorCommands.pActivePalData->entries[i];
    return {e[0], e[1], e[2], e[3]};
}
std::vector<Entry> Entries() {
    std::vector<Entry> v;
    for (U32 i = 0; i < ColorCommands.pActivePalData->count; ++i) v.push_back(At(i));
    return v;
}
const Entry kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 0}, kRed = {255, 0, 0, 76}, kGreen = {0, 255, 0, 150};

// Searches by moving the global cpi_NPindex itself and asking cpi_PenCount after each step. The
// limit of 8 ends the loop when no index gives the wanted count.
S16 IndexOf(int pens) {
    S16 i = 1;
    while (cpi_PenCount() != pens && i < 8) CpiPens.cpi_NPindex = ++i;
    return i;
}

class HpglColour : public ::testing::Test {
protected:
    KcDouble kc;
    // The globals are cleared first and the pen index is set to 1, because cpc_init_color_mode
    // builds the default palette from the state it finds.
    void SetUp() override {
        ar_Create(size_t(16) << 20);
        kc.Install();
        McVar = {};
        HpglDb = {};
        ColorCommands.CurPalData = {};
        ColorCommands.ColorInfo = {};
        ColorJob.ubIsColor = 0;
        CpiPens.cpi_NPindex = 1;
        cpc_init_color_mode();
    }
};

TEST_F(HpglColour, DefaultPalettesByPenCount) {
    const Entry yellow = {255, 255, 0, 226}, blue = {0, 0, 255, 28}, magenta = {255, 0, 255, 104},
                cyan = {0, 255, 255, 178};
    struct Case {
        int pens;
        U8 bitsPerIndex;
        std::vector<Entry> entries;
    };
    // The palette follows the pen count up to eight colours: 16 pens still give eight entries,
    // which fit in 3 bits per index.
    const Case kCases[] = {
        {2, 1, {kWhite, kBlack}},
        {4, 2, {kWhite, kBlack, kRed, kGreen}},
        {16, 3, {kWhite, kBlack, kRed, kGreen, yellow, blue, magenta, cyan}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pens);
        CpiPens.cpi_NPindex = IndexOf(c.pens);
        cpc_init_color_mode();
        EXPECT_EQ(ColorCommands.ColorInfo.paletteMode, 3);
        EXPECT_EQ(ColorCommands.pActivePalData, &ColorCommands.CurPalData);
        EXPECT_EQ(ColorCommands.CurPalData.bitsPerIndex, c.bitsPerIndex);
        EXPECT_EQ(Entries(), c.entries);
    }
}

TEST_F(HpglColour, PenColours) {
    struct Case {
        const char* what;
        bool colourFirst;  // IN ran in colour mode: eight entries, eight pens
        std::string pc;
        U32 count;  // entries afterwards
        U32 index;
        Entry entry;
        U16 colourMode;
    };
    // Pens count from 0, so writing pen 8 makes nine entries, while pen 9 lies above the count of
    // eight and is dropped.
    const Case kCases[] = {
        {"red: grey 76, colour mode on, 8 pens", false, "1,255,0,0", 2, 1, kRed, 1},
        {"the pen count itself extends the palette", true, "8,10,20,30", 9, 8, {10, 20, 30, 18}, 1},
        {"a pen above the count is ignored", true, "9,10,20,30", 8, 1, kBlack, 1},
        {"a negative pen is ignored", false, "-3,10,20,30", 2, 1, kBlack, 1},
        {"two or three values are ignored", false, "1,255,0", 2, 1, kBlack, 0},
        {"one value takes the waiting components (none: black)", false, "1", 2, 1, kBlack, 0},
        {"components are clamped first", false, "1,99999,-5,0", 2, 1, kRed, 1},
        {"no values: the default palette again", true, "", 8, 2, kRed, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Has to be set before cpi_NPdef and cpc_init_color_mode, which choose two or eight pens
        // and entries by it.
        McVar.colorMode = c.colourFirst ? 1 : 0;
        // A PC with a pen number alone loads these components, so they are zeroed to make that row
        // give black whatever ran before.
        std::memset(ColorCommands.PalTempValue, 0, sizeof ColorCommands.PalTempValue);
        CpiPens.cpi_NPindex = 1;
        SetHPGLColorMode(2);
        cpi_NPdef();
        cpc_init_color_mode();
        // Spoils entry 2, so that the row without values can show the default red coming back.
        if (c.colourFirst) Exec(cpc_PC_cmd, "2,1,2,3");
        Exec(cpc_PC_cmd, c.pc);
        EXPECT_EQ(ColorCommands.pActivePalData->count, c.count);
        EXPECT_EQ(At(c.index), c.entry);
        EXPECT_EQ(McVar.colorMode, c.colourMode);
        EXPECT_EQ(cpi_PenCount(), c.colourMode ? 8 : 2);
    }
}

TEST_F(HpglColour, PCOutsideTheHpglAndConfiguredPalettesDoesNothing) {
    // The fixture left paletteMode at 3. With 1, PC must change neither the entry nor the colour
    // mode.
    ColorCommands.ColorInfo.paletteMode = 1;
    Exec(cpc_PC_cmd, "1,255,0,0");
    EXPECT_EQ(At(1), kBlack);
    EXPECT_EQ(McVar.colorMode, 0);
}

TEST_F(HpglColour, ColourRange) {
    Exec(cpc_CR_cmd, "0,255,0,255,0,0");  // equal references of the third component: ignored
    EXPECT_EQ(ColorCommands.ColorInfo.colorRange[5], 255);
    Exec(cpc_CR_cmd, "0,100,0,100,0,100");
    EXPECT_EQ(ColorCommands.ColorInfo.colorRange[1], 100);
    // With references 0 and 100, a component is scaled by 255 / 100: 100 becomes 255, 50 becomes
    // 127.5 and rounds to 128, and 0 stays 0. The grey is then 76.5 + 75.52, cut to 152.
    Exec(cpc_PC_cmd, "1,100,50,0");
    EXPECT_EQ(At(1), (Entry{255, 128, 0, 152}));
    Exec(cpc_CR_cmd, "0,100");  // another count does nothing
    EXPECT_EQ(ColorCommands.ColorInfo.colorRange[1], 100);
    Exec(cpc_CR_cmd, "");
    EXPECT_EQ(ColorCommands.ColorInfo.colorRange[1], 255);
}

}  // namespace
