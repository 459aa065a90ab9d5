/*
 * Gives the picture tests one Picture form from two sources. The first is the engine's own
 * handlers, through decode and decodeFile. The second is ImageMagick, through referenceThroughPng
 * (convert writes a 32-bit PNG that the engine's PNG handler then decodes) or referenceRaw
 * (identify gives the size and convert gives raw RGBA bytes, repacked to 0xAARRGGBB). samePixels
 * then compares two such pictures channel by channel. When an external command fails, the helper
 * adds a gtest failure and returns false, so callers can stop early.
 */
#include "core/pictures/test_images_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/pictures/image_handlers.h"
#include "support/test_support.h"

namespace image_test {

using namespace mengine;
using testing_support::runCommand;
using testing_support::shellQuote;

bool haveConvert() { return testing_support::haveProgram("convert"); }

bool convert(const std::string& arguments) {
    // The arguments go into the shell line exactly as given, so callers must quote paths with
    // shellQuote themselves.
    auto result = runCommand("convert " + arguments);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "convert " << arguments << " failed:\n" << result.output;
        return false;
    }
    return true;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing or unreadable file yields an empty vector rather
    // than an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Any existing file is truncated first; failures to open or write are not reported to the
    // caller.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool decode(int format, const std::vector<uint8_t>& bytes, Picture& out) {
    DecodedImage image;
    // out is reset before decoding, so a failed decode leaves an empty picture rather than the
    // previous one.
    out = Picture{};
    if (!decodeImageBytes(format, bytes.data(), bytes.size(), image, true, false)) return false;
    out.width = image.width;
    out.height = image.height;
    out.hasAlpha = image.hasAlpha;
    // The pixels are read from decodeBuffer(), not from image, and copied into out. The count
    // width*height is formed in size_t so it cannot overflow int.
    const uint32_t* pixels = decodeBuffer();
    out.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height);
    return true;
}

bool decodeFile(const std::string& path, Picture& out) { return decode(imageFormatForPath(path), readBytes(path), out); }

bool referenceThroughPng(const std::string& folder, const std::string& path, Picture& out,
                         const std::string& options) {
    const std::string png = folder + "/reference.png";
    // PNG32 keeps the reference's layout fixed whatever the source holds.
    if (!convert(shellQuote(path + "[0]") + " " + options + " " + shellQuote("PNG32:" + png))) return false;
    return decodeFile(png, out);
}

bool referenceRaw(const std::string& path, Picture& out) {
    auto size = runCommand("identify -format '%w %h' " + shellQuote(path + "[0]"));
    std::istringstream words(size.output);
    out = Picture{};
    // The extraction fails unless identify printed two numbers, which also catches a non-zero exit
    // that printed an error message.
    if (size.exitCode != 0 || !(words >> out.width >> out.height)) {
        ADD_FAILURE() << "identify failed: " << size.output;
        return false;
    }
    // -depth 8 RGBA:- writes four bytes per pixel (R, G, B, A) to standard output; stderr is
    // discarded so that only pixel bytes reach the output.
    auto raw = runCommand("convert " + shellQuote(path + "[0]") + " -depth 8 RGBA:- 2>/dev/null");
    const size_t count = static_cast<size_t>(out.width) * out.height;
    // The byte count must match the identified size exactly: a 3x2 image needs 24 bytes.
    if (raw.exitCode != 0 || raw.output.size() != count * 4) {
        ADD_FAILURE() << "convert to raw RGBA gave " << raw.output.size() << " bytes";
        return false;
    }
    out.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(raw.output.data()) + i * 4;
        // Repacks the R, G, B, A bytes into 0xAARRGGBB: bytes 10 20 30 FF become 0xFF102030.
        out.pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    return true;
}

std::string hex(uint32_t value) {
    char text[16];
    // %08X gives eight zero-padded uppercase digits, which fit the 16-byte buffer with the
    // terminating NUL.
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

::testing::AssertionResult samePixels(const Picture& actual, const Picture& expected, int tolerance,
                                      bool compareAlpha) {
    // Sizes are checked first, so the pixel loop can index both pictures with the same i.
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                             << expected.width << "x" << expected.height;
    int worst = 0, differing = 0;
    size_t firstBad = SIZE_MAX;
    // With compareAlpha off, the mask clears the top byte of both pixels, so the alpha channel
    // always differs by 0.
    const uint32_t mask = compareAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        const uint32_t a = actual.pixels[i] & mask, e = expected.pixels[i] & mask;
        int largest = 0;
        // Takes the largest difference over the four bytes: FF102030 against FF10202A gives 6,
        // which passes only with a tolerance of 6 or more.
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a >> shift) & 255) - int((e >> shift) & 255)));
        if (largest > tolerance) {
            ++differing;
            if (firstBad == SIZE_MAX) firstBad = i;
        }
        worst = std::max(worst, largest);
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    // Turns the first bad index into coordinates: with width 4, index 9 is x 1, y 2.
    const int x = static_cast<int>(firstBad % actual.width), y = static_cast<int>(firstBad / actual.width);
    return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance
                                         << " (largest " << worst << "); first at " << x << "," << y << ": "
                                         << hex(actual.pixels[firstBad]) << " expected "
                                         << hex(expected.pixels[firstBad]);
}

}  // namespace image_test
