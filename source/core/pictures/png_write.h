// Encoding pictures as PNG files (screenshots, pictures saved by scripts).
#pragma once

#include <cstdint>
#include <string>

namespace mengine {

// Encodes 8-bit RGB (alpha false) or RGBA (alpha true) rows of stride bytes
// into out. False (with a report, category "Image") when encoding fails.
bool encodePng(const uint8_t* pixels, int width, int height, int stride, bool alpha, std::string& out);

}  // namespace mengine
