// Stand-alone page files: with "-output-port" BMP or RAW every page is written to files in the
// output folder instead of going to the host.
//
// Display-list pages (1-bit planes) become one BMP file (1 bit per pixel, or a 4-bit merge of the
// four planes of a colour page) or four RAW plane files; object-list pages (grey or colour bands)
// are written band by band into one BMP or RAW file. Every BMP file is stored bottom row first,
// as the format expects, so that it shows the page upright.
//
// A page file that cannot be opened or written ends the job: the failure is reported on standard
// error, the job is marked as failed and the job loop is left as for a cancel.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "base/page_control.hpp"
#include "base/types.hpp"
#include "host/page_handover.hpp"

struct TobmpState {
    // A page file, closed when dropped.
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<FILE, FileCloser>;
    // Object-list page being written.
    struct ObjectPage {
        std::string path;
        U32 colour = 0, width = 0, lines = 0;
        size_t bufferBytes = 0;
        size_t position = 0;  // write position in the BMP page buffer, moving towards its start
    };

    // 1 once a page file could not be opened or written: the process then exits with status 1.
    U8 ub_page_file_error = 0;
    U32 gul_band_size = 0;  // bytes of one band of an object-list page (2 or 4 bytes a pixel)

    // Module-private
    FILE* fp_raw_file = nullptr;
    FILE* fp_bmp_file = nullptr;
    U8* gpub_tmp_dst = nullptr;  // the BMP page buffer
    ObjectPage g_object = {};
    File g_rawFile = {}, g_bmpFile = {};
};
inline TobmpState Tobmp;

// Page file names: with "-output-path" the output folder and the base name of the prefix, else
// the prefix whole (by default the print file's path); then "_" and the page number in three
// digits.
std::string Warp_PageFileBase(U32 pageNumber);

// Display-list pages. planes: cyan, magenta, yellow, black (only black on a mono page).
void Warp_OutputFile(U8* const planes[kPlaneCount], const PageImageInfo& info);
void Warp_Bitmap(const U8* black, U32 width, U32 lines, const std::string& path);
// The 1-bit rows of a page given band by band (bandRows rows each, (width + 7) / 8 bytes a row;
// nullptr for a blank band) written as a BMP file; lines need not fill the last band. False when
// the file could not be opened or written, with errno saying why and `what` what failed
// ("opened" or "written"); the caller then ends the job through Warp_PageFileFailed.
bool Warp_WriteBitmapBands(const U8* const bands[], U32 bandRows, U32 width, U32 lines, const std::string& path,
                           const char** what);
// A page file that cannot be opened or written ends the job as failed (errno says why).
[[noreturn]] void Warp_PageFileFailed(const std::string& path, const char* what);
void Raw2BmpFunc(U8* const planes[kPlaneCount], U32 width, U32 lines, const std::string& path);
void Warp_Raw(U8* const planes[kPlaneCount], const PageImageInfo& info, const std::string& base);
// The rows of the 4-bit merge, bottom row first.
void WriteMergeCMYK(FILE* file, U8* const planes[kPlaneCount], U32 width, U32 lines);

// Object-list pages. A band given as nullptr is blank (white).
void Warp_RawFile_Open(U32 colour, U32 width, U32 lines);
void Warp_BmpFile_Open(U32 colour, U32 width, U32 lines);
void Warp_RawFile_Close();
void Wrap_BmpFile_Close();
void Warp_GrayRawFile_Write(const U8* band, U32 bytes);
void Warp_RGBRawFile_Write(const U8* band, U32 bytes);
void Warp_GRAYBMP_Write(const U8* band, U32 width, U32 bytes);
void Warp_RGBBMP_Write(const U8* band, U32 width, U32 bytes);

// BMP headers (14-byte file header and 40-byte information header) with their palettes.
void InitBmpHeader(FILE* file, U32 width, U32 lines);    // mono, 1 bit
void InitBmp16Header(FILE* file, U32 width, U32 lines);  // merged CMYK, 4 bits
void InitBmp8Header(FILE* file, U32 width, U32 lines);   // grey, 8 bits
void InitBmp24Header(FILE* file, U32 width, U32 lines);  // colour, 24 bits
