// Picture decoders, one handler per file format. Every decoder writes into
// the one process-wide decode buffer, from which the texture is made at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mengine {

// 16 MiB of 32-bit pixels 0xAARRGGBB (SDL's ARGB8888), rows from the top,
// packed without gaps. Reused by every decode, main thread only.
constexpr size_t kDecodeBufferBytes = 16u * 1024u * 1024u;
constexpr size_t kDecodeBufferPixels = kDecodeBufferBytes / 4;
uint32_t* decodeBuffer();

// What a decoder reports about the picture it put into the decode buffer.
struct DecodedImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;     // the pixels carry meaningful alpha
    bool uncompressed = true;  // every format is decoded to ARGB8888 here
};

// Format indexes, in handler table order.
enum ImageFormat : int {
    ImageFormatNone = -1,
    ImageFormatBmp = 0,
    ImageFormatJpg = 1,
    ImageFormatTga = 2,
    ImageFormatPng = 3,
    ImageFormatGif = 4,
    ImageFormatDds = 5,
    ImageFormatCount = 6,
    ImageFormatAny = 7,  // tries every handler in table order
};

class MImageHandler {
public:
    virtual ~MImageHandler() = default;

    // Decodes a whole file held in memory. With copyPixels clear only the
    // size and hasAlpha are reported. With alphaOnly the file is an alpha
    // mask for the picture already in the decode buffer: image must hold
    // that picture's size, the mask must have the same size, and each
    // pixel's alpha becomes the mask pixel's red channel while its colour
    // stays. Problems are reported under the format's category.
    virtual bool decode(const uint8_t* bytes, size_t size, DecodedImage& image,
                        bool copyPixels, bool alphaOnly) = 0;

    // Writes ARGB8888 pixels (rows from the top, packed) as a file of this
    // format. withAlpha keeps the alpha channel where the format can.
    virtual bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                        std::vector<uint8_t>& out) = 0;
};

class MImageHandlerBmp : public MImageHandler {
public:
    bool decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                bool alphaOnly) override;
    bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                std::vector<uint8_t>& out) override;
};

class MImageHandlerJpg : public MImageHandler {
public:
    bool decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                bool alphaOnly) override;
    bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                std::vector<uint8_t>& out) override;
};

class MImageHandlerTga : public MImageHandler {
public:
    bool decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                bool alphaOnly) override;
    bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                std::vector<uint8_t>& out) override;
};

class MImageHandlerPng : public MImageHandler {
public:
    bool decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                bool alphaOnly) override;
    bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                std::vector<uint8_t>& out) override;
};

class MImageHandlerGif : public MImageHandler {
public:
    bool decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                bool alphaOnly) override;
    bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                std::vector<uint8_t>& out) override;
};

class MImageHandlerDDS : public MImageHandler {
public:
    bool decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                bool alphaOnly) override;
    bool encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                std::vector<uint8_t>& out) override;
};

// The handler of a format index 0..5, else nullptr.
MImageHandler* imageHandler(int format);

// The format chosen by the text after the last '.' of the name, ignoring
// case: bmp, jpg, tga, png, gif, dds. Anything else is ImageFormatNone.
int imageFormatForPath(const std::string& path);

// Decodes with one handler, or with ImageFormatAny every handler in table
// order until one succeeds.
bool decodeImageBytes(int format, const uint8_t* bytes, size_t size, DecodedImage& image,
                      bool copyPixels, bool alphaOnly);

// Writes pixels with one handler (formats that cannot be written say so).
bool encodeImageBytes(int format, const uint32_t* pixels, int width, int height, bool withAlpha,
                      std::vector<uint8_t>& out);

// ---- Helpers shared by the decoders ----------------------------------------

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Lets a decoder treat a null buffer as an empty file.
inline void emptyWhenNull(const uint8_t*& bytes, size_t& size) {
    static const uint8_t nothing = 0;
    if (!bytes) {
        bytes = &nothing;
        size = 0;
    }
}

inline uint32_t packArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Where a decoder puts its pixels: the decode buffer, or for an alpha mask
// only the alpha channel, taken from the mask's red channel.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool alphaOnly = false;

    uint32_t* row(int y) const { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width); }
    void put(uint32_t* at, uint32_t argb) const {
        if (alphaOnly)
            *at = (*at & 0x00FFFFFFu) | ((argb << 8) & 0xFF000000u);
        else
            *at = argb;
    }
    void fill(uint32_t argb) const;
};

// Checks a picture's size before anything is written: both sides positive,
// width × height × 4 within the decode buffer (no overflow), and for a mask
// the same size as the picture it masks. Reports under category, then
// records the size in image and prepares target.
bool beginPixels(const char* category, int64_t width, int64_t height, bool alphaOnly,
                 DecodedImage& image, PixelTarget& target);

// One colour channel of a bit-field pixel: the mask's position and its
// largest value, so any mask (contiguous or not, any width) scales to 0..255.
struct ChannelMask {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t maximum = 0;
};
ChannelMask makeChannelMask(uint32_t mask);
inline uint32_t channelValue(const ChannelMask& channel, uint32_t pixel, uint32_t whenAbsent) {
    if (channel.mask == 0) return whenAbsent;
    uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.maximum == 255) return value;
    return static_cast<uint32_t>((static_cast<uint64_t>(value) * 255u + channel.maximum / 2) /
                                 channel.maximum);
}

// A 5-bit channel widened to 8 bits, rounding to the nearest level.
inline uint32_t expand5(uint32_t value) { return (value * 255u + 15u) / 31u; }

}  // namespace mengine
