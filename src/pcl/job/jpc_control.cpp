// Job and page control commands.
#include "pcl/job/jpc_control.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/context_exchange.hpp"
#include "base/endcode.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/kcall.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/pa_value.hpp"
#include "base/uev.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_raster.hpp"
#include "hpgl/cpg_context.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/mc_macro.hpp"

namespace {

// Raster rows still waiting in the row buffer are marks too: the page eject writes them out.
void EjectWhenMarked() {
    // A page without marks is not ejected, so set-up commands sent before the first mark cost no
    // empty sheet.
    if (sb_DataExist() || PrbBlocks.raster_exist) crp__FfPage();
}

// Without a kernel-call table there is no platform to ask, and the answer is no kit.
bool DuplexKit() { return Kcall.pfaOsCall && KcCall(KcSysInfoBootTime::InstalledDuplexKit) != 0; }

bool DuplexInForce() {
    // 255 means no duplex command was given, and only then does the job record decide. A commanded
    // 0 gives false even when the record says 1.
    const U32 j = Uev_Byte(kUevDuplex);
    return JpcControl.ulDuplexMode == 1 || JpcControl.ulDuplexMode == 2 ||
           (JpcControl.ulDuplexMode == 255 && (j == 1 || j == 2));
}

// A page size, paper source or media change while a back side is due starts a new sheet.
void DuplexSideAdvance() {
    if (JpcControl.ulDuplexMode != 0 && DuplexInForce() && DuplexKit() && GetPageCounter() == 0)
        IncPageCounter();
}

U32 SourceInForce() {
    // 255 stands for no commanded source, which leaves the choice to the job record.
    return JpcControl.ulPaperSource != 255 ? JpcControl.ulPaperSource : Uev_Byte(kUevSource);
}

void QueryFeed(U32 paper) { GetMediaSourceOrientation(paper, SourceInForce(), JpcControl.ubPaperType); }

// The integer part of the command value: margins and lengths count from 0 up, never below.
int64_t Count() { return PaValue.pi__ValField.integer; }

// A page turned across a long-edge feed: registration offsets swap their axes.
bool LongEdgeLandscape() { return (CheckNvrPaperLand() && CheckDrvPaperLand()) || CheckCustomPaperLand(); }

S32 RegistrationDots() {
    // Adding 6 before dividing by 12 rounds to the nearest dot: 17 gives 1 and 18 gives 2. The
    // sign is applied afterwards, so both directions round alike.
    S32 d = (crp_GetDeciPtParm() + 6) / 12;
    if (PaValue.pi__ValField.sign == kSignMinus) d = -d;
    return std::clamp(d, -kMaxRegistrationDots, kMaxRegistrationDots);
}

// Links a page size command value to the internal paper code, with a second code for the same size
// fed long edge first.
struct PaperPair {
    U16 code;
    U8 paper, turned;  // turned 255: no long-edge row
};
// Several command values may share a paper: 10 and 18 both give 12. The custom size 101 has no
// row, because SetPageSizeFor handles it apart.
const PaperPair kPageSizes[] = {
    {1, 3, 26},    {2, 0, 22},    {3, 1, 255},   {6, 16, 255},  {10, 12, 255}, {15, 14, 27},
    {17, 48, 255}, {18, 12, 255}, {19, 47, 255}, {24, 15, 255}, {25, 13, 25},  {26, 2, 23},
    {27, 17, 255}, {45, 4, 24},   {46, 18, 255}, {71, 19, 255}, {72, 20, 255}, {80, 7, 255},
    {81, 6, 255},  {90, 8, 255},  {91, 9, 255},  {92, 11, 255}, {100, 5, 255}, {120, 46, 255},
};
constexpr U16 kCustomPageSize = 101;

// A paper is chosen for lengths strictly greater than `above`. Each table must run from long to
// short and end in -1, since PageLengthDetection stops at the first bound that the length exceeds.
struct LengthStep {
    S32 above;
    U8 paper;
};
// Papers by page length (dots), per feed and axis; the first entry's bound keeps the paper.
const LengthStep kShortEdgeAlong[] = {{11408, 255}, {10200, 28}, {9920, 16}, {8598, 17}, {8400, 18},
                                      {7800, 1},    {7014, 12},  {6600, 2},  {6300, 0},  {6070, 3},
                                      {5904, 4},    {5700, 5},   {5408, 6},  {5196, 9},  {5100, 8},
                                      {4960, 14},   {4500, 13},  {3826, 7},  {3600, 11}, {-1, 10}};
const LengthStep kShortEdgeAcross[] = {{7370, 255}, {7014, 28}, {6600, 17}, {6070, 16}, {5100, 18},
                                       {4960, 0},   {4350, 2},  {4298, 3},  {4156, 4},  {3826, 5},
                                       {3496, 9},   {3300, 13}, {2692, 14}, {2598, 11}, {2480, 8},
                                       {2474, 15},  {2400, 6},  {2324, 10}, {-1, 7}};
const LengthStep kLongEdgeAlong[] = {{5100, 255}, {4960, 22}, {4350, 23}, {4298, 26},
                                     {4156, 24},  {3496, 44}, {3300, 25}, {-1, 27}};
const LengthStep kLongEdgeAcross[] = {{7014, 255}, {6600, 23}, {6300, 22}, {6070, 26},
                                      {5904, 24},  {5100, 44}, {4960, 27}, {-1, 25}};

// Names are compared byte for byte with the text in the command, so case and spaces matter.
struct MediaName {
    const char* name;
    U8 code;
};
// Spellings that look alike can carry different codes: "dCardStock" and "dCardstock" are 6, but
// "dCard Stock" is 34.
const MediaName kMediaNames[] = {
    {"dPlain", 1},          {"dThick", 2},          {"dThin", 3},
    {"dBond", 4},           {"dColored", 5},        {"dCardStock", 6},
    {"dLabels", 7},         {"dTransparency", 8},   {"dEnvelope", 9},
    {"dRecycled", 10},      {"dLetterhead", 11},    {"dSpecial", 12},
    {"dPreprinted", 13},    {"dCotton", 14},        {"dHeavy", 15},
    {"dPrepunched", 16},    {"dArchive", 17},       {"dCustomType1", 100},
    {"dCustomType2", 101},  {"dCustomType3", 102},  {"dCustomType4", 103},
    {"dCustomType5", 104},  {"dCustomType6", 105},  {"dCustomType7", 106},
    {"dPhoto", 107},        {"dOther", 108},        {"dPostCard", 110},
    {"dDefault", 0},        {"dCard Stock", 34},    {"dColor", 5},
    {"dRough", 108},        {"dGloss", 32},         {"dVellum", 108},
    {"dPaper", 1},          {"dLabel", 7},          {"dCardstock", 6},
    {"dColoredPaper", 5},   {"dHP Matte 90", 1},    {"dLight", 3},
    {"dHP Matte 105", 2},   {"dHP Matte 120", 15},  {"dHP Soft Gloss 120", 32},
    {"dHP Glossy 130", 32}, {"dHeavy Gloss", 32},   {"dHP Matte 160", 15},
    {"dHP Glossy 160", 32}, {"dExtra Heavy", 15},   {"dExtra Heavy Gloss", 15},
    {"dHPCoverMatte", 34},  {"dHP Glossy 220", 33}, {"dCard Glossy", 33},
    {"dIntermediate", 2},
};

// Every entry divides 7200 evenly. jpc_UnitOfMeasure needs the descending order to find the two
// neighbours of a value.
const U16 PCLUnitTab[] = {7200, 3600, 2400, 1800, 1440, 1200, 900, 800, 720, 600, 480, 450, 400,
                          360,  300,  288,  240,  225,  200,  180, 160, 150, 144, 120, 100, 96};

// Opens the margins to the full page width and pulls a cursor that lies outside them back to the
// nearer edge.
void ClearHorizontalMargins() {
    McVar.leftMargin = 0;
    if (CrpCursor.crp__CAP.x < 0) crp__JpcMoveX(0);
    McVar.rightMargin = crp_W();
    if (CrpCursor.crp__CAP.x > McVar.rightMargin) crp__JpcMoveX(McVar.rightMargin);
}

// Text bottom for the top margin in force: half an inch above the page end (the page end itself
// unless that lies above the first baseline).
void DefaultTextBottom() {
    McVar.textBottom = crp_H() - CRP_PuDefTaVMarg;
    if (McVar.textBottom >= McVar.firstBaseline) McVar.textBottom = crp_H();
}

void SetPageSizeFor(U16 code);

}  // namespace

