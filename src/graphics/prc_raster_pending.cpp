// Stand-in until raster graphics is built: rows are read and dropped; raster graphics starts and
// ends.
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "graphics/prc_raster.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"

void prc_Initial() {}
void prb_Initial() {}
void prc_McReset() {}
void prc_McRestore() {}
void prb_SetPage() {}
void prb_Paint() {}
void prb_BlkRasterRls_band(void*, U32) {}
void prb_BlkRasterRls(void*) {}

void prc_CmdRasCompress() {}
void prc_CmdTxferRasterData() { pi__GetS(0, nullptr, pa_PayloadCount(kEntryTxferRasterData)); }
void prc_CmdRasterYOffset() {}
void prc_CmdStartRaster() {}
void prc_CmdEndRaster() {
    McVar.rasterActive = 0;
    u8IsTxferRaster = 0;
}
void prc_CmdRasPresent() {}
void prc_CmdRasWidth() {}
void prc_CmdRasHeight() {}
void prc_CmdEndRasterWithReset() {}
void prc_CmdRasResolution() {}
