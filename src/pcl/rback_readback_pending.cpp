// Stand-in until status readback is built: inquiries are not answered; ESC & r # F flushes the
// pages.
#include "band/sb_bandstore.hpp"
#include "base/pa_value.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/jpc_control.hpp"
#include "pcl/rback_readback.hpp"

void rback_Initial() {}
// 1 ejects the page when it holds marks and homes the cursor; every value then waits until the
// pages handed over are printed.
void rback_FlushAllPage() {
    if (pi__ValField.integer == 1) {
        if (sb_DataExist()) crp__FfPage();
        crp_HomeCAP();
    }
    jpc_WaitPagesPrinted();
}
void rback_LocationType() {}
void rback_LocationUnit() {}
void rback_InquireEntity() {}
void rback_FreeSpace() {}
void rback_Echo() {}