// 255 marks a setting as not commanded; for duplex mode and paper source the helpers above then
// fall back to the job record.
void InitDuplexVar() {
    JpcControl.ulDuplexMode = 255;
    JpcControl.ulDuplexSide = 255;
    JpcControl.ulPaperSource = 255;
    JpcControl.ulOutbinTray = 255;
}

// Polls until the platform has printed as many pages as it was handed. A cancel ends the wait
// early, with pages possibly still to print.
void jpc_WaitPagesPrinted() {
    if (!Kcall.pfaOsCall) return;
    for (;;) {
        const U32 handedOver = U32(KcCall(KcMiscel::GetCheckInCount));
        const U32 printed = U32(KcCall(KcMiscel::GetCompleteCount));
        if (printed >= handedOver || Endcode.slIntStatus == kCancelled) return;
        // A signal cuts the sleep short, so a cancel that arrives here is seen on the next pass
        // without waiting out the pause.
        const timespec pause{0, kPrintedPagePollNs};
        nanosleep(&pause, nullptr);
    }
}

// crp_SetPage comes first because cx_SetPage derives the default picture frame from the logical
// page and margins.
void jpcSetPage(U32 paper) {
    crp_SetPage(paper);
    cx_SetPage();
    prb_SetPage();
    mc_DisableMacro();
}

