// Guide file -> variables: any input is read without a crash or a hang,
// picture keys stay on their page and numbers stay bounded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/resource.h"
#include "fuzz_support.h"
#include "game/strategy_guide.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    // As the engine reads it: byte-order marks and UTF-16 decoded first.
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string text = decodeTextFile(bytes, "data/strategy_guide.xml");
    for (const GuideVariable& v : parseStrategyGuide(text, "data/strategy_guide.xml")) {
        if (v.name.empty()) __builtin_trap();
        if (!v.isText && !(v.number >= 0 && v.number <= kGuideMaxPictureNumber) &&
            v.name.rfind("PageImage_", 0) == 0)
            __builtin_trap();
        if (v.name.rfind("PageImage_", 0) == 0) {
            const long long key = std::stoll(v.name.substr(10));
            if (key < 11) __builtin_trap();  // page 1, picture 1 is the first key
        }
    }
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const double n = guidePictureNumber(raw);
    if (!(n >= 0 && n <= kGuideMaxPictureNumber)) __builtin_trap();
    return 0;
}
