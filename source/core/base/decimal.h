// The engine's reader of numbers in text files: optional '-', decimal digits,
// optional '.' and more digits. No '+', no exponent.
#pragma once

namespace mengine {

// Reads a number at the start of text. Digits are summed in single precision
// (each integer digit: sum * 10 + digit; fraction digit k: plus digit / 10^k)
// and the result is widened to double; a result beyond the float range is
// held at the largest float. When no digit is found the result is 0 and *end
// is text. Otherwise *end is the first character not read.
double readDecimal(const char* text, const char** end = nullptr);

// True when text starts a number: a digit, or '-' directly followed by one.
bool startsNumber(const char* text);

}  // namespace mengine
