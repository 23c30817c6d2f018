// The PCL action table: every command the parser recognises, with the escape sequence that selects
// it, its entry number and its handler (`kPaCommands`), and the table of handlers by entry that
// the parser calls through (`dispatch`). Every handler takes no arguments and returns nothing; it
// reads its value from pi__ValField and any payload through pi__GetC and pi__GetS
// (base/pa_value.hpp). Handlers are declared in their modules' headers.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/types.hpp"

using PaAction = void (*)();
inline constexpr int kPaEntryCount = 180;

// What follows a command's sequence as its payload (its byte count is the value).
enum class PaPayload : U8 {
    kNone,
    kCount,       // as many bytes as the integer part says
    kFontHeader,  // the full count, beyond 16 bits too; its first three bytes always
    kPattern,     // the count, when it is below 32768
    kMediaName,   // the count, when it is 1 to 20
};

// One command. `introducer` is what follows ESC before the value: "&l", "*c", "(s", "%" ... For
// the sequences without a value it is "" (ESC E: letter 'E'), for control codes kPaControl (the
// letter is the control byte). The letter is given in the case that ends the sequence; where the
// two cases select different entries (ESC ( s, ESC ) s) both are listed. kPaDesignator stands for
// the letter of a symbol-set designator (ESC ( 8 U).
struct PaCommand {
    std::string_view introducer;
    U8 letter;
    U16 entry;
    PaAction handler;
    const char* name;
    PaPayload payload = PaPayload::kNone;
    bool keepsRaster = false;  // leaves raster graphics active in colour mode 1 (no row sent)
};
inline constexpr std::string_view kPaControl = "^";
inline constexpr U8 kPaDesignator = 0;

// The commands, in entry order.
extern const std::span<const PaCommand> kPaCommands;
// The handler of each entry as the interpreter builds it (`no_act` where no command is).
extern const std::array<PaAction, kPaEntryCount> kPaDefaultDispatch;

struct PaActionsState {
    // The table in use; tests may swap entries (and restore them).
    std::array<PaAction, kPaEntryCount> dispatch = kPaDefaultDispatch;
};
extern PaActionsState PaActions;  // pa_actions.cpp, where the default table is built

// The command of an entry (the first, for an entry that two sequences select), nullptr for none.
const PaCommand* pa_CommandOf(U16 entry);

// Parameter groups (`pa_GroupFlag`): the letter after ESC & or ESC *, or "s" and "f" after ESC (
// and ESC ). ESC & t and ESC * i share group 23. 0 is ESC %, or no group yet.
inline constexpr int kPaGroupCount = 26;
inline constexpr U16 kPaGroupPrimaryS = 8;    // ESC ( s
inline constexpr U16 kPaGroupSecondaryS = 9;  // ESC ) s
inline constexpr U16 kPaGroupPrimaryF = 19;   // ESC ( f
struct PaGroupLetter {
    std::string_view introducer;
    U16 group;
};
inline constexpr PaGroupLetter kPaGroups[] = {
    {"&a", 1},
    {"&d", 2},
    {"&f", 3},
    {"&k", 4},
    {"&l", 5},
    {"&p", 6},
    {"&s", 7},
    {"(s", kPaGroupPrimaryS},
    {")s", kPaGroupSecondaryS},
    {"*b", 10},
    {"*c", 11},
    {"*p", 12},
    {"*r", 13},
    {"*t", 14},
    {"*v", 15},
    {"&u", 16},
    {"&r", 17},
    {"*s", 18},
    {"(f", kPaGroupPrimaryF},
    {"*l", 20},
    {"&n", 21},
    {"*o", 22},
    {"&t", 23},
    {"*i", 23},
    {"*m", 24},
    {"&b", 25},
};
// The group of an introducer; 0 for one without a group.
constexpr U16 pa_GroupOf(std::string_view introducer) {
    for (const PaGroupLetter& g : kPaGroups)
        if (g.introducer == introducer) return g.group;
    return 0;
}

// What the parser looks up, built from the commands and the groups: the group that a letter after
// ESC &, ESC *, ESC ( and ESC ) opens, and whether it is a raster group (ESC * b, r, t); the
// entry of each parameter letter (0x40 .. 0x7F) in each group, of each byte after ESC, and of each
// control byte; and by entry, the payload rule, whether the command keeps raster graphics active,
// and whether a lower-case letter defers it to the next byte (ESC ( s 12 v).
inline constexpr std::string_view kPaGroupIntroducers = "&*()";
struct PaLookup {
    U8 groupOf[4][128];  // by the introducer's place in kPaGroupIntroducers, then the letter
    bool rasterGroup[kPaGroupCount];
    U8 letterEntry[kPaGroupCount][64];
    U8 escEntry[128];
    U8 controlEntry[32];
    PaPayload payload[kPaEntryCount];
    bool keepsRaster[kPaEntryCount];
    bool deferred[kPaEntryCount];
};
extern const PaLookup kPaLookup;

// Entries the parser or the handlers name.
inline constexpr U16 kEntryEsc_E = 12;
inline constexpr U16 kEntryEscDel0 = 20;  // ESC DEL 0
inline constexpr U16 kEntryMacroCtrl = 36;
inline constexpr U16 kEntryTransPrintData = 59;
inline constexpr U16 kEntryPrimSymbolSet = 65;
inline constexpr U16 kEntryPrimFontIdX = 66;
inline constexpr U16 kEntryPrimFontIdLowerX = 67;
inline constexpr U16 kEntryPrimFontDef = 68;
inline constexpr U16 kEntrySymbSetDef = 69;
inline constexpr U16 kEntryCharDesc = 83;
inline constexpr U16 kEntrySecSymbolSet = 86;
inline constexpr U16 kEntrySecFontIdX = 87;
inline constexpr U16 kEntrySecFontIdLowerX = 88;
inline constexpr U16 kEntrySecFontDef = 89;
inline constexpr U16 kEntryFontDesc = 104;
inline constexpr U16 kEntryTxferRasterData = 108;
inline constexpr U16 kEntryUserDefPtn = 127;
inline constexpr U16 kEntryPaperType = 151;
inline constexpr U16 kEntryConfigImageData = 152;
inline constexpr U16 kEntryDriverFunctionConfig = 153;
inline constexpr U16 kEntryTxferDataByPlane = 160;
inline constexpr U16 kEntryColorLookupTbl = 165;
inline constexpr U16 kEntryDitherMatrix = 166;
inline constexpr U16 kEntryViewingIllum = 177;

// ---- The parser's own handlers ----
void no_act();
void bell();
void paCmdIgnore();
void paCmdSelfTest();  // ESC z
void st_SelfTest();    // the self-test hook
