/*
 * Hands out the lines of a writable buffer one at a time, cutting each at its terminator with a
 * NUL. Only that one cut byte is remembered, and restore puts it back before the next cut or on
 * destruction.
 */
#include "core/base/line_reader.h"

#include <cstring>

namespace mengine {

LineReader::LineReader(char* text) : cursor_(text), end_(text + (text ? std::strlen(text) : 0)) {}

LineReader::LineReader(char* text, size_t length) : cursor_(text), end_(text ? text + length : text) {}

void LineReader::restore() {
    if (cut_) {
        *cut_ = cutByte_;
        cut_ = nullptr;
    }
}

char* LineReader::next() {
    // The previous cut byte goes back first, because only one cut is remembered at a time.
    restore();
    if (!cursor_ || cursor_ >= end_) return nullptr;
    char* line = cursor_;
    char* p = line;
    while (p < end_ && *p != '\r' && *p != '\n') ++p;
    length_ = static_cast<size_t>(p - line);
    if (p < end_) {
        char* after = p + 1;
        // CR LF counts as one terminator: with "a\r\nb" the cursor skips both bytes and the next
        // line is "b".
        if (*p == '\r' && after < end_ && *after == '\n') ++after;
        cut_ = p;
        cutByte_ = *p;
        *p = '\0';
        cursor_ = after;
    } else {
        cursor_ = end_;  // the last line ends at the text's own NUL
    }
    ++lineNumber_;
    return line;
}

}  // namespace mengine
