// A short, printable excerpt of outside text for a log line: damaged or
// hostile data is never echoed byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mengine {

// At most maxBytes of text; a byte outside printable ASCII becomes "\xNN",
// a backslash "\\", and a cut text ends in "...".
std::string textExcerpt(std::string_view text, size_t maxBytes = 40);

}  // namespace mengine
