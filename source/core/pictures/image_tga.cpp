// TGA pictures: colour-mapped, true-colour and grey, plain or run-length
// encoded, rows from either end.
#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Category for every report from this decoder and encoder.
constexpr const char* kCategory = "TGA";
// Fixed header length; the image ID, the colour map and then the pixel data follow it.
constexpr int kHeaderSize = 18;

// Values of header byte 2. Bit 8 marks run-length encoding of the same three types, so 10, for
// example, is run-length true colour.
enum TgaImageType : int {
    TgaColourMapped = 1,
    TgaTrueColour = 2,
    TgaGrey = 3,
    TgaRunLengthBit = 8,
};

struct TgaHeader {
    int imageType = 0;  // without the run-length bit
    bool runLength = false;
    int pixelDepth = 0;
    int width = 0;
    int height = 0;
    bool topDown = false;
    bool rightToLeft = false;
    // Points into the caller's file bytes, so it is valid only as long as they are.
    const uint8_t* colourMap = nullptr;  // 24-bit entries
    int colourMapFirst = 0;
    int colourMapLength = 0;
    size_t dataStart = 0;
};

// Reports and returns false, so callers can write return tooShort().
bool tooShort() {
    report(LogInfo, kCategory, "file is too short");
    return false;
}

// Fills header from the 18 fixed bytes, then skips the ID field and, for colour map type 1, the
// map, leaving dataStart at the pixel data. Any other colour map type leaves colourMap null and
// skips no map bytes.
bool readHeader(const uint8_t* bytes, size_t size, TgaHeader& header) {
    if (size < kHeaderSize) return tooShort();
    const int idLength = bytes[0];
    const int colourMapType = bytes[1];
    // Clearing bit 8 folds 9, 10 and 11 onto 1, 2 and 3.
    header.imageType = bytes[2] & ~TgaRunLengthBit;
    header.runLength = (bytes[2] & TgaRunLengthBit) != 0;
    header.colourMapFirst = readLe16(bytes + 3);
    header.colourMapLength = readLe16(bytes + 5);
    const int colourMapEntryBits = bytes[7];
    header.width = readLe16(bytes + 12);
    header.height = readLe16(bytes + 14);
    header.pixelDepth = bytes[16];
    // Descriptor bit 0x20 means rows from the top and 0x10 columns from the right; the low four
    // bits are not read.
    header.topDown = (bytes[17] & 0x20) != 0;
    header.rightToLeft = (bytes[17] & 0x10) != 0;

    size_t pos = kHeaderSize + idLength;
    // An ID length of up to 255 can run past the end of a short file.
    if (pos > size) return tooShort();
    if (colourMapType == 1) {
        if (colourMapEntryBits != 24) {
            report(LogInfo, kCategory, "unsupported color map entry size of %d bits", colourMapEntryBits);
            return false;
        }
        const size_t mapBytes = static_cast<size_t>(header.colourMapLength) * 3;
        // Compared against the bytes left rather than against pos + mapBytes, so the sum cannot
        // overflow.
        if (mapBytes > size - pos) return tooShort();
        header.colourMap = bytes + pos;
        pos += mapBytes;
    }
    header.dataStart = pos;

    if (header.imageType != TgaColourMapped && header.imageType != TgaTrueColour && header.imageType != TgaGrey) {
        // Reports the raw byte, with the run-length bit included.
        report(LogInfo, kCategory, "unsupported image type %d", bytes[2]);
        return false;
    }
    const int depth = header.pixelDepth;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        report(LogInfo, kCategory, "unsupported pixel depth of %d", depth);
        return false;
    }
    // Colour-mapped pixels are read only as 8-bit indexes.
    if (header.imageType == TgaColourMapped && depth != 8) {
        report(LogInfo, kCategory, "unsupported pixel depth of %d", depth);
        return false;
    }
    // A colour-mapped type whose colour map type byte is not 1 has no map to look up.
    if (header.imageType == TgaColourMapped && !header.colourMap) {
        report(LogInfo, kCategory, "colour-mapped image without a color map");
        return false;
    }
    return true;
}

// One pixel of the file as ARGB.
uint32_t readPixel(const TgaHeader& header, const uint8_t* p) {
    switch (header.pixelDepth) {
    case 8:
        if (header.imageType == TgaColourMapped) {
            // The index is relative to the first map entry: first 16 and byte 20 give entry 4.
            // Indexes outside the map give opaque black.
            const int index = p[0] - header.colourMapFirst;
            if (index < 0 || index >= header.colourMapLength) return 0xFF000000u;
            const uint8_t* entry = header.colourMap + index * 3;
            // Map entries are stored blue, green, red.
            return packArgb(255, entry[2], entry[1], entry[0]);
        }
        return 0xFF000000u | p[0] * 0x010101u;
    case 15:
    case 16: {
        // The attribute bit is not alpha here: only 32-bit pictures have it.
        const uint32_t pixel = readLe16(p);
        // Bits 10–14 are red, 5–9 green and 0–4 blue; a 5-bit 16 expands to 132 and 31 to 255.
        return packArgb(255, expand5((pixel >> 10) & 31), expand5((pixel >> 5) & 31), expand5(pixel & 31));
    }
    case 24:
        // File pixels are stored blue, green, red, then alpha for 32 bits.
        return packArgb(255, p[2], p[1], p[0]);
    default:
        return packArgb(p[3], p[2], p[1], p[0]);
    }
}

