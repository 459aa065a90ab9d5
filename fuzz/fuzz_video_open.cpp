// Ogg bytes -> open (headers, seek index) -> a few frames decoded and
// converted on the calling thread -> restart -> a few more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/resource.h"
#include "core/video/video_stream.h"
#include "fuzz_support.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The input becomes the only file of an in-memory archive, so the opener reads it like any
    // game video.
    resources().mountArchive(makeMemoryArchive({{"v_va.ogv", bytes}}));
    // The same bytes are opened twice, with the last two flags set opposite ways each time; a
    // failed open skips to the next try.
    for (bool stacked : {false, true}) {
        OggVideoStream stream;
        if (!openVideoStream(stream, "v_va.ogv", true, stacked, !stacked)) continue;
        // Sized from the geometry the open reported, one 32-bit pixel per frame pixel.
        std::vector<uint32_t> pixels(static_cast<size_t>(stream.geometry.width) * stream.geometry.height);
        // Two passes with a restart after each, so decoding after a restart is covered; at most
        // eight frames per pass keep runs short, and any result other than a frame ends the pass.
        for (int pass = 0; pass < 2; ++pass) {
            int64_t frame = 0;
            for (int i = 0; i < 8; ++i) {
                if (decodeNextFrame(stream, frame) != VideoDecodeResult::Frame) break;
                convertCurrentFrame(stream, pixels.data());
            }
            restartVideoStream(stream);
        }
    }
    // Removes the archive mounted above before the next input mounts its own.
    resources().unmountAll();
    return 0;
}
