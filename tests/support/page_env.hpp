// A page environment for unit tests of the page model, the cursor and the page end: a job
// record, a kernel-call table double (paper support, page geometry, feed orientation, page
// check-in, block memory) and a fresh power-up of the cursor and page model.
#pragma once
#include <vector>

#include "base/types.hpp"
#include "support/kc_double.hpp"
#include "support/page_images.hpp"

namespace testsupport {

struct PageEnvOptions {
    U8 paper = 0;         // job record byte 0
    U8 orientation = 0;   // job record byte 32
    U8 formLines = 64;    // job record byte 43
    U8 feedLongEdge = 0;  // what the platform reports for the feed orientation
    U16 customShortMm = 0;
    U16 customLongMm = 0;
    U8 wideA4 = 0;
    U8 autoCr = 0;
    // How the check-in assembles the plane: the byte it holds before, and whether the assembly
    // is told it is all 0 already.
    U8 planeFill = 0;
    bool planesClear = false;
};

// A page handed over through the page check-in slot, as the page end filled it, with its black
// plane assembled as the page hand-over does.
struct CheckedInPage {
    U32 pageFlags, paperCode, copies, collatedCopies, customWidth, customHeight;
    S32 printableWidth, printableHeight;
    U32 bandWidth, bandHeight, bandCount;
    U8 orientation;
    BitImage black;
    std::vector<U32> drawnBands;  // the bands the assembly reported drawn (an image or orders)
};

class PageEnv {
    KcDouble kc_;

public:
    explicit PageEnv(const PageEnvOptions& options = {});
    ~PageEnv();
    // Pages checked in since the environment was made.
    const std::vector<CheckedInPage>& pages() const;
    // Papers the platform refuses (replaced by the job's paper).
    static void RefusePaper(U32 paper);
};

// Sets the command value the next handler reads.
void SetValue(U16 integer, U16 fraction = 0, U32 sign = 0);
// Runs a handler with a value.
template <class F>
void RunCmd(F handler, U16 integer, U16 fraction = 0, U32 sign = 0) {
    SetValue(integer, fraction, sign);
    handler();
}

}  // namespace testsupport
