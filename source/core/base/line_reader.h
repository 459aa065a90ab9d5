// Splits a text buffer into lines in place. A line ends at CR, at LF or at
// the end of the text; CR LF is one terminator, LF CR two (an empty line
// between). The terminator of the line handed out is replaced by NUL and put
// back when the next line is asked for or the reader is destroyed.
#pragma once

#include <cstddef>

namespace mengine {

class LineReader {
public:
    // text must stay NUL-terminated; the text ends at its first NUL.
    explicit LineReader(char* text);
    // Reads exactly length bytes (text[length] must be NUL); a NUL inside a
    // line is kept and only length() tells where the line ends.
    LineReader(char* text, size_t length);
    ~LineReader() { restore(); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, NUL-terminated, or nullptr when the text is used up. A
    // terminator at the very end does not make an extra empty line.
    char* next();
    // Number (from 1) of the line last handed out; 0 before the first.
    int lineNumber() const { return lineNumber_; }
    // Byte length of the line last handed out.
    size_t length() const { return length_; }
    // Puts back the terminator of the line handed out, if any.
    void restore();

private:
    char* cursor_;
    char* end_;
    char* cut_ = nullptr;  // terminator replaced by NUL
    char cutByte_ = 0;
    int lineNumber_ = 0;
    size_t length_ = 0;
};

}  // namespace mengine