// Turns the page on the paper already in force; the picture frame is rebuilt last, from the new
// logical page.
void jpc_SetPaperLand(U32 orientation) {
    crp__SetupLP(McVar.paperCode, orientation);
    fm_ChangePclDir();
    cx_SetPage();
}

U32 PageLengthDetection(U32 paper, S32* length) {
    // Print direction and orientation each count quarter turns, so an odd sum means the lines
    // advance across the sheet and its other dimension is the one to match.
    const bool across = ((McVar.printDirection + McVar.orientation) & 1) != 0;
    const LengthStep* steps;
    if (CheckNvrPaperLand())
        steps = across ? kLongEdgeAcross : kLongEdgeAlong;
    else
        steps = across ? kShortEdgeAcross : kShortEdgeAlong;
    // Longer than every paper in the table: the current paper stays, and the caller's length
    // becomes the current logical page height.
    if (*length > steps[0].above) {
        *length = McVar.lpHeight;
        return paper;
    }
    // The last step (bound -1) takes every shorter length; the search never passes it.
    const LengthStep* s = steps + 1;
    while (s->above >= 0 && *length <= s->above) ++s;
    // Bounds are exclusive. Fed short edge first and not across, 6600 dots passes the 6600 entry
    // and stops at 6300, giving paper 0, while 6601 gives paper 2.
    return s->paper;
}

