/*
 * Walks the chain of tagged blocks from the start of a font ROM, checks each block it recognises,
 * then checks the regions that lie at fixed offsets. One object does the whole run and collects
 * block offsets, listing lines and errors in a single result that is moved out at the end. A fault
 * inside a block records an error and ends that block's check, but the walk goes on to the next; a
 * broken chain ends the run. Order matters: what the scalable block must contain depends on
 * whether an Arabic block was accepted before it, and the final checks read what the walk stored.
 */
#include "rom_check.hpp"

#include <cstdio>
#include <cstring>
#include <utility>

namespace romdump {
namespace {

using namespace fontrom;

// Serves one run: Run moves info_ out, so an object is not meant to be run twice. It keeps a
// reference to the ROM, which must outlive it.
class Checker {
public:
    explicit Checker(const std::vector<uint8_t>& rom) : rom_(rom) {}

    RomInfo Run() {
        // Eight bytes cover the first tag and length, and the size is tested before Le32 reads
        // through the raw pointer. Fail returns void, so the comma expression supplies the value
        // to return.
        if (rom_.size() < 8)
            return Fail("ROM too short: " + std::to_string(rom_.size()) + " bytes"), std::move(info_);
        if (Le32(rom_.data()) != kTagBitmapFont)
            return Fail("first word is " + Hex(Le32(rom_.data())) + ", not " + Hex(kTagBitmapFont)),
                   std::move(info_);
        // After a broken chain the fixed regions are not checked and no result line is listed; the
        // recorded error alone marks the ROM invalid.
        if (!WalkChain()) return std::move(info_);
        CheckFixedRegions();
        Line("result: " + std::string(info_.errors.empty() ? "valid" : "INVALID"));
        return std::move(info_);
    }

private:
    const std::vector<uint8_t>& rom_;
    RomInfo info_;

    static std::string Hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X", v);
        return b;
    }
    void Line(const std::string& s) { info_.lines.push_back(s); }
    // Returns void so that the void checks can record an error and leave in one statement, return
    // Fail(...).
    void Fail(const std::string& s) { info_.errors.push_back(s); }
    // Subtracts only after offset is known to be within the size, so nothing wraps even for huge
    // values. With 100 bytes, offset 96 and n 4 pass, while offset 97 leaves 3 bytes and fails.
    bool Has(uint64_t offset, uint64_t n) const { return offset <= rom_.size() && n <= rom_.size() - offset; }
    // Reads outside the ROM yield 0, which callers cannot tell from a stored 0. Comparing the
    // result with a nonzero tag or marker therefore also rejects a ROM that is too short.
    uint32_t W32(uint32_t at) const { return Has(at, 4) ? Le32(rom_.data() + at) : 0; }
    uint16_t W16(uint32_t at) const { return Has(at, 2) ? Le16(rom_.data() + at) : 0; }