// Writes pixel x of file row y where the descriptor says it belongs.
void store(const TgaHeader& header, const PixelTarget& target, int x, int y, uint32_t argb) {
    // Rows are bottom-up unless topDown is set: with height 4, file row 0 lands in output row 3.
    const int outX = header.rightToLeft ? header.width - 1 - x : x;
    const int outY = header.topDown ? y : header.height - 1 - y;
    target.put(target.row(outY) + outX, argb);
}

bool decodePlain(const uint8_t* data, size_t available, const TgaHeader& header, const PixelTarget& target) {
    // 15-bit pixels take two bytes, like 16-bit ones.
    const size_t bytesPerPixel = (header.pixelDepth + 7) / 8;
    // Width and height are at most 65535, so the 64-bit product cannot overflow. The whole pixel
    // block is checked once, so the loop needs no further bounds checks.
    if (static_cast<uint64_t>(header.width) * header.height * bytesPerPixel > available) return tooShort();
    for (int y = 0; y < header.height; ++y)
        for (int x = 0; x < header.width; ++x, data += bytesPerPixel) store(header, target, x, y, readPixel(header, data));
    return true;
}

// Packets hold 1 to 128 pixels, either one repeated or each given; a packet
// may not run past the end of its scanline.
bool decodeRunLength(const uint8_t* data, size_t available, const TgaHeader& header, const PixelTarget& target) {
    const size_t bytesPerPixel = (header.pixelDepth + 7) / 8;
    size_t pos = 0;
    for (int y = 0; y < header.height; ++y) {
        int x = 0;
        while (x < header.width) {
            if (pos >= available) {
                report(LogInfo, kCategory, "end of file met while decompressing");
                return false;
            }
            const uint8_t packet = data[pos++];
            // The low seven bits hold the length minus one. 0x83 is a repeated packet of 4 pixels
            // taking one pixel's bytes, and 0x03 is four literal pixels taking four pixels' bytes.
            const int length = (packet & 0x7F) + 1;
            if (x + length > header.width) {
                report(LogInfo, kCategory, "decompressing past the end of the current scanline at %d,%d; length was %d",
                       x, y, length);
                return false;
            }
            const bool repeated = (packet & 0x80) != 0;
            const size_t packetBytes = repeated ? bytesPerPixel : bytesPerPixel * length;
            // Compared against the bytes left, so pos + packetBytes cannot overflow.
            if (packetBytes > available - pos) {
                report(LogInfo, kCategory, "end of file met while decompressing");
                return false;
            }
            for (int i = 0; i < length; ++i, ++x)
                store(header, target, x, y, readPixel(header, data + pos + (repeated ? 0 : i * bytesPerPixel)));
            pos += packetBytes;
        }
    }
    return true;
}

}  // namespace

bool MImageHandlerTga::decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                              bool alphaOnly) {
    TgaHeader header;
    emptyWhenNull(bytes, size);
    // readHeader checks the header and the colour map against size before any pixel is touched.
    if (!readHeader(bytes, size, header)) return false;
    PixelTarget target;
    if (!beginPixels(kCategory, header.width, header.height, alphaOnly, image, target)) return false;
    // Only 32-bit pixels carry alpha, matching readPixel.
    image.hasAlpha = header.pixelDepth == 32;
    image.uncompressed = true;
    if (!copyPixels) return true;
    const uint8_t* data = bytes + header.dataStart;
    // readHeader guarantees that dataStart is at most size.
    const size_t available = size - header.dataStart;
    return header.runLength ? decodeRunLength(data, available, header, target)
                            : decodePlain(data, available, header, target);
}

// Plain true-colour rows from the top: 32 bits with alpha, else 24.
bool MImageHandlerTga::encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                              std::vector<uint8_t>& out) {
    // The header stores width and height in 16 bits each.
    if (width > 0xFFFF || height > 0xFFFF) {
        report(LogInfo, kCategory, "image of %dx%d pixels is too large for the format", width, height);
        return false;
    }
    const size_t bytesPerPixel = withAlpha ? 4 : 3;
    out.assign(kHeaderSize, 0);
    // Type 2 is uncompressed true colour; the zeroed bytes mean no ID and no colour map.
    out[2] = TgaTrueColour;
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = withAlpha ? 32 : 24;
    // 0x28 is the top-down bit 0x20 plus 8 alpha bits in the low nibble; 24-bit files get 0x20
    // alone.
    out[17] = withAlpha ? 0x28 : 0x20;  // rows from the top, alpha bits
    out.reserve(kHeaderSize + static_cast<size_t>(width) * height * bytesPerPixel);
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
        // Bytes are written blue, green, red, then alpha, the order readPixel reads back.
        out.push_back(static_cast<uint8_t>(pixels[i]));
        out.push_back(static_cast<uint8_t>(pixels[i] >> 8));
        out.push_back(static_cast<uint8_t>(pixels[i] >> 16));
        if (withAlpha) out.push_back(static_cast<uint8_t>(pixels[i] >> 24));
    }
    return true;
}

}  // namespace mengine
