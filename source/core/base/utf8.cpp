/*
 * Decodes and encodes UTF-8 one sequence at a time. decodeUtf8 checks only the shape of a sequence
 * and isStrictUtf8 then judges its value; the counting and cutting helpers build on the lead-byte
 * test and on decodeUtf8.
 */
#include "core/base/utf8.h"

namespace mengine {

size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

Utf8Decoded decodeUtf8(std::string_view text) {
    Utf8Decoded out;
    if (text.empty()) return out;
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t length = utf8SequenceLength(lead);
    if (length == 0) {
        out.status = Utf8Read::BadLead;
        return out;
    }
    // The lead byte keeps the bits below its length marker.
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
        // Texts may be NUL-terminated: a NUL ends them, whatever follows.
        if (k >= text.size() || text[k] == 0) {
            out.status = Utf8Read::Truncated;
            return out;
        }
        if (!isUtf8ContinuationByte(text[k])) {
            out.status = Utf8Read::BadContinuation;
            return out;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C =
        // 0x20AC.
        code = code << 6 | (static_cast<unsigned char>(text[k]) & 0x3F);
    }
    out.status = Utf8Read::Whole;
    out.code = code;
    out.length = length;
    return out;
}

bool isStrictUtf8(const Utf8Decoded& decoded) {
    // These are the smallest code points each length may carry; a smaller one is an overlong form,
    // such as C0 80 for 0.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (decoded.status != Utf8Read::Whole || decoded.length < 1 || decoded.length > 4) return false;
    const uint32_t code = decoded.code;
    return code >= kSmallest[decoded.length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

size_t utf8CharacterCount(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if (!isUtf8ContinuationByte(c)) ++n;
    return n;
}

size_t utf8FirstCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    const Utf8Decoded decoded = decodeUtf8(text);
    // A sequence that is not whole counts as one byte, so a caller stepping through damaged text
    // always moves forward.
    return decoded.status == Utf8Read::Whole ? decoded.length : 1;
}

void cutAtUtf8Character(std::string& text, size_t capacity) {
    if (text.size() <= capacity) return;
    size_t n = capacity;
    // Step back over at most three continuation bytes to where the character holding the cut
    // position starts.
    for (int steps = 0; n > 0 && steps < 3 && isUtf8ContinuationByte(text[n]); ++steps) --n;
    // Back up only when a lead byte there starts a sequence that the cut
    // would split; stray continuation bytes do not move the cut.
    if (utf8FirstCharacterLength(std::string_view(text).substr(n)) <= capacity - n) n = capacity;
    text.resize(n);
}

}  // namespace mengine
