/*
 * Decodes pictures that arrive over the network from the bytes they came with. The format is told
 * from the leading signature bytes, or for TGA from the content type, and the decoded pixels in
 * the shared decode buffer are uploaded into the asset's texture. The asset keeps its bytes, so
 * load can run again after freePayload, and replaceBytes reloads at once only when the picture is
 * loaded.
 */
#include "core/assets/downloaded_image.h"

#include <cstring>

#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace mengine {

namespace {

bool startsWith(const std::string& bytes, const char* signature, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

bool decodeInto(const std::string& bytes, int format, DecodedImage& decoded) {
    if (format == ImageFormatNone) return false;
    // Decodes with copyPixels set and alphaOnly clear, so the pixels land in the shared decode
    // buffer; an unknown format fails before any handler is asked.
    return decodeImageBytes(format, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), decoded, true, false);
}

}  // namespace

int downloadedImageFormat(const std::string& bytes, const std::string& contentType) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return ImageFormatPng;
    if (startsWith(bytes, "\xff\xd8\xff", 3)) return ImageFormatJpg;
    if (startsWith(bytes, "GIF8", 4)) return ImageFormatGif;
    if (startsWith(bytes, "BM", 2)) return ImageFormatBmp;
    if (startsWith(bytes, "DDS ", 4)) return ImageFormatDds;
    // rfind at position 0 is a prefix test, so a content type with parameters after the media type
    // still matches.
    if (contentType.rfind("image/x-tga", 0) == 0 || contentType.rfind("image/tga", 0) == 0) return ImageFormatTga;
    return ImageFormatNone;
}

bool downloadedImageDecodes(const std::string& bytes, const std::string& contentType) {
    // The decoded result is thrown away and only success matters, though the decode still fills
    // the shared decode buffer.
    DecodedImage decoded;
    return decodeInto(bytes, downloadedImageFormat(bytes, contentType), decoded);
}

MDownloadedImageAsset::MDownloadedImageAsset(std::string name, std::string bytes)
    : MImageAsset(std::move(name)), bytes_(std::move(bytes)) {}

bool MDownloadedImageAsset::load() {
    freePayload();
    DecodedImage decoded;
    // The content type is not kept: a TGA was told apart when it came.
    int format = downloadedImageFormat(bytes_, "");
    // Bytes without a known signature are tried as TGA, the one format found only by content type.
    if (format == ImageFormatNone) format = ImageFormatTga;
    if (!decodeInto(bytes_, format, decoded)) {
        report(LogError, "MImageResource", "could not decode image file: %s", path().c_str());
        return false;
    }
    if (!createTexture(image, decodeBuffer(), decoded.width, decoded.height)) {
        report(LogError, "MImageResource", "could not create SDL texture for: %s", path().c_str());
        return false;
    }
    loaded_ = true;
    return true;
}

bool MDownloadedImageAsset::replaceBytes(std::string bytes) {
    bytes_ = std::move(bytes);
    // An unloaded asset just keeps the new bytes for its next load, and the call then returns
    // true.
    return isLoaded() ? load() : true;
}

}  // namespace mengine
