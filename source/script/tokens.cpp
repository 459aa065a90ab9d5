/*
 * Splits a script text into words and line ends for ScriptCursor and reads number tokens. next
 * skips blanks and returns each line end as a token of its own. Otherwise it returns the longest
 * run of bytes above 32, where a quoted stretch may hold spaces and tabs. skipLine and
 * hasMoreTokens scan ahead without producing tokens. Number tokens are recognised by their first
 * bytes and valued in one left-to-right pass.
 */
#include "script/tokens.h"

namespace mengine {

namespace {

inline unsigned char byteAt(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

inline bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Blank skipping stops at a line end and returns it at once, so callers see EndOfLine before any
// word of the next line. For the text ab "c d" e, the calls give ab, "c d" with its quotes, e,
// then EndOfText.
TokenKind ScriptCursor::next(std::string_view& token) {
    size_t n = text.size();
    while (pos < n) {
        unsigned char c = byteAt(text, pos);
        if (isLineEnd(c)) {
            ++pos;
            // A \r\n pair is one line end, so line grows by one, not two.
            if (c == '\r' && pos < n && text[pos] == '\n') ++pos;
            ++line;
            return TokenKind::EndOfLine;
        }
        if (c > 32) break;
        ++pos;
    }
    if (pos >= n) return TokenKind::EndOfText;
    size_t start = pos;
    while (pos < n) {
        unsigned char c = byteAt(text, pos);
        if (c <= 32) break;
        ++pos;
        // The opening quote is consumed before the inner loop. After the closing quote the outer
        // loop goes on, so a"b c"d stays one token.
        if (c == '"' || c == '\'') {
            // The quoted stretch ends at the same quote, or unclosed at a
            // control byte other than a tab.
            while (pos < n) {
                unsigned char q = byteAt(text, pos);
                if (q == c) {
                    ++pos;
                    break;
                }
                // Stopping before a control byte leaves \r or \n for the next call to report as a
                // line end.
                if (q < 32 && q != '\t') break;
                ++pos;
            }
        }
    }
    // The token is a view into text and is valid only as long as that text is.
    token = text.substr(start, pos - start);
    return TokenKind::Word;
}

// Stops on the line end rather than after it, so the line count is still only kept by next.
void ScriptCursor::skipLine() {
    while (pos < text.size() && !isLineEnd(byteAt(text, pos))) ++pos;
}

bool ScriptCursor::hasMoreTokens() const {
    for (size_t i = pos; i < text.size(); ++i)
        if (byteAt(text, i) > 32) return true;
    return false;
}

bool isNumberToken(std::string_view token) {
    if (token.empty()) return false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return digit(token[0]) || (token[0] == '-' && token.size() > 1 && digit(token[1]));
}

// For 0x1A: x switches to base 16, 1 then A give 26. For 12.5f: 12 plus 0.5, then f scales to
// 1.25. For -3t the result is -0.03. In base 16, f is a digit, not a scale.
double parseNumberToken(std::string_view token) {
    double integer = 0, fraction = 0, fractionScale = 1, factor = 1;
    int base = 10;
    bool negative = false, inFraction = false;
    for (char ch : token) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d >= 0) {
            if (inFraction) {
                // For 1.25 the scale goes 0.1 then 0.01, so the fraction is 0.2 + 0.05.
                fractionScale /= base;
                fraction += d * fractionScale;
            } else {
                integer = integer * base + d;
            }
            continue;
        }
        switch (ch) {
            case '.': inFraction = true; break;
            case '-': negative = true; break;
            case 'x': base = 16; break;
            case 'f': factor *= 0.1; break;
            case 't': factor *= 0.01; break;
            default: break;
        }
    }
    double value = (integer + fraction) * factor;
    return negative ? -value : value;
}

}  // namespace mengine
