// Feeds arbitrary bytes to every picture decoder, whole and as an alpha
// mask over the picture decoded before.
#include <cstddef>
#include <cstdint>

#include "core/pictures/image_handlers.h"
#include "fuzz_support.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    for (int format = 0; format < mengine::ImageFormatCount; ++format) {
        mengine::DecodedImage image;
        mengine::MImageHandler* handler = mengine::imageHandler(format);
        handler->decode(data, size, image, false, false);
        if (!handler->decode(data, size, image, true, false)) continue;
        // The same bytes as a mask of a picture of the size just decoded.
        mengine::DecodedImage mask = image;
        handler->decode(data, size, mask, true, true);
    }
    mengine::logReset();
    return 0;
}
