// Choosing a decoder, the shared decode buffer, loading a picture with its
// alpha mask, and making textures.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "core/assets/image_asset.h"
#include "core/pictures/image_handlers.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {

namespace {

constexpr const char* kLoaderCategory = "MImageResource";

std::string withForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// "pictures/door.jpg" -> "pictures/door_a.png". The loader's names end in a
// three-letter extension, so dropping four characters drops ".ext".
bool alphaMaskPath(const std::string& alphaSourcePath, std::string& maskPath) {
    // A path of four characters or fewer has nothing before its extension, so no mask is looked
    // for; the empty alphaSourcePath used for no mask ends here.
    if (alphaSourcePath.size() <= 4) return false;
    maskPath = withForwardSlashes(alphaSourcePath.substr(0, alphaSourcePath.size() - 4)) + "_a.png";
    return true;
}

// Replaces the alpha of the picture in the decode buffer with the mask's
// red channel. A mask that is missing, unreadable or of another size is
// skipped.
void applyAlphaMask(const std::string& maskPath, DecodedImage& image) {
    // A missing mask is the usual case and returns quietly before any read.
    if (!resources().exists(maskPath)) return;
    std::vector<uint8_t> bytes;
    if (!resources().readBytes(maskPath, bytes)) return;
    MImageHandler* png = imageHandler(ImageFormatPng);
    DecodedImage maskSize;
    // This first pass, with copyPixels and alphaOnly clear, only learns the mask's size before the
    // alpha-only pass writes into the picture.
    if (!png->decode(bytes.data(), bytes.size(), maskSize, false, false)) return;
    if (maskSize.width != image.width || maskSize.height != image.height) {
        report(LogWarning, kLoaderCategory, "alpha mask %s is %dx%d but the image is %dx%d; mask skipped",
               maskPath.c_str(), maskSize.width, maskSize.height, image.width, image.height);
        return;
    }
    // The alpha-only pass works on a copy, so a failed pass leaves image's size and flags as they
    // were; the copy carries the picture's size, which beginPixels requires the mask to match.
    DecodedImage masked = image;
    if (png->decode(bytes.data(), bytes.size(), masked, true, true)) {
        image.hasAlpha = true;
        return;
    }
    // A mask that breaks off half-way has already replaced some rows; a
    // picture without alpha of its own goes back to fully opaque.
    if (!image.hasAlpha) {
        uint32_t* pixels = decodeBuffer();
        const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        // Setting the top byte makes each ARGB8888 pixel fully opaque while keeping its colour.
        for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    }
}

}  // namespace

// Every decoder writes here through beginPixels and the loaders upload from here, so a decode and
// its upload must not have another decode between them.
uint32_t* decodeBuffer() {
    // Allocated once on first use and kept for the life of the process.
    static const std::unique_ptr<uint32_t[]> buffer(new uint32_t[kDecodeBufferPixels]);
    return buffer.get();
}

// Covers the width×height area row by row, handing each pixel to put, which decides what an
// alpha-only target keeps.
void PixelTarget::fill(uint32_t argb) const {
    for (int y = 0; y < height; ++y) {
        uint32_t* out = row(y);
        for (int x = 0; x < width; ++x) put(out + x, argb);
    }
}

// Checks the size a decoder read from its header and points the target at the shared decode
// buffer; the image is written only once every check passes, so a false return leaves it
// unchanged.
bool beginPixels(const char* category, int64_t width, int64_t height, bool alphaOnly,
                 DecodedImage& image, PixelTarget& target) {
    if (width <= 0 || height <= 0) {
        report(LogInfo, category, "invalid image size %lldx%lld", static_cast<long long>(width),
               static_cast<long long>(height));
        return false;
    }
    // Each side is checked alone first so the product cannot overflow.
    if (width > static_cast<int64_t>(kDecodeBufferPixels) ||
        height > static_cast<int64_t>(kDecodeBufferPixels) ||
        width * height > static_cast<int64_t>(kDecodeBufferPixels)) {
        report(LogInfo, category, "image of %lldx%lld pixels does not fit the %zu-byte decode buffer",
               static_cast<long long>(width), static_cast<long long>(height), kDecodeBufferBytes);
        return false;
    }
    // An alpha-only pass writes into pixels already in the buffer, so its size must equal the
    // picture's exactly.
    if (alphaOnly && (width != image.width || height != image.height)) {
        report(LogInfo, category, "alpha mask is %lldx%lld but the image is %dx%d",
               static_cast<long long>(width), static_cast<long long>(height), image.width, image.height);
        return false;
    }
    // The casts are safe to narrow here because each side has just been held to at most
    // kDecodeBufferPixels.
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    target.pixels = decodeBuffer();
    target.width = image.width;
    target.height = image.height;
    target.alphaOnly = alphaOnly;
    return true;
}

// Finds the lowest set bit of a bit-field mask and the largest value the field can hold; for
// 0x0000FF00 this gives shift 8 and maximum 0xFF. The early return on a zero mask also keeps the
// loop from running forever.
ChannelMask makeChannelMask(uint32_t mask) {
    ChannelMask channel;
    if (mask == 0) return channel;
    channel.mask = mask;
    while (((mask >> channel.shift) & 1u) == 0) ++channel.shift;
    channel.maximum = mask >> channel.shift;
    return channel;
}

