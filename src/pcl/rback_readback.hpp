// Status readback: the inquiries a host sends and the text lines it reads back through the
// platform's back channel.
#pragma once
#include "base/types.hpp"

struct FontTabEntry;

struct RbackReadbackState {
    // Location type (0 invalid, 1 .. 5, 7) and unit that narrow an inquiry.
    U8 rback_LocType = 0;
    U8 rback_LocUnit = 0;
};
inline constinit RbackReadbackState RbackReadback;

inline constexpr const char* rback_Title[] = {"PCL",          "INFO FONTS",      "INFO FONTS EXTENDED",
                                              "INFO MACROS",  "INFO PATTERNS",   "INFO SYMBOLSETS",
                                              "INFO ENTITY",  "INFO MEMORY"};
inline constexpr const char* rback_Entity[] = {"ECHO ",       "TOTAL=", "LARGEST=", "SELECT=", "SYMBOLSETS=",
                                               "LOCTYPE=",    "LOCUNIT=", "NAME=",  "DEFID=",  "IDLIST=",
                                               "ERROR=",      "%",      "\"",       ",",       "<Esc>",
                                               "__"};
inline constexpr const char* rback_Error[] = {"INVALID ENTITY", "INVALID LOCATION", "NONE", "INTERNAL ERROR",
                                              "INVALID UNIT"};
enum RbackTitle : U32 { kTitlePcl, kTitleFonts, kTitleFontsExt, kTitleMacros, kTitlePatterns, kTitleSymbolSets,
                        kTitleEntity, kTitleMemory };
enum RbackError : U32 { kErrInvalidEntity, kErrInvalidLocation, kErrNone, kErrInternal, kErrInvalidUnit };

// Symbol sets offered by unbound Intellifont-style faces and by unbound TrueType fonts.
inline constexpr int kUbifSymbols = 36, kUbtfSymbols = 25;
inline constexpr const char* UBIF_Symbol[kUbifSymbols] = {
    "0D", "0I", "0N", "0U", "1E", "1F", "1G", "1U", "2N", "2S", "5M", "5N", "5T", "6J", "6M", "7J", "8M", "8U",
    "9E", "9L", "9T", "9U", "10J", "10L", "10U", "11L", "11U", "12J", "12L", "12U", "13J", "13L", "14J", "15U",
    "17U", "19U"};
inline constexpr const char* UBTF_Symbol[kUbtfSymbols] = {
    "0D", "0I", "0N", "0S", "1E", "1F", "1G", "1U", "2N", "2S", "5N", "5T", "7J",
    "9E", "9T", "9U", "10J", "10U", "11U", "12J", "12U", "13J", "14J", "17U", "19U"};

// Power-up and ESC E: location type and unit cleared.
void rback_Initial();
void rback_FlushAllPage();   // ESC & r # F
void rback_LocationType();   // ESC * s # T
void rback_LocationUnit();   // ESC * s # U
void rback_InquireEntity();  // ESC * s # I
void rback_FreeSpace();      // ESC * s # M
void rback_Echo();           // ESC * s # X

// The format with its one "%" replaced by value in decimal, then CR LF FF (end 12), CR LF (any
// other nonzero end) or nothing, then a zero; buffer holds `size` bytes and the text is cut to fit.
void rback_sprintf(char* buffer, U32 size, const char* format, S32 value, U32 end);
// Formats and sends one line.
void rback_OutPort(const char* format, S32 value, U32 end);
// "PCL", the title and "ERROR=" with the error text.
void rback_ErrorResp(U32 title, U32 error);
// "PCL", the title and "IDLIST=".
void rback_MacroPatternResp(U32 title);
// Mode 1: "," number; mode 0: quote number; mode 2: quote number quote CR LF.
void rback_NumStrResp(S32 number, U32 mode);
// A comma first when separator is nonzero, then the name.
void UB_String_Outport(const char* name, U32 separator);
// The answer line(s) of one font-table entry; extended adds the DEFID and NAME lines.
void Font_Response(const FontTabEntry* entry, U32 extended);
