// Stand-in until the HP-GL/2 interpreter is built: HP-GL/2 text is read and dropped up to the
// escape sequence that returns to PCL, so that a job with HP-GL/2 in it goes on and ends. The pen
// never moves from where the hand-over puts it: at the cursor PCL hands over, or at the picture
// frame's origin after the PCL page or frame changed; leaving with the cursor hands it back.
#include <algorithm>

#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_parser.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/cx_exchange.hpp"
#include "pcl/jpc_control.hpp"

namespace {

constexpr U8 kEsc = 0x1B;

CrpPoint g_pen = {};  // physical page, 1/7200 inch

U8 NextChar() { return pi__GetC() & 0x7F; }

// Reads the number of ESC % # and returns its terminator; *value gets its integer part.
U8 SkipNumber(U32* value) {
    constexpr U32 kOverflow = 1073741825;
    U8 c = NextChar();
    while (c == ' ') c = NextChar();
    if (c == '+' || c == '-') c = NextChar();
    while (c == ' ') c = NextChar();
    U32 n = 0;
    for (; c >= '0' && c <= '9'; c = NextChar())
        n = n > 107374182 ? kOverflow : std::min(n * 10 + (c - '0'), kOverflow);
    if (c == '.')
        for (c = NextChar(); c >= '0' && c <= '9';) c = NextChar();
    while (c == ' ') c = NextChar();
    *value = n;
    return c;
}

// The picture frame's lower-left corner as the page's orientation sees it: the plotter origin.
CrpPoint FrameOrigin() {
    switch (cx_Orient & 3) {
        case 0: return {cx_PaPf1.x, cx_PaPf2.y};
        case 1: return cx_PaPf2;
        case 2: return {cx_PaPf2.x, cx_PaPf1.y};
        default: return cx_PaPf1;
    }
}

// What PCL hands over on entry.
void TakeOver() {
    cx_Change = GetPCLEnvironmentValue();
    if (cx_Change >= kChangePlotSize) g_pen = FrameOrigin();
    if (cx_TxferCap) g_pen = {cx_CapX, cx_CapY};
}

}  // namespace

void cpi_hpglInit() { cx_TxferCap = 0; }

void cpi_hpglStart() {
    TakeOver();
    cpi_hpglInit();
    U8 c = NextChar();
    for (;;) {
        if (c != kEsc) {
            c = NextChar();
            continue;
        }
        do c = NextChar();
        while (c == kEsc);
        if (c == 'E') {  // full PCL reset
            cx_TxferCap = 0;
            jpc_CmdReset();
            return;
        }
        if (c != '%') continue;  // any other escape sequence is consumed
        U32 value = 0;
        c = SkipNumber(&value);
        if (c == 'A') {  // back to PCL
            cx_TxferCap = U16(value & 1);
            if (cx_TxferCap) cx_CapX = g_pen.x, cx_CapY = g_pen.y;
            cx_CmdEnterPCL();
            return;
        }
        if (c == 'B') c = NextChar();  // ESC % # B is ignored inside HP-GL/2
    }
}
