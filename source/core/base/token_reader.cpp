/*
 * Splits a writable NUL-terminated text into words in place and reads them as numbers. next() cuts
 * each word with a NUL and remembers the one cut byte that restore puts back; nextInt and
 * nextNumber convert the word it returns.
 */
#include "core/base/token_reader.h"

#include "core/base/decimal.h"

namespace mengine {

namespace {
inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }
inline bool isSeparator(const char* p) { return byteAt(p) <= 32; }
}  // namespace

TokenReader::TokenReader(char* text) : cursor_(text) {}

void TokenReader::restore() {
    if (cut_) {
        *cut_ = cutByte_;
        cut_ = nullptr;
    }
}

char* TokenReader::next() {
    restore();
    if (!cursor_) return nullptr;
    char* p = cursor_;
    while (*p != '\0' && isSeparator(p)) ++p;
    if (*p == '\0') {
        cursor_ = p;
        return nullptr;
    }
    char* word = p;
    while (!isSeparator(p)) {
        char quote = *p;
        ++p;
        if (quote != '"' && quote != '\'') continue;
        while (byteAt(p) >= 32 && *p != quote) ++p;
        if (*p == quote) ++p;
        // A control byte closed the run; it also ends the word.
    }
    if (*p != '\0') {
        cut_ = p;
        cutByte_ = *p;
        *p = '\0';
        cursor_ = p + 1;
    } else {
        cursor_ = p;
    }
    return word;
}

int32_t TokenReader::nextInt(int32_t fallback) {
    const char* word = next();
    return word ? readInteger(word) : fallback;
}

double TokenReader::nextNumber(double fallback) {
    const char* word = next();
    return word ? readDecimal(word) : fallback;
}

int32_t readInteger(const char* text) {
    if (!text) return 0;
    bool negative = *text == '-';
    if (negative) ++text;
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        // Once the value passes INT32_MAX, further digits are skipped so the int64 cannot
        // overflow, and the clamp holds the result: "-99999999999" gives INT32_MIN.
        if (value <= INT32_MAX) value = value * 10 + (*text - '0');
        ++text;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace mengine
