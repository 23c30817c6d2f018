// HpglDb: the HP-GL/2 graphics state, one record laid out group by group (each group's owner in
// its heading), all zero before the first initialisation; and the HP-GL/2 fields of the print
// environment McVar, which macros save and restore with it.
//
// Units: user units (what commands give), plotter units (1/1016 inch), frame pixels (600-dpi
// device pixels from the picture frame's origin corner, y up, floats), page pixels (y down).
#pragma once
#include "base/mcvar.hpp"
#include "base/types.hpp"

inline constexpr int kScanParams = 25;

struct TY_HPGL_DB {
    // Command parameters (scanner).
    float db_scan_param[kScanParams];
    S16 db_paramNo;

    // Picture frame, plot size and page taken from PCL on entry (coordinate system, windows).
    float db_PaPF_X1, db_PaPF_Y1, db_PaPF_X2, db_PaPF_Y2;            // frame corners, page pixels
    S32 db_PaPF_fixX1, db_PaPF_fixY1, db_PaPF_fixX2, db_PaPF_fixY2;  // the same, 16.16
    float db_PaPf1X, db_PaPf1Y, db_PaPf2X, db_PaPf2Y;                // the same, whole sixteenths of a pixel
    float db_PaPlotSizeX, db_PaPlotSizeY;                            // inches along the page's x and y
    U16 db_paper_orient;                                             // PCL orientation 0 to 3
    float db_PaXmax, db_PaYmax;                                      // last pixel of the page + 0.51
    float db_PaLP_X1, db_PaLP_Y1, db_PaLP_X2, db_PaLP_Y2;            // logical page, page pixels
    float db_PaCAP_X, db_PaCAP_Y;                                    // the PCL cursor, page pixels
    float db_PF_width, db_PF_length;                                 // frame size, plotter units

    // Scaling points, user scaling, units (coordinate system).
    float db_ratioX, db_ratioY, db_widthRatio;  // frame size over plot size
    float db_Width_ratio, db_Length_ratio;      // pixels per plotter unit along the page's x, y
    U16 db_PFtoPlot_mode;                       // 0 plot-size ratios apply, 1 they do not
    U16 db_PF_mode;                             // 1 after IP with four values
    U16 db_RO_angle, db_ROwithOrient, db_ROnoIP;
    float db_pd1x, db_pd1y, db_pd2x, db_pd2y;  // default P1, P2, plotter units
    float db_pl1x, db_pl1y, db_pl2x, db_pl2y;  // current P1, P2, plotter units
    float db_pdlx, db_pdly;                    // P2 - P1, plotter units
    float db_p1x, db_p1y, db_p2x, db_p2y;      // P1, P2 in frame pixels
    float db_pdx, db_pdy;                      // P2 - P1, frame pixels
    float db_p1p2_Len, db_p1p2_DefLen;         // P1-P2 diagonal; frame diagonal
    U16 db_IP_type;                            // 0 default, 1 P1 given, 2 P1 and P2, 4 by IR
    U16 db_SC_flag;                            // 1 user scaling on
    U16 db_SC_type;                            // 0 anisotropic, 1 isotropic, 2 point factor, 3 off
    float db_u1x, db_u1y, db_u2x, db_u2y;      // user coordinates at P1 and P2
    float db_SC_xmin, db_SC_xmax, db_SC_ymin, db_SC_ymax;
    float db_SC_left, db_SC_bottom;  // isotropic placement, fractions
    float db_factx, db_facty;        // frame pixels per user unit
    float db_SC_length;

    // Pen position (coordinate system, moves).
    float db_cur[2];                   // the target point, frame pixels
    float db_cur_penx, db_cur_peny;    // frame pixels
    float db_cur_penUx, db_cur_penUy;  // user units
    float db_getx, db_gety;            // the user coordinate pair just read
    float db_l1x, db_l1y;              // the pen in page pixels across a rotation

    // Input window and clip windows (windows).
    U16 db_IW_type;  // 0 the picture frame, 1 plotter units, 2 user units
    float db_win_u1x, db_win_u1y, db_win_u2x, db_win_u2y;
    float db_win_p1x, db_win_p1y, db_win_p2x, db_win_p2y;
    float db_win_h1x, db_win_h1y, db_win_h2x, db_win_h2y;
    U16 db_IW_Hflag;
    float db_win_s1x, db_win_s1y, db_win_s2x, db_win_s2y;
    U16 db_IW_Sflag;
    float db_win_xmin, db_win_ymin, db_win_xmax, db_win_ymax;
    U16 db_IW_flag;
    float db_win2_xmin, db_win2_xmax, db_win2_ymin, db_win2_ymax;    // page pixels
    S16 db_win_Ixmin, db_win_Iymin, db_win_Ixmax, db_win_Iymax;      // max: one past the last pixel
    S32 db_win_Lxmin, db_win_Lymin, db_win_Lxmax, db_win_Lymax;      // 16.16
    S32 db_win_LLxmin, db_win_LLymin, db_win_LLxmax, db_win_LLymax;  // whole sixteenths
    S32 db_win_LDxmin, db_win_LDymin, db_win_LDxmax, db_win_LDymax;  // whole pixels
    float db_win1_xmin, db_win1_ymin, db_win1_xmax, db_win1_ymax;    // widened by the pen
    S32 db_win1_Lxmin, db_win1_Lymin, db_win1_Lxmax, db_win1_Lymax;
    S32 db_win1_LCxmin, db_win1_LCymin, db_win1_LCxmax, db_win1_LCymax;  // twelfths of a pixel

