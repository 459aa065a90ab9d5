// BMP pictures: the old 12-byte header and the Windows headers (40 bytes and
// the longer V4/V5 forms), palettes of 1, 4 and 8 bits, 16/24/32-bit pixels,
// RLE8, RLE4 and bit fields with any masks.
#include <cstring>

#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr const char* kCategory = "BMP";

enum BmpCompression : uint32_t {
    BmpPlain = 0,
    BmpRle8 = 1,
    BmpRle4 = 2,
    BmpBitFields = 3,
};

// What readHeader takes from the file headers, in the form the two decoders use. paletteStart is a
// file offset; paletteEntrySize is 3 (blue, green, red) for the 12-byte header and 4 otherwise.
// The masks stay zero unless the header carries bit fields.
struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0;  // number of rows, always positive
    // Set when the stored height was negative, which means the first row in the file is the top
    // row.
    bool topDown = false;
    int bitsPerPixel = 0;
    uint32_t compression = BmpPlain;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint64_t paletteStart = 0;
    uint32_t paletteCount = 0;
    int paletteEntrySize = 4;
    uint32_t dataOffset = 0;
};

// Reports a truncated file and returns false, so that callers can simply write return tooShort().
bool tooShort() {
    report(LogInfo, kCategory, "file is too short");
    return false;
}

// Parses the 14-byte file header and then the info header. The pixel data offset is at byte 10,
// and the header size at byte 14 picks the layout. Every field read is checked against size first.
// Returns false with a report for a wrong signature, a short file, or a header size other than 12
// or at least 40. Bit depth and compression are left for checkDepth.
bool readHeader(const uint8_t* bytes, size_t size, BmpHeader& header) {
    if (size < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
        report(LogInfo, kCategory, "not a BMP file");
        return false;
    }
    if (size < 18) return tooShort();
    header.dataOffset = readLe32(bytes + 10);
    const uint32_t headerSize = readLe32(bytes + 14);
    // The 12-byte core header has 16-bit unsigned sizes and no compression field. Its 3-byte
    // palette entries start right after it, at 14 + 12 = 26.
    if (headerSize == 12) {
        if (size < 26) return tooShort();
        header.width = readLe16(bytes + 18);
        header.height = readLe16(bytes + 20);
        header.bitsPerPixel = readLe16(bytes + 24);
        header.paletteEntrySize = 3;
        header.paletteStart = 26;
    } else if (headerSize >= 40) {
        if (size < 54) return tooShort();
        // Windows headers store signed 32-bit sizes. A negative height marks top-down rows, so a
        // stored -100 gives height 100 with topDown set.
        header.width = static_cast<int32_t>(readLe32(bytes + 18));
        const int64_t height = static_cast<int32_t>(readLe32(bytes + 22));
        header.topDown = height < 0;
        header.height = height < 0 ? -height : height;
        header.bitsPerPixel = readLe16(bytes + 28);
        header.compression = readLe32(bytes + 30);
        // Number of palette colours used. Zero stands for the full table and is resolved below.
        header.paletteCount = readLe32(bytes + 46);
        // The palette follows the info header, for example at 14 + 40 = 54 for a plain 40-byte
        // header.
        header.paletteStart = 14ull + headerSize;
        // V2 and later headers hold the masks; a 40-byte header with bit
        // fields is followed by three of them.
        const bool masksInHeader = headerSize >= 52;
        if (masksInHeader || header.compression == BmpBitFields) {
            if (size < 66) return tooShort();
            // The red, green and blue masks sit at 54, 58 and 62, right after the 40-byte part of
            // the header.
            for (int i = 0; i < 3; ++i) header.masks[i] = readLe32(bytes + 54 + 4 * i);
            // Only headers of 56 bytes or more carry the alpha mask, at 66. Otherwise masks[3]
            // stays zero and the picture is treated as opaque.
            if (headerSize >= 56) {
                if (size < 70) return tooShort();
                header.masks[3] = readLe32(bytes + 66);
            }
            // For a 40-byte header with bit fields, the palette then begins at 54 + 12 = 66.
            if (!masksInHeader) header.paletteStart += 12;
        }
    } else {
        report(LogInfo, kCategory, "unsupported header size of %u bytes", headerSize);
        return false;
    }
    // Paletted depths get a count between 1 and 2^bits: a count of 0, or one that is too large,
    // becomes the full table (16 for 4 bits, for example). Deeper pixels read no palette.
    if (header.bitsPerPixel <= 8) {
        const uint32_t full = 1u << header.bitsPerPixel;
        if (header.paletteCount == 0 || header.paletteCount > full) header.paletteCount = full;
    } else {
        header.paletteCount = 0;
    }
    return true;
}

