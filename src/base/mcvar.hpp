// The print environment: every PCL setting that a macro call or an overlay saves and restores
// whole. One fixed record of 364 16-bit words; each module initialises and owns its own fields.
//
// Units: positions, margins, HMI and VMI in 1/7200 inch ("units"); page tables, offsets and
// rectangle sizes in 600-dpi dots (one dot is 12 units).
#pragma once
#include <cstddef>

#include "base/font_selection.hpp"
#include "base/types.hpp"

inline constexpr int mcEnvNWords = 364;
inline constexpr int kHpglStateWords = 179;

struct TY_MCVAR {
    U32 srcTransparency;    // 0 transparent, 1 opaque                       (print model)
    U32 ptnTransparency;    // 0 transparent, 1 opaque                       (print model)
    U16 patternId;          // pattern of text, underline and rectangles     (print model)
    U16 areaFillId;         // value of the last area-fill-id command        (print model)
    S32 underlineDistance;  // floating underline below the baseline, units  (fonts)
    U32 underlineMode;      // 0 off, 1 fixed, 2 floating                    (cursor)
    U32 paperCode;          // row of the paper tables                       (page model)
    S16 printableWidth;     // printable area of the physical page, dots; every mark is
    S16 printableHeight;    //   clipped to it (stored unsigned, read signed)
    U32 orientation;        // 0 portrait, 1 landscape, 2 reverse portrait, 3 reverse landscape
    S16 lpXOffset;          // logical page corner on the physical page, dots
    S16 lpYOffset;
    S16 lpWidth;         // logical page in the frame of its orientation, dots
    S16 lpHeight;        //   (stored unsigned, read signed)
    S16 topOffset;       // registration added to every mark's physical y, dots
    S16 leftOffset;      // registration added to every mark's physical x, dots
    U32 printDirection;  // 0, 1, 2, 3 for 0, 90, 180, 270 degrees
    S16 dirWidth;        // logical page in the frame of the print direction, dots
    S16 dirHeight;
    S32 topMargin;                // units from the top of the direction frame
    S32 textBottom;               // lowest baseline of the text area, units
    S32 leftMargin;               // units
    S32 rightMargin;              // units
    S32 firstBaseline;            // top margin + three-quarter VMI, units
    U16 perfSkip;                 // perforation skip: 1 on, 0 off                 (job control)
    S32 hmi;                      // units per column                              (job control, fonts)
    S32 vmi;                      // units per line
    S32 vmi3q;                    // VMI x 9 / 12, truncated
    S32 cellWidth;                // cell width of the current font, units         (fonts)
    U16 crToCrLf;                 // 1: CR also feeds a line
    U16 lfFfWithCr;               // 1: LF and FF also return the carriage
    U16 eolWrap;                  // 1: end-of-line wrap on
    U16 copies;                   // 1 .. 32767                                    (job control)
    FontSelection fontSel[4];     // PCL primary, secondary, HP-GL/2 standard, alternate (fonts)
    U16 activeSlot;               // 0 primary, 1 secondary                        (fonts)
    FontSlotState activeFont[4];  // the font chosen for each slot                 (fonts)
    U16 fontId;                   // value of the font-ID command                  (fonts)
    U16 charCode;                 // value of the character-code command           (fonts)
    S32 lastHeight[4];            // height last selected per slot; negated: recompute (fonts)
    U16 rasterActive;             // 1 while raster graphics is started            (raster)
    U16 rasterWidth;              // source raster size, 65535 when not given      (raster)
    U16 rasterHeight;
    U32 rasterPresentation;  //                                               (raster)
    U16 rasterLeftMargin;    //                                               (raster)
    U32 compressionMethod;   //                                               (raster)
    U16 macroId;             // current macro ID                              (macros)
    U16 spare[2];            // the painted rectangle's size, written by the painter; no reader
    U16 rectWidth;           // rectangle size, dots                          (rectangle fill)
    U16 rectHeight;
    U16 fillPattern;                 // pattern id worked out for the rectangle       (rectangle fill)
    U32 rasterScale;                 // 600 / raster resolution                       (raster)
    U16 unitOfMeasure;               // PCL units per inch
    U16 hpglState[kHpglStateWords];  // pens, label fonts, label direction, sizes (HP-GL/2)
    U16 pixelPlacement;              //                                               (print model)
    U8 mergeControl;                 // HP-GL/2 merge flag                            (HP-GL/2)
    U16 rop3;                        // PCL raster operation                          (print model)
    U16 hpglRop3;                    //                                               (print model)
    U16 colorMode;                   // 1 after a colour-mode, CID or palette command (colour)
    U16 labelTerminator[2];          // HP-GL/2 label terminator and its mode         (HP-GL/2)
    U32 pictureFrameWidth;           // 1/7200 inch                                   (context exchange)
    U32 pictureFrameHeight;
    U32 anchorX;  // picture frame anchor, logical-page units      (context exchange)
    U32 anchorY;
};
static_assert(sizeof(TY_MCVAR) == mcEnvNWords * 2, "the print environment is 364 words");
static_assert(offsetof(TY_MCVAR, perfSkip) == 72 && offsetof(TY_MCVAR, hmi) == 76);
static_assert(offsetof(TY_MCVAR, fontSel) == 100 && offsetof(TY_MCVAR, activeFont) == 216);
static_assert(offsetof(TY_MCVAR, rasterActive) == 300 && offsetof(TY_MCVAR, compressionMethod) == 316);
static_assert(offsetof(TY_MCVAR, unitOfMeasure) == 336 && offsetof(TY_MCVAR, hpglState) == 338);
static_assert(offsetof(TY_MCVAR, colorMode) == 704 && offsetof(TY_MCVAR, pictureFrameWidth) == 712);

// The default unit of measure (PCL units per inch) and the most copies a page can ask for.
inline constexpr U16 kDefaultUnitOfMeasure = 300;
inline constexpr U16 kMaxCopies = 32767;

// The one print environment of the job.
inline TY_MCVAR McVar = {};
