// Stand-alone page files.
#include "host/tobmp.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/endcode.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "host/kc_table.hpp"
#include "host/rip_bridge.hpp"
#include "host/startup.hpp"

namespace {

// The two header sizes are also the start of the pixel data: 54 bytes when there is no palette,
// with the palette's bytes added to that by Header.
constexpr U32 kFileHeaderBytes = 14;
constexpr U32 kInfoHeaderBytes = 40;

using File = TobmpState::File;

// A page file that cannot be opened or written ends the job as failed.
[[noreturn]] void PageFileFailed(const std::string& path, const char* what) {
    std::fprintf(stderr, "PCL5e : page file %s cannot be %s: %s\n", path.c_str(), what, std::strerror(errno));
    // Both marks must be set before the jump, because JumpHandleStart does not come back here.
    RipBridge.ubRipJobFault = 1;
    Tobmp.ub_page_file_error = 1;
    JumpHandleStart(kEndCancel);
}

File OpenPageFile(const std::string& path) {
    // Mode "wb" empties a file that is already there. A null handle never leaves this function, so
    // callers use the result unchecked.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) PageFileFailed(path, "opened");
    return file;
}

// Takes over the file and closes it, and is where write errors of the stdio writers come to light:
// they ignore the result of fwrite and rely on the stream's error flag, which stays set.
void ClosePageFile(File file, const std::string& path) {
    // The flag has to be read before fclose, after which the stream no longer exists. fclose can
    // fail by itself too, since it writes out what is still buffered. release() keeps the deleter
    // from closing the file a second time.
    const bool failed = std::ferror(file.get()) != 0;
    if (std::fclose(file.release()) != 0 || failed) PageFileFailed(path, "written");
}

// The base name of a path (what follows its last "/").
std::string BaseName(const std::string& path) {
    // A path without "/" is its own base name, and one that ends in "/" gives an empty name.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix of a page file's name: with "-output-path" the output folder and the prefix's base
// name, else the prefix as it stands (by default the print file's path, so that the pages land
// beside the job).
std::string PagePrefix() {
    // With the folder "/out" and the prefix "/jobs/a.prn" the result is "/out/a.prn"; without the
    // option it stays "/jobs/a.prn".
    if (!(Startup.ul_arg_mode & kArgOutputPath)) return Startup.uba_output_filename_prefix;
    std::string folder = Startup.uba_output_path;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + BaseName(Startup.uba_output_filename_prefix);
}

// Page 7 gives "_007" and page 1234 gives "_1234", as three digits are a minimum. The buffer holds
// the longest case, an underscore, ten digits and the terminator.
std::string PageNumber(U32 n) {
    char text[16];
    std::snprintf(text, sizeof text, "_%03u", n);
    return text;
}

// A BMP palette entry is stored as blue, green, red and a zero byte, so the arguments are turned
// round here and callers can think in red, green, blue.
void PaletteEntry(std::vector<U8>& palette, U8 red, U8 green, U8 blue) {
    palette.insert(palette.end(), {blue, green, red, 0});
}

// Appends the low bytes of value, lowest first, as BMP fields need whatever the byte order of the
// machine: 0x1234 in two bytes becomes 34 12.
void PutLe(std::vector<U8>& out, U32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(U8(value >> (8 * i)));
}

// Bytes of one stored row, rounded up first to whole bytes and then to a multiple of 4. A 1-bit
// row of 100 pixels needs 13 bytes and takes 16; at 4 bits it needs 50 and takes 52.
U32 RowBytes(U32 width, U32 bits) { return ((width * bits + 7) / 8 + 3) / 4 * 4; }

std::vector<U8> Header(U32 bits, U32 width, U32 lines, U32 imageSize, U32 coloursUsed,
                       const std::vector<U8>& palette) {
    // Where the pixel data starts, and with imageSize added the length of the whole file. The
    // two-entry mono palette makes it 14 + 40 + 8 = 62.
    const U32 offset = kFileHeaderBytes + kInfoHeaderBytes + U32(palette.size());
    std::vector<U8> h;
    h.push_back('B');
    h.push_back('M');
    PutLe(h, offset + imageSize, 4);
    PutLe(h, 0, 4);
    PutLe(h, offset, 4);
    PutLe(h, kInfoHeaderBytes, 4);
    PutLe(h, width, 4);
    PutLe(h, lines, 4);  // positive: rows are stored bottom row first
    PutLe(h, 1, 2);
    PutLe(h, bits, 2);
    PutLe(h, 0, 4);  // no compression
    PutLe(h, imageSize, 4);
    PutLe(h, 0, 4);
    PutLe(h, 0, 4);
    // Zero stands for the full palette of the bit depth, so the 1-bit and 8-bit headers pass 0
    // although they carry 2 and 256 entries.
    PutLe(h, coloursUsed, 4);
    PutLe(h, 0, 4);
    h.insert(h.end(), palette.begin(), palette.end());
    return h;
}

void WriteHeader(FILE* file, U32 bits, U32 width, U32 lines, U32 imageSize, U32 coloursUsed,
                 const std::vector<U8>& palette) {
    const std::vector<U8> h = Header(bits, width, lines, imageSize, coloursUsed, palette);
    std::fwrite(h.data(), 1, h.size(), file);
}

// Entry 0 is white and entry 1 black, so that plane bits, where 1 means ink, can be stored without
// inverting them. It also makes zero bytes read as white, which the holes of SparseRows depend on.
std::vector<U8> MonoPalette() {
    std::vector<U8> palette;
    PaletteEntry(palette, 255, 255, 255);
    PaletteEntry(palette, 0, 0, 0);
    return palette;
}

// Writes all of the pieces from file offset `at` (or where the file stands, for a file that
// cannot seek), as many at once as the kernel takes; false on an error.
bool WriteAll(int fd, std::vector<iovec>& pieces, off_t at = -1) {
    // The pieces are used up as they are written: next passes the finished ones, and a piece
    // written in part is shortened in place, so the vector is of no use to the caller afterwards.
    size_t next = 0;
    while (next < pieces.size()) {
        // One call takes at most IOV_MAX pieces; the outer loop hands over the rest.
        const int count = int(std::min<size_t>(pieces.size() - next, IOV_MAX));
        const ssize_t written =
            at < 0 ? writev(fd, pieces.data() + next, count) : pwritev(fd, pieces.data() + next, count, at);
        if (written < 0) {
            // A signal came before anything was written, so the same pieces are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (at >= 0) at += written;
        // With pieces of 10 and 20 bytes and 15 written, the first is passed, left drops to 5, and
        // the second goes on 5 bytes further with 15 bytes to write.
        size_t left = size_t(written);
        while (next < pieces.size() && left >= pieces[next].iov_len) left -= pieces[next++].iov_len;
        if (left) {  // a piece written in part: its rest goes next
            pieces[next].iov_base = static_cast<U8*>(pieces[next].iov_base) + left;
            pieces[next].iov_len -= left;
        }
    }
    return true;
}

// Gathers all bits with OR, eight bytes at a time and then the remaining ones singly. memcpy lets
// the row start at any address.
bool AllZero(const U8* bytes, U32 n) {
    U64 any = 0;
    U32 i = 0;
    for (; i + 8 <= n; i += 8) {
        U64 word;
        std::memcpy(&word, bytes + i, 8);
        any |= word;
    }
    for (; i < n; ++i) any |= bytes[i];
    return any == 0;
}

// A page file of 1-bit rows, bottom row first, that leaves the file's blocks of blank rows
// unwritten: a file that can seek gets holes there (which read as zeros), so that the blank part
// of a page (a third of a page of text) costs neither a copy nor file memory.
class SparseRows {
public:
    SparseRows(int fd, bool seekable) : fd_(fd), seekable_(seekable) {}

    void Data(const void* bytes, size_t n) {
        // Only the address is kept, so the bytes must stay alive and unchanged until the next
        // Flush, at the latest the one in Finish. The const_cast serves the iovec type; the bytes
        // are only read.
        pieces_.push_back({const_cast<void*>(bytes), n});
        end_ += off_t(n);
    }
    // n bytes of zeros: whole file blocks among them become a hole.
    bool Zeros(size_t n) {
        const off_t from = end_, to = end_ + off_t(n);
        // The hole is the part of the run made of whole 4096-byte blocks. For zeros from 5000 to
        // 20000 it reaches from 8192 to 16384, leaving 3192 bytes before it and 3616 behind it to
        // be written as data.
        const off_t holeFrom = (from + kBlock - 1) / kBlock * kBlock, holeTo = to / kBlock * kBlock;
        // A run without a whole block, or a file that cannot seek, gets its zeros as data, in
        // pieces no longer than kZeros.
        if (!seekable_ || holeFrom >= holeTo) {
            for (size_t left = n; left > 0;) {
                const size_t piece = std::min(left, sizeof kZeros);
                Data(kZeros, piece);
                left -= piece;
            }
            return true;
        }
        if (holeFrom > from) Data(kZeros, size_t(holeFrom - from));
        // Pending pieces are written as one unbroken run from start_, so they must go out before
        // the offsets jump over the hole.
        if (!Flush()) return false;
        start_ = end_ = holeTo;
        if (to > holeTo) Data(kZeros, size_t(to - holeTo));
        return true;
    }
    // Writes what is pending; a file that ends in a hole is given its full length.
    bool Finish() {
        if (!Flush()) return false;
        // Nothing is written into a hole, so one at the end would leave the file short; ftruncate
        // extends it to end_.
        return !seekable_ || ftruncate(fd_, end_) == 0;
    }

private:
    static constexpr off_t kBlock = 4096;
    static constexpr U8 kZeros[2 * kBlock] = {};

    bool Flush() {
        // Offset -1 makes WriteAll write where the file stands. Afterwards start_ moves up to
        // end_, so the next run begins where this one ended.
        const bool written = WriteAll(fd_, pieces_, seekable_ ? start_ : -1);
        pieces_.clear();
        start_ = end_;
        return written;
    }

    int fd_;
    bool seekable_;
    std::vector<iovec> pieces_;
    off_t start_ = 0, end_ = 0;  // file offsets of the pending pieces' start and end
};

// A blank band is white.
std::vector<U8> BlankBand() { return std::vector<U8>(Tobmp.gul_band_size, 0xFF); }

// Copies a band into the page buffer upside down. Bands come top first while position moves from
// the buffer's end towards its start, so the buffer ends up in bottom-up order without a second
// pass. channels lists which bytes of a source pixel are taken, in output order.
void WriteBmpBand(const U8* band, U32 width, U32 bytes, U32 pixelBytes, U32 outBytes, const int* channels) {
    std::vector<U8> blank;
    if (!band) {
        blank = BlankBand();
        band = blank.data();
        bytes = Tobmp.gul_band_size;
    }
    if (!Tobmp.gpub_tmp_dst || width == 0) return;
    const U32 rows = bytes / pixelBytes / width;
    const size_t size = size_t(rows) * width * outBytes;
    if (size > Tobmp.g_object.position) return;  // more rows than the page holds
    // For a grey page 10 wide and 20 lines high position starts at 200; a band of 8 rows takes 80
    // bytes and lands at 120, above the rows of later bands. The test before keeps this unsigned
    // value from going below zero.
    Tobmp.g_object.position -= size;
    U8* out = Tobmp.gpub_tmp_dst + Tobmp.g_object.position;
    for (U32 r = 0; r < rows; ++r) {
        // Within the band the last row is copied first, to match the order of the bands.
        const U8* row = band + size_t(rows - 1 - r) * width * pixelBytes;
        for (U32 x = 0; x < width; ++x)
            for (U32 c = 0; c < outBytes; ++c) *out++ = row[x * pixelBytes + channels[c]];
    }
}

// Unlike the BMP case the rows keep their order and go to the file at once, so bands must be given
// from the top of the page down.
void WriteRawBand(const U8* band, U32 bytes, U32 pixelBytes, U32 outBytes, const int* channels) {
    std::vector<U8> blank;
    if (!band) {
        blank = BlankBand();
        band = blank.data();
        bytes = Tobmp.gul_band_size;
    }
    if (!Tobmp.g_rawFile) return;
    std::vector<U8> out;
    out.reserve(bytes / pixelBytes * outBytes);
    // Trailing bytes that do not make up a whole pixel are left out.
    for (U32 i = 0; i + pixelBytes <= bytes; i += pixelBytes)
        for (U32 c = 0; c < outBytes; ++c) out.push_back(band[i + channels[c]]);
    std::fwrite(out.data(), 1, out.size(), Tobmp.g_rawFile.get());
}

}  // namespace

std::string Warp_PageFileBase(U32 pageNumber) { return PagePrefix() + PageNumber(pageNumber); }

void InitBmpHeader(FILE* file, U32 width, U32 lines) {
    WriteHeader(file, 1, width, lines, lines * RowBytes(width, 1), 0, MonoPalette());
}

void InitBmp16Header(FILE* file, U32 width, U32 lines) {
    // The index is cyan 4, magenta 2 and yellow 1 added up, as WriteMergeCMYK builds it: 5 is cyan
    // with yellow, which shows as green. Entries 8 to 15 are black, because a set black bit hides
    // the other inks.
    static const U8 kColours[8][3] = {{255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0},
                                      {0, 255, 255},   {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};
    std::vector<U8> palette;
    for (int i = 0; i < 16; ++i) {
        const U8* c = kColours[i < 8 ? i : 7];
        PaletteEntry(palette, c[0], c[1], c[2]);
    }
    WriteHeader(file, 4, width, lines, lines * RowBytes(width, 4), 16, palette);
}

void InitBmp8Header(FILE* file, U32 width, U32 lines) {
    std::vector<U8> palette;
    // Entry i is the grey of level i, so the sample bytes serve directly as palette indexes.
    for (int i = 0; i < 256; ++i) PaletteEntry(palette, U8(i), U8(i), U8(i));
    WriteHeader(file, 8, width, lines, width * lines, 0, palette);
}

void InitBmp24Header(FILE* file, U32 width, U32 lines) {
    WriteHeader(file, 24, width, lines, width * lines * 3, 0, {});
}

// The file is written straight from the band rows (bottom row first, each padded to 4 bytes),
// without copying them: a page of text is mostly this write.
bool Warp_WriteBitmapBands(const U8* const bands[], U32 bandRows, U32 width, U32 lines, const std::string& path,
                           const char** what) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *what = "opened";
        return false;
    }
    // Must outlive the Finish call below, since SparseRows keeps only a pointer to these bytes;
    // the same holds for the band rows and kPad.
    const std::vector<U8> header = Header(1, width, lines, lines * RowBytes(width, 1), 0, MonoPalette());
    const U32 planeRow = (width + 7) / 8;
    static const U8 kPad[4] = {};
    const U32 pad = RowBytes(width, 1) - planeRow;
    struct stat status = {};
    // Only a regular file can be given holes. For anything else, such as a pipe, or when fstat
    // fails, all bytes are written in sequence.
    SparseRows file(fd, fstat(fd, &status) == 0 && S_ISREG(status.st_mode));
    file.Data(header.data(), header.size());
    bool written = true;
    size_t blank = 0;  // bytes of the blank rows met last, not yet given to the file
    for (U32 r = lines; written && r-- > 0;) {
        // With 64 rows a band, row 100 is row 36 of band 1.
        const U8* band = bands[r / bandRows];
        const U8* row = band ? band + size_t(r % bandRows) * planeRow : nullptr;
        if (!row || AllZero(row, planeRow)) {
            // Blank rows are only counted, padding included, so that a run across several rows and
            // bands becomes one hole instead of many short ones.
            blank += planeRow + pad;
            continue;
        }
        if (blank) written = file.Zeros(blank);
        blank = 0;
        file.Data(row, planeRow);
        if (pad) file.Data(kPad, pad);
    }
    if (written && blank) written = file.Zeros(blank);
    if (written) written = file.Finish();
    // close may change errno, so the value of a failed write is kept and put back. If only close
    // failed, its own errno stands.
    const int saved = errno;
    if (close(fd) != 0 || !written) {
        if (!written) errno = saved;
        *what = "written";
        return false;
    }
    return true;
}

void Warp_PageFileFailed(const std::string& path, const char* what) { PageFileFailed(path, what); }

void Warp_Bitmap(const U8* black, U32 width, U32 lines, const std::string& path) {
    // The whole plane passes as a single band. A null plane therefore counts as a blank band and
    // gives a white page.
    const U8* const bands[1] = {black};
    const char* what = nullptr;
    if (!Warp_WriteBitmapBands(bands, lines ? lines : 1, width, lines, path, &what)) PageFileFailed(path, what);
}

// All four planes are read without a test, so none may be null. The file must stand right behind
// its header.
void WriteMergeCMYK(FILE* file, U8* const planes[kPlaneCount], U32 width, U32 lines) {
    const U32 planeRow = (width + 7) / 8;
    // Each plane byte yields four output bytes, and planeRow * 4 equals the padded row length: a
    // width of 10 has 2 plane bytes and a row of 8. Every byte of the row is thus set anew for
    // each line.
    std::vector<U8> row(RowBytes(width, 4), 0);
    for (U32 r = lines; r-- > 0;) {
        const size_t at = size_t(r) * planeRow;
        for (U32 j = 0; j < planeRow; ++j) {
            const U8 c = planes[kPlaneCyan][at + j], m = planes[kPlaneMagenta][at + j];
            const U8 y = planes[kPlaneYellow][at + j], k = planes[kPlaneBlack][at + j];
            for (int p = 0; p < 8; p += 2) {
                U8 pair = 0;
                for (int half = 0; half < 2; ++half) {
                    // Pixels run from the highest bit down, the left one of a pair in the high
                    // half of the byte. Cyan and yellow 0x80 with black 0x40 give index 5 and then
                    // 8, so the first byte is 0x58.
                    const int bit = 7 - (p + half);
                    const U8 index = (k >> bit) & 1
                                         ? 8
                                         : U8(((c >> bit) & 1) * 4 + ((m >> bit) & 1) * 2 + ((y >> bit) & 1));
                    pair = U8(pair | (index << (half ? 0 : 4)));
                }
                row[j * 4 + p / 2] = pair;
            }
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
}

void Raw2BmpFunc(U8* const planes[kPlaneCount], U32 width, U32 lines, const std::string& path) {
    File file = OpenPageFile(path);
    InitBmp16Header(file.get(), width, lines);
    WriteMergeCMYK(file.get(), planes, width, lines);
    ClosePageFile(std::move(file), path);
}

void Warp_Raw(U8* const planes[kPlaneCount], const PageImageInfo& info, const std::string& base) {
    static const char* const kSuffix[kPlaneCount] = {"_c.raw", "_m.raw", "_y.raw", "_k.raw"};
    for (int p = 0; p < kPlaneCount; ++p) {
        const std::string path = base + kSuffix[p];
        File file = OpenPageFile(path);
        // A missing plane still gets its file, which stays empty, so a page has the same four
        // files whichever planes it carries.
        if (planes[p]) std::fwrite(planes[p], 1, info.planeBytes[p], file.get());
        ClosePageFile(std::move(file), path);
    }
}

void Warp_OutputFile(U8* const planes[kPlaneCount], const PageImageInfo& info) {
    const std::string base = Warp_PageFileBase(KcTable.ulCheckInCount);
    // RAW output is chosen by the option alone; otherwise the presence of a cyan plane tells a
    // colour page from a mono one.
    if (Startup.ub_flag_output_type == 2) {
        Warp_Raw(planes, info, base);
    } else if (planes[kPlaneCyan]) {
        Raw2BmpFunc(planes, info.width, info.lines, base + ".bmp");
    } else {
        Warp_Bitmap(planes[kPlaneBlack], info.width, info.lines, base + ".bmp");
    }
}

void Warp_RawFile_Open(U32 colour, U32 width, U32 lines) {
    Tobmp.g_object = {};
    Tobmp.g_object.colour = colour;
    Tobmp.g_object.width = width;
    Tobmp.g_object.lines = lines;
    // Has to be set before the first band arrives, because a blank band takes its length from
    // here: 4 bytes a pixel in colour, 2 in grey.
    Tobmp.gul_band_size = width * kBandLines * (colour ? 4 : 2);
    Tobmp.g_object.path = Warp_PageFileBase(KcTable.ulCheckInCount) + ".raw";
    std::fprintf(stderr, " width :  %d, height :  %d\n", int(width), int(lines));
    std::fprintf(stderr, "%s\n", Tobmp.g_object.path.c_str());
    Tobmp.g_rawFile = OpenPageFile(Tobmp.g_object.path);
    Tobmp.fp_raw_file = Tobmp.g_rawFile.get();
}

void Warp_BmpFile_Open(U32 colour, U32 width, U32 lines) {
    Tobmp.g_object = {};
    Tobmp.g_object.colour = colour;
    Tobmp.g_object.width = width;
    Tobmp.g_object.lines = lines;
    Tobmp.gul_band_size = width * kBandLines * (colour ? 4 : 2);
    std::string prefix = PagePrefix();
    // The cut goes by length alone and spares base names of four characters or fewer. From
    // "/jobs/a.prn", colour page 3 becomes "/jobs/a_Color_003.bmp".
    if (BaseName(prefix).size() > 4) prefix = prefix.substr(0, prefix.size() - 4);  // the name's extension
    Tobmp.g_object.path =
        prefix + (colour ? "_Color" : "_Gray") + PageNumber(KcTable.ulCheckInCount) + ".bmp";
    Tobmp.g_object.bufferBytes = size_t(width) * lines * (colour ? 3 : 1);
    // Drops a buffer left by a page that was opened but not closed; free accepts null.
    std::free(Tobmp.gpub_tmp_dst);
    Tobmp.gpub_tmp_dst =
        static_cast<U8*>(std::malloc(Tobmp.g_object.bufferBytes ? Tobmp.g_object.bufferBytes : 1));
    // Filling starts at the end of the buffer, because the top of the page is stored last.
    Tobmp.g_object.position = Tobmp.g_object.bufferBytes;
    Tobmp.g_bmpFile = OpenPageFile(Tobmp.g_object.path);
    Tobmp.fp_bmp_file = Tobmp.g_bmpFile.get();
    if (colour)
        InitBmp24Header(Tobmp.fp_bmp_file, width, lines);
    else
        InitBmp8Header(Tobmp.fp_bmp_file, width, lines);
}

void Warp_RawFile_Close() {
    Tobmp.fp_raw_file = nullptr;
    // Moving the handle out leaves g_rawFile empty, so a second close does nothing.
    if (Tobmp.g_rawFile) ClosePageFile(std::move(Tobmp.g_rawFile), Tobmp.g_object.path);
}

void Wrap_BmpFile_Close() {
    Tobmp.fp_bmp_file = nullptr;
    // Only the filled part is written, from position to the end, behind the header written at
    // opening. This comes before ClosePageFile so that its check covers the pixels too.
    if (Tobmp.g_bmpFile && Tobmp.gpub_tmp_dst)
        std::fwrite(Tobmp.gpub_tmp_dst + Tobmp.g_object.position, 1,
                    Tobmp.g_object.bufferBytes - Tobmp.g_object.position, Tobmp.g_bmpFile.get());
    // Freed before the file is closed, since ClosePageFile may leave through the job's failure
    // jump and not return.
    std::free(Tobmp.gpub_tmp_dst);
    Tobmp.gpub_tmp_dst = nullptr;
    if (Tobmp.g_bmpFile) ClosePageFile(std::move(Tobmp.g_bmpFile), Tobmp.g_object.path);
}

void Warp_GrayRawFile_Write(const U8* band, U32 bytes) {
    // Of the two bytes of a grey pixel the second is the sample; the first is not used.
    static const int kGrey[] = {1};
    WriteRawBand(band, bytes, 2, 1, kGrey);
}

void Warp_RGBRawFile_Write(const U8* band, U32 bytes) {
    static const int kRgb[] = {1, 2, 3};
    WriteRawBand(band, bytes, 4, 3, kRgb);
}

void Warp_GRAYBMP_Write(const U8* band, U32 width, U32 bytes) {
    static const int kGrey[] = {1};
    WriteBmpBand(band, width, bytes, 2, 1, kGrey);
}

void Warp_RGBBMP_Write(const U8* band, U32 width, U32 bytes) {
    // BMP stores blue first, so the three colour bytes are taken in the reverse of the RAW order.
    // Byte 0 of the pixel is skipped in both.
    static const int kBgr[] = {3, 2, 1};
    WriteBmpBand(band, width, bytes, 4, 3, kBgr);
}

const ModuleHooks kHooks("tobmp", {
    FRESH_HOOK(Tobmp),
});