// Returns 1 once a custom paper has been set up, or 0 with the job record and paper tables
// untouched when no height is found ahead.
U32 Set_CustomSize() {
    // Picture-frame size in decipoints from the ESC * c groups that follow in the input.
    // At most 101 bytes of what is left in the input buffer (more than 100 scanned ends it).
    const U32 n = std::min<U32>(HcInput.stPCL5eBuf.current ? HcInput.stPCL5eBuf.left : 0, 101);
    // Works on a copy and leaves the read position alone, so the parser still meets these commands
    // afterwards.
    const std::vector<U8> ahead(HcInput.stPCL5eBuf.current, HcInput.stPCL5eBuf.current + n);
    S32 x = -1, y = -1;
    U32 number = 0;
    bool inGroup = false;
    // The scan ends at the first height. ESC * c 4896x7920Y gives x 4896 and y 7920.
    for (size_t i = 0; i < ahead.size() && y < 0; ++i) {
        const U8 c = ahead[i];
        if (c == 0x1B) {
            // Any other escape sequence closes the group, so its digits are not taken for a size.
            inGroup = i + 2 < ahead.size() && ahead[i + 1] == '*' && ahead[i + 2] == 'c';
            if (inGroup) i += 2;
            number = 0;
            continue;
        }
        if (!inGroup) continue;
        if (c >= '0' && c <= '9') {
            // Kept to 16 bits, so a long run of digits wraps instead of overflowing.
            number = (number * 10 + U32(c - '0')) & 0xFFFF;
        } else if (c == 'x' || c == 'X') {
            x = S32(number);
            number = 0;
            // The capital letter ends the escape sequence; a small x lets the height follow in the
            // same group.
            if (c == 'X') inGroup = false;
        } else if (c == 'Y') {
            y = S32(number);
        } else {
            number = 0;
        }
    }
    if (y < 0) return 0;
    if (x < 0) x = 0;

    // An orientation command overrides the job record's setting.
    const bool landscape = CrpPage.ubEnableOrientCommand
                               ? (CrpPage.EnumCustomOrient == 1 || CrpPage.EnumCustomOrient == 3)
                               : Uev_Byte(kUevOrientation) != 0;
    // Decipoints become 300 dpi dots (d / 2.4), e is added for both margins, and the result is cut
    // to whole millimetres. In portrait, x 4896 gives 2040 + 150 = 2190 dots, or 185 mm.
    auto mm = [](S32 d, S32 e) { return S32(double(float(d / 2.4 + 2.0 * e)) * 25.4 / 300.0); };
    // In landscape the frame's height runs along the short edge, so x and y change places.
    S32 shortEdge = landscape ? mm(y, 0) : mm(x, 75);
    S32 longEdge = landscape ? mm(x, 59) : mm(y, 71);
    // A commanded width or height, in 1/720 inch, replaces the estimate made from the picture
    // frame: 5954 gives 210 mm. 0 means not commanded.
    if (JpcControl.ulCustomWidth) shortEdge = S32(JpcControl.ulCustomWidth / 720.0 * 25.4);
    if (JpcControl.ulCustomHeight) longEdge = S32(JpcControl.ulCustomHeight / 720.0 * 25.4);
    // The clamp to 215 x 355 mm also keeps the dot sizes below within 16 bits.
    shortEdge = std::clamp(shortEdge, 0, 215);
    longEdge = std::clamp(longEdge, 0, 355);
    Put_U16(Uev() + kUevCustomShortEdge, U16(shortEdge));
    Put_U16(Uev() + kUevCustomLongEdge, U16(longEdge));

    // Computed at 300 dpi and doubled, so the 600 dpi sizes are always even: 210 mm gives 2480,
    // then 4960 dots.
    const U16 w = U16(2 * S32(float(shortEdge) / 25.4f * 300.0f));
    const U16 h = U16(2 * S32(float(longEdge) / 25.4f * 300.0f));
    CrpPaper.CRP_PhyPgTab[kPaperCustom] = {w, h};
    CrpPaper.CRP_PaTab[kPaperCustom] = {S16(w - 200), S16(h - 200)};
    CrpPage.ubEnablePaperLand = 0;
    return 1;
}

// Snaps to the table neighbour with the smaller relative distance, the lower one on a tie.
U16 jpc_UnitOfMeasure(U32 value) {
    if (value >= 7200) return 7200;
    if (value < 96) return 96;
    U32 lo = 96, hi = 100;
    for (size_t i = 0; i + 1 < std::size(PCLUnitTab); ++i) {
        if (PCLUnitTab[i + 1] <= value) {
            lo = PCLUnitTab[i + 1];
            hi = PCLUnitTab[i];
            break;
        }
    }
    // For 1000 the neighbours are 900 and 1200: a is 11111 and b is 16666, so 900 is taken. For
    // 1100 they are 22222 and 8333, so 1200 is taken. A value in the table has a = 0 and stays
    // itself.
    const U32 a = 100000 * (value - lo) / lo;
    const U32 b = 100000 * (hi - value) / hi;
    return U16(a > b ? hi : lo);
}

void jpc_CmdReset() {
    // ESC E has no effect inside a resource replay or an executing macro.
    if (CheckFMU() || McMacro.pi_McState == kMcExecuting) return;
    // HP-GL/2 also calls this through its exits, so the job must be back in PCL mode here.
    CxExchange.cx_Mode = 0;
    // Marks already made belong to the old settings, so their page goes out before anything is
    // reset.
    EjectWhenMarked();
    InitDuplexVar();
    const U8 duplex = Uev_Byte(kUevDuplex);
    // With job record values 3 and 4, the page count carries on across the reset.
    if (duplex != 3 && duplex != 4) ResetPageCounter();
    CrpPage.nvr_SysVMI = crp_ComputeSysVMI();
    hk_Run(HookEvent::kReset);
    ResetCheckCustomCommand();
    // The reset hooks have rebuilt the page by now; a long-edge feed then turns it, record
    // orientation 0 becoming 3.
    if (CrpPage.ubMediaSourceOrientation) jpc_SetPaperLand(Uev_Byte(kUevOrientation) == 0 ? 3 : 0);
    CrpPage.ubEnableOrientCommand = CrpPage.ubEnablePaperSizeCommand = CrpPage.ubEnablePaperLand = 0;
    JpcControl.ubPaperType = Uev_Byte(kUevPaperType);
    // Asked after the commanded source and paper type are gone, so the answer is for the job
    // record's own feed.
    QueryFeed(McVar.paperCode);
    SetDefaultPCLEnvironmentValue();
}

