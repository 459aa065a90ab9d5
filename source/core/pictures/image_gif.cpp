// GIF pictures: the first image of the file, on its logical screen filled
// with the background colour. Transparency and animation are not used.
#include <algorithm>
#include <cstring>

#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr const char* kCategory = "GIF";
// LZW codes never exceed 12 bits, so the string table holds 4096 entries.
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

bool tooShort() {
    report(LogInfo, kCategory, "file is too short");
    return false;
}

// Reads a colour table of 2^(bits+1) entries over the palette.
bool readColourTable(const uint8_t* bytes, size_t size, size_t& pos, int sizeBits, uint32_t palette[256]) {
    const size_t entries = size_t(2) << sizeBits;
    if (entries * 3 > size - pos) return tooShort();
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = bytes + pos + i * 3;
        palette[i] = packArgb(255, entry[0], entry[1], entry[2]);
    }
    pos += entries * 3;
    return true;
}

// The bytes of a chain of sub-blocks (a length byte, then that many bytes;
// a length of 0 ends the chain).
struct SubBlockReader {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
    // Bytes still unread in the current sub-block.
    size_t blockLeft = 0;
    bool ended = false;
    // Set when the file ends before the zero-length terminator.
    bool truncated = false;

    // Returns the next data byte, or -1 at the end of the chain or of the file. Once ended, it
    // keeps returning -1.
    int next() {
        while (blockLeft == 0) {
            if (ended) return -1;
            if (pos >= size) return cut();
            blockLeft = bytes[pos++];
            if (blockLeft == 0) {
                ended = true;
                return -1;
            }
        }
        if (pos >= size) return cut();
        --blockLeft;
        return bytes[pos++];
    }
    int cut() {
        truncated = ended = true;
        return -1;
    }
};

// Moves pos past a chain of sub-blocks, and fails when a length runs past the file.
bool skipSubBlocks(const uint8_t* bytes, size_t size, size_t& pos) {
    for (;;) {
        if (pos >= size) return tooShort();
        const size_t length = bytes[pos++];
        if (length == 0) return true;
        if (length > size - pos) return tooShort();
        pos += length;
    }
}

// Walks the image rectangle in the order its rows are stored: top to bottom,
// or for interlaced images every 8th row from 0, every 8th from 4, every 4th
// from 2 and every 2nd from 1.
struct RowWalker {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int x = 0;
    int y = 0;
    int pass = 0;
    bool done = false;

    // Must be called before use; an empty rectangle is done at once.
    void start() { done = width <= 0 || height <= 0; }
    void advance() {
        if (++x < width) return;
        x = 0;
        if (!interlaced) {
            done = ++y >= height;
            return;
        }
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        // Height 10 gives rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9. The loop
        // below skips any pass with no row inside the height.
        y += kStep[pass];
        while (y >= height && pass < 3) y = kStart[++pass];
        done = y >= height;
    }
};

// Reads variable-width codes, low bits first, and rebuilds each string from the prefix and suffix
// tables. It writes the string's indexes through rows until the rectangle is full; codes after
// that are never read. The tables are static and kept between calls. Each call resets the literal
// entries and reads only codes defined since the last clear code.
bool decodeLzw(SubBlockReader& reader, int minimumCodeSize, const uint32_t palette[256], const PixelTarget& target,
               int left, int top, RowWalker& rows) {
    static uint16_t prefix[kTableSize];
    static uint8_t suffix[kTableSize];
    static uint8_t stack[kTableSize + 1];

    // Example: a minimum code size of 8 gives clear code 256, end code 257, first new code 258,
    // and 9-bit codes.
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    int previous = -1;
    uint8_t firstByte = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    for (int i = 0; i < clearCode; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<uint8_t>(i);
    }

    rows.start();
    while (!rows.done) {
        while (bitCount < codeSize) {
            const int byte = reader.next();
            // A chain that ends properly before the image is full still succeeds and leaves the
            // rest as background; only a cut-off file fails.
            if (byte < 0) return reader.truncated ? tooShort() : true;  // data ends early: keep the background
            bits |= static_cast<uint32_t>(byte) << bitCount;
            bitCount += 8;
        }
        int code = static_cast<int>(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode) {
            codeSize = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            previous = -1;
            continue;
        }
        if (code == endCode) return true;

        int depth = 0;
        const int incoming = code;
        // The first code after a clear must be a literal index.
        if (previous < 0) {
            if (code >= clearCode) {
                report(LogInfo, kCategory, "invalid LZW code");
                return false;
            }
        } else if (code >= nextCode) {
            // A code may only be one already defined or the one about to be defined.
            if (code > nextCode || nextCode >= kTableSize) {
                report(LogInfo, kCategory, "invalid LZW code");
                return false;
            }
            // The code being defined right now: the previous string plus its
            // own first byte.
            stack[depth++] = firstByte;
            code = previous;
        }
        // Following the prefixes yields the string backwards, last byte first; popping the stack
        // on output reverses it.
        while (code >= clearCode) {
            // The stack has one slot past this limit, for the final literal pushed after the loop.
            if (depth >= kTableSize) {
                report(LogInfo, kCategory, "stack overflow");
                return false;
            }
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        firstByte = static_cast<uint8_t>(code);
        stack[depth++] = firstByte;

        // Each code after the first defines a new entry: the previous string plus the first byte
        // of this one.
        if (previous >= 0 && nextCode < kTableSize) {
            prefix[nextCode] = static_cast<uint16_t>(previous);
            suffix[nextCode] = firstByte;
            ++nextCode;
            // The code width grows once the next code no longer fits: with 9-bit codes, reaching
            // 512 makes them 10 bits. At 12 bits with a full table, no more entries are added.
            if (nextCode == (1 << codeSize) && codeSize < kMaxCodeBits) ++codeSize;
        }
        previous = incoming;

        while (depth > 0 && !rows.done) {
            const uint8_t index = stack[--depth];
            // Image coordinates are offset by the image's position on the screen, and the picture
            // was sized to hold them.
            target.put(target.row(top + rows.y) + left + rows.x, palette[index]);
            rows.advance();
        }
    }
    return true;
}

}  // namespace

