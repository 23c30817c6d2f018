// In-process PCL jobs for tests of the PCL core: the bytes run through the parser (and the HP-GL/2
// stand-in) as in-memory job data over a page environment, and the pages come back as images.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/page_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"  // the commands its callers write jobs with

namespace testsupport {

inline constexpr PageEnvOptions kSmallPaper = {.paper = 21, .customShortMm = 65, .customLongMm = 65};

struct PclJobResult {
    std::vector<BitImage> pages;
    std::vector<U32> copies;  // of each page
    std::string readback;     // status readback text sent back to the host
    int endCode = 0;
};

// Powers the interpreter on over a fresh page environment, calls setUp (when given), runs the
// bytes to their end and ejects the last page when it holds marks. The interpreter's state (its
// arena included) is left as the job left it until the next run; the page environment is gone.
// Unless options say otherwise, the paper is a small custom size (65 x 65 mm) that keeps pages quick.
PclJobResult RunPclJob(const std::string& bytes, const std::function<void()>& setUp = {},
                       const PageEnvOptions& options = kSmallPaper);

}  // namespace testsupport