    // Pens and widths (pens).
    float db_pen_width;   // the current pen's half width, pixels
    S32 db_pen_fixwidth;  // the same, 16.16; 0 draws one-pixel lines
    float db_pen0_width, db_pen1_width;
    U16 db_WU_type;

    // Line type and line attributes (pens, dashes).
    U16 db_LA_typeTag;  // 1 thin lines, 0 line attributes apply
    float db_LT_patLength;
    U16 db_LT_lenMode, db_LT_noType, db_LT_reinit;
    U16 db_LT_closePath, db_LT_GpmDash, db_LT_GpmDashTag;

    // Stroke and clip working state (stroke engine).
    U16 db_closePath, db_clip_check, db_RoundJoinTag;
    U16 db_clip_code1, db_clip_code2;
    float db_rx1, db_ry1, db_rx2, db_ry2;  // a clipped segment's ends
    S16 db_joinTag;
    float db_RefreshRoundWidth;

    // Fill type, screened vectors, anchor corner, pattern offsets (fill types). Pattern ids are the
    // print model's: 0-6 shadings, 7-12 cross-hatches, 13 black, 14 white.
    U16 db_FT_type;  // 0 white, 1 solid, 3 hatch, 4 cross-hatch, 10 shading, 11 RF, 21 PCL hatch, 22 PCL user
    U16 db_FT_SC_Hflag, db_FT_SC_CHflag, db_FT_Hrotate, db_FT_CHrotate, db_FT_CF_type;
    float db_FT_Hspacing, db_FT_CHspacing;    // pixels
    float db_FT_HspaceRat, db_FT_CHspaceRat;  // the command's spacing (0: 1 % of the P1-P2 diagonal)
    float db_FT_Htheta, db_FT_CHtheta;        // degrees
    float db_FT_spacing, db_FT_theta;         // of the hatch being drawn
    U16 db_FT_rotate;
    U16 db_FT_SPindex, db_FT_PCLindex, db_FT_RF_index, db_FT_pclRF_index, db_FT_RFtag, db_FT_pclRFtag;
    U16 db_FT_patIndex, db_FT_patNum;  // as selected; as used (turned, or the RF number)
    S32 db_FT_PtnXoffset, db_FT_PtnYoffset;
    S32 db_PtnXoffset, db_PtnYoffset;  // in force for the mark being drawn
    U16 db_SV_type;     // 0 or 1 the pen flag (solid), 10, 11, 21, 22 as for the fill type
    U16 db_SV_patType;  // 1 while a screen is set
    U16 db_SV_SPindex, db_SV_PCLindex, db_SV_RF_index, db_SV_pclRF_index, db_SV_RFtag, db_SV_pclRFtag;
    U16 db_SV_patIndex, db_SV_patNum;
    S32 db_SV_PtnXoffset, db_SV_PtnYoffset;
    U16 db_AC_type;             // 0 default, 1 plotter units, 2 user units, 3 fixed on the page
    float db_AC_ux, db_AC_uy;   // as given
    float db_AC_lx, db_AC_ly;   // frame pixels
    float db_PaAC_lx, db_PaAC_ly;  // page pixels
    S16 db_PaACx, db_PaACy;     // the anchor pixel

    // Polygon mode and fill mode (vertex path).
    U16 db_PM_mode, db_PM_close, db_PM_tbloverflow, db_PM_VTOverFlow;
    U16 db_FP_closeTag, db_Gpm_ReqAddEdgeTag;
    U16 db_PM_EtTag;  // the buffer holds a closed path EP and FP may use
    U16 db_FP_mode;   // 1 odd-even, 0 non-zero winding
};

inline TY_HPGL_DB HpglDb = {};

// The last column and row of the clipped window, on both output paths: its maximum is one past them.
inline S32 LastWindowColumn() { return S32(HpglDb.db_win_Ixmax) - 1; }
inline S32 LastWindowRow() { return S32(HpglDb.db_win_Iymax) - 1; }

// HP-GL/2 fields of McVar, by byte position in the record.
inline constexpr int kMcTransparencyMode = 338;  // 16-bit: 1 transparent, 0 opaque (fill types)
inline constexpr int kMcPlotRelative = 344;      // 16-bit: 0 absolute, 1 relative (moves)
inline constexpr int kMcPenDown = 346;           // 8-bit: 1 down (moves)
inline constexpr int kMcPenSelected = 348;       // 16-bit: 1 when a pen other than 0 is selected

inline U16& McHpgl16(int byte) { return McVar.hpglState[(byte - kMcTransparencyMode) / 2]; }
inline U8& McHpgl8(int byte) { return reinterpret_cast<U8*>(McVar.hpglState)[byte - kMcTransparencyMode]; }
// The label terminator (byte 708) and its mode (byte 706: 0 printed, 1 not).
inline U16& McLabelTerminator() { return McVar.labelTerminator[1]; }
inline U16& McLabelTerminatorMode() { return McVar.labelTerminator[0]; }