void jpc_CmdCopies() {
    // 0 copies counts as 1, and the limit is applied before the value is narrowed to 16 bits.
    const U32 v = PaValue.pi__ValField.integer;
    McVar.copies = U16(v == 0 ? 1 : std::min<U32>(v, kMaxCopies));
}

namespace {

// Finds the paper for a size code, settles the orientation for the way it feeds, then sets the
// page. An unknown code keeps the paper in force but still ejects and sets the page up again.
void SetPageSizeFor(U16 code) {
    EjectWhenMarked();
    DuplexSideAdvance();

    const U32 inForce = McVar.paperCode;
    U32 paper = inForce;
    bool known = false, mapped = false;
    for (const PaperPair& p : kPageSizes) {
        if (p.code != code) continue;
        known = true;
        paper = p.paper;
        if (p.turned != 255) {
            // The feed query must come before CheckNvrPaperLand, whose answer decides between the
            // normal and the turned paper code.
            QueryFeed(p.paper);
            mapped = CheckNvrPaperLand() != 0;
            if (mapped) paper = p.turned;
            CrpPage.ubEnablePaperLand = mapped ? 1 : 0;
        }
        break;
    }

    bool custom = false;
    if (code == kCustomPageSize) {
        SetCheckCustomCommand();
        custom = Set_CustomSize() != 0;
    } else if (!known && inForce == kPaperCustom) {
        custom = Set_CustomSize() != 0;
    }
    const U32 orientationSetting =
        CrpPage.ubEnableOrientCommand ? CrpPage.EnumCustomOrient : Uev_Byte(kUevOrientation);
    // If no size was found ahead, custom paper is kept only when it was already in force;
    // otherwise code 101 leaves the current paper.
    if (custom || ((code == kCustomPageSize || !known) && inForce == kPaperCustom)) {
        paper = kPaperCustom;
        McVar.paperCode = kPaperCustom;
        jpc_SetPaperLand(orientationSetting);
    } else {
        const bool longEdge = CrpPage.ubMediaSourceOrientation != 0;
        if (!longEdge || mapped) {
            // The logical page is set up again only when the feed direction changed. For a turned
            // paper, (orientation + 3) & 3 steps one quarter back, so 0 becomes 3.
            if (CrpPage.ubIsChangeFeedOrg)
                jpc_SetPaperLand(!longEdge ? orientationSetting : (McVar.orientation + 3) & 3);
        } else {
            // This paper has no turned form although the feed is long edge, so a commanded
            // orientation is stepped forward again: 3 becomes 0.
            const U32 orientation = !CrpPage.ubEnableOrientCommand ? (Uev_Byte(kUevOrientation) != 0 ? 1 : 0)
                                                                   : (McVar.orientation + 1) & 3;
            jpc_SetPaperLand(orientation);
        }
    }
    CrpPage.ubEnablePaperSizeCommand = 1;
    // Comes last because it rebuilds the page, the picture frame and the raster state from the
    // orientation settled above.
    jpcSetPage(paper);
    SetPCLEnvironmentValue(kChangePageSetup);
}

}  // namespace

void jpc_CmdPageSize() { SetPageSizeFor(PaValue.pi__ValField.integer); }

void jpc_CmdPageLength() {
    EjectWhenMarked();
    const U32 v = PaValue.pi__ValField.integer;
    // Accepts 0, or 5 to 254 lines with a VMI other than 0. Anything else only opens the side
    // margins, restores the vertical ones and homes the cursor.
    if ((v == 0 || (v >= 5 && v <= 254)) && McVar.vmi != 0) {
        if (v == 0) {
            jpcSetPage(Uev_Byte(kUevPaperSize));
        } else {
            // Lines x VMI in dots, kept in 32 bits: a length beyond every paper keeps the paper.
            S32 length = S32(std::min<int64_t>(int64_t(v) * McVar.vmi / 12, INT32_MAX));
            const U32 paper = PageLengthDetection(McVar.paperCode, &length);
            jpcSetPage(paper);
            // In orientations 2 and 3 the page's origin moves by the difference between the
            // paper's height and the new one. lpHeight must still hold the paper's height here, so
            // this precedes its update.
            if (McVar.orientation == 2) McVar.lpYOffset = S16(McVar.lpHeight + McVar.lpYOffset - length);
            if (McVar.orientation == 3) McVar.lpXOffset = S16(McVar.lpHeight + McVar.lpXOffset - length);
            McVar.lpHeight = S16(length);
            McVar.dirHeight = S16(length);
            crp_SetDefaultVMargins(length);
        }
        SetPCLEnvironmentValue(kChangePageSetup);
        return;
    }
    ClearHorizontalMargins();
    crp_SetDefaultVMargins(McVar.dirHeight);
    crp_HomeCAP();
}