    // Returns true only when an end block is reached. Errors found inside a block do not change
    // the return value, so one run can report faults in several blocks.
    bool WalkChain() {
        uint64_t at = 0;
        bool sawScalable = false;
        for (size_t guard = 0;; ++guard) {
            if (!Has(at, kBlockHeader)) {
                Fail("block chain runs past the end at " + Hex(uint32_t(at)) + " (truncated ROM?)");
                return false;
            }
            const uint32_t tag = W32(uint32_t(at)), len = W32(uint32_t(at) + 4);
            // The length counts the block's own header. Refusing smaller values also guarantees
            // progress: a length of 0 would leave the position unchanged.
            if (len < kBlockHeader || !Has(at, len)) {
                Fail("block at " + Hex(uint32_t(at)) + " (tag " + Hex(tag) + ") has bad length " +
                     std::to_string(len) + " for a ROM of " + std::to_string(rom_.size()) + " bytes");
                return false;
            }
            // The end block has passed the same length test as the others and is recorded too, but
            // whatever follows it is not walked.
            if (tag == kTagEnd) {
                info_.blocks.push_back({uint32_t(at), tag, len});
                Line("block " + Hex(uint32_t(at)) + " end");
                return true;
            }
            if (guard > 100000) {
                Fail("block chain does not end");
                return false;
            }
            info_.blocks.push_back({uint32_t(at), tag, len});
            const uint32_t off = uint32_t(at);
            switch (tag) {
                case kTagBitmapFont: CheckBitmapFont(off, len); break;
                case kTagDirectory: CheckDirectory(off, len); break;
                case kArabicTag:
                    // The Arabic tag counts only at its probe offset. Elsewhere the block is
                    // listed, and info_.arabic stays 0.
                    if (off == kArabicProbe)
                        CheckArabic(off, len);
                    else
                        Line("block " + Hex(off) + " tag " + Hex(tag) + " away from the Arabic probe (passed over)");
                    break;
                case kTagScalable:
                    if (!sawScalable)
                        CheckScalable(off, len);
                    else
                        Line("block " + Hex(off) + " second scalable block (passed over)");
                    // Set even if the check failed, so a later scalable block never stands in for
                    // a faulty first one.
                    sawScalable = true;
                    break;
                default:
                    Line("block " + Hex(off) + " tag " + Hex(tag) + " length " + std::to_string(len) +
                         " (passed over)");
            }
            // Blocks start on 4-byte boundaries: a block at 0 with length 10 puts the next one at
            // 12. The sum is made in 64 bits so it cannot wrap before the bounds test at the top
            // of the loop.
            at = (at + len + 3) & ~uint64_t(3);
        }
    }

    // Glyph offsets in this block's table point into the bitmap area, not into the block, so they
    // are resolved through BitmapAreaByte. The font's offset is stored before any test, so a
    // faulty font still counts as present in the final checks.
    void CheckBitmapFont(uint32_t off, uint32_t len) {
        info_.bitmapFonts.push_back(off);
        if (len < kBitmapGlyphTable)
            return Fail("bitmap font at " + Hex(off) + ": block shorter than its header");
        const uint8_t* d = rom_.data() + off + kBitmapDescriptor;
        const uint16_t set = Le16(d + 14), first = Le16(d + 36), last = Le16(d + 38);
        // One byte more than the 16 copied, so the name is terminated even when it fills its
        // field.
        char name[17] = {};
        std::memcpy(name, d + 48, 16);
        Line("block " + Hex(off) + " bitmap font \"" + name + "\" symbol set " + std::to_string(set) +
             " type " + std::to_string(d[3]) + " codes " + std::to_string(first) + ".." +
             std::to_string(last));
        if (last < first || last > 255) return Fail("bitmap font at " + Hex(off) + ": bad code range");
        // One 4-byte offset per code: codes 32..126 need 95 entries, or 380 bytes after the
        // table's start.
        const uint64_t tableEnd = uint64_t(kBitmapGlyphTable) + 4ull * (last - first + 1);
        if (tableEnd > len) return Fail("bitmap font at " + Hex(off) + ": glyph table outside the block");
        size_t glyphs = 0;
        for (uint32_t c = 0; c <= uint32_t(last - first); ++c) {
            const uint32_t g = W32(off + kBitmapGlyphTable + 4 * c);
            // Offset 0 marks a code without a glyph, which is allowed and not counted.
            if (g == 0) continue;
            ++glyphs;
            const uint8_t* h = BitmapAreaByte(rom_, g);
            const uint8_t* hEnd = BitmapAreaByte(rom_, g + kBitmapGlyphHeader - 1);
            // The bitmap area is joined from two separate pieces of the ROM. The first and last
            // header bytes must both exist and lie in the same piece, so a header across the seam
            // is refused.
            if (!h || !hEnd || (g < kBitmapAreaHead) != (g + kBitmapGlyphHeader - 1 < kBitmapAreaHead))
                return Fail("bitmap font at " + Hex(off) + ": code " + std::to_string(first + c) +
                            " glyph offset " + std::to_string(g) + " outside the bitmap area");
            uint8_t head[8];
            for (int k = 0; k < 8; ++k) head[k] = *BitmapAreaByte(rom_, g + uint32_t(k));
            const uint32_t w = Le16(head + 4) & 0x7FFF, hgt = Le16(head + 6) & 0x7FFF;
            // Rows are padded to whole bytes: a glyph 10 wide and 12 high takes 2 * 12 = 24 bytes
            // after its header. The top bit of both size words has been masked off first.
            const uint64_t end = uint64_t(g) + kBitmapGlyphHeader + uint64_t((w + 7) / 8) * hgt;
            // The end is exclusive, hence <=: a glyph that stops exactly at kBitmapAreaHead still
            // belongs to the first piece.
            const bool sameSide = (g < kBitmapAreaHead) == (end <= kBitmapAreaHead);
            if (end > kBitmapArea || !sameSide)
                return Fail("bitmap font at " + Hex(off) + ": code " + std::to_string(first + c) +
                            " glyph (" + std::to_string(w) + "x" + std::to_string(hgt) + " at " +
                            std::to_string(g) + ") runs outside the bitmap area");
        }
        Line("  " + std::to_string(glyphs) + " glyphs, all inside the bitmap area");
    }

