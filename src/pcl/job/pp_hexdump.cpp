// The hex dump, the built-in text and the number texts. The dump feeds every character it prints
// through the ordinary text path, so its pages are laid out like any text page; the built-in text
// draws the line-printer glyphs straight into the display list.
#include "pcl/job/pp_hexdump.hpp"

#include <cstring>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fi_romscan.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/job/jpc_control.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U32 kDumpVmi = 1200;         // six lines an inch
constexpr U32 kGlyphTable = 76;        // offsets of the built-in glyphs, from code 32 up
constexpr U32 kGlyphHeader = 8;        // left offset, top offset, width, height
constexpr S32 kBuiltInAdvance = 38;    // dots a character, the glyphs being drawn twice their size
constexpr U16 kScaleTwice = 0x101;     // both ways
constexpr U8 kRopSourceCopy = 204;
constexpr U32 kLongEdgeShift = 130;    // the turned text starts this far left of x
constexpr char kHexDigit[] = "0123456789ABCDEF";

// Sets the command value and runs a handler, as the parser would for "ESC ... v".
void Command(void (*handler)(), U16 v) {
    PaValue.pi__ValField = {kSignNone, v, 0};
    handler();
}

void PrintChar(U8 c) {
    PaValue.pi_Ch = c;
    PaParser.paDirect.print();
}

void PrintHex(U8 byte) {
    PrintChar(U8(kHexDigit[byte >> 4]));
    PrintChar(U8(kHexDigit[byte & 15]));
}

// One glyph of the built-in font.
struct BuiltInGlyph {
    S16 left, top;
    U16 width, height;
    U32 rows;  // arena address of the first row
    U16 rowBytes;
};

bool GetBuiltInGlyph(U8 c, BuiltInGlyph* g) {
    if (!FiRomscan.BitFontPointer || c < 32) return false;
    const U32 offset = Get_U32(ar_Ptr<U8>(FiRomscan.BitFontPointer + kGlyphTable + 4 * (c - 32), 4));
    if (!offset) return false;
    const U8* h = ar_Ptr<U8>(FiRomscan.BitFontPointer + offset, kGlyphHeader);
    g->left = S16(Get_U16(h));
    g->top = S16(Get_U16(h + 2));
    g->width = Get_U16(h + 4) & 0x7FFF;
    g->height = Get_U16(h + 6) & 0x7FFF;
    g->rows = FiRomscan.BitFontPointer + offset + kGlyphHeader;
    g->rowBytes = U16((g->width + 7) / 8);
    return g->width && g->height;
}

void DrawNormal(S32 x, S32 y, const char* text) {
    dl_SET_BOOL_SD(kRopSourceCopy, (y >> 7) - 1, y >> 7);
    for (; *text; ++text, x += kBuiltInAdvance) {
        BuiltInGlyph g;
        if (*text == ' ' || !GetBuiltInGlyph(U8(*text), &g)) continue;
        Blt2bb_xd_new(x + 2 * g.left, y - 2 * g.top, 2 * g.width, 2 * g.height, g.rows, 0,
                      U16(8 * g.rowBytes), kScaleTwice);
    }
}

// A glyph turned by 270 degrees (its rows become columns read bottom up), in block memory of its
// own for as long as the page needs it: the turned glyphs stay in a small pool kept per job.
U32 TurnGlyph(const BuiltInGlyph& g, U16* rowBytes) {
    *rowBytes = U16((g.height + 7) / 8);
    const U32 bytes = U32(*rowBytes) * g.width;
    auto& [pool, used, size, generation] = PpHexdump.turned;
    if (generation != ar_Generation() || used + bytes > size) {
        size = bytes > 4096 ? bytes : 4096;
        pool = ar_Alloc(size);
        used = 0;
        generation = ar_Generation();
        if (!pool) return 0;
    }
    U8* out = ar_Ptr<U8>(pool + used, bytes);
    std::memset(out, 0, bytes);
    const U8* in = ar_Ptr<U8>(g.rows, U32(g.rowBytes) * g.height);
    // Turned by 270 degrees: source (col c, row r) lands at (row' = width - 1 - c, col' = r).
    for (U32 r = 0; r < g.height; ++r)
        for (U32 c = 0; c < g.width; ++c)
            if (in[r * g.rowBytes + c / 8] & (0x80 >> (c % 8))) {
                const U32 row = g.width - 1 - c;
                out[row * *rowBytes + r / 8] |= U8(0x80 >> (r % 8));
            }
    const U32 address = pool + used;
    used += bytes;
    return address;
}

void DrawLongEdge(S32 x, S32 y, const char* text) {
    const S32 printable = CrpPaper.CRP_PaTab[Uev_Byte(kUevPaperSize) % kPaperRows].width;
    const S32 x1 = x - S32(kLongEdgeShift);
    for (S32 a = 0; *text; ++text, a += kBuiltInAdvance) {
        BuiltInGlyph g;
        if (*text == ' ' || !GetBuiltInGlyph(U8(*text), &g)) continue;
        U16 rowBytes = 0;
        const U32 turned = TurnGlyph(g, &rowBytes);
        if (!turned) return;
        dl_SET_BOOL_SD(kRopSourceCopy, (x1 >> 7) - 1, x1 >> 7);
        Blt2bb_xd_new(printable - y + 2 * g.left, x1 - 2 * g.top + a, 2 * g.height, 2 * g.width, turned, 0,
                      U16(8 * rowBytes), kScaleTwice);
    }
}

}  // namespace

// ---- Hex dump ----

