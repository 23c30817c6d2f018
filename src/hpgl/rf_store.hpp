// The raster-fill pattern store of HP-GL/2 (RF), with the turned copies that pages still use.
#pragma once

// Page release: frees the turned copies no unprinted page uses.
void cpi_rlsRFpage();
