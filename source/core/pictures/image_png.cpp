// PNG pictures read through libpng from memory.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "core/pictures/image_handlers.h"
#include "core/pictures/png_write.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Category for every report from the decoder; encoding failures are reported by encodePng under
// its own category.
constexpr const char* kCategory = "PNG";
// A damaged file can make libpng warn once per chunk; a few lines say enough.
constexpr int kMaxWarnings = 8;
// Largest ancillary chunk libpng may allocate (text, colour profiles).
constexpr png_alloc_size_t kMaxChunkBytes = 8u * 1024u * 1024u;

// Handed to libpng as the error pointer so that onPngWarning can count the warnings of one decode.
struct PngMessages {
    int warnings = 0;
};

// libpng requires the error handler never to return; png_longjmp goes back to the setjmp in
// decodeWithLibpng.
void onPngError(png_structp png, png_const_charp message) {
    report(LogInfo, kCategory, "library error: %s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    // The post-increment lets the first eight warnings through; the ninth finds the count at 8 and
    // is silent.
    if (messages && messages->warnings++ < kMaxWarnings) report(LogInfo, kCategory, "library warning: %s", message);
}

struct PngInput {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
};

// Read callback over the in-memory file. pos never exceeds size, so size - pos cannot wrap, and a
// read past the end becomes a library error through png_error, which does not return.
void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > input->size - input->pos) png_error(png, "unexpected end of file");
    std::memcpy(out, input->bytes + input->pos, length);
    input->pos += length;
}

struct PngDecodeJob {
    PngInput input;
    PngMessages messages;
    DecodedImage* image;
    bool copyPixels;
    bool alphaOnly;
    std::vector<uint8_t>* row;  // owned by the caller, so a long jump cannot leak it
};

// libpng reports errors by jumping back to the setjmp below; nothing in
// this function may need a destructor.
bool decodeWithLibpng(PngDecodeJob& job) {
    // Failures here return directly, because no jump buffer exists yet.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.messages, onPngError, onPngWarning);
    if (!png) {
        report(LogInfo, kCategory, "k_png_create_read_struct failed to initialize for decoding");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        report(LogInfo, kCategory, "k_png_create_info_struct failed to initialize for decoding");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // From here on, any libpng error jumps back to this point and frees both structs.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job.input, readFromMemory);
    // Caps width and height each at the buffer's pixel count; beginPixels checks the area.
    png_set_user_limits(png, kDecodeBufferPixels, kDecodeBufferPixels);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    PixelTarget target;
    // The size is checked before any transform or row read, and for a mask it is checked against
    // the picture already in image.
    if (!beginPixels(kCategory, width, height, job.alphaOnly, *job.image, target)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // Palette to RGB, grey to RGB, low bit depths to 8, transparency chunk
    // to alpha, 16-bit channels to 8.
    png_set_expand(png);
    // Grey and grey-with-alpha become three or four channels, so every accepted layout is RGB or
    // RGBA.
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    // Applies the transforms, so the bit depth and channel count read below describe the rows
    // png_read_row will return.
    png_read_update_info(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    if (bitDepth != 8 || (channels != 3 && channels != 4)) {
        if (bitDepth != 8)
            report(LogInfo, kCategory, "unsupported bit depth (%d)", bitDepth);
        else
            report(LogInfo, kCategory, "unsupported number of channels (%d)", channels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // True for files with an alpha channel and for files with a transparency chunk, which
    // png_set_expand turned into alpha.
    job.image->hasAlpha = channels == 4;
    job.image->uncompressed = true;
    if (!job.copyPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

    // png_get_rowbytes gives a full-width row, which can also hold every shorter interlace pass
    // row.
    job.row->resize(png_get_rowbytes(png, info));
    png_bytep row = job.row->data();
    // Interlaced pictures arrive as seven reduced pictures, each placed
    // pixel by pixel, so no whole-picture buffer is needed.
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Interlace handling is not turned on, so png_read_row returns each pass's reduced rows in
        // turn. For a 1x1 interlaced picture only pass 0 has rows and columns, and the other
        // passes are skipped here just as libpng skips them.
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        if (rows == 0 || columns == 0) continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            const png_uint_32 y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
            uint32_t* out = target.row(static_cast<int>(y));
            const png_byte* in = row;
            for (png_uint_32 c = 0; c < columns; ++c, in += channels) {
                const png_uint_32 x = interlaced ? PNG_COL_FROM_PASS_COL(c, pass) : c;
                // Opaque 255 when the file has no alpha; for a mask only the red byte is used.
                target.put(out + x, packArgb(channels == 4 ? in[3] : 255, in[0], in[1], in[2]));
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool MImageHandlerPng::decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                              bool alphaOnly) {
    emptyWhenNull(bytes, size);
    // The eight-byte signature is checked before libpng is set up, so a file of another format is
    // refused with one line.
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        report(LogInfo, kCategory, "not a PNG file");
        return false;
    }
    std::vector<uint8_t> row;
    // Fields in declaration order: input starting at position 0, no warnings yet, then the
    // caller's image, flags and row buffer.
    PngDecodeJob job{{bytes, size, 0}, {}, &image, copyPixels, alphaOnly, &row};
    return decodeWithLibpng(job);
}

// The engine's one PNG writer does the work; pixels arrive as ARGB words.
bool MImageHandlerPng::encode(const uint32_t* pixels, int width, int height, bool withAlpha,
                              std::vector<uint8_t>& out) {
    out.clear();
    // Three bytes per pixel unless alpha is kept.
    const size_t channels = withAlpha ? 4 : 3;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> bytes(count * channels);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* to = bytes.data() + i * channels;
        // ARGB words become R, G, B and optionally A bytes, the layout encodePng expects.
        to[0] = static_cast<uint8_t>(pixels[i] >> 16);
        to[1] = static_cast<uint8_t>(pixels[i] >> 8);
        to[2] = static_cast<uint8_t>(pixels[i]);
        if (withAlpha) to[3] = static_cast<uint8_t>(pixels[i] >> 24);
    }
    std::string file;
    // The rows are packed, so the stride is width × channels bytes.
    if (!encodePng(bytes.data(), width, height, static_cast<int>(width * channels), withAlpha, file)) return false;
    out.assign(file.begin(), file.end());
    return true;
}

}  // namespace mengine
