// Job and page control commands.
#include "pcl/jpc_control.hpp"

#include "pcl/crp_mcvar.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_pending.hpp"

void InitDuplexVar() {
    ulDuplexMode = 255;
    ulDuplexSide = 255;
    ulPaperSource = 255;
    ulOutbinTray = 255;
}

// McVar.paperCode is passed back unchanged, so only the orientation differs; the page set-up runs
// before cx_SetPage.
void jpc_SetPaperLand(U32 orientation) {
    crp__SetupLP(McVar.paperCode, orientation);
    fm_ChangePclDir();
    cx_SetPage();
}