// Accepts only the depth and compression pairs the decoders handle: plain 1, 4, 8, 16, 24 or 32;
// RLE8 with 8; RLE4 with 4; bit fields with 16 or 32. Anything else is reported and refused before
// any pixel is touched.
bool checkDepth(const BmpHeader& header) {
    const int bits = header.bitsPerPixel;
    switch (header.compression) {
    case BmpPlain:
        if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) return true;
        report(LogInfo, kCategory, "unsupported bit depth of %d for uncompressed data", bits);
        return false;
    case BmpRle8:
        if (bits == 8) return true;
        report(LogInfo, kCategory, "unsupported bit depth of %d for RLE8 method", bits);
        return false;
    case BmpRle4:
        if (bits == 4) return true;
        report(LogInfo, kCategory, "unsupported bit depth of %d for RLE4 method", bits);
        return false;
    case BmpBitFields:
        if (bits == 16 || bits == 32) return true;
        report(LogInfo, kCategory, "unsupported bit depth of %d for bitfields method", bits);
        return false;
    default:
        report(LogInfo, kCategory, "unsupported compression method %d", static_cast<int>(header.compression));
        return false;
    }
}

// Entries the file does not hold stay opaque black.
void readPalette(const uint8_t* bytes, size_t size, const BmpHeader& header, uint32_t palette[256]) {
    // All 256 slots are filled because 1-, 4- and 8-bit pixels index the table directly, even past
    // paletteCount.
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
    for (uint32_t i = 0; i < header.paletteCount && i < 256; ++i) {
        const uint64_t at = header.paletteStart + static_cast<uint64_t>(i) * header.paletteEntrySize;
        // A table that runs past the end of the file is cut short rather than refused.
        if (at + 3 > size) break;
        // Entries are stored blue, green, red. The fourth byte of 4-byte entries is ignored, and
        // alpha is forced to 255.
        palette[i] = packArgb(255, bytes[at + 2], bytes[at + 1], bytes[at]);
    }
}

// Maps a row in file order to a picture row. Bottom-up files store the bottom row first, so with
// height 3, file row 0 becomes picture row 2.
int outputRow(const BmpHeader& header, int64_t fileRow) {
    return static_cast<int>(header.topDown ? fileRow : header.height - 1 - fileRow);
}

// Decodes plain and bit-field data, whose rows are each padded to a multiple of 4 bytes, writing
// every pixel through target.put. The single length test before the loop covers every read made by
// the loops.
bool decodeRows(const uint8_t* data, size_t available, const BmpHeader& header, const uint32_t palette[256],
                const PixelTarget& target) {
    const int width = target.width;
    const uint64_t rowBits = static_cast<uint64_t>(width) * header.bitsPerPixel;
    // Example: width 3 at 24 bits is 72 bits, rounded up to 96, so rowBytes is 12 while the last
    // row needs only 9 bytes.
    const uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    // The last row may come without its padding.
    if ((header.height - 1) * rowBytes + (rowBits + 7) / 8 > available) return tooShort();

    // Channel masks are built only for bit fields; the other paths never read them.
    ChannelMask channels[4];
    if (header.compression == BmpBitFields)
        for (int i = 0; i < 4; ++i) channels[i] = makeChannelMask(header.masks[i]);
    // The common 32-bit layout is already ARGB: no per-channel work.
    const bool argbLayout = header.compression == BmpBitFields && header.bitsPerPixel == 32 &&
                            header.masks[0] == 0x00FF0000 && header.masks[1] == 0x0000FF00 &&
                            header.masks[2] == 0x000000FF && (header.masks[3] == 0xFF000000 || header.masks[3] == 0);
    // With no alpha mask the top byte of a pixel is not alpha, so the fast path ORs in full
    // opacity.
    const uint32_t opaque = header.masks[3] == 0 ? 0xFF000000u : 0;

    for (int64_t fileRow = 0; fileRow < header.height; ++fileRow) {
        const uint8_t* in = data + fileRow * rowBytes;
        uint32_t* out = target.row(outputRow(header, fileRow));
        if (argbLayout) {
            for (int x = 0; x < width; ++x) target.put(out + x, readLe32(in + 4 * x) | opaque);
            continue;
        }
        if (header.compression == BmpBitFields) {
            for (int x = 0; x < width; ++x) {
                // Bit-field pixels are 16 or 32 bits, as checkDepth allows. Each channel is taken
                // out through its mask, and the result is packed as ARGB.
                const uint32_t pixel = header.bitsPerPixel == 16 ? readLe16(in + 2 * x) : readLe32(in + 4 * x);
                target.put(out + x, packArgb(channelValue(channels[3], pixel, 255), channelValue(channels[0], pixel, 0),
                                             channelValue(channels[1], pixel, 0), channelValue(channels[2], pixel, 0)));
            }
            continue;
        }
        switch (header.bitsPerPixel) {
        case 1:
            // 1-bit rows start at the most significant bit: x = 9 reads byte 1, bit 6.
            for (int x = 0; x < width; ++x) target.put(out + x, palette[(in[x >> 3] >> (7 - (x & 7))) & 1]);
            break;
        case 4:
            // 4-bit rows hold two pixels per byte, with the left one in the high nibble.
            for (int x = 0; x < width; ++x) target.put(out + x, palette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
            break;
        case 8:
            for (int x = 0; x < width; ++x) target.put(out + x, palette[in[x]]);
            break;
        case 16:
            // Plain 16-bit pixels are 5-5-5 with the top bit unused; red is bits 10 to 14.
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = readLe16(in + 2 * x);
                target.put(out + x, packArgb(255, expand5((pixel >> 10) & 31), expand5((pixel >> 5) & 31),
                                             expand5(pixel & 31)));
            }
            break;
        case 24:
            // 24-bit pixels are stored blue, green, red.
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = in + 3 * x;
                target.put(out + x, packArgb(255, p[2], p[1], p[0]));
            }
            break;
        case 32:
            // Plain 32-bit pixels are copied as they are, so the fourth byte becomes alpha. This
            // matches decode, which marks such pictures as having alpha.
            for (int x = 0; x < width; ++x) target.put(out + x, readLe32(in + 4 * x));
            break;
        }
    }
    return true;
}