void jpc_CmdPaperSource() {
    EjectWhenMarked();
    DuplexSideAdvance();
    crp_HomeCAP();
    U32 v = PaValue.pi__ValField.integer;
    if (Kcall.pfaOsCall) {
        const U32 mapped = U32(KcCall(KcMiscel::GetTrayMaped, v));
        // A platform answer of 255 or more means no mapping, and the command's own value is used.
        if (mapped < 255) v = mapped;
    }
    static const U8 kSources[15] = {255, 1, 7, 7, 2, 3, 2, 0, 4, 5, 6, 0, 0, 0, 0};
    // Values past the table return the choice to the job record. 0 changes no source, though the
    // page has already been ejected and the cursor homed.
    if (v >= 15)
        JpcControl.ulPaperSource = 255;
    else if (v != 0)
        JpcControl.ulPaperSource = kSources[v];
    QueryFeed(McVar.paperCode);
}

void jpc_CmdPaperType() {
    const U32 count = PaValue.pi__ValField.integer;
    // The command value is the length of the name that follows; outside 1 to 20 no bytes are taken
    // from the input.
    if (count < 1 || count > 20) return;
    char bytes[20];
    for (U32 i = 0; i < count; ++i) bytes[i] = char(PaValue.pi__GetC());
    const std::string_view name(bytes, count);  // every byte counts, a NUL included
    // This name acts as a page size command, not a media type.
    if (name == "eRA3") {
        SetPageSizeFor(120);
        return;
    }
    // An unknown name changes nothing, but its bytes have been consumed.
    for (const MediaName& m : kMediaNames) {
        if (name != m.name) continue;
        JpcControl.ubPaperType = m.code;
        QueryFeed(McVar.paperCode);
        EjectWhenMarked();
        DuplexSideAdvance();
        return;
    }
}

// Takes effect when Set_CustomSize next runs, and outlasts ESC E: no reset hook here clears it.
void jpc_CmdCustomWidth() { JpcControl.ulCustomWidth = PaValue.pi__ValField.integer; }
void jpc_CmdCustomHeight() { JpcControl.ulCustomHeight = PaValue.pi__ValField.integer; }

void jpc_CmdOrientation() {
    const U32 v = PaValue.pi__ValField.integer;
    if (v > 3) return;
    const bool longEdge = CrpPage.ubMediaSourceOrientation != 0;
    // True when the page in force is stored turned for a long-edge feed: no size was commanded, or
    // the commanded size used its turned paper.
    const bool turnedSize = !CrpPage.ubEnablePaperSizeCommand || CrpPage.ubEnablePaperLand;
    if (!longEdge && v == McVar.orientation) return;
    if (CrpPage.ubEnableOrientCommand) {
        if (CrpPage.ubEnablePaperSizeCommand && !CrpPage.ubEnablePaperLand && v == McVar.orientation) return;
        // On a turned page, command v is stored as (v + 3) & 3, so 0 is held as 3 and compares
        // equal again through 3 + 1. A repeated command must not eject the page.
        if (longEdge && turnedSize && v == ((McVar.orientation + 1) & 3)) return;
    }
    EjectWhenMarked();
    // The system VMI belongs to the job record's paper; another paper starts at 1200, which is 6
    // lines per inch.
    crp_SetVMI(McVar.paperCode == Uev_Byte(kUevPaperSize) ? CrpPage.nvr_SysVMI : 1200);
    CrpPage.EnumCustomOrient = v;
    crp__SetupLP(McVar.paperCode, longEdge && turnedSize ? (v + 3) & 3 : v);
    CrpPage.ubEnableOrientCommand = 1;
    fm_ChangePclDir();
    cx_SetPage();
    mc_DisableMacro();
    SetPCLEnvironmentValue(kChangePageSetup);
}

