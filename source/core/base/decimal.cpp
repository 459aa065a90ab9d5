/*
 * Recognises and reads the decimal numbers of the engine's text files, summing digits in a float
 * and widening the result to double.
 */
#include "core/base/decimal.h"

#include <cfloat>

namespace mengine {

namespace {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool startsNumber(const char* text) {
    if (!text) return false;
    if (isDigit(text[0])) return true;
    return text[0] == '-' && isDigit(text[1]);
}

double readDecimal(const char* text, const char** end) {
    if (end) *end = text;
    if (!text) return 0.0;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    bool anyDigit = false;
    float sum = 0.0f;
    while (isDigit(*p)) {
        sum = sum * 10.0f + static_cast<float>(*p - '0');
        anyDigit = true;
        ++p;
    }
    // A point followed by a digit starts a fraction even with no integer digits, so ".5" reads as
    // 0.5; a trailing point is consumed only after integer digits.
    if (*p == '.' && isDigit(p[1])) {
        ++p;
        float divisor = 1.0f;
        while (isDigit(*p)) {
            divisor *= 10.0f;
            // For "2.25" the sum goes 2, then 2 + 2/10, then plus 5/100, each step rounded to
            // float.
            sum += static_cast<float>(*p - '0') / divisor;
            anyDigit = true;
            ++p;
        }
    } else if (*p == '.' && anyDigit) {
        ++p;  // "5." is 5 with its point read
    }
    if (!anyDigit) return 0.0;
    // Dozens of digits overflow a float; keep the value finite.
    if (!(sum <= FLT_MAX)) sum = FLT_MAX;
    if (end) *end = p;
    return negative ? -static_cast<double>(sum) : static_cast<double>(sum);
}

}  // namespace mengine
