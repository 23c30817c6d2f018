#pragma once
// A growing ROM image with the block helpers of the builder.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/fontrom_layout.hpp"

namespace fontrom {

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RomImage {
public:
    uint32_t Size() const { return uint32_t(bytes_.size()); }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    uint8_t* At(uint32_t offset) { return bytes_.data() + offset; }

    void Align(uint32_t n) { bytes_.resize((bytes_.size() + n - 1) / n * n); }
    void Append(const std::vector<uint8_t>& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

    // Appends a block whose data is `data`; returns the block's offset.
    uint32_t AddBlock(uint32_t tag, const std::vector<uint8_t>& data) {
        Align(4);
        const uint32_t start = Size();
        bytes_.resize(start + kBlockHeader);
        PutLe32(At(start), tag);
        PutLe32(At(start + 4), uint32_t(kBlockHeader + data.size()));
        Append(data);
        return start;
    }

    // Appends a block of `tag` that ends exactly where a block whose data starts at `dataStart`
    // begins, so that the next block's data lands on `dataStart`.
    void FillTo(uint32_t dataStart, uint32_t tag = kTagFiller) {
        Align(4);
        const uint32_t here = Size();
        if (dataStart < here + 2 * kBlockHeader || (dataStart & 3) != 0)
            throw BuildError("fixed ROM offset " + std::to_string(dataStart) + " already passed (at " +
                             std::to_string(here) + ")");
        AddBlock(tag, std::vector<uint8_t>(dataStart - kBlockHeader - here - kBlockHeader));
    }

private:
    std::vector<uint8_t> bytes_;
};

inline void PutBytes(std::vector<uint8_t>& v, uint32_t at, const void* src, size_t n) {
    if (v.size() < at + n) v.resize(at + n);
    std::memcpy(v.data() + at, src, n);
}

}  // namespace fontrom
