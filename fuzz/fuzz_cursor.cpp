// Feeds arbitrary bytes to the cursor file reader.
#include <cstddef>
#include <cstdint>

#include "core/pictures/cursor_file.h"
#include "fuzz_support.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    mengine::CursorImage image;
    if (mengine::readCursorFile(data, size, "fuzz.cur", image)) {
        // Every accepted picture is whole and within the limits.
        if (image.width < 1 || image.height < 1 || image.width > mengine::kMaxCursorSize ||
            image.height > mengine::kMaxCursorSize ||
            image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4 || image.hotspotX < 0 ||
            image.hotspotY < 0 || image.hotspotX >= image.width || image.hotspotY >= image.height)
            __builtin_trap();
    }
    mengine::logReset();
    return 0;
}