bool MImageHandlerGif::decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                              bool alphaOnly) {
    emptyWhenNull(bytes, size);
    // Only the three-letter signature is checked. The size test also ensures that bytes up to 12
    // exist for the screen descriptor.
    if (size <= 12 || std::memcmp(bytes, "GIF", 3) != 0) {
        report(LogInfo, kCategory, "not a GIF file");
        return false;
    }
    const int screenWidth = readLe16(bytes + 6);
    const int screenHeight = readLe16(bytes + 8);
    const uint8_t screenFlags = bytes[10];
    const int backgroundIndex = bytes[11];

    uint32_t palette[256];
    // Without colour tables, index i is a grey of level i: 128, for example, gives 0xFF808080.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010101u;
    size_t pos = 13;
    // The global table is present when flag bit 0x80 is set, its size is in the low three bits,
    // and it starts after the 13-byte header.
    if ((screenFlags & 0x80) && !readColourTable(bytes, size, pos, screenFlags & 7, palette)) return false;

    for (;;) {
        if (pos >= size) return tooShort();
        const uint8_t block = bytes[pos++];
        if (block == 0x21) {  // extension: label and sub-blocks
            if (pos >= size) return tooShort();
            // Skips the extension label byte.
            ++pos;
            if (!skipSubBlocks(bytes, size, pos)) return false;
            continue;
        }
        if (block == 0x3B) {
            report(LogInfo, kCategory, "no image before the trailer");
            return false;
        }
        if (block != 0x2C) {
            report(LogInfo, kCategory, "unknown block 0x%02x", block);
            return false;
        }
        break;
    }

    // Image descriptor: left, top, width and height as 16-bit values, then flags, with 0x80 for a
    // local table and 0x40 for interlace.
    if (size - pos < 9) return tooShort();
    const int left = readLe16(bytes + pos);
    const int top = readLe16(bytes + pos + 2);
    RowWalker rows;
    rows.width = readLe16(bytes + pos + 4);
    rows.height = readLe16(bytes + pos + 6);
    const uint8_t imageFlags = bytes[pos + 8];
    rows.interlaced = (imageFlags & 0x40) != 0;
    pos += 9;
    // A local table overwrites the global entries in palette.
    if ((imageFlags & 0x80) && !readColourTable(bytes, size, pos, imageFlags & 7, palette)) return false;

    // The picture is the logical screen, enlarged to hold the image.
    const int width = std::max(screenWidth, left + rows.width);
    const int height = std::max(screenHeight, top + rows.height);
    PixelTarget target;
    if (!beginPixels(kCategory, width, height, alphaOnly, image, target)) return false;
    image.hasAlpha = false;
    image.uncompressed = true;
    if (!copyPixels) return true;

    if (pos >= size) return tooShort();
    const int minimumCodeSize = bytes[pos++];
    // Codes start one bit wider than this size, so the upper bound of 11 keeps the clear and end
    // codes inside the 12-bit table.
    if (minimumCodeSize < 1 || minimumCodeSize > kMaxCodeBits - 1) {
        report(LogInfo, kCategory, "invalid LZW code size %d", minimumCodeSize);
        return false;
    }
    // The background index is looked up in palette as it stands, so a local table, when present,
    // supplies the colour.
    target.fill(palette[backgroundIndex]);
    SubBlockReader reader{bytes, size, pos};
    return decodeLzw(reader, minimumCodeSize, palette, target, left, top, rows);
}

bool MImageHandlerGif::encode(const uint32_t*, int, int, bool, std::vector<uint8_t>&) {
    report(LogInfo, kCategory, "encoding of GIF images is not supported yet");
    return false;
}

}  // namespace mengine