MImageHandler* imageHandler(int format) {
    static MImageHandlerBmp bmp;
    static MImageHandlerJpg jpg;
    static MImageHandlerTga tga;
    static MImageHandlerPng png;
    static MImageHandlerGif gif;
    static MImageHandlerDDS dds;
    // Handlers are in format order, matching the extension names in imageFormatForPath; an
    // out-of-range format gets nullptr, which decodeImageBytes treats as a failure.
    static MImageHandler* const table[ImageFormatCount] = {&bmp, &jpg, &tga, &png, &gif, &dds};
    if (format < 0 || format >= ImageFormatCount) return nullptr;
    return table[format];
}

int imageFormatForPath(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return ImageFormatNone;
    std::string extension = path.substr(dot + 1);
    // Only the text after the last dot counts, lowercased, so "Door.JPG" gives the jpg format and
    // a name without a dot gives none.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const names[ImageFormatCount] = {"bmp", "jpg", "tga", "png", "gif", "dds"};
    for (int format = 0; format < ImageFormatCount; ++format)
        if (extension == names[format]) return format;
    return ImageFormatNone;
}

bool decodeImageBytes(int format, const uint8_t* bytes, size_t size, DecodedImage& image,
                      bool copyPixels, bool alphaOnly) {
    // ImageFormatAny tries each handler in table order on a copy, so a handler that fails half-way
    // leaves image untouched; the first success wins.
    if (format == ImageFormatAny) {
        for (int each = 0; each < ImageFormatCount; ++each) {
            DecodedImage attempt = image;
            if (imageHandler(each)->decode(bytes, size, attempt, copyPixels, alphaOnly)) {
                image = attempt;
                return true;
            }
        }
        return false;
    }
    MImageHandler* handler = imageHandler(format);
    return handler && handler->decode(bytes, size, image, copyPixels, alphaOnly);
}

bool encodeImageBytes(int format, const uint32_t* pixels, int width, int height, bool withAlpha,
                      std::vector<uint8_t>& out) {
    // out is cleared before the arguments are checked, so a rejected call leaves it empty.
    out.clear();
    MImageHandler* handler = imageHandler(format);
    if (!handler || !pixels || width <= 0 || height <= 0) return false;
    return handler->encode(pixels, width, height, withAlpha, out);
}

void destroyTexture(Image& image) {
    // texture is reset to nullptr either way, so a second call does nothing.
    if (image.texture) SDL_DestroyTexture(image.texture);
    image.texture = nullptr;
}

bool createTexture(Image& image, const uint32_t* pixels, int width, int height) {
    SDL_Renderer* renderer = textureRenderer();
    if (image.texture) {
        // An existing texture of another size would be filled from a
        // buffer of the wrong size: make a new one instead.
        int textureWidth = 0, textureHeight = 0;
        SDL_QueryTexture(image.texture, nullptr, nullptr, &textureWidth, &textureHeight);
        if (textureWidth != width || textureHeight != height) destroyTexture(image);
    }
    // The size is kept before the renderer check, so without a window the caller still learns the
    // picture's size.
    image.width = width;
    image.height = height;
    if (!renderer) return true;
    if (!image.texture) {
        image.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, image.access, width, height);
        if (!image.texture) {
            report(LogInfo, "SDL", "SDL_CreateTexture: %s", SDL_GetError());
            return false;
        }
    }
    // Rows are packed, so the pitch is four bytes per pixel, for example 1024 bytes for a picture
    // 256 pixels wide.
    if (SDL_UpdateTexture(image.texture, nullptr, pixels, width * 4) != 0) {
        report(LogInfo, "SDL", "SDL_UpdateTexture: %s", SDL_GetError());
        return false;
    }
    return true;
}

bool loadImage(Image& image, const std::string& gamePath, const std::string& alphaSourcePath) {
    // Backslashes become '/' before the read, so both spellings find the same entry; the format
    // comes from the extension.
    const std::string path = withForwardSlashes(gamePath);
    std::vector<uint8_t> bytes;
    if (!resources().readBytes(path, bytes)) {
        report(LogError, kLoaderCategory, "could not load image file: %s", path.c_str());
        return false;
    }
    DecodedImage decoded;
    if (!decodeImageBytes(imageFormatForPath(path), bytes.data(), bytes.size(), decoded, true, false)) {
        report(LogError, kLoaderCategory, "could not decode image file: %s", path.c_str());
        return false;
    }
    // Empties the file's bytes before the mask file is read.
    bytes = {};
    // The old texture goes first, so createTexture always makes a new one; a failed upload leaves
    // the image without a texture.
    destroyTexture(image);
    std::string maskPath;
    // The mask path comes from alphaSourcePath rather than from path, so a caller can name a
    // different picture as the mask's source.
    if (alphaMaskPath(alphaSourcePath, maskPath)) applyAlphaMask(maskPath, decoded);
    if (!createTexture(image, decodeBuffer(), decoded.width, decoded.height)) {
        report(LogError, kLoaderCategory, "could not create SDL texture for: %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace mengine
