/*
 * Turns one decoded Theora picture into packed ARGB pixels. libyuv converts the colour of the
 * picture rectangle, and then an optional pass rewrites only the top byte of each pixel as alpha.
 * Stacked alpha converts rows below the picture to a blue value; grey alpha copies each pixel's
 * own blue byte.
 */
#include "core/video/video_convert.h"

#include <algorithm>

#include <libyuv/convert_argb.h>

#include "core/video/video_stream.h"

namespace mengine {

namespace {

// A plane's sample at picture pixel (x, y) (already offset by the picture
// rectangle), for a plane decimated by xShift, yShift.
const uint8_t* planeRow(const th_img_plane& plane, int x, int y, int xShift, int yShift) {
    // Example: in 4:2:0, picture pixel x=101, y=51 reads chroma column 50, row 25; the row product
    // is widened before multiplying by the stride.
    return plane.data + static_cast<ptrdiff_t>(y >> yShift) * plane.stride + (x >> xShift);
}

void convertColour(const th_ycbcr_buffer planes, int format, int x, int y, int width, int height, uint32_t* out) {
    // 4:4:4 keeps full chroma, 4:2:2 halves the columns, and 4:2:0 halves both columns and rows;
    // any other format value takes the 4:2:0 path.
    const int xShift = format == TH_PF_444 ? 0 : 1;
    const int yShift = format == TH_PF_420 ? 1 : 0;
    const uint8_t* luma = planeRow(planes[0], x, y, 0, 0);
    const uint8_t* cb = planeRow(planes[1], x, y, xShift, yShift);
    const uint8_t* cr = planeRow(planes[2], x, y, xShift, yShift);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out);
    // Rows of the output are packed, with no padding between them.
    const int dstStride = width * 4;
    if (format == TH_PF_444)
        libyuv::I444ToARGB(luma, planes[0].stride, cb, planes[1].stride, cr, planes[2].stride, dst, dstStride,
                           width, height);
    else if (format == TH_PF_422)
        libyuv::I422ToARGB(luma, planes[0].stride, cb, planes[1].stride, cr, planes[2].stride, dst, dstStride,
                           width, height);
    else
        libyuv::I420ToARGB(luma, planes[0].stride, cb, planes[1].stride, cr, planes[2].stride, dst, dstStride,
                           width, height);
}

// The blue of BT.601 for one sample pair, truncating each term.
uint32_t blueOf(int luma, int cb) {
    // Example: luma 126 and cb 128 give int(1.1643835 × 110) = 128 plus 0, so alpha 128; luma 16
    // and cb 128 give 0.
    const int v = static_cast<int>(1.1643835 * (luma - 16)) + static_cast<int>(2.017232 * (cb - 128));
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

}  // namespace

void convertVideoPicture(const th_ycbcr_buffer planes, int format, const VideoGeometry& g, bool stacked,
                         bool grey, uint32_t* out) {
    convertColour(planes, format, g.x, g.y, g.width, g.height, out);
    if (stacked) {
        const int xShift = format == TH_PF_444 ? 0 : 1;
        const int yShift = format == TH_PF_420 ? 1 : 0;
        for (int y = 0; y < g.height; ++y) {
            // Alpha rows sit below the colour half; chroma rows follow the
            // plane's own decimation from the picture's offset.
            const int sourceY = g.y + y + g.height;
            const uint8_t* luma = planes[0].data + static_cast<ptrdiff_t>(sourceY) * planes[0].stride + g.x;
            // Only the row is chosen here; the chroma column is offset by g.x at the read below.
            const uint8_t* cb = planes[1].data + static_cast<ptrdiff_t>(sourceY >> yShift) * planes[1].stride;
            uint32_t* row = out + static_cast<size_t>(y) * g.width;
            for (int x = 0; x < g.width; ++x) {
                const uint32_t alpha = blueOf(luma[x], cb[(g.x + x) >> xShift]);
                // The colour from convertColour stays, and only the alpha byte is replaced.
                row[x] = (row[x] & 0x00FFFFFFu) | (alpha << 24);
            }
        }
    } else if (grey) {
        const size_t count = static_cast<size_t>(g.width) * g.height;
        // In 0xAARRGGBB, the low byte is blue, and it is shifted up into alpha.
        for (size_t i = 0; i < count; ++i) out[i] = (out[i] & 0x00FFFFFFu) | ((out[i] & 0xFFu) << 24);
    }
}

}  // namespace mengine
