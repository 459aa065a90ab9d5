/*
 * Builds a log-safe copy of a text. It is cut to maxBytes first, then each byte is copied or
 * escaped, so the result can reach four times maxBytes plus the three dots.
 */
#include "core/base/text_excerpt.h"

namespace mengine {

std::string textExcerpt(std::string_view text, size_t maxBytes) {
    static const char kHex[] = "0123456789ABCDEF";
    const bool cut = text.size() > maxBytes;
    if (cut) text = text.substr(0, maxBytes);
    std::string out;
    out.reserve(text.size() + 3);
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace mengine
