// Decodes arbitrary bytes as a text file.
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/resource.h"
#include "fuzz_support.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    std::vector<uint8_t> bytes(data, data + size);
    std::string text = mengine::decodeTextFile(bytes, "fuzz.txt");
    // UTF-16 input can only grow by half again; UTF-8 input can only shrink.
    if (text.size() > size * 3 / 2 + 3) __builtin_trap();
    mengine::logReset();
    return 0;
}
