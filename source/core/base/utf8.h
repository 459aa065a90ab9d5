// The engine's one UTF-8 reader and writer. Callers differ in how much they
// forgive: the reader reports what it found and each caller decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mengine {

inline bool isUtf8ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the sequence a lead byte starts: 1 to 4, or 0 for a byte
// that cannot start one (a continuation byte, 0xF8 to 0xFF).
size_t utf8SequenceLength(unsigned char lead);

enum class Utf8Read {
    Whole,            // a lead byte and all its continuation bytes
    BadLead,          // the first byte cannot start a sequence
    BadContinuation,  // a byte other than NUL stands where a continuation is due
    Truncated,        // the text ends, or a NUL byte stands, where a byte is due
};

struct Utf8Decoded {
    Utf8Read status = Utf8Read::Truncated;
    // The bits a whole sequence carries, unchecked: overlong forms,
    // surrogates and values above U+10FFFF come out as they are.
    uint32_t code = 0;
    size_t length = 0;  // bytes of a whole sequence, else 0
};

// Reads the sequence text starts with.
Utf8Decoded decodeUtf8(std::string_view text);

// A whole sequence in its shortest form of a code point up to U+10FFFF
// that is not a surrogate.
bool isStrictUtf8(const Utf8Decoded& decoded);

// Appends code in 1 to 4 bytes, as it is: surrogates are written like any
// other value below U+10000 and nothing is range-checked.
void appendUtf8(std::string& out, uint32_t code);

// Characters of a text: the bytes that are not continuation bytes (a bad
// lead byte counts one, a stray continuation byte none).
size_t utf8CharacterCount(std::string_view text);

// Byte length of the UTF-8 character text starts with (1 for a byte that
// does not start a whole sequence, 0 for an empty text).
size_t utf8FirstCharacterLength(std::string_view text);

// Cuts text to at most capacity bytes without splitting a UTF-8 sequence.
// Bytes that are not UTF-8 are cut where the capacity falls.
void cutAtUtf8Character(std::string& text, size_t capacity);

}  // namespace mengine