void jpc_CmdPrintDir() {
    U32 direction;
    switch (PaValue.pi__ValField.integer) {
        case 0: direction = 0; break;
        case 90: direction = 1; break;
        case 180: direction = 2; break;
        case 270: direction = 3; break;
        default: return;
    }
    if (direction == McVar.printDirection) return;
    // Waiting raster is painted before the direction turns.
    prb_Paint();
    crp_SetRpDir(direction);
    // Kept across the font change, so that turning the text alters neither the column width nor
    // the backspace state.
    const S32 hmi = McVar.hmi;
    const S16 justBackspaced = CrpCursor.crpCapJustBSed;
    JpcControl.CheckPrintDir = 1;
    fm_ChangePclDir();
    JpcControl.CheckPrintDir = 0;
    McVar.hmi = hmi;
    CrpCursor.crpCapJustBSed = justBackspaced;
}

void jpc_CmdLeftMargin() {
    // The product is taken in 64 bits so a large column cannot overflow. Column 10 at HMI 720
    // gives 7200, one inch.
    const int64_t left = Count() * McVar.hmi;
    // A margin at or past the right one is ignored, and the old margin stays.
    if (left >= McVar.rightMargin) return;
    McVar.leftMargin = S32(left);
    if (CrpCursor.crp__CAP.x < McVar.leftMargin) crp__JpcMoveX(McVar.leftMargin);
}

void jpc_CmdRightMargin() {
    // The margin is the right edge of the named column: 79 at HMI 720 gives 80 x 720 = 57600,
    // capped at the page width.
    const int64_t right = McVar.hmi == 0 ? 12 : std::min<int64_t>(McVar.hmi + Count() * McVar.hmi, crp_W());
    if (right <= McVar.leftMargin) return;
    McVar.rightMargin = S32(right);
    if (CrpCursor.crp__CAP.x > McVar.rightMargin) crp__JpcMoveX(McVar.rightMargin);
}

void jpc_CmdClrHoriMargins() { ClearHorizontalMargins(); }

void jpc_CmdTopMargin() {
    const int64_t top = Count() * McVar.vmi;
    if (McVar.vmi == 0 || top >= crp_H()) return;
    McVar.topMargin = S32(top);
    McVar.firstBaseline = McVar.topMargin + McVar.vmi3q;
    // A cursor still floating at the top of the page follows the new first baseline; one already
    // placed stays.
    if (CrpPage.crp__CapYIsFloat) CrpCursor.crp__CAP.y = McVar.firstBaseline;
    // A new top margin also discards any text length set before.
    DefaultTextBottom();
}

void jpc_CmdTextLength() {
    if (McVar.vmi != 0) {
        if (Count() == 0) {
            DefaultTextBottom();
        } else {
            const int64_t bottom = Count() * McVar.vmi + McVar.topMargin;
            // A text area that would run past the page end is ignored, and the previous bottom
            // stays.
            if (bottom <= crp_H()) McVar.textBottom = S32(bottom);
        }
    }
    SetPCLEnvironmentValue(kChangePageSetup);
}

void jpc_CmdPerforation() {
    if (PaValue.pi__ValField.integer <= 1) McVar.perfSkip = PaValue.pi__ValField.integer;
}

void jpc_CmdHMI() {
    // Margins set under an HMI of 0 carry no column width (the right one lands at 12), so they are
    // opened on leaving that state.
    if (McVar.hmi == 0) ClearHorizontalMargins();
    McVar.hmi = crp_GetHMIParm();
    CrpCursor.crpCapJustBSed = 0;
}

void jpc_CmdVMI() {
    const S32 vmi = crp_GetVMIParm();
    // A line advance taller than the page is ignored.
    if (vmi > crp_H()) return;
    crp_SetVMI(vmi);
}

void jpc_CmdLineSpacing() {
    U32 lpi = PaValue.pi__ValField.integer;
    if (lpi == 0) lpi = 12;
    // Only the listed spacings count: 6 gives a VMI of 1200, while 5 is ignored even though it
    // divides 7200 evenly.
    switch (lpi) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 12:
        case 16:
        case 24:
        case 48: crp_SetVMI(S32(7200 / lpi)); break;
        default: break;
    }
}

void jpc_CmdUnitOfMeasure() {
    McVar.unitOfMeasure = jpc_UnitOfMeasure(PaValue.pi__ValField.integer);
    fmUpdateFontInfo();
}

void jpc_CmdLeftOffset() {
    S32 d = RegistrationDots();
    // The back side mirrors the shift in this duplex mode; jpc_CmdTopOffset does the same for mode
    // 2.
    if (JpcControl.ulDuplexMode == 1 && GetPageCounter() == 0) d = -d;
    if (LongEdgeLandscape())
        McVar.topOffset = S16(d);
    else
        McVar.leftOffset = S16(d);
}