    // Each 6-byte record holds a 16-bit value and a 32-bit map offset, high half first, counted
    // from the first record. A record with value 0xFFFF ends the list.
    void CheckDirectory(uint32_t off, uint32_t len) {
        const uint32_t start = off + kBlockHeader, end = off + len;
        // Kept for the first directory only, before its records are tested. 0 can mean none
        // because a real start lies past a block header.
        if (info_.directory == 0) info_.directory = start;
        uint32_t n = 0, prev = 0;
        for (uint32_t at = start;; at += 6, ++n) {
            // Asks for six bytes even for the closing record, where only the value is used.
            if (at + 6 > end) return Fail("directory at " + Hex(off) + ": no 0xFFFF record inside the block");
            const uint16_t value = W16(at);
            if (value == 0xFFFF) break;
            // Values must rise strictly, so duplicates fail as well. The test on n lets the first
            // value be 0.
            if (n > 0 && value <= prev)
                return Fail("directory at " + Hex(off) + ": values not ascending at " +
                            std::to_string(value));
            prev = value;
            // Halves 0x0001 and 0x0020 give 0x00010020, added to start in 64 bits so a large
            // offset cannot wrap back into the block.
            const uint64_t map = uint64_t(start) + (uint32_t(W16(at + 2)) << 16 | W16(at + 4));
            if (map + 6 > end)
                return Fail("directory: map of " + std::to_string(value) + " outside the block");
            const uint16_t first = W16(uint32_t(map) + 2), last = W16(uint32_t(map) + 4);
            // A map is 6 bytes followed by one 2-byte entry per code: codes 32..255 give 224
            // entries, so 454 bytes must fit.
            if (last < first || map + 6 + 2ull * (last - first + 1) > end)
                return Fail("directory: map of " + std::to_string(value) + " runs outside the block");
        }
        info_.directoryCount = n;
        Line("block " + Hex(off) + " symbol-set directory, " + std::to_string(n) +
             " maps, all inside the block");
    }

    // The Arabic block: its 16 FIT records, its face bundle ending with the block.
    void CheckArabic(uint32_t off, uint32_t len) {
        const uint32_t data = off + kBlockHeader;
        const uint64_t end = uint64_t(off) + len;
        // This minimum keeps the unsigned subtraction in the trailer test below from wrapping.
        if (len < kBlockHeader + kArabicFaces * kFitSize + kBundleHeader + kBundleTrailer)
            return Fail("Arabic block at " + Hex(off) + " too short");
        // The bundle is found from the back: its trailer, the last bytes of the block, starts with
        // the bundle's length, which includes the trailer. With end at 0x1000 and length 0x200 the
        // bundle starts at 0xE00.
        const uint32_t bundleLen = Be24(rom_.data() + end - kBundleTrailer);
        // The upper limit stops the bundle from reaching back into the FIT records.
        if (bundleLen < kBundleHeader + kBundleTrailer || bundleLen > end - data - kArabicFaces * kFitSize)
            return Fail("Arabic block: trailer length " + std::to_string(bundleLen) + " does not fit the block");
        const uint32_t bundle = uint32_t(end - bundleLen);
        if (std::memcmp(rom_.data() + bundle, kBundleMagic, 4) != 0)
            return Fail("Arabic block: no face bundle at " + Hex(bundle));
        Line("block " + Hex(off) + " Arabic faces: " + std::to_string(kArabicFaces) + " FIT records, bundle at " +
             Hex(bundle) + " (" + std::to_string(bundleLen) + " bytes)");
        // The results are stored only after all faces pass, because later checks take a nonzero
        // info_.arabic as an accepted block. During this call it is still 0, and kMainFaces as the
        // first index tells CheckFaces which block it has.
        if (!CheckFaces("Arabic block", data, kArabicFaces, bundle, bundleLen, kMainFaces)) return;
        info_.arabic = off;
        info_.arabicBundle = bundle;
        info_.arabicBundleLength = bundleLen;
    }

