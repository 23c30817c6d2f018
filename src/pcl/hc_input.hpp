// The host channel: every byte of the job comes through here, from one of four sources (a stored
// resource file being replayed, in-memory data, the text of a report job, or the platform's data
// requests into the 2 MB input buffer). A source that runs dry ends the job by the end-code jump.
//
// Also here: the font ROM addresses, and the two object-list kernel-call wrappers.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

inline constexpr U32 kInputBufferSize = 2097152;

// The input buffer record: read position, the two buffers, bytes left in the current fill.
// Only buffer 1 is ever refilled from the platform.
struct PCL5eBufRecord {
    U8* current;
    U8* buffer1;
    U8* buffer2;
    U32 left;
    U32 reserved;
};

struct HcInputState {
    PCL5eBufRecord stPCL5eBuf = {};

    // Bytes taken from the current fill of buffer 1; reported to the host at the job's end.
    S32 slReadCount = 0;

    // Report job input: the report text and the bytes of it still to deliver.
    const U8* pubFontListBuffer = nullptr;
    U32 ulFontListDataCount = 0;

    // Replay input: the stored resource file being replayed and its bytes still to deliver.
    const U8* pubOutBufferParseData = nullptr;
    U32 outBufferSize = 0;

    // Font ROM addresses (job-arena addresses, 0 = none).
    U32 FontStartAddress = 0;  // the ROM image's base
    U32 FontRomSize = 0;       // bytes of the image at FontStartAddress
    U32 FontHebrewStartAddress = 0;
    U32 FontHebrewSecStartAddress = 0;
    U32 FontOcrStartAddress = 0;
    U32 FontArabicStartAddress = 0;
    U8 EuroExist = 0, GreekExist = 0, OcrAExist = 0, CyrillicExist = 0;
    U8 HebrewExist = 0, HebrewSecExist = 0, OcrExist = 0, ArabicExist = 0;

    // Module-private
    U32 FontOffset = 0;  // HP-GL/2 stick and arc font data, 0 when absent
    U32 filledBytes = 0;  // the bytes of buffer 1 that fills have written since power-on

    // The input buffers, last: the fields above are the state a harness keeps (their bytes give
    // the buffers' bytes a meaning).
    U8 ubInputBuffer1[kInputBufferSize] = {};
    U8 ubInputBuffer2[kInputBufferSize] = {};
};
inline constinit HcInputState HcInput;
inline PCL5eBufRecord* const pst_pcl5e_buf = &HcInput.stPCL5eBuf;

// The next input byte.
U8 hc_GetC();
// Copies the next n input bytes to destination.
void pio_BulkC(U8* destination, U32 n);
// The bytes the current source holds ready, lent in place (see pi_Peek).
U32 hc_Peek(const U8** bytes);
// The host side of pi__GetS: mode 1 copies count bytes into buffer, any other mode drops them.
void hc_PrcGetS(U32 mode, U8* buffer, U32 count);
// One data request into buffer; returns the positive byte count, or ends the job by its status.
S32 GetSegment(U8* buffer, U32 size);
// Reports the bytes used of the last data block to the host; the buffer is then empty.
void SetBlockCnt(S32 count);

// The ROM image's base when the platform has a valid one (its first word the bitmap-font block tag), else 0.
U32 SearchFontAddress();
// Records the base and what the input side derives from it (the ROM's size, the HP-GL/2 arc
// font's offset); 0 leaves the interpreter without ROM fonts. SetFontAddress (pcl/job/emu_entry)
// also sets up the fonts that read the ROM.
void hc_SetFontRom(U32 base);
U32 SearchHPGLFont();
U32 GetFontAddress();
U32 GetEuroFontAddress();
U32 GetHebrewFontAddress();
U32 GetHebrewSecFontAddress();
U32 GetOcrFontAddress();
U32 GetArabicFontAddress();
U32 GetArcOffset();
U32 GetStickOffset();
U32 GetRJOffset();
U32 GetFontverOffset();
// True when bytes [address, address + bytes) lie inside the ROM image.
bool hc_InFontRom(U32 address, U32 bytes);

// ---- Object-list kernel calls ----
// An object-list page starts (Common slot 10); the low byte of the platform's answer.
U8 KcCall_Zul_StartPage(KcArg a, KcArg b, KcArg c);
// One rendered object-list band goes to the platform (Common slot 11).
KcArg KcCall_Zul_QueueBand(KcArg band, KcArg data, KcArg bytes, KcArg colour, KcArg last);
