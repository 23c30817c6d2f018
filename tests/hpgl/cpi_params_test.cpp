// The HP-GL/2 scanner's readers on bytes of a test: real parameters with their separators,
// limits and escape sequences, the integer, raster-fill and label readers, and the range checks.
#include "hpgl/cpi_params.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/context_exchange.hpp"
#include "hpgl/db_state.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "support/hpgl_input.hpp"
#include "support/pcl_commands.hpp"

namespace {

// The readers as a handler sees them right after its dispatch.
void Feed(const std::string& bytes) { testsupport::FeedAfterDispatch(bytes); }
using testsupport::kEsc;
using testsupport::UnreadHpgl;

// A row that leaves out the last two fields expects no parser error and the semicolon still
// unread, because the readers stop in front of a terminator and do not take it.
struct ParamCase {
    const char* what;
    std::string bytes;
    int n;
    std::vector<float> values;
    bool error = false;
    std::string rest = ";";
};

// The limit applies to the whole number before it becomes a float: 1073741823 and 1073741824 give
// the same float, yet only the first is accepted. The negative side reaches one further, to
// -1073741824. A number that fails is still counted and stored as 0, so those rows expect one
// value and not an empty list.
TEST(CpiParams, RealParametersSeparatorsAndLimits) {
    const ParamCase kCases[] = {
        {"comma", "10,20;", 2, {10, 20}},
        {"space", "10 20;", 2, {10, 20}},
        {"sign", "10-20;", 2, {10, -20}},
        {"points", ".5.5;", 2, {0.5f, 0.5f}},
        {"CR and LF inside a number", "12\r\n34;", 2, {1234}},
        {"trailing separators", "5, ,;", 2, {5}},
        {"none", ";", 2, {}},
        {"a letter ends the list", "PA", 2, {}, false, "PA"},
        {"beyond n stays in the input", "10,20,30;", 2, {10, 20}, false, ",30;"},
        {"largest positive", "1073741823,0;", 2, {1073741823.0f, 0}},
        {"one more fails", "1073741824,0;", 2, {0}, true, ",0;"},
        {"largest negative", "-1073741824;", 2, {-1073741824.0f}},
        {"far too many digits", "99999999999999999999;", 2, {0}, true},
        {"fraction", "1.25,-0.125;", 2, {1.25f, -0.125f}},
        {"fraction digits beyond 30 are dropped",
         "0." + std::string(40, '1') + ";",
         1,
         {float(111111111) * 1e-9f + 1e-10f + 1e-11f + 1e-12f + 1e-13f + 1e-14f + 1e-15f + 1e-16f + 1e-17f +
          1e-18f + 1e-19f + 1e-20f + 1e-21f + 1e-22f + 1e-23f + 1e-24f + 1e-25f + 1e-26f + 1e-27f + 1e-28f +
          1e-29f + 1e-30f}},
        {"not a number", "#5;", 2, {0}, true, "#5;"},
        {"ESC % 0 B inside a number is transparent", "10" + kEsc + "%0B5;", 2, {105}},
        {"ESC x inside a number reads as x", "1" + kEsc + "2;", 2, {12}},
        {"ESC E inside a number ends the list", "10" + kEsc + "E20;", 2, {10}, false, ";20;"},
        {"ESC % 1 A between parameters", "10," + kEsc + "%1A20;", 2, {10}, false, ";20;"},
    };
    for (const ParamCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The escape rows leave requests pending, and a pending request ends a read at once, so
        // the flags are cleared before the next row is read.
        CpiParams.cpi_ESCErequest = CpiParams.cpi_PCLrequest = CpiParams.cpi_Reset = 0;
        Feed(c.bytes);
        get_param(c.n);
        EXPECT_EQ(CpiParams.cpi_ParserError, c.error);
        // A wrong count ends the test here, before the loop could compare entries of db_scan_param
        // that this call did not write.
        ASSERT_EQ(HpglDb.db_paramNo, int(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(HpglDb.db_scan_param[i], c.values[i]) << i;
        // In the ESC E and ESC % 1 A rows the unread text begins with a semicolon that was never
        // fed: the pending request makes the reader hand out a terminator before the real bytes,
        // "20;".
        EXPECT_EQ(UnreadHpgl(), c.rest);
        EXPECT_EQ(CpiParams.cpi_ScanState, 4);
    }
}

TEST(CpiParams, ExitRequestsFromEscapesInParameters) {
    // The literal is split because E and the digits after it are hex digits, which \x1b would
    // otherwise take into its own escape.
    Feed(
        "10\x1b"
        "E20;");
    get_param(2);
    EXPECT_TRUE(CpiParams.cpi_Reset && CpiParams.cpi_ESCErequest);
    EXPECT_FALSE(CpiParams.cpi_PCLrequest);

    // With the first request cleared, the second half shows that ESC % -1 A raises the PCL request
    // by itself, next to the reset flag that both escapes share.
    CpiParams.cpi_Reset = CpiParams.cpi_ESCErequest = 0;
    Feed("10,\x1b%-1A");
    get_param(2);
    EXPECT_TRUE(CpiParams.cpi_Reset && CpiParams.cpi_PCLrequest);
    EXPECT_EQ(CxExchange.cx_TxferCap, 1);
    // Once a request is pending every read ends at once.
    EXPECT_EQ(cpi_getc(), ';');
    EXPECT_TRUE(cpi_nextIsTerm());
}

TEST(CpiParams, IntegerFloatAndRasterFillReaders) {
    struct Case {
        std::string bytes;
        int32_t i;
        float f;
        int16_t rf, colorRf;
    };
    // In the raster-fill columns 0.5 rounds up to 1 and 0.4 drops to 0, but 7.9 stays 7, so a
    // fraction does not raise a number that has a whole part. Negative numbers give 0. For 65538
    // the low 16 bits leave 2, while cpi_getRFi only tells zero from nonzero.
    const Case kCases[] = {
        {"7.9;", 7, 7.9f, 1, 7},
        {"-3;", -3, -3.0f, 0, 0},
        {"0.5;", 0, 0.5f, 1, 1},
        {"0.4;", 0, 0.4f, 0, 0},
        {"+0.05;", 0, 5.0f * (0.1f / 10.0f), 0, 0},  // digit by digit in float
        {"65538;", 65538, 65538.0f, 1, 2},           // a pen number keeps 16 bits
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        // Each reader consumes its number, so the same bytes are fed again before the next one.
        Feed(c.bytes);
        EXPECT_EQ(cpi_geti(), c.i);
        Feed(c.bytes);
        EXPECT_EQ(cpi_getf(), c.f);
        Feed(c.bytes);
        EXPECT_EQ(cpi_getRFi(), c.rf);
        Feed(c.bytes);
        EXPECT_EQ(cpi_getColorRFi(), c.colorRf);
    }
    Feed("-3,5;");
    EXPECT_EQ(cpi_getRFi(), 0);
    EXPECT_EQ(cpi_getRFi(), 1);  // no sign after a negative value: positive
    // The value is held at the 16-bit maximum; plain truncation would turn 40000 into -25536.
    Feed("40000;");
    EXPECT_EQ(cpi_getci(), 32767);
    // This is one above the positive limit: the reader returns 0, and only cpi_ParserError tells
    // that from a real zero.
    Feed("1073741824;");
    EXPECT_EQ(cpi_geti(), 0);
    EXPECT_EQ(CpiParams.cpi_ParserError, 1);
}

// Pen numbers of raster-fill patterns take any number of digits without a signed overflow
// (the sanitizer build traps one).
TEST(CpiParams, RasterFillReadersSaturateLongNumbers) {
    Feed(std::string(40, '9') + ";");
    EXPECT_EQ(cpi_getRFi(), 1);
    Feed(std::string(40, '9') + ";");
    // The digits stop counting at 1073741825, which is 2^30 + 1, so the low 16 bits kept as the
    // pen number are 1.
    EXPECT_EQ(cpi_getColorRFi(), int16_t(1073741825 & 0xFFFF));
}

TEST(CpiParams, RangeChecks) {
    struct Case {
        float v;
        int16_t nearest;
        float clamped;
    };
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3, and the result is held to the 16-bit
    // range. The real check applies the same range but keeps the fraction.
    const Case kCases[] = {
        {2.5f, 3, 2.5f},
        {-2.5f, -3, -2.5f},
        {1.49f, 1, 1.49f},
        {32766.6f, 32767, 32766.6f},
        {40000.0f, 32767, 32767.0f},
        {-40000.0f, -32768, -32768.0f},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(clamp_integer_check(c.v), c.nearest) << c.v;
        EXPECT_EQ(clamp_real_check(c.v), c.clamped) << c.v;
    }
    // This check only adds the half in the direction of the sign, -1.25 - 0.5, and leaves the
    // truncation to its caller.
    EXPECT_EQ(integer_check(-1.25f), -1.75f);
}

TEST(CpiLabelText, PiecesEndAtTheTerminatorOrALineEnd) {
    McLabelTerminator() = 3;
    McLabelTerminatorMode() = 1;
    Feed(
        "AB\nCD\x03"
        "X");
    // The line feed is counted and kept as the last byte of its piece, and cpi_LBend stays 0
    // because the label goes on.
    EXPECT_EQ(cpi_getstr(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(CpiParams.cpi_LBstring), 3), "AB\n");
    EXPECT_EQ(CpiParams.cpi_LBend, 0);
    EXPECT_EQ(cpi_getstr(), 2);
    EXPECT_EQ(CpiParams.cpi_LBend, 1);

    McLabelTerminatorMode() = 0;  // the terminator is kept as text
    Feed("AB\x03");
    EXPECT_EQ(cpi_getstr(), 3);

    // A piece holds at most 1024 bytes. The other 76 and the terminator are consumed too, so the
    // rest of a long label is not read as commands.
    Feed(std::string(1100, 'x') + "\x03");
    EXPECT_EQ(cpi_getstr(), 1024);
    EXPECT_EQ(CpiParams.cpi_LBend, 1);
    EXPECT_EQ(UnreadHpgl(), "");

    Feed(
        "A\x1b"
        "EB");  // ESC E inside a label ends it and asks for the reset
    McLabelTerminatorMode() = 1;
    EXPECT_EQ(cpi_getstr(), 1);
    EXPECT_EQ(CpiParams.cpi_LBend, 1);
    EXPECT_TRUE(CpiParams.cpi_ESCErequest && CpiParams.cpi_Reset);
}

}  // namespace
