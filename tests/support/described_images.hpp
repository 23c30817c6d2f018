// The plain mapping of images drawn through an image descriptor (turned by quarter turns, scaled by
// replication, cut to the band and the clip rectangle), written out for the kernels' tests to check
// the dispatchers against.
#pragma once
#include <vector>

#include "base/types.hpp"
#include "contone/k8_images.hpp"
#include "contone/object_record.hpp"

namespace testsupport {

// The source indexes an axis gives its output pixels, by the replication rule written out plainly.
inline std::vector<U32> AxisMap(U32 sources, U32 outputs, U32 start, U32 perOutput, U32 perSource) {
    std::vector<U32> map;
    U32 acc = start < perOutput ? start + perSource : start;
    for (U32 s = 0; s < sources; ++s) {
        while (acc >= perOutput && map.size() < outputs) {
            map.push_back(s);
            acc -= perOutput;
        }
        acc += perSource;
    }
    return map;
}

// Calls pixel(X, Y, sx, sy) for every pixel the record's w x h source (turned and scaled by the
// descriptor) gives inside a band of bandWidth x bandRows pixels and, when clipped, inside the
// record's clip rectangle: page column X, band row Y, source pixel (sx, sy).
template <class Pixel>
void ForEachDescribedPixel(const ObjectRecord& r, const ImageDescriptor& d, U32 w, U32 h, U32 bandWidth,
                           U32 bandRows, bool clipped, Pixel pixel) {
    const U32 q = d.turns;
    const std::vector<U32> xs = AxisMap(q & 1 ? h : w, r.width, d.xStart, d.xOutputStep, d.xSourceStep);
    const std::vector<U32> ys = AxisMap(q & 1 ? w : h, r.height, d.yStart, d.yOutputStep, d.ySourceStep);
    const S32 xmin = S32(r.clipRows >> 16), ymin = S32(r.clipRows & 0xFFFF);
    const S32 xmax = S32(r.clipSpans >> 16), ymax = S32(r.clipSpans & 0xFFFF);
    for (U32 o = 0; o < ys.size(); ++o)
        for (U32 k = 0; k < xs.size(); ++k) {
            const S32 X = r.x + S32(k), Y = r.y + S32(o);
            if (X < 0 || X >= S32(bandWidth) || Y >= S32(bandRows)) continue;
            if (clipped && (X < xmin || X >= xmax || Y < ymin || Y >= ymax)) continue;
            const U32 v = ys[o], u = xs[k];
            const U32 sx = q == 0 ? u : q == 1 ? w - 1 - v : q == 2 ? w - 1 - u : v;
            const U32 sy = q == 0 ? v : q == 1 ? u : q == 2 ? h - 1 - v : h - 1 - u;
            pixel(X, Y, sx, sy);
        }
}

}  // namespace testsupport
