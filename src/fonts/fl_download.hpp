// Soft-font downloads: font headers, characters and symbol-set definitions.
#pragma once

// Power-up and font reset: the download error register and pending characters forgotten.
void fl_Init();
