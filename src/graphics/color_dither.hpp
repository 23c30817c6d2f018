// Colour conversion, dither and gamma: the dither tiles of grey levels and the gamma tables.
#pragma once

// Power-up on the display-list path: the gamma tables and the dither matrix of the platform.
void SetDitherMethod();
// Power-up and ESC E: the dither tile masks.
void HighAdd_Mask_Initialize();