    void CheckScalable(uint32_t off, uint32_t len) {
        // Stored before the tests, so a faulty block is reported for its own fault and not also as
        // absent.
        info_.scalable = off;
        const uint32_t data = off + kBlockHeader;
        const uint64_t end = uint64_t(off) + len;
        if (len < kBlockHeader + kFitSize + kBundleHeader + kBundleTrailer + kScalableTail)
            return Fail("scalable block at " + Hex(off) + " too short");
        // Eight bytes follow the bundle here: the FIT count at end - 8 and the CRC at end - 4. The
        // trailer's length word is thus at end - 16, and with end at 0x1000 and length 0x200 the
        // bundle starts at 0xDF8.
        const uint32_t bundleLen = Be24(rom_.data() + end - 16);
        if (bundleLen < kBundleHeader + kBundleTrailer || uint64_t(bundleLen) + 8 > end - data)
            return Fail("scalable block: trailer length " + std::to_string(bundleLen) +
                        " does not fit the block");
        const uint32_t bundle = uint32_t(end - 8 - bundleLen);
        info_.bundle = bundle;
        info_.bundleLength = bundleLen;
        const uint8_t* b = rom_.data() + bundle;
        if (std::memcmp(b, kBundleMagic, 4) != 0)
            return Fail("scalable block: no face bundle at " + Hex(bundle));
        const uint32_t fits = W32(uint32_t(end - 8));
        info_.fitCount = fits;
        Line("block " + Hex(off) + " scalable faces: " + std::to_string(fits) + " FIT records, bundle at " +
             Hex(bundle) + " (" + std::to_string(bundleLen) + " bytes, " + std::to_string(Le16(b + 10)) + " files)");
        // The CRC covers the whole bundle, trailer included, and is compared before the tables
        // inside are decoded.
        if (Crc32(b, bundleLen) != W32(uint32_t(end - 4))) return Fail("face bundle CRC mismatch");
        // With the Arabic block the FIT holds 98 faces, then the Arabic records again (the
        // fallback walk reads their link words here).
        const uint32_t scripts = info_.arabic ? kArabicFaces : 0;
        // Arabic faces are numbered from kMainFaces on, so the main faces must fill the numbers
        // below exactly.
        if (scripts && fits != kMainFaces)
            return Fail("FIT count " + std::to_string(fits) + " differs from the 98 main faces the Arabic block needs");
        // Dividing line between records and bundle: the earlier length test ensures bundle is not
        // below data, so the difference cannot wrap.
        if (uint64_t(fits + scripts) * kFitSize > bundle - data) return Fail("FIT records overlap the face bundle");
        if (!CheckFaces("scalable block", data, fits, bundle, bundleLen, 0)) return;
        // Only the link words of the repeated records are compared; their other fields are not
        // examined.
        for (uint32_t k = 0; k < scripts; ++k)
            if (W16(data + (fits + k) * kFitSize + fit::kLinkWord) !=
                W16(info_.arabic + kBlockHeader + k * kFitSize + fit::kLinkWord))
                return Fail("FIT record " + std::to_string(fits + k) + ": link word differs from the Arabic block's");
    }

