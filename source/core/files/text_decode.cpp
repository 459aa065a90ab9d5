// Text files: UTF-8 or ANSI bytes as they are, a UTF-8 byte-order mark
// dropped, UTF-16 with its mark converted to UTF-8 (with a warning, since
// the engine asks for ANSI or UTF-8).
#include "core/base/utf8.h"
#include "core/files/resource.h"
#include "platform/log.h"

namespace mengine {
namespace {

// Converts the code units after the mark; an odd last byte is ignored and a
// NUL unit ends the text. Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::vector<uint8_t>& bytes, bool bigEndian) {
    constexpr uint32_t kReplacement = 0xFFFD;
    std::string out;
    size_t units = (bytes.size() - 2) / 2;
    out.reserve(units);
    auto unitAt = [&](size_t i) -> uint32_t {
        uint8_t a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = unitAt(i);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t next = i + 1 < units ? unitAt(i + 1) : 0;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
            } else {
                appendUtf8(out, kReplacement);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string decodeTextFile(const std::vector<uint8_t>& bytes, const std::string& path) {
    size_t size = bytes.size();
    bool littleEndian = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    bool bigEndian = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (littleEndian || bigEndian) {
        report(LogWarning, "File", "all text files should be in ANSI or UTF8 format: %s", path.c_str());
        return utf16ToUtf8(bytes, bigEndian);
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return std::string(bytes.begin() + 3, bytes.end());
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace mengine
