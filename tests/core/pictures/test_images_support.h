// Helpers for the picture tests: decoding files with the engine's handlers,
// pictures made by ImageMagick, and comparing pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace image_test {

struct Picture {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// ImageMagick's convert is on the PATH.
bool haveConvert();

// Runs convert with an argument line made by the test; adds a failure with
// its output when it does not succeed.
bool convert(const std::string& arguments);

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Decodes with one handler into a copy of the decode buffer.
bool decode(int format, const std::vector<uint8_t>& bytes, Picture& out);
// Decodes a file with the handler its extension chooses.
bool decodeFile(const std::string& path, Picture& out);

// How ImageMagick reads a file: converted to PNG in folder (with extra
// convert options) and decoded with the PNG handler.
bool referenceThroughPng(const std::string& folder, const std::string& path, Picture& out,
                         const std::string& options = "");
// How ImageMagick reads a file, as raw 8-bit RGBA straight from convert.
bool referenceRaw(const std::string& path, Picture& out);

// Pixel-by-pixel comparison; tolerance is the largest difference allowed
// in any channel. Alpha is compared when compareAlpha is set, else both
// pictures' alpha is ignored.
::testing::AssertionResult samePixels(const Picture& actual, const Picture& expected, int tolerance,
                                      bool compareAlpha = true);

// A pixel as eight hex digits, for messages.
std::string hex(uint32_t value);

}  // namespace image_test