    // The FIT records [data, + count) of faces `first`.. and their face bundle.
    bool CheckFaces(const std::string& block, uint32_t data, uint32_t fits, uint32_t bundle, uint32_t bundleLen,
                    uint32_t first) {
        // Table offsets are relative to the bundle's start. The raw reads rely on the caller
        // having shown that the bundle lies inside the ROM and is at least a header and trailer
        // long.
        const uint8_t* b = rom_.data() + bundle;
        const uint16_t faces = Le16(b + 8), files = Le16(b + 10);
        const uint32_t faceTable = Le32(b + 12), fileTable = Le32(b + 16);
        // Number of faces a link may name. It is fits for a scalable block alone, and 98 + 16 =
        // 114 with the Arabic faces, whichever of the two blocks is being checked.
        const uint32_t total = (info_.arabic || first ? kArabicFaces : 0) + (first ? kMainFaces : fits);
        auto fail = [&](const std::string& s) {
            Fail(block + ": " + s);
            return false;
        };
        // The counts must agree because the loop below uses one index for both the FIT records and
        // the bundle's face table.
        if (fits != faces)
            return fail("FIT count " + std::to_string(fits) + " differs from the player's " + std::to_string(faces) +
                        " logical fonts");
        if (uint64_t(faceTable) + uint64_t(faces) * kBundleFace > bundleLen ||
            uint64_t(fileTable) + uint64_t(files) * kBundleFile > bundleLen)
            return fail("face bundle tables run outside the bundle");
        for (uint16_t k = 0; k < files; ++k) {
            const BundleFile f = DecodeBundleFile(b + fileTable + k * kBundleFile);
            // File data must stop before the trailer. This has to precede the CRC, which reads the
            // whole range.
            if (uint64_t(f.offset) + f.length > bundleLen - kBundleTrailer)
                return fail("bundle file " + std::to_string(k) + " runs outside the bundle");
            if (Crc32(b + f.offset, f.length) != f.crc) return fail("bundle file " + std::to_string(k) + " CRC mismatch");
        }
        for (uint32_t i = 0; i < fits; ++i) {
            const uint8_t* r = rom_.data() + data + i * kFitSize;
            // The number across both blocks, used for messages and links; the tables of this block
            // are still indexed with i.
            const uint32_t index = first + i;
            // The listing prints the name with %s, so a terminator is required within the field.
            if (std::memchr(r, 0, fit::kNameSize) == nullptr)
                return fail("FIT " + std::to_string(index) + ": name not terminated");
            const BundleFace bf = DecodeBundleFace(b + faceTable + i * kBundleFace);
            if (bf.file >= files) return fail("bundle face " + std::to_string(index) + " names a missing file");
            if (uint64_t(bf.remapOffset) + 4ull * bf.remapCount > bundleLen)
                return fail("bundle face " + std::to_string(index) + ": remap table outside the bundle");
            // Entries are 4 bytes with the key in the first two. Keys must rise strictly; tables
            // of 0 or 1 entries pass without a comparison.
            for (uint16_t k = 1; k < bf.remapCount; ++k)
                if (Le16(b + bf.remapOffset + 4 * k) <= Le16(b + bf.remapOffset + 4 * (k - 1)))
                    return fail("bundle face " + std::to_string(index) + ": remap table not ascending");
            // An offset of 0 means the bundle has no extension table. Otherwise there is one
            // record per face, and i + 1 makes sure the current record fits to its last byte.
            if (const uint32_t ext = Le32(b + kBundleExtensionTable); ext != 0) {
                const std::string face = "bundle face " + std::to_string(index);
                if (uint64_t(ext) + uint64_t(i + 1) * kBundleExtension > bundleLen)
                    return fail(face + ": extension outside the bundle");
                const uint8_t* x = b + ext + i * kBundleExtension;
                const uint32_t metrics = Le32(x);
                const uint16_t count = Le16(x + 4), supplements = Le16(x + 6);
                if (uint64_t(metrics) + uint64_t(count) * kGlyphMetric > bundleLen)
                    return fail(face + ": glyph metrics outside the bundle");
                for (uint16_t k = 1; k < count; ++k)
                    if (Le16(b + metrics + kGlyphMetric * k) <= Le16(b + metrics + kGlyphMetric * (k - 1)))
                        return fail(face + ": glyph metrics not ascending");
                // Limited before the loop, since the file numbers are read straight from the
                // record, 2 bytes each from x + 8.
                if (supplements > kMaxSupplements) return fail(face + ": too many supplement files");
                for (uint16_t k = 0; k < supplements; ++k)
                    if (Le16(x + 8 + 2 * k) >= files) return fail(face + ": supplement names a missing file");
            }
            const uint16_t link = Le16(r + fit::kLinkWord);
            int next = -1;
            // The flags are tested in this order, so the end flag overrides the others, and a word
            // with none of them also means no next face. A relative link adds its low byte to the
            // face's number: 2 on face 101 names face 103.
            if (link & kLinkEnd)
                next = -1;
            else if (link & kLinkAbsolute)
                next = link & ~kLinkAbsolute;
            else if (link & kLinkRelative)
                next = int(index) + (link & 0xFF);
            // Only the upper limit needs testing: next is either -1 or a number that cannot be
            // negative.
            if (next >= int(total))
                return fail("FIT " + std::to_string(index) + ": link word names face " + std::to_string(next));
            const uint16_t tf = uint16_t(r[fit::kTypefaceLow] | r[fit::kTypefaceHigh] << 8);
            char line[240];
            std::snprintf(
                line, sizeof line,
                "  face %3u %-36s tf %5u set %5u style %u weight %2d %s pitch %4u height %4u upem %u "
                "comp %08X %08X link %04X%s",
                index, reinterpret_cast<const char*>(r), tf, Le16(r + fit::kSymbolSet),
                uint32_t(Le16(r + fit::kStyleHigh) << 8 | r[fit::kStyleLow]),
                int(int8_t(r[fit::kStrokeWeight])), r[fit::kSpacing] ? "prop " : "fixed",
                Le16(r + fit::kPitch), Le16(r + fit::kHeight), Le16(r + fit::kUnitsPerEm),
                Le32(r + fit::kComplement), Le32(r + fit::kComplement + 4), link,
                bf.styleMode == kStyleEmboldened ? " (emboldened)" : "");
            Line(line);
        }
        return true;
    }

