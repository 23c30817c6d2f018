// The two text specialities of the parser: Farsi text (symbol set 374), shaped a word at a time,
// and the Code 39 barcode command ESC * z.
#pragma once

// The byte in `pi_Ch` of a Farsi text run (a control byte ends the word being shaped).
void Print_Farsi_Char();
// Power-up: the Farsi word buffer is emptied.
void Reset_Farsi_Buffer();
// ESC * z "*text*" Z: reads its own bytes and prints the barcode.
void Barcode_draw();
