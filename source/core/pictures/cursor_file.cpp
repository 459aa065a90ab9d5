/*
 * Reads a picture from an icon or cursor file (a small directory of entries, each pointing at a
 * PNG or bottom-up bitmap) into a top-down RGBA CursorImage of at most kMaxCursorSize on each
 * side. loadCursorFile checks the game file's size through resources() and hands its bytes to
 * readCursorFile. readCursorFile walks the directory, takes the entry with the largest declared
 * area, checks that its data lies inside the file, and passes it to readPng or readDib by
 * signature; only cursor-type files then copy the hot spot. Every failure goes through fail, which
 * logs a warning, empties out and returns false.
 */
#include "core/pictures/cursor_file.h"

#include <algorithm>
#include <cstring>

#include "core/pictures/image_handlers.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

// The directory holds three 16-bit fields: reserved (must be 0), type and entry count; each
// entry's width and height are single bytes, the cursor hot spot sits at offsets 4 and 6, and data
// size and offset at 8 and 12.
constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr size_t kInfoHeaderBytes = 40;
constexpr int kTypeIcon = 1;
constexpr int kTypeCursor = 2;
constexpr int64_t kMaxCursorFileBytes = 4 * 1024 * 1024;

// Little-endian readers; the caller must make sure the bytes exist.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t i32(const uint8_t* p) { return static_cast<int32_t>(u32(p)); }

// Always returns false so callers can return its result; out is reset so no partial picture is
// left behind.
bool fail(const std::string& fileName, const char* why, CursorImage& out) {
    report(LogWarning, "Assets", "%s: %s", fileName.c_str(), why);
    out = CursorImage();
    return false;
}

bool isPng(const uint8_t* p, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= sizeof(kSignature) && std::memcmp(p, kSignature, sizeof(kSignature)) == 0;
}

bool readPng(const uint8_t* p, size_t size, const std::string& fileName, CursorImage& out) {
    MImageHandler* png = imageHandler(ImageFormatPng);
    DecodedImage probe;
    // The first decode only fills probe, whose size is checked before the second decode is
    // trusted; that second one must report the same size.
    if (!png || !png->decode(p, size, probe, false, false)) return fail(fileName, "damaged PNG cursor picture", out);
    if (probe.width <= 0 || probe.height <= 0 || probe.width > kMaxCursorSize || probe.height > kMaxCursorSize)
        return fail(fileName, "cursor picture is larger than 256 x 256", out);
    DecodedImage image;
    if (!png->decode(p, size, image, true, false) || image.width != probe.width || image.height != probe.height)
        return fail(fileName, "damaged PNG cursor picture", out);
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    // decodeBuffer is read as one 32-bit ARGB value per pixel after the second decode; a picture
    // without alpha gets 255 in every pixel.
    const uint32_t* pixels = decodeBuffer();
    for (size_t i = 0; i < static_cast<size_t>(out.width) * out.height; ++i) {
        const uint32_t argb = pixels[i];
        uint8_t* o = &out.rgba[i * 4];
        o[0] = static_cast<uint8_t>(argb >> 16);
        o[1] = static_cast<uint8_t>(argb >> 8);
        o[2] = static_cast<uint8_t>(argb);
        o[3] = image.hasAlpha ? static_cast<uint8_t>(argb >> 24) : 255;
    }
    return true;
}

