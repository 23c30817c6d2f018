// The jobs behind the fuzz targets: each input runs one whole job from power-up in this process.
// Before it every module's state goes back to its power-on value and the arena to the mark behind
// the kept font ROM (its memory zero again, the ROM's pages as in the file), so that every input
// runs as if it were the first. The same functions run the seed corpora and the kept
// findings in the normal test suite.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Once per process, before the first input: the font ROM that the jobs of every target but the
// font ROM target run with (nullptr or a missing file: they run without resident fonts).
void Fuzz_Setup(const char* referenceRom);

// What a job left behind, for telling whether an input ran as it runs first: a digest of every
// page it rendered stand-alone (the page's information and every plane), the pages checked in,
// and the arena's bytes still in use at the job's end, before the restore.
struct FuzzJobTrace {
    std::vector<uint64_t> pages;
    uint32_t pagesCheckedIn = 0;
    size_t arenaInUse = 0;
};
// The trace the following jobs fill (each job clears it first); nullptr: none kept.
void Fuzz_Trace(FuzzJobTrace* trace);

// A whole print job, stand-alone: the input is the print file (PJL header and all); every page is
// rendered and dropped.
int Fuzz_PclJob(const uint8_t* data, size_t size);

// The job configuration file: the input is its XML text, read as start-up reads it (once for the
// monochrome path and once for the image enhancer's), then a small fixed job runs with it.
int Fuzz_JobRecord(const uint8_t* data, size_t size);

// The host's side of a job on the host channel. The input is the host's reply text up to its
// first NUL byte (what the host writes on the program's standard input: data sizes, page
// acknowledgements, feed orientations, cancels, anything) and, behind that NUL, the bytes of the
// input data block that every data reply reads. Pages go through shared-memory blocks as they do
// for a real host.
int Fuzz_HostReplies(const uint8_t* data, size_t size);

// The font ROM image: the input is the whole image, or, when it starts with the four bytes
// "ROM+", a patch of the reference ROM: a little-endian 32-bit offset, then the bytes written
// there (cut at the image's end). A small fixed job with text and HP-GL/2 labels runs with it.
int Fuzz_FontRom(const uint8_t* data, size_t size);

// Soft-font downloads: the input is a list of commands, each a kind byte, an argument byte, a
// big-endian 16-bit length and that many payload bytes (the last one takes what is left). Kind
// modulo 6: 0 a font header under font ID argument % 4, 1 a character under code argument, 2 a
// symbol-set definition under the ID its bytes 2-3 name (an odd argument: the next ID), 3 font
// control argument % 8, 4 symbol-set control argument % 8, 5 a continuation block (format 4 for an
// even argument, else 15) with the payload. Then text prints in every font ID and in the last
// symbol set, in the four print directions.
int Fuzz_SoftFont(const uint8_t* data, size_t size);

// A downloaded TrueType font: the input is a little-endian 16-bit length and that many bytes of
// the font's segment data (behind a fixed format 15 header, checksum made), then character
// records, each a little-endian 16-bit character code, glyph index and length, and that many
// bytes of glyph program (checksum made). The job downloads them and prints every character of
// a code below 256 at 12 points and, turned a quarter, at 150 points.
int Fuzz_TrueType(const uint8_t* data, size_t size);

// Raster rows: the input is a setup byte (resolution index modulo 6, bit 3 the presentation mode,
// bit 6 a source height), a source width in units of 8 pixels (0: none), then records, each a
// kind byte, an argument byte, a big-endian 16-bit length and the payload (the last takes what is
// left). Kind modulo 8: 0 to 5 a row of that compression method with the payload, 6 a y offset of
// the argument's rows, 7 a plane of the payload. The rows start at a fixed place.
int Fuzz_Raster(const uint8_t* data, size_t size);

// HP-GL/2 alone: the input is what follows ESC %0B on a page (until it leaves HP-GL/2 itself).
int Fuzz_Hpgl(const uint8_t* data, size_t size);

// Symbol-set and pattern downloads: records as for Fuzz_Raster; kind modulo 4: 0 a symbol-set
// definition under the ID its bytes 2-3 name (an odd argument: the next ID), 1 a user pattern of
// ID argument, 2 symbol-set control (argument below 128) or pattern control, modulo 8, 3 the
// pattern of ID argument over a rectangle and as text's pattern. Then text in the last symbol
// set and every downloaded pattern over an area.
int Fuzz_Downloads(const uint8_t* data, size_t size);
