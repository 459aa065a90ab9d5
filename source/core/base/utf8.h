// Small UTF-8 helpers shared by the text formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mengine {

inline bool isUtf8ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the UTF-8 character text starts with (1 for a byte that
// does not start a whole sequence, 0 for an empty text).
size_t utf8FirstCharacterLength(std::string_view text);

// Cuts text to at most capacity bytes without splitting a UTF-8 sequence.
// Bytes that are not UTF-8 are cut where the capacity falls.
void cutAtUtf8Character(std::string& text, size_t capacity);

}  // namespace mengine
