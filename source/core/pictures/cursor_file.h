// Windows cursor files (".cur", and ".ico" laid out the same way): the
// directory with its hot spot, and the picture as a device-independent
// bitmap with its AND mask (1, 4, 8, 24 or 32 bits per pixel) or as PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mengine {

// Larger cursors are refused: no system draws them and they would only
// cost memory.
constexpr int kMaxCursorSize = 256;

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;  // inside the picture
    int hotspotY = 0;
    std::vector<uint8_t> rgba;  // width × height × 4 bytes: red, green, blue, alpha; rows from the top
};

// Reads a cursor file held in memory. fileName names the file in reports.
// False (with a warning) when the file is damaged or of no supported kind;
// out is then empty.
bool readCursorFile(const uint8_t* bytes, size_t size, const std::string& fileName, CursorImage& out);

// Reads a cursor file through the archives. False without a report when
// the file does not exist.
bool loadCursorFile(const std::string& gamePath, CursorImage& out);

}  // namespace mengine
