// Farsi words are held back until they end, then printed letter by letter with the flag that tells
// the glyph layers which contextual form each letter takes. Code 39 barcodes are drawn as bars
// straight into the display list, with their widths fitted to one overall width.
#include "pcl/farsi_barcode.hpp"

#include <array>
#include <cstring>

#include "band/dl_displist.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/pa_parser.hpp"

namespace {

// ---- Farsi ----

bool IsFarsiLetter(U8 b) { return b >= 0x21 && b <= 0xFE; }

// Prints the held-back codes; the last one takes the final form unless the word goes on.
void FlushFarsiWord(bool wordGoesOn) {
    for (U32 i = 0; i < FarsiBarcode.ul_Farsi_char_count; ++i) {
        PaValue.pi_Ch = FarsiBarcode.Farsi_Char_Buffer[i];
        // A word of three codes prints with 1, 1, 0, or with 1, 1, 1 when it goes on.
        FarsiBarcode.pub_Check_Final_Medial = i + 1 < FarsiBarcode.ul_Farsi_char_count || wordGoesOn;
        PaParser.paDirect.print();
    }
    Reset_Farsi_Buffer();
}

// ---- Code 39 ----

// Element codes of a character's row.
enum BarElement : U8 { kNarrowSpace = 0, kWideSpace = 1, kNarrowBar = 2, kWideBar = 3, kGap = 7 };
constexpr U8 kFirstBarcodeChar = 0x20, kLastBarcodeChar = 0x5A;
constexpr int kElements = 10;
// Each symbol has six narrow elements of one module, three wide ones of two and a gap of one: 6 +
// 6 + 1 = 13.
constexpr int kModulesPerChar = 13;
using BarRow = std::array<U8, kElements>;

// Nine elements, bar first, "w" for a wide one.
struct Code39Char {
    char c;
    const char* elements;
};
constexpr Code39Char kCode39[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'*', "nwnnwnwnn"},
    {'$', "nwnwnwnnn"}, {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"},
};

// One row for each character from space to "Z"; characters outside the symbology advance by nine
// narrow spaces and draw nothing.
constexpr auto kBarTable = [] {
    std::array<BarRow, kLastBarcodeChar - kFirstBarcodeChar + 1> table{};
    for (BarRow& row : table) {
        row.fill(kNarrowSpace);
        row[kElements - 1] = kGap;
    }
    for (const Code39Char& ch : kCode39) {
        // The table is built at compile time, so a character outside its range would stop the
        // build.
        BarRow& row = table[U8(ch.c) - kFirstBarcodeChar];
        for (int i = 0; i < kElements - 1; ++i) {
            const bool wide = ch.elements[i] == 'w';
            // Strings start with a bar, so even positions are bars and odd ones spaces. In
            // "nnnwwnwnn" the wide elements at 3, 4 and 6 become a space, a bar and a bar.
            row[i] = i % 2 == 0 ? (wide ? kWideBar : kNarrowBar) : (wide ? kWideSpace : kNarrowSpace);
        }
    }
    return table;
}();

// Checks only the range of the table, which keeps the row index in bounds. "!" passes and gets a
// blank row; "a" (0x61) fails.
bool InSymbology(U8 c) { return c >= kFirstBarcodeChar && c <= kLastBarcodeChar; }

}  // namespace

// ---- Farsi ----

void Reset_Farsi_Buffer() {
    FarsiBarcode.ul_Farsi_char_count = 0;
    std::memset(FarsiBarcode.Farsi_Char_Buffer, 0, sizeof FarsiBarcode.Farsi_Char_Buffer);
    FarsiBarcode.pub_Check_Final_Medial = 0;
}

void Put_Farsi_Char(U8 code) {
    // A full buffer is printed as an unfinished word, so its 500th code still counts as followed
    // by another, and the new code starts the buffer again.
    if (FarsiBarcode.ul_Farsi_char_count == kFarsiBufferBytes) FlushFarsiWord(true);
    FarsiBarcode.Farsi_Char_Buffer[FarsiBarcode.ul_Farsi_char_count++] = code;
}

void Print_Farsi_Char() {
    const U8 b = PaValue.pi_Ch;
    if (IsFarsiLetter(b)) return Put_Farsi_Char(b);
    FlushFarsiWord(false);
    // Printing went through pi_Ch and left the word's last code there, so the ending byte is put
    // back.
    PaValue.pi_Ch = b;
}

U8 Is_Farsi_Position() { return FarsiBarcode.pub_Check_Final_Medial; }

// ---- Code 39 ----

void Barcode_draw() {
    if (PaValue.pi__GetC() != '*') return;
    U8 text[kMaxBarcodeText + 2];
    U32 n = 0;
    text[n++] = '*';
    for (;;) {
        const U8 b = PaValue.pi__GetC();
        if (b == '*') break;
        // n includes the leading asterisk, so 21 means that 20 characters are stored. The slot
        // that remains is kept for the closing asterisk.
        if (n == kMaxBarcodeText + 1) return;  // a 21st character: nothing is drawn
        text[n++] = b;
    }
    text[n++] = '*';
    if (PaValue.pi__GetC() != 'Z') return;
    Barcode_draw_3of9(text, n);
}

