#include "support/hpgl_input.hpp"

#include <cstddef>

#include "base/endcode.hpp"
#include "base/pa_value.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_parser.hpp"
#include "pcl/cx_exchange.hpp"

namespace testsupport {

namespace {

std::string gInput;
size_t gPos = 0;

U8 InputGetC() {
    if (gPos == gInput.size()) JumpHandleStart(kEndOfData);
    return U8(gInput[gPos++]);
}

}  // namespace

void FeedHpgl(const std::string& bytes) {
    gInput = bytes;
    gPos = 0;
    pi__GetC = InputGetC;
}

std::string UnreadHpgl() {
    const std::string pushedBack = cpi_UngetChar != kNoUngetChar ? std::string(1, char(cpi_UngetChar)) : "";
    return pushedBack + gInput.substr(gPos);
}

void FeedAfterDispatch(const std::string& bytes) {
    FeedHpgl(bytes);
    cpi_ScanState = 3;
    cpi_SeparaGet = 1;
    cpi_UngetChar = kNoUngetChar;
    cpi_ParserError = 0;
}

void RunHpgl(const std::string& commands) {
    FeedHpgl(commands + "\x1b%0A");
    ubPriority = 0;
    cpi_hpglStart();
}

void EnterHpgl(U32 level, const HpglPageGeometry& geometry) {
    cx_Orient = 0;
    cx_PaXmax = 4800;
    cx_PaYmax = 6600;
    cx_PaLp1 = geometry.lp1, cx_PaLp2 = geometry.lp2;
    cx_PaPf1 = geometry.pf1, cx_PaPf2 = geometry.pf2;
    cx_HPlotSize = 8.0f;
    cx_VPlotSize = 10.0f;
    cx_Change = level;
    cx_TxferCap = 0;
    set_Cx_P5toGL();
}

}  // namespace testsupport
