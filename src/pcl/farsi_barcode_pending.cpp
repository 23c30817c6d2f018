// Stand-in until Farsi text and barcodes are built: the barcode command reads what it would read
// and prints nothing; Farsi text prints nothing.
#include "base/pa_value.hpp"
#include "pcl/farsi_barcode.hpp"

namespace {
constexpr int kMaxBarcodeText = 20;
}  // namespace

void Print_Farsi_Char() {}
void Reset_Farsi_Buffer() {}

void Barcode_draw() {
    if (pi__GetC() != '*') return;
    for (int n = 0;; ++n) {
        if (pi__GetC() == '*') break;
        if (n == kMaxBarcodeText) return;
    }
    pi__GetC();  // the terminating "Z"
}
