/*
 * Feeds HP-GL/2 from a string by replacing the character hook in PaValue. The string and its read
 * position are shared by all the functions here, so each feed drops what was left of the one
 * before.
 */
#include "support/hpgl_input.hpp"

#include <cstddef>

#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/pa_value.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_parser.hpp"
#include "pcl/job/cx_exchange.hpp"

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
    PaValue.pi__GetC = InputGetC;
}

std::string UnreadHpgl() {
    // A pushed-back character has already moved gPos on, so it must be put in front again.
    const std::string pushedBack =
        CpiParams.cpi_UngetChar != kNoUngetChar ? std::string(1, char(CpiParams.cpi_UngetChar)) : "";
    return pushedBack + gInput.substr(gPos);
}

void FeedAfterDispatch(const std::string& bytes) {
    FeedHpgl(bytes);
    CpiParams.cpi_ScanState = 3;
    CpiParams.cpi_SeparaGet = 1;
    CpiParams.cpi_UngetChar = kNoUngetChar;
    CpiParams.cpi_ParserError = 0;
}

void RunHpgl(const std::string& commands) {
    // The appended escape sequence switches back to PCL, which ends the run before the input is
    // used up.
    FeedHpgl(commands + "\x1b%0A");
    CpgContext.ubPriority = 0;
    cpi_hpglStart();
}

// The default 57600 by 79200 page is 8 by 11 inches, which at 600 dpi matches the 4800 by 6600
// dots set here. The takeover call comes last because it works on these fields.
void EnterHpgl(U32 level, const HpglPageGeometry& geometry) {
    CxExchange.cx_Orient = 0;
    CxExchange.cx_PaXmax = 4800;
    CxExchange.cx_PaYmax = 6600;
    CxExchange.cx_PaLp1 = geometry.lp1, CxExchange.cx_PaLp2 = geometry.lp2;
    CxExchange.cx_PaPf1 = geometry.pf1, CxExchange.cx_PaPf2 = geometry.pf2;
    CxExchange.cx_HPlotSize = 8.0f;
    CxExchange.cx_VPlotSize = 10.0f;
    CxExchange.cx_Change = level;
    CxExchange.cx_TxferCap = 0;
    set_Cx_P5toGL();
}

}  // namespace testsupport