// Run-length data: pairs (count, index) draw runs; (0, 0) ends a line,
// (0, 1) the bitmap, (0, 2, dx, dy) moves, (0, n) starts n literal indexes
// padded to 16 bits. Runs are clipped at the right edge; pixels no code
// reaches keep palette colour 0.
bool decodeRunLength(const uint8_t* data, size_t available, const BmpHeader& header, const uint32_t palette[256],
                     const PixelTarget& target) {
    const bool fourBits = header.compression == BmpRle4;
    const int64_t width = target.width;
    const int64_t height = target.height;
    target.fill(palette[0]);
    int64_t x = 0, y = 0;
    size_t pos = 0;
    // Draws one index at (x, y) only if that point lies inside the picture, but always moves x on,
    // so clipped pixels still use up their place.
    auto put = [&](uint32_t index) {
        if (x < width && y < height) target.put(target.row(outputRow(header, y)) + x, palette[index]);
        ++x;
    };
    while (y < height) {
        if (available - pos < 2) return tooShort();
        const uint8_t count = data[pos];
        const uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // RLE4 runs alternate the two nibbles of value, high first: count 5 with value 0x12
            // gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count && x < width; ++i) put(fourBits ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (available - pos < 2) return tooShort();
            // Delta offsets are unsigned bytes, so the position only moves right and onward in
            // file order.
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {  // literal indexes
            // RLE4 literals pack two indexes per byte: 5 indexes take 3 bytes, which are padded to
            // 4.
            const size_t bytesUsed = fourBits ? (value + 1u) / 2 : value;
            if (available - pos < bytesUsed) return tooShort();
            // Literal indexes are not stopped at the right edge; put drops those outside the
            // picture.
            for (int i = 0; i < value; ++i) {
                const uint8_t byte = data[pos + (fourBits ? i / 2 : i)];
                put(fourBits ? ((i & 1) ? byte & 15 : byte >> 4) : byte);
            }
            pos += bytesUsed + (bytesUsed & 1);
            // A missing pad byte at the very end would leave pos past available. Clamping keeps
            // the later length tests from wrapping.
            if (pos > available) pos = available;
        }
    }
    return true;
}

// Little-endian writers used by encode.
void appendLe16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendLe32(std::vector<uint8_t>& out, uint32_t value) {
    appendLe16(out, value & 0xFFFF);
    appendLe16(out, value >> 16);
}

}  // namespace