    // Checks one stroke font of space bytes at the given offset. Glyph offsets count from the
    // start of the table, and each glyph is walked to its terminator without leaving the region.
    void CheckStrokeTable(uint32_t at, uint32_t space, bool arc) {
        const char* name = arc ? "arc font" : "stick font";
        if (!Has(at, space)) return Fail(std::string(name) + " region runs past the end of the ROM");
        // The table has 190 offsets of 4 bytes, 760 in all, so the first glyph must begin directly
        // behind it.
        if (W32(at) != kArcMarker)
            return Fail(std::string(name) + ": first offset is " + std::to_string(W32(at)) + ", not 760");
        for (uint32_t i = 0; i < kStrokeGlyphCount; ++i) {
            uint32_t g = W32(at + 4 * i);
            // The lower limit keeps a glyph from starting inside the offset table.
            if (g < kArcMarker || g >= space)
                return Fail(std::string(name) + ": glyph " + std::to_string(i) + " offset out of range");
            // Walk to the terminator inside the region.
            bool ended = false;
            if (!arc) {
                // Stick glyphs are byte pairs, and only the first byte of a pair is tested, so
                // 0xFE as a second byte does not end the glyph. 0xFF takes two more bytes, 4 in
                // total, which are skipped so they are not mistaken for a terminator.
                for (uint32_t p = g; p + 1 < space; p += 2) {
                    const uint8_t x = rom_[at + p];
                    if (x == 0xFE) {
                        ended = true;
                        break;
                    }
                    if (x == 0xFF) p += 2;
                }
            } else {
                // Arc glyphs start with 8 bytes that are skipped, then come records led by a
                // 16-bit word. The word sets the step: 8 bytes for 0x00FF, 12 for 0xFFFF and 4
                // otherwise; a wrong step would read data as a terminator.
                for (uint32_t p = g + 8; p + 1 < space;) {
                    const uint16_t w = W16(at + p);
                    if (w == 0x00FE) {
                        ended = true;
                        break;
                    }
                    p += w == 0x00FF ? 8 : w == 0xFFFF ? 12 : 4;
                }
            }
            if (!ended)
                return Fail(std::string(name) + ": glyph " + std::to_string(i) +
                            " has no end inside its region");
        }
        Line(std::string(name) + " at " + Hex(at) + ": 190 glyphs, all inside " + std::to_string(space) +
             " bytes");
    }

