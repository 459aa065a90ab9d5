// Splits a text buffer into blank-separated words in place. Bytes 0 to 32
// separate words. A double quote opens a run that ends at the next double
// quote or at a control byte (below 32), so blanks inside it stay in the
// word; a single quote does the same with single quotes. Quotes stay part of
// the word. The separator after the word handed out is replaced by NUL and
// put back when the next word is asked for or the reader is destroyed.
#pragma once

#include <cstdint>

namespace mengine {

class TokenReader {
public:
    // text must stay NUL-terminated; the text ends at its first NUL.
    explicit TokenReader(char* text);
    ~TokenReader() { restore(); }
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;

    // The next word, or nullptr when none is left.
    char* next();
    // The next word read as an integer (readInteger), or fallback when no
    // word is left.
    int32_t nextInt(int32_t fallback);
    // The next word read by the decimal reader, or fallback when no word is
    // left.
    double nextNumber(double fallback);
    // Puts back the separator of the word handed out, if any.
    void restore();

private:
    char* cursor_;
    char* cut_ = nullptr;
    char cutByte_ = 0;
};

// Optional '-' and decimal digits; anything else ends the number. No digit
// gives 0; values beyond int32 are held at its limits.
int32_t readInteger(const char* text);

}  // namespace mengine