// Parses and checks the header, lets beginPixels set up the image and target for the size, and
// sets the alpha flag. With copyPixels false it stops there, so the call only probes size and
// format. Otherwise it reads the palette and passes the data at dataOffset to the RLE decoder or
// the row decoder.
bool MImageHandlerBmp::decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                              bool alphaOnly) {
    BmpHeader header;
    emptyWhenNull(bytes, size);
    if (!readHeader(bytes, size, header) || !checkDepth(header)) return false;
    PixelTarget target;
    if (!beginPixels(kCategory, header.width, header.height, alphaOnly, image, target)) return false;
    // Alpha is claimed only where pixels carry a fourth channel: plain 32-bit, or bit fields with
    // a nonzero alpha mask.
    image.hasAlpha = (header.compression == BmpPlain && header.bitsPerPixel == 32) ||
                     (header.compression == BmpBitFields && header.masks[3] != 0);
    image.uncompressed = true;
    if (!copyPixels) return true;
    // Tested before the data pointer is formed, so that available is at least 1.
    if (header.dataOffset >= size) {
        report(LogInfo, kCategory, "pixel data starts past the end of the file");
        return false;
    }
    uint32_t palette[256];
    readPalette(bytes, size, header, palette);
    const uint8_t* data = bytes + header.dataOffset;
    const size_t available = size - header.dataOffset;
    if (header.compression == BmpRle8 || header.compression == BmpRle4)
        return decodeRunLength(data, available, header, palette, target);
    return decodeRows(data, available, header, palette, target);
}

// 32-bit pixels with an alpha mask in a V4 header, or 24-bit plain rows.
bool MImageHandlerBmp::encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                              std::vector<uint8_t>& out) {
    // With alpha, a 108-byte V4 header carries the masks, and rows of 4-byte pixels need no
    // padding. Without alpha, 24-bit rows are padded: width 3 needs 9 bytes and is stored in 12.
    const uint32_t headerSize = withAlpha ? 108 : 40;
    const uint64_t rowBytes = withAlpha ? uint64_t(width) * 4 : (uint64_t(width) * 3 + 3) / 4 * 4;
    // Example: 3 × 2 without alpha gives 14 + 40 + 2 × 12 = 78 bytes. Sizes past the signed 32-bit
    // range are refused, because the header stores the size in 32 bits.
    const uint64_t fileSize = 14 + headerSize + rowBytes * height;
    if (fileSize > 0x7FFFFFFF) return false;
    out.clear();
    out.reserve(fileSize);
    out.push_back('B');
    out.push_back('M');
    appendLe32(out, static_cast<uint32_t>(fileSize));
    // Two reserved 16-bit fields, then the offset of the pixel data, which starts right after both
    // headers.
    appendLe32(out, 0);
    appendLe32(out, 14 + headerSize);
    appendLe32(out, headerSize);
    appendLe32(out, static_cast<uint32_t>(width));
    appendLe32(out, static_cast<uint32_t>(height));  // bottom-up
    appendLe16(out, 1);
    appendLe16(out, withAlpha ? 32 : 24);
    appendLe32(out, withAlpha ? BmpBitFields : BmpPlain);
    // Image size, then horizontal and vertical resolution in pixels per metre.
    appendLe32(out, static_cast<uint32_t>(rowBytes * height));
    appendLe32(out, 2835);  // 72 dpi
    appendLe32(out, 2835);
    // Colours used and colours important are zero, as there is no palette.
    appendLe32(out, 0);
    appendLe32(out, 0);
    if (withAlpha) {
        // These masks match the ARGB layout of the input, so each pixel is written as its plain
        // 32-bit value.
        appendLe32(out, 0x00FF0000);
        appendLe32(out, 0x0000FF00);
        appendLe32(out, 0x000000FF);
        appendLe32(out, 0xFF000000);
        appendLe32(out, 0x73524742);  // colour space "sRGB"
        // The 16 mask bytes, 4 colour-space bytes and these 48 bytes bring the header from 40 to
        // 108.
        out.resize(out.size() + 48, 0);  // end points and gamma, unused for sRGB
    }
    // The last picture row is written first, to match the positive height.
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * width;
        const size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            if (withAlpha) {
                appendLe32(out, row[x]);
            } else {
                // Writing the low byte first gives blue, green, red from an ARGB value; alpha is
                // dropped.
                out.push_back(static_cast<uint8_t>(row[x]));
                out.push_back(static_cast<uint8_t>(row[x] >> 8));
                out.push_back(static_cast<uint8_t>(row[x] >> 16));
            }
        }
        // Zero-pads each row up to rowBytes.
        out.resize(rowStart + rowBytes, 0);
    }
    return true;
}

}  // namespace mengine