void pp_HexDumpInit() {
    Uev()[kUevLeftMargin] = 0;
    Command(jpc_CmdLeftMargin, 0);
    Uev()[kUevTopMargin] = 0;
    Command(jpc_CmdTopMargin, 0);
    jpc_CmdReset();
    PpHexdump.fp_DefSelStr4 = fp_DefSelStr4X;
    fp_select_font2(PpHexdump.fp_DefSelStr4);
    Command(jpc_CmdOrientation, 0);
    Command(jpc_CmdCopies, 1);
    crp_SetVMI(kDumpVmi);
    Command(jpc_CmdOrientation, 0);
    PpHexdump.pp_HexCount = 0;
}

void ppHexDumpProc(U8 byte) {
    const U32 n = PpHexdump.pp_HexCount;
    if (n % 16 == 0) {
        const U32 address = n & 0xFFFFF0;
        for (int shift = 20; shift >= 0; shift -= 4) PrintChar(U8(kHexDigit[(address >> shift) & 15]));
        PrintChar('H');
        PrintChar(' ');
        PrintChar(' ');
    }
    PrintHex(byte);
    PrintChar(n % 16 == 7 ? '-' : ' ');
    PpHexdump.ppHexBuffer[n % 16] = byte < 32 || byte > 127 ? '.' : byte;
    PpHexdump.pp_HexCount = n + 1;
    if (PpHexdump.pp_HexCount % 16) return;
    PrintChar(' ');
    PrintChar(' ');
    for (const U8 c : PpHexdump.ppHexBuffer) PrintChar(c);
    PaParser.paDirect.cr();
    PaParser.paDirect.lf();
}

void pp_HexDumpProcess() {
    pp_HexDumpInit();
    for (;;) ppHexDumpProc(PaValue.pi__GetC());  // the end of the data ends the job
}

// ---- Built-in text ----

void PrintString(U32 x, U32 y, const char* text) {
    if (!text) return;
    if (CheckNvrPaperLand())
        DrawLongEdge(S32(x), S32(y), text);
    else
        DrawNormal(S32(x), S32(y), text);
}

void PrintFooter() {
    if (!Kcall.pfaOsCall) return;
    const char* text = reinterpret_cast<const char*>(KcCall(KcMiscel::PrintFooter));
    if (!text || !*text) return;
    const S32 bandWidth = CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0;
    const S32 x0 = bandWidth / 4;
    const S32 y = S32(GetMaxBandCount()) * 128 - 374;
    const S32 b = y >> 7;
    dl_SET_BOOL_SD(kRopSourceCopy, b - 1, b);
    dl_SET_BOOL_D(0, b - 1, b);
    Blt2bb_d(x0 - 40, y - 55, bandWidth - 50 - x0, 75);
    S32 x = x0;
    for (; *text && x + 52 < bandWidth - 50; ++text, x += kBuiltInAdvance) {
        BuiltInGlyph g;
        if (*text == ' ' || !GetBuiltInGlyph(U8(*text), &g)) continue;
        Blt2bb_xd_new(x + 2 * g.left, y - 2 * g.top, 2 * g.width, 2 * g.height, g.rows, 0,
                      U16(8 * g.rowBytes), kScaleTwice);
    }
}

// ---- Font selection from a record ----

void fp_select_font2(const FontSelection& record) {
    Command(fc_CmdPrimSymbAct, record.symbolSet);
    Command(fc_CmdPrimSpace, record.spacing);
    Command(fc_CmdPrimPitch, record.pitch);
    Command(fc_CmdPrimHeight, record.height);
    Command(fc_CmdPrimStyle, record.style);
    Command(fc_CmdPrimStroke, U16(S16(record.strokeWeight)));
    Command(fc_CmdActPrimTypeface, U16(record.typefaceLow | record.typefaceHigh << 8));
}

// ---- Number texts ----

void fp_MakeSymbolSet(U16 value, char* out) {
    const U32 n = value >> 5;
    char* p = out;
    if (n >= 1000) *p++ = char('0' + n / 1000 % 10);
    if (n >= 100) *p++ = char('0' + n / 100 % 10);
    if (n >= 10) *p++ = char('0' + n / 10 % 10);
    *p++ = char('0' + n % 10);
    *p++ = char((value & 31) + 64);
    *p = 0;
}

void fp_FloatDiv(U32 value, U32 width, U32 d) {
    U32 scale = 1;
    for (U32 i = d; i < 5; ++i) scale *= 10;
    const U32 q = d == 2 ? value / scale + (value % scale != 0) : value / scale + (value % scale >= (scale + 1) / 2);
    fp_OutFloatDec(q, width, d);
}

void fp_OutFloatDec(U32 v, U32 width, U32 d) {
    if (width > sizeof PpHexdump.fp_ASCII_buf) width = sizeof PpHexdump.fp_ASCII_buf;
    S32 i = S32(width) - 1;
    for (U32 k = 0; k < d && i >= 0; ++k, --i, v /= 10) PpHexdump.fp_ASCII_buf[i] = char('0' + v % 10);
    if (d && i >= 0) PpHexdump.fp_ASCII_buf[i--] = '.';
    if (i >= 0) {
        do {
            PpHexdump.fp_ASCII_buf[i--] = char('0' + v % 10);
            v /= 10;
        } while (v && i >= 0);
    }
    for (; i >= 0; --i) PpHexdump.fp_ASCII_buf[i] = ' ';
}

namespace {

// kPageEnd rank: the hex dump's footer is the page's last mark (its only hook).
constexpr S32 kRankFooter = 100;

}  // namespace

const ModuleHooks kHooks("pp_hexdump", {
    FRESH_HOOK(PpHexdump),
    HOOK(kPageEnd, kRankFooter, PrintFooter),
});
