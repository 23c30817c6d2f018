/*
 * Recomputes the frame's corners and its scale from plotter units to page pixels.
 */
#include "support/hpgl_frame.hpp"

namespace testsupport {

float PagePixel(int32_t p) { return float(double(float(p) / 12.0f) + 0.51); }

HpglFrame DefaultHpglFrame() {
    HpglFrame f;
    f.X1 = PagePixel(600), f.Y2 = PagePixel(74400);
    // The picture frame is 4800 by 6000 pixels, or 8128 by 10160 plotter units, so both ratios are
    // 1 and both scales about 0.5906. Keep the float and double steps, as each rounds differently.
    const float pfw = float(double(float(58200) / 12.0f - float(600) / 12.0f) * (1016.0 / 600.0));
    const float pfl = float(double(float(74400) / 12.0f - float(2400) / 12.0f) * (1016.0 / 600.0));
    const float rx = pfw / (float(57600 / 7200.0) * 1016.0f), ry = pfl / (float(72000 / 7200.0) * 1016.0f);
    f.wr = float(double(rx) * (600.0 / 1016.0));
    f.lr = float(double(ry) * (600.0 / 1016.0));
    return f;
}

}  // namespace testsupport
