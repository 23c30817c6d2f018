// An object-list page for unit tests of the object store, the builders and the band render loop:
// small bands (width and count of the test's choosing, 128 rows), heap band buffers, and a
// kernel-call double that records the page announcement and every band handed over (with a copy
// of its pixels), releasing the page's memory after its last band as the platform does.
#pragma once
#include <functional>
#include <vector>

#include "base/types.hpp"
#include "support/kc_double.hpp"

namespace testsupport {

struct HandedBand {
    U32 band;
    const U8* data;  // the buffer address handed over, nullptr for a blank band
    U32 buffer;      // the buffer number the band was drawn into (ul_band_global_idx & 3 before it)
    U32 bytes;
    U32 last;
    std::vector<U8> pixels;  // a copy of the band (empty for a blank band)
};

class ObjectPage {
    KcDouble kc_;

public:
    // A page of `bands` bands of `width` pixels (a multiple of 32) in a fresh arena.
    explicit ObjectPage(U32 width = 64, U32 bands = 4);
    ~ObjectPage();
    ObjectPage(const ObjectPage&) = delete;
    ObjectPage& operator=(const ObjectPage&) = delete;

    // Renders the page being built (the page eject's render and the next page's store).
    void Eject();
    // Releases the page announced last when its bands did not all come (a cancelled page), as the
    // platform does at the end of the job.
    void Abandon();
    // Called before each band is handed over (e.g. to set the cancel word).
    std::function<void(U32 band)> beforeBand;

    U32 width, bands;
    U32 announced = 0;  // pages announced
    std::vector<HandedBand> handed;

    // The pixel (tag, grey) at page position (x, y) of the last page, from the bands handed over
    // (a blank band is white).
    U16 Pixel(int x, int y) const;
    // Tag and grey of every pixel of the last page, rows top first.
    std::vector<U16> Page() const;
};

}  // namespace testsupport
