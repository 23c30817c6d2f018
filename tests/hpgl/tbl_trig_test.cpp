// The HP-GL/2 trigonometric tables and lookups: the checked-in tables are what the generator
// writes, the lookups fold every octant and meet the library functions within the tables'
// precision, and the edge cases land on their table rows.
#include "hpgl/tbl_trig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "hpgl/tbl_tables.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::ReadFile;
using testsupport::RunProcess;
using testsupport::TempDir;

// The generator runs as its own process into a temporary directory and the two files must match
// exactly, so a change to the generator or to the checked-in tables alone fails here. The exit
// status is asserted first because the comparison needs a finished output file.
TEST(TrigTables, CheckedInTablesAreWhatTheGeneratorWrites) {
    TempDir dir;
    const auto out = dir / "tables.cpp";
    const auto run = RunProcess(PCL5E_HPGL_TABLES, {out.string()}, "");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFile(out), ReadFile(std::string(PCL5E_SOURCE_DIR) + "/src/hpgl/tbl_tables.cpp"));
}

TEST(TrigTables, EndRowsAndTheInterpretersArctangentOf45) {
    EXPECT_EQ(tbl[0].sin, 0.0f);
    EXPECT_EQ(tbl[0].cos, 1.0f);
    // Sine and cosine meet at 45 degrees, so 900 rows span 45 degrees at 0.05 a row; the
    // fixed-point tables take 1024 rows for the same span.
    EXPECT_EQ(tbl[900].sin, 0.707107f);
    EXPECT_EQ(tbl[900].cos, 0.707107f);
    EXPECT_EQ(tbl_fix[0].cos, 65536);
    EXPECT_EQ(tbl_fix[1024].sin, 46340);
    EXPECT_EQ(tbl_fix[1024].cos, 46340);
    EXPECT_EQ(tbl3_fix[0].cos, 270916);
    EXPECT_EQ(tbl2[900], 44.99977f);
    // The arctangent row is the ratio times 900: 0.5 falls on row 450.
    EXPECT_EQ(tbl2[450], float(std::atan(0.5) * 180 / std::numbers::pi));
    EXPECT_EQ(tbl2_fix[1024], 45 << 16);
}

TEST(TrigLookup, EdgeCases) {
    struct Case {
        double angle;
        float sin, cos;
    };
    const Case kCases[] = {
        {0, 0.0f, 1.0f},    {90, 1.0f, 0.0f},   {-30, -0.5f, 0.866025f}, {45, 0.707107f, 0.707107f},
        {180, 0.0f, -1.0f}, {-90, -1.0f, 0.0f}, {270, -1.0f, 0.0f},      {720, 0.0f, 1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.angle);
        // 9 is no sine or cosine, so an output left unwritten fails the checks.
        float s = 9, co = 9;
        tbl_fullsinxcosy(&s, &co, c.angle);
        EXPECT_EQ(s, c.sin);
        EXPECT_EQ(co, c.cos);
    }
    float s1, c1, s2, c2;
    tbl_fullsinxcosy(&s1, &c1, 405);
    tbl_fullsinxcosy(&s2, &c2, 45);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(c1, c2);
    tbl_fullsinxcosy(&s1, &c1, 360);
    EXPECT_EQ(s1, 0.0f);
    EXPECT_EQ(c1, 1.0f);

    S32 fs = 0, fc = 0;
    tbl_fixfullsinxcosy(&fs, &fc, 90 << 16);
    EXPECT_EQ(fs, 65536);
    EXPECT_EQ(fc, 0);
    tbl_fixfullsinxcosy(&fs, &fc, -(45 << 16));
    EXPECT_EQ(fs, -46340);
    EXPECT_EQ(fc, 46340);
    // This is -32768 degrees in 16.16, whose negation does not fit in an S32.
    tbl_fixfullsinxcosy(&fs, &fc, INT32_MIN);  // folds without overflow
    EXPECT_LE(std::abs(fs), 65536);

    EXPECT_EQ(tbla_arctan(1.0f), 44.99977f);
    EXPECT_EQ(tbla_arctan(0.0f), 0.0f);
    // The arguments are x, then y. The origin gives 90 here, where std::atan2 gives 0.
    EXPECT_EQ(tbla_Actan(0, 0), 90.0f);
    EXPECT_EQ(tbla_Actan(0, -3), -90.0f);
    EXPECT_EQ(tbla_Actan(-1, 0), 180.0f);
    // The table's 44.99977 carries through both folds: 90 - 44.99977 = 45.00023, and 180 -
    // 45.00023 = 134.99977, negated for the lower half.
    EXPECT_EQ(tbla_Actan(-1, -1), -(180.0f - (90.0f - tbl2[900])));  // through the row of 45
    EXPECT_NEAR(tbla_Actan(-1, -1), -134.99977, 1e-5);
}

TEST(TrigLookup, MatchesTheLibraryFunctionsEverywhere) {
    // Covers -986.4 to 986.4 degrees, over two turns each way; steps of 0.137 mostly fall between
    // the 0.05 degree rows.
    for (int i = -7200; i <= 7200; ++i) {
        const double degrees = i * 0.137;
        const double r = degrees * std::numbers::pi / 180;
        float s, c;
        tbl_fullsinxcosy(&s, &c, degrees);
        ASSERT_NEAR(s, std::sin(r), 2e-6) << degrees;
        ASSERT_NEAR(c, std::cos(r), 2e-6) << degrees;
        S32 fs, fc;
        tbl_fixfullsinxcosy(&fs, &fc, S32(std::lround(degrees * 65536)));
        ASSERT_NEAR(fs / 65536.0, std::sin(r), 4e-5) << degrees;
        ASSERT_NEAR(fc / 65536.0, std::cos(r), 4e-5) << degrees;
    }
    // The arctangent interpolates only below the middle of a row; above it takes the next row,
    // half a row (0.032 degrees at most) off.
    for (int i = -500; i <= 500; ++i) {
        // The radius cycles from 1 to 7 without changing the angle. Taking abs(i) keeps it
        // positive, since -1 % 7 + 1 would be 0.
        const float x = std::cos(i * 0.0131f) * (std::abs(i) % 7 + 1),
                    y = std::sin(i * 0.0131f) * (std::abs(i) % 7 + 1);
        ASSERT_NEAR(tbla_Actan(x, y), std::atan2(y, x) * 180 / std::numbers::pi, 0.032) << x << ", " << y;
    }
}

}  // namespace
