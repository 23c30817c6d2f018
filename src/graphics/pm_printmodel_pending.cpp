// Stand-in until the print model is built: its power-up state and the ROP3 of the display list;
// its commands are dropped.
#include "base/mcvar.hpp"
#include "base/pattern.hpp"
#include "base/types.hpp"
#include "graphics/pm_printmodel.hpp"

namespace {

constexpr U16 kDefaultRop3 = 252;
constexpr U16 kDefaultHpglRop3 = 234;

// The PCL code (1 is white) in the display list's sense (1 is black): the three inputs and the
// output complemented, which is the complement of the code with its bits in reverse order.
constexpr U8 CmyRop(U8 rop) {
    U8 reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (rop & (1 << bit)) reversed = U8(reversed | (0x80 >> bit));
    return U8(~reversed);
}

}  // namespace

void pm_Initial() {
    McVar.srcTransparency = McVar.ptnTransparency = 0;
    McVar.patternId = kPatternBlack;
    McVar.areaFillId = 0;
}

void pm_McReset() { pm_Initial(); }

void InitDramPatternArry() {}

void InitROP3() {
    McVar.rop3 = kDefaultRop3;
    McVar.hpglRop3 = kDefaultHpglRop3;
    McVar.pixelPlacement = 0;
}

void DeleteAllPtn(void*, void*) {}

U8 ConvertCmykRop3(U32 sourceTransparency, U32 patternTransparency) {
    U32 code = CmyRop(U8(McVar.rop3));
    if (patternTransparency == 0) code = (code & ~0x0Cu) | 0x08u;
    if (sourceTransparency == 0) code = (code & ~0x33u) | 0x22u;
    return U8(code);
}

void pm_CmdAreaFillId() {}
void pm_CmdSetPtnRef() {}
void pm_CmdSrcTransparency() {}
void pm_CmdPtnTransparency() {}
void pm_CmdSelCurPtn() {}
void pm_CmdROP3() {}
void pm_CmdPixelPlace() {}
