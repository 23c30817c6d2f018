// The hatch filler's pieces that need no page: the dash pattern of shifted hatch lines and the
// turned anchor corner.
#include "hpgl/gpm_hatch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"

namespace {

// One pixel in 16.16 fixed point.
constexpr S32 kPx = 0x10000;

// Element lengths in pixels of a pattern 10 pixels long.
std::vector<S32> Pattern(std::initializer_list<S32> pixels) {
    std::vector<S32> v;
    for (S32 p : pixels) v.push_back(p * kPx);
    return v;
}

// Elements alternate dash and gap, beginning with a dash, so a shifted pattern that begins inside
// a gap needs a zero dash in front. Both patterns keep the total of 10 pixels.
TEST(HatchDashPatterns, TheShiftedPatternStartsHalfAPatternLater) {
    struct Case {
        const char* what;
        std::vector<S32> active, shifted;
    };
    // Traced for {2, 4, 2, 2}: pixel 5 lies in the gap from 2 to 6, so the shifted pattern is a
    // zero dash, the last 1 of that gap, dash 2, gap 2, then dash 2 and the first 3 of the gap
    // from the start.
    const Case kCases[] = {
        {"a dot and a gap: a zero dash in front", Pattern({0, 10}), Pattern({0, 5, 0, 5})},
        {"half dash, half gap: the half point ends the dash", Pattern({5, 5}), Pattern({0, 5, 5})},
        {"even count, the half point in a gap: the gap comes first", Pattern({2, 4, 2, 2}),
         Pattern({0, 1, 2, 2, 2, 3})},
        {"odd count, in a gap: the last and first dashes meet", Pattern({3, 4, 3}), Pattern({0, 2, 6, 2})},
        {"odd count, in the first dash: the last dash takes the head", Pattern({6, 2, 2}), Pattern({1, 2, 7})},
        {"odd count, in a later dash", Pattern({1, 1, 6, 1, 1}), Pattern({3, 1, 2, 1, 3})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CpiPens.cpi_Line = {};
        // The half point comes from this total, so it has to equal the sum of the elements in each
        // row.
        CpiPens.cpi_Line.db_LT_length_PF = 10 * kPx;
        CpiPens.cpi_Line.db_LT_Act_length = S16(c.active.size());
        std::copy(c.active.begin(), c.active.end(), CpiPens.cpi_Line.db_LT_Act_array);
        gx_Gpm_setLTarray();
        EXPECT_EQ(std::vector<S32>(GpmHatch.gx_gpm_LT_array1,
                                   GpmHatch.gx_gpm_LT_array1 + GpmHatch.gx_gpm_Act_length1),
                  c.active);
        // The shifted pattern has its own count, since splitting an element can lengthen it, as
        // from 4 to 6 entries above.
        EXPECT_EQ(std::vector<S32>(GpmHatch.gx_gpm_LT_array2,
                                   GpmHatch.gx_gpm_LT_array2 + GpmHatch.gx_gpm_Act_length2),
                  c.shifted);
    }
}

TEST(HatchAnchor, FarAnchorsComeNearByWholePatternsAndSpacings) {
    struct Case {
        const char* what;
        float x, y;
        U16 noType;
        float patternLength, spacing;
        S32 ax, ay;
    };
    // 16.16 cannot hold 40003, so whole periods are taken off first: 40003 - 4000 * 10 leaves 3,
    // and -40002 + 8000 * 5 leaves -2, with the sign kept. The lines repeat by that period, so the
    // hatch looks the same. With no period to divide by, the coordinate becomes 0.
    const Case kCases[] = {
        {"near: as it is, on sixteenths", 10.5f, -3.25f, 1, 0.0f, 5.0f, 0xA8000, -0x34000},
        {"far x with a line type: whole patterns off", 40003.0f, 0.0f, 0, 10.0f, 5.0f, 3 * kPx, 0},
        {"far x, solid lines: 0", 40003.0f, 0.0f, 1, 10.0f, 5.0f, 0, 0},
        {"far x, a zero pattern length: 0", 40003.0f, 0.0f, 0, 0.0f, 5.0f, 0, 0},
        {"far y: whole spacings off", 0.0f, -40002.0f, 1, 0.0f, 5.0f, 0, -2 * kPx},
        {"far y, a zero spacing: 0", 0.0f, 50000.0f, 1, 0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The anchor is computed from both structures, so both are cleared to keep one row's
        // values out of the next.
        HpglDb = {};
        CpiPens.cpi_Line = {};
        HpglDb.db_AC_lx = c.x, HpglDb.db_AC_ly = c.y;
        HpglDb.db_LT_noType = c.noType;
        HpglDb.db_FT_spacing = c.spacing;
        CpiPens.cpi_Line.db_LT_FltLen_PF = c.patternLength;
        gpm_calc_ACpoint();
        EXPECT_EQ(GpmHatch.gpm_AC_x, c.ax);
        EXPECT_EQ(GpmHatch.gpm_AC_y, c.ay);
    }
}

}  // namespace
