// Rectangles, wedges and Bezier curves: EA, ER (edged rectangles), RA, RR, RQ (filled
// rectangles), EW, WG (edged and filled wedges) and BZ, BR (cubic curves). Every rectangle and
// wedge also leaves its outline in the vertex path, so that EP or FP acts on it; none of them runs
// in polygon mode, where the curves become vertices.
#pragma once

// Steps of a Bezier curve whose control box is width by height user units.
float GetInterval(float width, float height);

void cpg_EA_cmd();
void cpg_ER_cmd();
void cpg_RA_cmd();
void cpg_RR_cmd();
void cpi_RQ_cmd();
void cpg_EW_cmd();
void cpg_WG_cmd();
void cpg_BZ_cmd();
void cpg_BR_cmd();
