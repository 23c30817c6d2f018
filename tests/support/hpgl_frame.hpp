// The default Letter portrait frame as HP-GL/2 takes it over, recomputed for end-to-end tests:
// corners (600, 2400) and (58200, 74400) in 1/7200 inch, no plot size.
#pragma once
#include <cstdint>

namespace testsupport {

// A page pixel of a position in 1/7200 inch (position / 12 + 0.51).
float PagePixel(int32_t p);

struct HpglFrame {
    float X1, Y2;  // page pixels of the frame's left and bottom edges
    float wr, lr;  // page pixels per plotter unit along x and y
};
HpglFrame DefaultHpglFrame();

}  // namespace testsupport
