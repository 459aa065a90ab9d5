#include "core/base/utf8.h"

namespace mengine {

size_t utf8FirstCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if (!isUtf8ContinuationByte(text[i])) return 1;
    return length;
}

void cutAtUtf8Character(std::string& text, size_t capacity) {
    if (text.size() <= capacity) return;
    size_t n = capacity;
    for (int steps = 0; n > 0 && steps < 3 && isUtf8ContinuationByte(text[n]); ++steps) --n;
    // Back up only when a lead byte there starts a sequence that the cut
    // would split; stray continuation bytes do not move the cut.
    if (utf8FirstCharacterLength(std::string_view(text).substr(n)) <= capacity - n) n = capacity;
    text.resize(n);
}

}  // namespace mengine