void jpc_CmdTopOffset() {
    S32 d = RegistrationDots();
    if (JpcControl.ulDuplexMode == 2 && GetPageCounter() == 0) d = -d;
    // On a page turned across the feed, the top offset becomes a left offset of opposite sign: 10
    // down gives a left offset of -10.
    if (LongEdgeLandscape())
        McVar.leftOffset = S16(-d);
    else
        McVar.topOffset = S16(d);
}

void jpc_CmdDupControl() {
    const U32 v = PaValue.pi__ValField.integer;
    if (v > 2) return;
    EjectWhenMarked();
    crp_HomeCAP();
    ResetPageCounter();
    JpcControl.ulDuplexMode = v;
    // The band store is set up again for two-sided printing; the eject above has already sent out
    // the pending marks.
    if (v == 1 || v == 2) sb_InitSmartBand(MmMemory.hw_SysRamEnd);
}

void jpc_CmdDupPagSideSel() {
    const U32 v = PaValue.pi__ValField.integer;
    if (v > 2) return;
    EjectWhenMarked();
    crp_HomeCAP();
    JpcControl.ulDuplexSide = v;
    // The side is always recorded, but the page counter moves only when duplex is in force and the
    // kit is installed.
    if ((v == 1 || v == 2) && DuplexInForce() && DuplexKit()) SetPageCounter(v);
}

void jpc_CmdBinSelect() {
    static const U16 kBins[7] = {0, 16, 32, 64, 128, 256, 512};
    const U32 v = PaValue.pi__ValField.integer;
    // Bins 1 to 6 are single bits, so bin 3 gives 64; higher values return to the unset mark 255.
    JpcControl.ulOutbinTray = v < 7 ? kBins[v] : 255;
}

void jpc_CmdJobOffset() {}

void text_parsing_method() {
    // Listed values choose between the two parsing modes; any other leaves the current one.
    switch (PaValue.pi__ValField.integer) {
        case 0:
        case 1: JpcControl.ubTextParsingMethod = 0; break;
        case 2:
        case 21:
        case 31:
        case 38:
        case 83:
        case 1008: JpcControl.ubTextParsingMethod = 1; break;
        default: break;
    }
}

void jpc_PaperLandInitial() {
    if (CheckNvrPaperLand()) jpc_SetPaperLand(3);
}

namespace {

// ESC E: the long-edge page is set up right after the cursor's reset (pcl/crp_cursor, rank 100),
// before the print model's.
constexpr S32 kRankResetPaperLand = 150;
// Power-up: the same, right after the cursor's power-up (pcl/crp_cursor, 1600), before the print
// model's.
constexpr S32 kRankPowerUpPaperLand = 1650;

// Power-up: no ESC paper mode yet and the job's paper type, after the font ROM, before the user
// exception list.
void jpc_PowerUpPaperMode() {
    JpcControl.ubESCPaperMode = 0;
    JpcControl.ubPaperType = Uev_Byte(kUevPaperType);
}
constexpr S32 kRankPowerUpPaperMode = 1100;

// Power-up: no custom paper yet, after the page commands, before HP-GL/2.
void jpc_PowerUpCustomPaper() {
    JpcControl.ulCustomWidth = 0;
    JpcControl.ulCustomHeight = 0;
}
constexpr S32 kRankPowerUpCustomPaper = 3500;

// Power-up: duplex after the band store's count order, before the job's page counter.
constexpr S32 kRankPowerUpDuplex = 3800;

}  // namespace

// ESC E needs no duplex hook: jpc_CmdReset calls InitDuplexVar itself before it runs the kReset
// hooks.
const ModuleHooks kHooks("jpc_control", {
    FRESH_HOOK(JpcControl),
    HOOK(kFresh, kFreshSetUp, InitDuplexVar),
    HOOK(kReset, kRankResetPaperLand, jpc_PaperLandInitial),
    HOOK(kPowerUp, kRankPowerUpPaperLand, jpc_PaperLandInitial),
    HOOK(kPowerUp, kRankPowerUpPaperMode, jpc_PowerUpPaperMode),
    HOOK(kPowerUp, kRankPowerUpCustomPaper, jpc_PowerUpCustomPaper),
    HOOK(kPowerUp, kRankPowerUpDuplex, InitDuplexVar),
});
