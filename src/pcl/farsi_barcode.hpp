// The two text specialities of the parser: Farsi text (symbol set 374), shaped a word at a time,
// and the Code 39 barcode command ESC * z.
#pragma once
#include "base/types.hpp"

// The held-back codes of the Farsi word being shaped, zero beyond the last.
inline constexpr U32 kFarsiBufferBytes = 500;

struct FarsiBarcodeState {
    U8 Farsi_Char_Buffer[kFarsiBufferBytes] = {};
    U32 ul_Farsi_char_count = 0;

    // While a held-back code prints: 1 when another code of its word follows it, else 0.
    U8 pub_Check_Final_Medial = 0;
};
inline constinit FarsiBarcodeState FarsiBarcode;

// The byte in `pi_Ch` of a Farsi text run: a letter is held back, anything else ends the word
// (the word prints; the ending byte is left in pi_Ch for the caller).
void Print_Farsi_Char();
// Power-up and after each word: the Farsi word buffer is emptied.
void Reset_Farsi_Buffer();
void Put_Farsi_Char(U8 code);
// 1 when the character being printed is followed by another letter of its word.
U8 Is_Farsi_Position();

// Barcode geometry, 600-dpi dots.
inline constexpr S32 kBarcodeWidth = 1652;
inline constexpr S32 kBarHeight = 188;
inline constexpr int kMaxBarcodeText = 20;

// ESC * z "*text*" Z: reads its own bytes and prints the barcode at the cursor.
void Barcode_draw();
// Draws the n characters of text (both asterisks included).
void Barcode_draw_3of9(const U8* text, U32 n);
// A bar given in the print direction's frame, turned into the physical page's frame.
void get_real_pos(U32 rotation, S32* x, S32* y, S32* width, S32* height);
// Clips a bar to the printable area and writes it into the display list.
void Bar_draw(S32 x, S32 y, S32 width, S32 height);
