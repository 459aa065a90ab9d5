/*
 * Encodes packed 8-bit RGB or RGBA rows into a PNG file held in a std::string. libpng writes
 * through appendToString straight into the caller's string. Errors go to reportPngError, which
 * logs and jumps back to the setjmp in encodePng, where the write struct is destroyed and the
 * string emptied. Warnings are dropped.
 */
#include "core/pictures/png_write.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/log.h"

namespace mengine {
namespace {

// Write callback: appends each block that libpng produces to the string registered as the io
// pointer.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing.
void flushNothing(png_structp) {}

void reportPngError(png_structp png, png_const_charp message) {
    report(LogError, "Image", "PNG encoding failed: %s", message);
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

}  // namespace

bool encodePng(const uint8_t* pixels, int width, int height, int stride, bool alpha, std::string& out) {
    out.clear();
    const int channels = alpha ? 4 : 3;
    // stride may exceed width × channels, so rows with trailing padding are accepted.
    if (!pixels || width <= 0 || height <= 0 || stride < width * channels) {
        report(LogError, "Image", "PNG encoding failed: bad picture size %dx%d", width, height);
        return false;
    }
    // Built before setjmp: nothing with a destructor may be skipped by the
    // jump back.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, reportPngError, ignorePngWarning);
    if (!png) {
        report(LogError, "Image", "PNG encoding failed: %s", "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Short-circuit: setjmp is reached only once info exists. After a jump, out is cleared because
    // libpng may already have appended part of the file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, appendToString, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib level on its 0..9 scale.
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace mengine
