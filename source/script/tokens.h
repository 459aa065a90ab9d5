// Reading script text: lines and tokens, and number tokens.
#pragma once

#include <cstddef>
#include <string_view>

namespace mengine {

enum class TokenKind { Word, EndOfLine, EndOfText };

// A position in a script text. Lines end at "\r\n", "\r" or "\n"; tokens
// are runs of bytes above 32, where a double or single quote opens a
// stretch (spaces and tabs allowed) up to the same quote or the end of the
// line. Tokens never span lines.
struct ScriptCursor {
    std::string_view text;
    size_t pos = 0;
    int line = 1;

    TokenKind next(std::string_view& token);
    // Moves to the end of the current line (the next call reports it).
    void skipLine();
    // True when any token follows in the rest of the text.
    bool hasMoreTokens() const;
};

// True for a token that reads as a number: a digit first, or "-" and a
// digit.
bool isNumberToken(std::string_view token);

// The value of a number token: digits build the integer part, or after "."
// the fraction; "-" anywhere negates; "x" switches to base 16 (a-f, A-F are
// then digits); in base 10 "f" scales by 0.1 and "t" by 0.01; every other
// byte is ignored.
double parseNumberToken(std::string_view token);

}  // namespace mengine
