// DDS pictures: 32-bit uncompressed pixels, and DXT5 blocks decoded here
// to ARGB (renderers without compressed textures cannot take the blocks).
// Only the first mipmap level is used.
#include <cstring>

#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr const char* kCategory = "DDS";
constexpr size_t kHeaderSize = 128;  // magic and header
// Pixel-format flag meaning the four-character code at offset 84 is valid.
constexpr uint32_t kPixelFormatFourCc = 0x4;

bool tooShort() {
    report(LogInfo, kCategory, "file is too short");
    return false;
}

// Widens RGB565 to 8 bits per channel with rounding, and leaves alpha at 0 for decodeDxt5Block to
// fill. A 5-bit 31 gives (31 × 255 + 15) / 31 = 255, 16 gives 132, and a 6-bit 63 gives 255.
uint32_t expand565(uint32_t colour) {
    const uint32_t r = (colour >> 11) & 31, g = (colour >> 5) & 63, b = colour & 31;
    return packArgb(0, (r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31);
}

// Rounded weighted average of the blue, green and red bytes of two colours, with the top byte left
// at 0. For red, mix(c0, c1, 2, 1, 3) with 255 and 0 gives (510 + 1) / 3 = 170.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weightA, uint32_t weightB, uint32_t divisor) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t value = (((a >> shift) & 255) * weightA + ((b >> shift) & 255) * weightB + divisor / 2) / divisor;
        result |= value << shift;
    }
    return result;
}

// One 16-byte block: two alpha end points with 3-bit indexes, then two
// RGB565 end points with 2-bit indexes, always in four-colour mode.
void decodeDxt5Block(const uint8_t* block, uint32_t pixels[16]) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    // When a0 > a1, six values lie between the two ends: a0 = 200 and a1 = 60 give alpha[2] =
    // (1200 + 60 + 3) / 7 = 180. Otherwise four values lie between them, and slots 6 and 7 are
    // fully transparent and fully opaque.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t alphaIndexes = 0;
    // The 16 alpha indexes take 48 bits, three per pixel, with pixel 0 in the lowest bits.
    for (int i = 0; i < 6; ++i) alphaIndexes |= static_cast<uint64_t>(block[2 + i]) << (8 * i);

    const uint32_t c0 = expand565(readLe16(block + 8));
    const uint32_t c1 = expand565(readLe16(block + 10));
    const uint32_t colour[4] = {c0, c1, mix(c0, c1, 2, 1, 3), mix(c0, c1, 1, 2, 3)};
    const uint32_t colourIndexes = readLe32(block + 12);

    // Pixels are laid out in row order, py × 4 + px. The colour's empty top byte receives the
    // alpha.
    for (int i = 0; i < 16; ++i)
        pixels[i] = (alpha[(alphaIndexes >> (3 * i)) & 7] << 24) | colour[(colourIndexes >> (2 * i)) & 3];
}

// Blocks are stored row by row, each covering 4 × 4 pixels, with partial blocks rounded up. A 5 ×
// 5 picture needs 2 × 2 blocks, or 64 bytes. The size is checked once, up front.
bool decodeDxt5(const uint8_t* data, size_t available, const PixelTarget& target) {
    const uint64_t blocksWide = (static_cast<uint64_t>(target.width) + 3) / 4;
    const uint64_t blocksHigh = (static_cast<uint64_t>(target.height) + 3) / 4;
    if (blocksWide * blocksHigh * 16 > available) return tooShort();
    uint32_t pixels[16];
    for (uint64_t by = 0; by < blocksHigh; ++by) {
        for (uint64_t bx = 0; bx < blocksWide; ++bx, data += 16) {
            decodeDxt5Block(data, pixels);
            // Blocks on the right and bottom edges may reach past the picture.
            for (int py = 0; py < 4; ++py) {
                const uint64_t y = by * 4 + py;
                if (y >= static_cast<uint64_t>(target.height)) break;
                uint32_t* out = target.row(static_cast<int>(y));
                for (int px = 0; px < 4; ++px) {
                    const uint64_t x = bx * 4 + px;
                    if (x < static_cast<uint64_t>(target.width)) target.put(out + x, pixels[py * 4 + px]);
                }
            }
        }
    }
    return true;
}

// Reads width × height 32-bit pixels with no row padding.
bool decodeUncompressed(const uint8_t* data, size_t available, const uint32_t masks[4], const PixelTarget& target) {
    const uint64_t count = static_cast<uint64_t>(target.width) * target.height;
    if (count * 4 > available) return tooShort();
    const bool standardLayout = masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF &&
                                masks[3] == 0xFF000000;
    // When the masks already match ARGB and the target takes full colour, the bytes are copied
    // straight into target.pixels, bypassing put.
    if (standardLayout && !target.alphaOnly) {
        std::memcpy(target.pixels, data, count * 4);
        return true;
    }
    // Otherwise each pixel is repacked through the four masks.
    ChannelMask channels[4];
    for (int i = 0; i < 4; ++i) channels[i] = makeChannelMask(masks[i]);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t pixel = readLe32(data + 4 * i);
        target.put(target.pixels + i, packArgb(channelValue(channels[3], pixel, 255), channelValue(channels[0], pixel, 0),
                                               channelValue(channels[1], pixel, 0), channelValue(channels[2], pixel, 0)));
    }
    return true;
}

}  // namespace

// Checks the magic and reads the needed fields from the fixed 128 bytes. It accepts only DXT5 or
// 32-bit uncompressed pixels. With copyPixels false it stops after setting the size and flags.
// Pixel data starts right after the header.
bool MImageHandlerDDS::decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                              bool alphaOnly) {
    emptyWhenNull(bytes, size);
    if (size < 4 || std::memcmp(bytes, "DDS ", 4) != 0) {
        report(LogInfo, kCategory, "not a DDS file");
        return false;
    }
    if (size < kHeaderSize) return tooShort();
    // Height is at 12 and width at 16. The pixel format follows: flags at 80, code at 84, bit
    // count at 88 and four masks from 92.
    const uint32_t height = readLe32(bytes + 12);
    const uint32_t width = readLe32(bytes + 16);
    const uint32_t pixelFormatFlags = readLe32(bytes + 80);
    const bool dxt5 = (pixelFormatFlags & kPixelFormatFourCc) && std::memcmp(bytes + 84, "DXT5", 4) == 0;
    const uint32_t bitCount = readLe32(bytes + 88);
    uint32_t masks[4];
    for (int i = 0; i < 4; ++i) masks[i] = readLe32(bytes + 92 + 4 * i);
    // Other four-character codes and depths are not ours to show.
    const bool uncompressed = !(pixelFormatFlags & kPixelFormatFourCc) && bitCount == 32;
    // Unsupported formats are refused without a report.
    if (!dxt5 && !uncompressed) return false;

    PixelTarget target;
    if (!beginPixels(kCategory, width, height, alphaOnly, image, target)) return false;
    // DXT5 always carries alpha; uncompressed pixels do so only with an alpha mask.
    image.hasAlpha = dxt5 || masks[3] != 0;
    image.uncompressed = true;
    if (!copyPixels) return true;
    const uint8_t* data = bytes + kHeaderSize;
    const size_t available = size - kHeaderSize;
    return dxt5 ? decodeDxt5(data, available, target) : decodeUncompressed(data, available, masks, target);
}

bool MImageHandlerDDS::encode(const uint32_t*, int, int, bool, std::vector<uint8_t>&) {
    report(LogInfo, kCategory, "encoding of DDS images is not supported yet");
    return false;
}

}  // namespace mengine
