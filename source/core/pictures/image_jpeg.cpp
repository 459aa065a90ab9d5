// JPEG pictures through libjpeg, read from and written to memory.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/pictures/image_handlers.h"
#include "platform/log.h"

namespace mengine {

namespace {

// Category passed to report for every message from this decoder and encoder, including those
// raised inside libjpeg callbacks.
constexpr const char* kCategory = "Jpeg";
// Real progressive files have about ten scans; thousands of tiny scans only
// serve to make decoding slow.
constexpr int kMaxScans = 256;
// Passed to jpeg_set_quality with forced baseline tables, on libjpeg's 0..100 scale.
constexpr int kEncodeQuality = 90;

// Error state shared by decode and encode. libjpeg holds only a pointer to manager, and because
// manager sits at offset zero the callbacks can cast that pointer back to JpegErrors to reach
// jump.
struct JpegErrors {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer is ours too
    jmp_buf jump;
};

// Replaces libjpeg's default exit. The formatted message is logged, then control jumps to the
// setjmp in decodeWithLibjpeg or encodeWithLibjpeg, which destroys the libjpeg object and returns
// false; libjpeg requires error_exit never to return.
[[noreturn]] void onJpegError(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    report(LogInfo, kCategory, "library error: %s", text);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Negative levels are warnings; libjpeg counts them and only the first is
// worth a line (a damaged file repeats the same one per block).
void onJpegMessage(j_common_ptr info, int level) {
    // Levels 0 and above are trace messages and are dropped.
    if (level >= 0) return;
    // num_warnings is counted here because libjpeg's own emit_message, which did the counting, is
    // replaced; the post-increment lets only the call that finds it at zero print.
    if (info->err->num_warnings++ > 0) return;
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    report(LogInfo, kCategory, "library warning: %s", text);
}

// libjpeg calls this while it works. The manager also serves the compressor, which has no scan
// number, so only decompressors are checked; at scan 257 the decode is abandoned through the same
// jump as a library error.
void onJpegProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans) return;
    report(LogInfo, kCategory, "library error: %s", "too many scans");
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// jpeg_std_error first fills every method with libjpeg's defaults, so only the two replaced here
// differ.
void installErrors(jpeg_error_mgr& manager) {
    jpeg_std_error(&manager);
    manager.error_exit = onJpegError;
    manager.emit_message = onJpegMessage;
}

// Everything decodeWithLibjpeg touches lives in this plain struct owned by the caller, so a
// longjmp skips no destructor and leaves nothing to free but the libjpeg object.
struct JpegDecodeJob {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    const uint8_t* bytes;
    size_t size;
    DecodedImage* image;
    bool copyPixels;
    bool alphaOnly;
};

// libjpeg reports errors by jumping back to the setjmp below; nothing in
// this function may need a destructor.
bool decodeWithLibjpeg(JpegDecodeJob& job) {
    jpeg_decompress_struct& info = job.info;
    info.err = &job.errors.manager;
    installErrors(job.errors.manager);
    // setjmp returns nonzero when a callback jumps back. It is set before jpeg_create_decompress
    // so that every error raised from then on lands here.
    if (setjmp(job.errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    job.progress.progress_monitor = onJpegProgress;
    info.progress = &job.progress;
    jpeg_mem_src(&info, job.bytes, static_cast<unsigned long>(job.size));
    // With TRUE, a file without a picture is an error that jumps to the setjmp above rather than a
    // return value to check.
    jpeg_read_header(&info, TRUE);

    const int components = info.num_components;
    // Only grey and three-channel colour are accepted; four-component files and any other count
    // are refused.
    if (components != 3 && components != 1) {
        report(LogInfo, kCategory, "unsupported number of color components (%d)", components);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The size is checked before libjpeg allocates anything for the pixels.
    PixelTarget target;
    // For a mask, beginPixels also requires the JPEG's size to equal that of the picture already
    // held in image.
    if (!beginPixels(kCategory, info.image_width, info.image_height, job.alphaOnly, *job.image, target)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // hasAlpha is false even when decoding a mask, since the file itself carries no alpha.
    job.image->hasAlpha = false;
    job.image->uncompressed = true;
    if (!job.copyPixels) {
        jpeg_destroy_decompress(&info);
        return true;
    }

    // Asking for JCS_RGB makes libjpeg convert the file's colour data to RGB; grey stays one
    // sample per pixel.
    info.out_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    // One row of output samples from libjpeg's image pool, released by jpeg_destroy_decompress, so
    // no destructor is involved.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) {
        // Read before jpeg_read_scanlines, which advances output_scanline past this row.
        const int y = static_cast<int>(info.output_scanline);
        if (jpeg_read_scanlines(&info, row, 1) != 1) break;
        uint32_t* out = target.row(y);
        const JSAMPLE* in = row[0];
        if (components == 3) {
            for (int x = 0; x < width; ++x, in += 3) target.put(out + x, packArgb(255, in[0], in[1], in[2]));
        } else {
            // Multiplying by 0x010101 copies the grey sample into red, green and blue, e.g. 0x80
            // becomes 0xFF808080; for a mask, put then takes that grey as the alpha.
            for (int x = 0; x < width; ++x) target.put(out + x, 0xFF000000u | in[x] * 0x010101u);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Like JpegDecodeJob, it keeps every value the encoder needs out of the jump's reach; row points
// at a vector owned by encode.
struct JpegEncodeJob {
    jpeg_compress_struct info;
    JpegErrors errors;
    const uint32_t* pixels;
    int width;
    int height;
    unsigned char* output;  // malloc'ed by libjpeg
    unsigned long outputSize;
    std::vector<uint8_t>* row;
};

bool encodeWithLibjpeg(JpegEncodeJob& job) {
    jpeg_compress_struct& info = job.info;
    info.err = &job.errors.manager;
    installErrors(job.errors.manager);
    if (setjmp(job.errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates output and sets outputSize as compression proceeds; encode copies the
    // bytes out and frees the block afterwards.
    jpeg_mem_dest(&info, &job.output, &job.outputSize);
    info.image_width = static_cast<JDIMENSION>(job.width);
    info.image_height = static_cast<JDIMENSION>(job.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // in_color_space must be set before jpeg_set_defaults, which picks its defaults from it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kEncodeQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Sized once before the loop, so rowPointer stays valid for every scanline.
    job.row->resize(static_cast<size_t>(job.width) * 3);
    JSAMPROW rowPointer = job.row->data();
    for (int y = 0; y < job.height; ++y) {
        const uint32_t* in = job.pixels + static_cast<size_t>(y) * job.width;
        uint8_t* out = job.row->data();
        for (int x = 0; x < job.width; ++x, out += 3) {
            // Each ARGB word is split into R, G, B byte order and its alpha is dropped.
            out[0] = static_cast<uint8_t>(in[x] >> 16);
            out[1] = static_cast<uint8_t>(in[x] >> 8);
            out[2] = static_cast<uint8_t>(in[x]);
        }
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool MImageHandlerJpg::decode(const uint8_t* bytes, size_t size, DecodedImage& image, bool copyPixels,
                              bool alphaOnly) {
    emptyWhenNull(bytes, size);
    // A null buffer was turned into size 0 above, so it is refused here as well.
    if (size == 0) {
        report(LogInfo, kCategory, "file is empty");
        return false;
    }
    JpegDecodeJob job{};
    job.bytes = bytes;
    job.size = size;
    job.image = &image;
    job.copyPixels = copyPixels;
    job.alphaOnly = alphaOnly;
    return decodeWithLibjpeg(job);
}

// Colour only: the format has no alpha.
bool MImageHandlerJpg::encode(const uint32_t* pixels, int width, int height, bool, std::vector<uint8_t>& out) {
    // The format's dimension limit is checked before libjpeg sees the size, so the refusal is
    // reported under this category.
    out.clear();
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        report(LogInfo, kCategory, "image of %dx%d pixels is too large for the format", width, height);
        return false;
    }
    std::vector<uint8_t> row;
    JpegEncodeJob job{};
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.row = &row;
    const bool ok = encodeWithLibjpeg(job);
    // job.output is freed on both paths, because libjpeg may have allocated it before a failure
    // jumped back.
    if (ok && job.output) out.assign(job.output, job.output + job.outputSize);
    std::free(job.output);
    return ok;
}

}  // namespace mengine
