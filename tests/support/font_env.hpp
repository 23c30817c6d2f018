// A font environment for unit tests of the font layer: a font ROM image (the one the build makes,
// or any bytes) loaded into the job arena as the platform loads it, a job record, and the font
// layer's power-up as the job entry runs it (ROM address and script checks, the user exception
// list, the font table and the default font).
#pragma once
#include <vector>

#include "base/types.hpp"
#include "support/kc_script.hpp"

namespace testsupport {

// The ROM that the build writes (read once).
const std::vector<U8>& BuiltFontRom();

// Powers the font layer up on the ROM of the build inside the current kernel-call double and
// arena (a page environment's, or an in-process job's set-up), as the job entry does it.
void PowerUpFonts();

// Job record bytes to set before the power-up: {position, value}; u16 fields as two entries.
struct UevByteSetting {
    int position;
    U8 value;
};

class FontEnv {
    KcScript kc_;

public:
    explicit FontEnv(const std::vector<U8>& rom = BuiltFontRom(), std::vector<UevByteSetting> uev = {});
    KcScript& Kc() { return kc_; }
};

}  // namespace testsupport
