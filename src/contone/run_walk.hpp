// Scan-run streams: reading the coded runs, and drawing them into a band of either format, each run
// a one-row pattern image of the image engine (tile by page position, clip, code, tag).
#pragma once
#include <algorithm>

#include "base/types.hpp"
#include "contone/image_engine.hpp"
#include "contone/object_clip.hpp"

// Reads the run stream: the first run at fixed places, then a flag byte and the values it
// announces for each further run. The walk ends at the stream's length, also when a value
// would reach past it.
class RunReader {
public:
    RunReader(const U8* stream, U32 length) : s_(stream), length_(length) {}
    bool First() {
        if (length_ < 7) return false;
        x0_ = Get_U16(s_ + 1);
        x1_ = Get_U16(s_ + 3);
        y_ = Get_U16(s_ + 5);
        at_ = 7;
        return true;
    }
    bool Next() {
        if (at_ >= length_) return false;
        const U8 flag = s_[at_++];
        return Step(flag, 0x40, 0x80, x0_) && Step(flag, 0x10, 0x20, x1_) && Step(flag, 0x04, 0x08, y_);
    }
    S16 x0() const { return S16(x0_); }
    S16 x1() const { return S16(x1_); }
    S16 y() const { return S16(y_); }

private:
    bool Step(U8 flag, U8 plusOne, U8 given, U16& value) {
        if (flag & plusOne) ++value;
        if (flag & given) {
            if (at_ + 2 > length_) return false;
            value = Get_U16(s_ + at_);
            at_ += 2;
        }
        return true;
    }
    const U8* s_;
    U32 length_, at_ = 0;
    U16 x0_ = 0, x1_ = 0, y_ = 0;
};

// Where and how the runs of one object are drawn.
struct RunWalk {
    U8* band = nullptr;
    U32 bytesPerRow = 0, bandHeight = 0;
    const U8* tile = nullptr;  // a 1 x 1 tile for a solid fill
    U32 tileWidth = 1, tileHeight = 1, phaseX = 0, phaseY = 0;
    image_engine::TileFormat tileFormat = image_engine::TileFormat::kGrey;
    U8 rop = 0, tag = 0;
    bool destinationMask = false;
};

// Every run of the stream on a row at or below the page's top, cut to the band's columns and to
// what the clip lets through; rows lie at y mod band height.
template <image_engine::BandFormat B>
void WalkRunStream(const RunWalk& w, const U8* stream, U32 streamLength, const ClipWindow& clip) {
    if (w.bandHeight == 0 || w.tileWidth == 0 || w.tileHeight == 0 || w.tile == nullptr) return;
    const S32 bandWidth = S32(w.bytesPerRow / image_engine::Pixels<B>::kBytes);
    image_engine::Job j;
    j.band = w.band;
    j.bytesPerRow = w.bytesPerRow;
    j.bandHeight = w.bandHeight;
    j.clip = clip;
    j.tile = w.tile;
    j.tileWidth = w.tileWidth;
    j.tileHeight = w.tileHeight;
    j.tileFormat = w.tileFormat;
    j.rop = w.rop;
    j.tag = w.tag;
    j.destinationMask = w.destinationMask;
    j.place.outputHeight = 1;
    RunReader runs(stream, streamLength);
    for (bool more = runs.First(); more; more = runs.Next()) {
        const S32 y = runs.y(), x0 = std::max<S32>(runs.x0(), 0), x1 = std::min<S32>(runs.x1(), bandWidth);
        if (y < 0 || x1 <= x0) continue;
        j.x = x0;
        j.bandRow = U32(y % S32(w.bandHeight));
        j.pageRow = y;
        j.place.outputWidth = U32(x1 - x0);
        j.phaseX = w.phaseX + U32(x0);  // the tile by page position
        j.phaseY = w.phaseY + U32(y);
        image_engine::DrawAnyCode<B, image_engine::Source::kNone>(j);
    }
}