// A device-independent bitmap of twice the picture's height: the colour
// rows, then the one-bit AND mask rows (1 = transparent), both bottom-up.
bool readDib(const uint8_t* p, size_t size, const std::string& fileName, CursorImage& out) {
    if (size < kInfoHeaderBytes) return fail(fileName, "cursor bitmap header is cut short", out);
    const uint32_t headerSize = u32(p);
    // headerSize also marks where the palette starts, so headers longer than 40 bytes are stepped
    // over.
    if (headerSize < kInfoHeaderBytes || headerSize > size) return fail(fileName, "unsupported cursor bitmap header", out);
    const int32_t width = i32(p + 4);
    const int32_t doubledHeight = i32(p + 8);
    const uint16_t bitCount = u16(p + 14);
    const uint32_t compression = u32(p + 16);
    const uint32_t coloursUsed = u32(p + 32);
    // The height field counts colour and mask rows together; e.g. 64 gives a 32-row picture, while
    // 1 halves to 0 and is refused.
    if (width <= 0 || doubledHeight <= 0 || width > kMaxCursorSize || doubledHeight / 2 > kMaxCursorSize ||
        doubledHeight / 2 == 0)
        return fail(fileName, "cursor size is not between 1 and 256", out);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return fail(fileName, "unsupported bits per pixel in cursor", out);
    // Compressed colour data is not used by cursors; 32-bit pictures may
    // declare the standard bit fields.
    if (compression != 0 && !(compression == 3 && bitCount == 32))
        return fail(fileName, "compressed cursor bitmaps are not supported", out);
    const int height = doubledHeight / 2;

    uint64_t offset = headerSize;
    uint8_t palette[256][4] = {};
    uint32_t paletteCount = 0;
    if (bitCount <= 8) {
        const uint32_t most = 1u << bitCount;
        // A zero colour count means the full palette, e.g. 16 entries at 4 bits; 20 at 4 bits is
        // refused.
        paletteCount = coloursUsed == 0 ? most : coloursUsed;
        if (paletteCount > most) return fail(fileName, "cursor palette is too large", out);
    } else if (compression == 3 && headerSize == kInfoHeaderBytes) {
        offset += 12;  // the three masks follow the short header
    }
    // Sizes and offsets are summed in 64 bits so a large count cannot wrap past the size checks.
    // Entries are read as blue, green, red, reserved.
    const uint64_t paletteBytes = static_cast<uint64_t>(paletteCount) * 4;
    if (offset + paletteBytes > size) return fail(fileName, "cursor palette is cut short", out);
    if (paletteCount) std::memcpy(palette, p + offset, paletteBytes);
    offset += paletteBytes;

    // Rows are padded to four bytes: 20 pixels at 24 bits take (480 + 31) / 32 × 4 = 60 bytes, and
    // their mask row (20 + 31) / 32 × 4 = 4 bytes.
    const uint64_t colourStride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
    const uint64_t colourBytes = colourStride * height;
    if (offset + colourBytes > size) return fail(fileName, "cursor picture is cut short", out);
    const uint8_t* colour = p + offset;
    // Some writers leave the mask out of 32-bit pictures, whose alpha says
    // it all; the other depths need it.
    const bool hasMask = offset + colourBytes + maskStride * height <= size;
    if (!hasMask && bitCount != 32) return fail(fileName, "cursor mask is cut short", out);
    const uint8_t* mask = hasMask ? colour + colourBytes : nullptr;

    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Bottom-up storage: output row y comes from stored row height - 1 - y.
        const uint8_t* row = colour + colourStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint8_t* o = &out.rgba[(static_cast<size_t>(y) * width + x) * 4];
            uint8_t b = 0, g = 0, r = 0, a = 255;
            if (bitCount == 32 || bitCount == 24) {
                const uint8_t* px = row + static_cast<size_t>(x) * (bitCount / 8);
                b = px[0];
                g = px[1];
                r = px[2];
                if (bitCount == 32) {
                    a = px[3];
                    // A 32-bit picture whose alpha bytes are all zero is treated as carrying no
                    // alpha.
                    anyAlpha = anyAlpha || a != 0;
                }
            } else {
                // Indices are packed high bits first; at 4 bits x = 3 gives bit 12, byte 1, shift
                // 0, the low nibble. An index past the palette leaves the pixel black.
                const int bitIndex = x * bitCount;
                const uint8_t byte = row[bitIndex / 8];
                const int shift = 8 - bitCount - bitIndex % 8;
                const uint32_t index = (byte >> shift) & ((1u << bitCount) - 1);
                if (index < paletteCount) {
                    b = palette[index][0];
                    g = palette[index][1];
                    r = palette[index][2];
                }
            }
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = a;
        }
    }
    // The mask decides transparency unless a 32-bit picture carries alpha.
    if (mask && !(bitCount == 32 && anyAlpha)) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = mask + maskStride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                // The mask is one bit per pixel, highest bit first, and 1 means transparent.
                const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                out.rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    } else if (!mask && !anyAlpha) {
        for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    }
    return true;
}

}  // namespace

bool readCursorFile(const uint8_t* bytes, size_t size, const std::string& fileName, CursorImage& out) {
    out = CursorImage();
    // At least one whole entry must fit, which keeps chosen non-null below.
    if (!bytes || size < kDirectoryBytes + kEntryBytes) return fail(fileName, "not a cursor file (too short)", out);
    const int type = u16(bytes + 2);
    const int count = u16(bytes + 4);
    if (u16(bytes) != 0 || (type != kTypeCursor && type != kTypeIcon) || count == 0)
        return fail(fileName, "not a cursor file", out);
    // The entries that fit in the file; the largest picture is taken.
    const size_t entries = std::min<size_t>(count, (size - kDirectoryBytes) / kEntryBytes);
    const uint8_t* chosen = nullptr;
    int chosenArea = -1;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = bytes + kDirectoryBytes + i * kEntryBytes;
        // A size byte of 0 stands for 256.
        const int w = e[0] ? e[0] : 256;
        const int h = e[1] ? e[1] : 256;
        if (w * h > chosenArea) {
            chosen = e;
            chosenArea = w * h;
        }
    }
    const uint64_t dataSize = u32(chosen + 8);
    const uint64_t dataOffset = u32(chosen + 12);
    // The 64-bit sum keeps a large offset plus size from wrapping past the file's end.
    if (dataOffset >= size || dataSize == 0 || dataOffset + dataSize > size)
        return fail(fileName, "cursor picture lies outside the file", out);
    const uint8_t* data = bytes + dataOffset;
    // Data with the PNG signature is decoded as PNG; anything else is read as a bitmap.
    const bool ok = isPng(data, dataSize) ? readPng(data, dataSize, fileName, out)
                                          : readDib(data, dataSize, fileName, out);
    if (!ok) return false;
    // Icons keep planes and depth where cursors keep the hot spot.
    if (type == kTypeCursor) {
        // The hot spot is clamped into the picture; e.g. 40 on a 32-wide cursor gives 31.
        out.hotspotX = std::min<int>(u16(chosen + 4), out.width - 1);
        out.hotspotY = std::min<int>(u16(chosen + 6), out.height - 1);
    }
    return true;
}

bool loadCursorFile(const std::string& gamePath, CursorImage& out) {
    out = CursorImage();
    ResourceFileInfo info;
    // A missing file or a directory gives false without a message.
    if (!resources().stat(gamePath, info) || info.isDirectory) return false;
    // A 256 x 256 cursor at 32 bits with its mask takes under 300 KiB.
    if (info.size > kMaxCursorFileBytes) {
        report(LogWarning, "Assets", "%s: cursor file is too large", gamePath.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!resources().readBytes(gamePath, bytes)) {
        report(LogWarning, "Assets", "%s: cannot read cursor file", gamePath.c_str());
        return false;
    }
    return readCursorFile(bytes.data(), bytes.size(), gamePath, out);
}

}  // namespace mengine
