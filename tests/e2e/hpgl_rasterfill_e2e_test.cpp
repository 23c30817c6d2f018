// HP-GL/2 raster fills on the page: FT 11 repeats the RF pattern turned with the page, bit for
// bit, at the anchor corner's phase; SV 2 screens strokes with it. Every case is a page of one
// job, compared with the same marks in black.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/page_images.hpp"

namespace {

using testsupport::BitImage;
using testsupport::FindInkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;

const std::string kEsc = "\x1b";

// 5 x 3 pixels without symmetry, rows 11000, 00101, 10011.
constexpr int kW = 5, kH = 3;
const char kPattern[] = "110000010110011";
const std::string kRF = "RF1,5,3,1,1,0,0,0,0,0,1,0,1,1,0,0,1,1;";
bool Source(int x, int y) { return kPattern[y * kW + x] == '1'; }

// The pattern turned as the page: (x, y) of the turned tile of width tw and height th.
bool Turned(int angle, int x, int y) {
    switch (angle) {
        case 90: return Source(kW - 1 - y, x);
        case 180: return Source(kW - 1 - x, kH - 1 - y);
        case 270: return Source(y, kH - 1 - x);
        default: return Source(x, y);
    }
}

const std::string kSquare = "PA1000,1000;PM0;PD2000,1000,2000,2000,1000,2000,1000,1000;PM2;FP;";
const std::string kStroke = "PW2;PU2500,1000;PD3500,2500;PU;";

std::vector<BitImage> Plot(const std::vector<std::string>& pages) {
    std::string pcl = kEsc + "E";
    for (const std::string& p : pages) pcl += kEsc + "%0B" + p + kEsc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl});
    EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
    EXPECT_EQ(job.pages.size(), pages.size());
    return {job.pages.begin(), job.pages.end()};
}

// Pixels where `page` differs from `mask` screened by the turned tile at phase (px, py): page
// pixel (x, y) takes tile pixel ((x - px) mod w, (y - py) mod h). `limit` stops the count early.
size_t Mismatches(const BitImage& page, const BitImage& mask, int angle, int px, int py, size_t limit = SIZE_MAX) {
    const bool quarter = angle == 90 || angle == 270;
    const int tw = quarter ? kH : kW, th = quarter ? kW : kH;
    const auto box = FindInkBox(mask);
    if (!box) return SIZE_MAX;
    size_t bad = 0;
    for (int y = box->y0; y <= box->y1 && bad < limit; ++y)
        for (int x = box->x0; x <= box->x1; ++x) {
            const int u = ((x - px) % tw + tw) % tw, v = ((y - py) % th + th) % th;
            bad += page.at(x, y) != (mask.at(x, y) && Turned(angle, u, v));
        }
    const auto ink = FindInkBox(page);
    if (ink && (ink->x0 < box->x0 || ink->y0 < box->y0 || ink->x1 > box->x1 || ink->y1 > box->y1)) ++bad;
    return bad;
}

// Some phase at which the page is the screened mask.
bool SomePhase(const BitImage& page, const BitImage& mask, int angle) {
    for (int py = 0; py < kW; ++py)
        for (int px = 0; px < kW; ++px)
            if (Mismatches(page, mask, angle, px, py, 1) == 0) return true;
    return false;
}

TEST(HpglRasterFillE2E, FillsCarryTheTurnedTileAtTheAnchorsPhase) {
    const std::vector<BitImage> p = Plot({
        "IN;SP1;" + kSquare + kStroke,                               // 0
        "IN;SP1;" + kRF + "FT11,1;" + kSquare + "SV2,1;" + kStroke,  // 1
        "IN;RO90;SP1;" + kSquare,                                    // 2
        "IN;RO90;SP1;" + kRF + "FT11,1;" + kSquare,                  // 3
        "IN;RO270;SP1;" + kSquare,                                   // 4
        "IN;RO270;SP1;" + kRF + "FT11,1;" + kSquare,                 // 5
        "IN;SP1;" + kSquare,                                         // 6
        "IN;SP1;FT11,1;" + kRF + kSquare,                            // 7: RF after FT 11
    });
    ASSERT_EQ(p.size(), 8u);
    // Upright, the anchor is the frame's corner: page pixel (50, 6200) of the Letter frame.
    EXPECT_EQ(Mismatches(p[1], p[0], 0, 50, 6200), 0u);
    EXPECT_EQ(Mismatches(p[7], p[6], 0, 50, 6200), 0u);
    EXPECT_TRUE(SomePhase(p[3], p[2], 90));
    EXPECT_TRUE(SomePhase(p[5], p[4], 270));
}

}  // namespace
