// Page assembly: band images and the orders a band still holds become the black plane.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/mm_memory.hpp"
#include "base/types.hpp"
#include "pcl/crp_eject.hpp"
#include "support/page_env.hpp"
#include "support/page_images.hpp"

namespace {

using testsupport::CountInk;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::PageEnv;

void Black(S32 x, S32 y, S32 w, S32 h) {
    dl_SET_BOOL_D(255, y / 128, (y + h - 1) / 128);
    Blt2bb_d(x, y, w, h);
}

TEST(PageAssembly, EarlyImageAndRemainingOrdersBothReachThePlane) {
    PageEnv env;
    Black(10, 10, 20, 20);  // band 0, executed early below
    PreRender(0);
    Black(100, 10, 20, 20);   // band 0 again: a new list drawn over the stored image
    Black(300, 300, 10, 10);  // band 2: only orders
    MmMemory.CheckOverflow = 1;  // as after a memory shortage: the page end executes nothing
    crp__EndPage();
    ASSERT_EQ(env.pages().size(), 1u);
    const auto& plane = env.pages()[0].black;
    EXPECT_EQ(plane.width, 4928);
    EXPECT_EQ(plane.height, 6400);
    EXPECT_EQ(CountInk(plane, {10, 10, 29, 29}), 400u);
    EXPECT_EQ(CountInk(plane, {100, 10, 119, 29}), 400u);
    EXPECT_EQ(CountInk(plane, {300, 300, 309, 309}), 100u);
    EXPECT_EQ(CountInk(plane, {0, 0, 4927, 6399}), 900u);  // every other band white
    EXPECT_EQ(env.pages()[0].drawnBands, (std::vector<U32>{0, 2}));
}

// Assembly clears what it does not draw, unless it is told the plane is clear already (a new data
// block): then a band without an image is left as it is, and a stored image is copied whole.
TEST(PageAssembly, BandsWithoutImagesAreClearedUnlessThePlaneIsClearAlready) {
    const struct {
        U8 fill;
        bool clear;
        size_t ink;  // black pixels on the page
    } cases[] = {
        {0xFF, false, 400},                    // whatever the plane held goes
        {0x00, true, 400},                     // a clear plane stays clear
        {0xFF, true, 4928u * 128 * 49 + 400},  // told wrongly: the 49 blank bands keep their bytes
    };
    for (const auto& c : cases) {
        PageEnv env({.planeFill = c.fill, .planesClear = c.clear});
        Black(10, 10, 20, 20);
        PreRender(0);  // band 0 has a stored image
        crp__EndPage();
        ASSERT_EQ(env.pages().size(), 1u);
        const auto& plane = env.pages()[0].black;
        EXPECT_EQ(CountInk(plane, {0, 0, 4927, 127}), 400u) << int(c.fill) << c.clear;
        EXPECT_EQ(CountInk(plane, {0, 0, 4927, 6399}), c.ink) << int(c.fill) << c.clear;
        // Only band 0 was drawn in: a caller keeping its planes clear clears only that band.
        EXPECT_EQ(env.pages()[0].drawnBands, std::vector<U32>{0}) << int(c.fill) << c.clear;
    }
}

TEST(PageAssembly, EveryBandIsReleasedWithThePage) {
    PageEnv env;
    Black(0, 0, 100, 1000);
    crp__EndPage();
    const size_t after = ar_InUse();
    Black(0, 0, 100, 1000);
    crp__EndPage();
    EXPECT_EQ(ar_InUse(), after);  // the second page took and gave back the same memory
    ASSERT_EQ(env.pages().size(), 2u);
    EXPECT_EQ(FindInkBox(env.pages()[1].black), (InkBox{0, 0, 99, 999}));
}

}  // namespace