    // Must follow a completed walk, as it reads the offsets stored there. Most faults here do not
    // return, so several can be reported together.
    void CheckFixedRegions() {
        if (!Has(kFontVersionOffset, 8))
            Fail("font version data at " + Hex(kFontVersionOffset) + " outside the ROM");
        else
            Line("font version data at " + Hex(kFontVersionOffset) + ": version " +
                 Hex(W32(kFontVersionOffset)));
        // Also taken when the ROM ends before this offset, as W32 then gives 0. The stick font and
        // disc block are not checked in that case.
        if (W32(kArcFontOffset) != kArcMarker) {
            Fail("no arc font: the word at " + Hex(kArcFontOffset) + " is not 760");
        } else {
            // The arc font, stick font and disc block follow one another, so each font's room is
            // the distance to the next region.
            CheckStrokeTable(kArcFontOffset, kStickFontOffset - kArcFontOffset, true);
            CheckStrokeTable(kStickFontOffset, kDiscOffset - kStickFontOffset, false);
            if (!Has(kDiscOffset, kDiscBlockSize))
                Fail("disc block runs past the end of the ROM");
            else if (W32(kDiscOffset) != 4)
                Fail("disc block: data offset is not 4");
            else {
                // Each diameter d adds d rows of whole 16-bit words: 16 gives 16 * 1 * 2 = 32
                // bytes, 17 gives 17 * 2 * 2 = 68. With the initial 2, diameters up to 64 come to
                // 12962. No ROM byte enters the sum; it tests the layout constants against each
                // other.
                uint32_t size = 2;
                for (uint32_t d = 1; d <= kMaxDisc; ++d) size += d * ((d + 15) / 16) * 2;
                if (size != kDiscDataSize)
                    Fail("disc data size mismatch");
                else
                    Line("disc block at " + Hex(kDiscOffset) + ": diameters 0..64, " +
                         std::to_string(kDiscBlockSize) + " bytes");
            }
        }
        if (!Has(kBitmapAreaTailRom, kBitmapAreaTail))
            Fail("bitmap area tail at " + Hex(kBitmapAreaTailRom) + " outside the ROM");
        if (info_.bitmapFonts.empty()) Fail("no resident bitmap font");
        if (info_.directory == 0) Fail("no symbol-set directory");
        if (info_.scalable == 0) Fail("no scalable block");
        // These probes only add notes to the listing and do not affect validity.
        if (W32(kEuroProbe1) == kTagScalable || W32(kEuroProbe2) == kTagScalable)
            Line("note: a Euro font tag answers the probe");
        if (W32(kHebrewProbe) == kHebrewTag) Line("note: a Hebrew font block is present");
        // Catches an Arabic tag that the chain never reached as a block, and also follows up a
        // block that failed its own check with a second error.
        if (W32(kArabicProbe) == kArabicTag && info_.arabic == 0) Fail("the Arabic block at its probe is not valid");
        // The loop runs only when an Arabic block was accepted; the bitmap area's tail must then
        // be all zero.
        for (uint32_t k = 0; k < kBitmapAreaTail && info_.arabic; ++k)
            if (rom_[kBitmapAreaTailRom + k] != 0) return Fail("bitmap area tail inside the Arabic block is not blank");
    }
};

}  // namespace

RomInfo CheckRom(const std::vector<uint8_t>& rom) { return Checker(rom).Run(); }

}  // namespace romdump