void Barcode_draw_3of9(const U8* text, U32 n) {
    // The lower limit also keeps the division by count - 1 below from dividing by zero.
    if (n < 2 || n > kMaxBarcodeText + 2) return;
    // The whole text is checked first, so a rejected character never leaves a partly drawn
    // barcode.
    for (U32 i = 0; i < n; ++i)
        if (!InSymbology(text[i])) return;  // no bars for characters the symbology lacks
    const S32 count = S32(n);
    const S32 modules = kModulesPerChar * count;
    // Dots per module, rounded down: 5 characters make 65 modules and 1652 / 65 = 25. The longest
    // text, 22 characters with 286 modules, still gets 5.
    const S32 narrow = kBarcodeWidth / modules;
    S32 rest = (kBarcodeWidth / 2) % modules;
    S32 extraWide = rest / (3 * count);
    // The extra dots of a wide element are capped at one narrow width, so a wide element is at
    // most three narrow ones. What the three wide elements of each character use is taken off
    // before the gaps share the rest.
    if (extraWide) {
        if (narrow < extraWide) {
            rest -= 3 * count * narrow;
            extraWide = narrow;
        } else {
            rest -= 3 * count * extraWide;
        }
    }
    const S32 extraGap = rest / (count - 1);
    // Adding 6 before dividing by 12 rounds to the nearest dot: 1205 gives 100 and 1206 gives 101.
    S32 x = (CrpCursor.crp__CAP.x + 6) / 12;
    // The cursor marks the foot of the bars, so the top lies one bar height above it.
    const S32 top = (CrpCursor.crp__CAP.y + 6) / 12 - kBarHeight;
    const U32 rotation = (McVar.printDirection + McVar.orientation) & 3;
    const auto bar = [&](S32 width) {
        // get_real_pos overwrites its arguments, so it works on copies while x stays in the print
        // direction's frame for the next element.
        S32 bx = x, by = top, bw = width, bh = kBarHeight;
        get_real_pos(rotation, &bx, &by, &bw, &bh);
        Bar_draw(bx, by, bw, bh);
        x += width;
    };
    for (U32 i = 0; i < n; ++i) {
        for (const U8 element : kBarTable[text[i] - kFirstBarcodeChar]) {
            switch (element) {
                case kNarrowSpace: x += narrow; break;
                case kWideSpace: x += 2 * narrow + extraWide; break;
                // A bar is one dot narrower than its module and x advances by that smaller width:
                // with narrow at 25, the bar covers 24 dots and the space follows directly.
                case kNarrowBar: bar(narrow - 1); break;
                case kWideBar: bar(2 * narrow + extraWide - 1); break;
                default: x += narrow + extraGap; break;
            }
        }
    }
}

void get_real_pos(U32 rotation, S32* x, S32* y, S32* width, S32* height) {
    const S32 lx = McVar.lpXOffset, ly = McVar.lpYOffset;
    const S32 to = McVar.topOffset, lo = McVar.leftOffset;
    const S32 dw = McVar.dirWidth, dh = McVar.dirHeight;
    // The inputs are copied because the cases write *x and *width while the old values are still
    // needed.
    const S32 x0 = *x, y0 = *y, w = *width, h = *height;
    switch (rotation & 3) {
        case 0:
            *x = x0 + lx + lo;
            *y = y0 + ly + to;
            break;
        // A quarter turn swaps the sides, and the bar's extent is subtracted so that the result is
        // still its top left corner. With zero offsets and dw 1000, a 10 by 188 bar at (100, 50)
        // becomes 188 by 10 at (50, 890).
        case 1:
            *x = lx + lo + y0;
            *y = to + dw + ly - x0 - w;
            *width = h;
            *height = w;
            break;
        case 2:
            *x = lo + dw + lx - x0 - w;
            *y = to + dh + ly - y0 - h;
            break;
        default:
            *x = lo + dh + lx - y0 - h;
            *y = ly + to + x0;
            *width = h;
            *height = w;
            break;
    }
}

void Bar_draw(S32 x, S32 y, S32 width, S32 height) {
    if (width <= 0 || height <= 0) return;
    // The part beyond the edge is cut off the size: x -5 with width 20 becomes x 0 with width 15.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    const S32 pw = McVar.printableWidth, ph = McVar.printableHeight;
    // Sizes are tested again because the clipping above may have left nothing.
    if (width <= 0 || height <= 0 || x >= pw || y >= ph) return;
    if (x + width > pw) width = pw - x;  // the last column is pw - 1
    if (y + height > ph) height = ph - y;
    // Passes the first and last 128-row band the bar touches. Rows 100 to 287 give bands 0 to 2;
    // the - 1 keeps a bar that ends on a boundary out of the next band.
    dl_SET_BOOL_D(0xFF, y / 128, (y + height - 1) / 128);
    Blt2bb_d(x, y, width, height);
}

const ModuleHooks kHooks("farsi_barcode", {
    FRESH_HOOK(FarsiBarcode),
});
