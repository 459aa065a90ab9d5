// The cursor file reader on files made by ImageMagick at test time: 1- and
// 32-bit bitmaps, PNG pictures, 4-, 8- and 24-bit bitmaps wrapped from
// ImageMagick's own BMP output, the hot spot, damaged files and reading
// through the archives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pictures/cursor_file.h"
#include "core/files/resource.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::runCommand;
using testing_support::shellQuote;

namespace {

// Every test is skipped when convert is not available; dir holds the files generated for a test
// and goes away with the fixture.
class CursorFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
    }

    std::vector<uint8_t> bytesOf(const std::string& path) {
        const std::string text = testing_support::readFile(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // Runs convert with the arguments and returns the file it wrote.
    std::vector<uint8_t> make(const std::string& arguments, const std::string& output) {
        const std::string path = dir / output;
        // The output name gets a format prefix so convert writes the wanted format. 2>&1 puts
        // convert's errors into r.output, which the EXPECT prints on failure.
        auto r = runCommand("convert " + arguments + " " + shellQuote(formatOf(output) + path) + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return bytesOf(path);
    }
    // "x.bmp" maps to "bmp3:", which asks for ImageMagick's version 3 BMP layout. The offsets
    // wrapBmp and the depth check use depend on its 14-byte file header and 40-byte info header.
    // Any other extension is its own prefix, so "x.cur" gives "cur:".
    static std::string formatOf(const std::string& name) {
        const size_t dot = name.rfind('.');
        const std::string ext = name.substr(dot + 1);
        return ext == "bmp" ? "bmp3:" : ext + ":";
    }
    // The pixels ImageMagick itself reads from a file, as RGBA bytes.
    std::vector<uint8_t> rgbaOf(const std::string& name) {
        // The reference pixels: convert decodes the file itself into raw 8-bit RGBA, so reader
        // output can be compared pixel for pixel.
        auto r = runCommand("convert " + shellQuote(dir / name) + " -depth 8 rgba:- 2>/dev/null");
        EXPECT_EQ(r.exitCode, 0);
        return std::vector<uint8_t>(r.output.begin(), r.output.end());
    }

    testing_support::TempDir dir;
};

// Little-endian writers and reader for the header fields being patched.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to uint32_t before the 24-bit shift; the other bytes promote to int,
    // where a shift by 24 of a byte above 0x7F would exceed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A cursor file around a BMP file's bitmap: the file header goes, the
// height doubles and an AND mask follows (all opaque but the first pixel
// of the top row).
std::vector<uint8_t> wrapBmp(const std::vector<uint8_t>& bmp, int hotX, int hotY) {
    // The 14-byte BMP file header is dropped. The DIB height, at offset 8, is doubled to cover the
    // colour rows plus the mask rows.
    std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
    const int32_t width = static_cast<int32_t>(get32(dib, 4));
    const int32_t height = static_cast<int32_t>(get32(dib, 8));
    put32(dib, 8, static_cast<uint32_t>(height * 2));
    // Mask rows are 1 bit per pixel padded to 32 bits: width 7 gives (7 + 31) / 32 * 4 = 4 bytes.
    // Zero bits are opaque.
    const size_t maskStride = ((width + 31) / 32) * 4;
    std::vector<uint8_t> mask(maskStride * height, 0);
    mask[maskStride * (height - 1)] = 0x80;  // bottom-up: the last row is the top
    dib.insert(dib.end(), mask.begin(), mask.end());
    // 22 bytes: a 6-byte header (reserved, type 2, one entry) and one 16-byte entry holding width,
    // height, hot spot at 10 and 12, data size at 14 and data offset 22 at 18. The damage offsets
    // of the form 22 + n point into the DIB header that follows.
    std::vector<uint8_t> file(22, 0);
    put16(file, 2, 2);
    put16(file, 4, 1);
    file[6] = static_cast<uint8_t>(width);
    file[7] = static_cast<uint8_t>(height);
    put16(file, 10, static_cast<uint16_t>(hotX));
    put16(file, 12, static_cast<uint16_t>(hotY));
    put32(file, 14, static_cast<uint32_t>(dib.size()));
    put32(file, 18, 22);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// The cases cover 32-bit, 1-bit and PNG-stored cursors. For each, the first and last pixels must
// have the expected colour and be fully opaque; a 1-bit picture turns blue into black.
TEST_F(CursorFile, ReadsImageMagickCursors) {
    struct Case {
        const char* arguments;
        int size;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {"-size 32x32 xc:red", 32, 255, 0, 0},                  // 32 bits per pixel
        {"-size 16x16 xc:blue -type bilevel", 16, 0, 0, 0},     // 1 bit: blue becomes black
        {"-size 16x16 xc:white -type bilevel", 16, 255, 255, 255},
        {"-size 256x256 xc:lime", 256, 0, 255, 0},              // kept as PNG
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::vector<uint8_t> bytes = make(c.arguments, "x.cur");
        CursorImage image;
        ASSERT_TRUE(readCursorFile(bytes.data(), bytes.size(), "x.cur", image));
        EXPECT_EQ(image.width, c.size);
        EXPECT_EQ(image.height, c.size);
        ASSERT_EQ(image.rgba.size(), static_cast<size_t>(c.size * c.size * 4));
        for (size_t at : {size_t{0}, image.rgba.size() - 4}) {
            EXPECT_EQ(image.rgba[at], c.r);
            EXPECT_EQ(image.rgba[at + 1], c.g);
            EXPECT_EQ(image.rgba[at + 2], c.b);
            EXPECT_EQ(image.rgba[at + 3], 255);
        }
        // ImageMagick writes the icon type, which has no hot spot.
        EXPECT_EQ(image.hotspotX, 0);
        EXPECT_EQ(image.hotspotY, 0);
    }
}

TEST_F(CursorFile, CursorTypeCarriesTheHotSpot) {
    std::vector<uint8_t> bytes = make("-size 32x32 xc:red", "x.cur");
    // convert's output is patched to the cursor type, with hot spot 5, 7, in place.
    put16(bytes, 2, 2);   // a cursor
    put16(bytes, 10, 5);  // hot spot x
    put16(bytes, 12, 7);  // hot spot y
    CursorImage image;
    ASSERT_TRUE(readCursorFile(bytes.data(), bytes.size(), "x.cur", image));
    EXPECT_EQ(image.hotspotX, 5);
    EXPECT_EQ(image.hotspotY, 7);
    // A hot spot outside the picture is kept inside it.
    put16(bytes, 10, 500);
    ASSERT_TRUE(readCursorFile(bytes.data(), bytes.size(), "x.cur", image));
    EXPECT_EQ(image.hotspotX, 31);
}

// The byte at BMP offset 28 is the bit count; checking it makes sure each case really tests 4, 8
// or 24 bits. Every pixel must match convert's own decoding, except alpha: the mask from wrapBmp
// makes only the first pixel transparent.
TEST_F(CursorFile, PalettedAndTrueColourBitmapsMatchImageMagick) {
    struct Case {
        const char* arguments;
        int bits;
    };
    const Case cases[] = {
        {"-size 7x5 gradient:red-blue -colors 9 -type palette -compress none", 4},
        {"rose: -colors 40 -type palette -compress none", 8},
        {"-size 5x3 gradient:green-white -type truecolor", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::vector<uint8_t> bmp = make(c.arguments, "x.bmp");
        ASSERT_GT(bmp.size(), 54u);
        ASSERT_EQ(bmp[28], c.bits) << "ImageMagick chose another depth";
        const std::vector<uint8_t> expected = rgbaOf("x.bmp");
        const std::vector<uint8_t> file = wrapBmp(bmp, 1, 2);
        CursorImage image;
        ASSERT_TRUE(readCursorFile(file.data(), file.size(), "x.cur", image));
        ASSERT_EQ(image.rgba.size(), expected.size());
        EXPECT_EQ(image.hotspotX, 1);
        EXPECT_EQ(image.hotspotY, 2);
        for (size_t i = 0; i < expected.size(); i += 4) {
            const bool maskedOut = i == 0;
            EXPECT_EQ(image.rgba[i], expected[i]) << i;
            EXPECT_EQ(image.rgba[i + 1], expected[i + 1]) << i;
            EXPECT_EQ(image.rgba[i + 2], expected[i + 2]) << i;
            EXPECT_EQ(image.rgba[i + 3], maskedOut ? 0 : 255) << i;
        }
    }
}

TEST_F(CursorFile, DamagedFilesAreRefusedWithTheirName) {
    const std::vector<uint8_t> good = make("-size 32x32 xc:red", "x.cur");
    const std::vector<uint8_t> png = make("-size 256x256 xc:lime", "p.cur");
    CursorImage image;
    // Every cut of a good file ends cleanly: refused, or a whole picture.
    for (const auto* file : {&good, &png}) {
        // Every length up to 64 is tried, then steps of 97, so each header field is cut at every
        // byte while the pixel data is cut only sampled. A successful read must still hold width ×
        // height × 4 bytes.
        for (size_t n = 0; n < file->size(); n += (n < 64 ? 1 : 97)) {
            if (readCursorFile(file->data(), n, "cut.cur", image)) {
                EXPECT_EQ(image.rgba.size(), static_cast<size_t>(image.width * image.height * 4));
            }
        }
    }
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        bool wide;
    };
    // Each entry patches one field of the good 32x32 cursor, 16 or 32 bits wide. A refusal must
    // leave rgba empty and log the file's name.
    const Damage damages[] = {
        {"bad type", 2, 3, false},
        {"no entries", 4, 0, false},
        {"offset past the end", 18, 0x7FFFFFF0u, true},
        {"size past the end", 14, 0xFFFFFFF0u, true},
        {"too wide", 22 + 4, 300, true},
        {"height 0", 22 + 8, 1, true},
        {"negative width", 22 + 4, 0xFFFFFFF0u, true},
        {"odd depth", 22 + 14, 7, false},
        {"compressed", 22 + 16, 1, true},
        {"huge header", 22, 0x10000000u, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = good;
        if (d.wide) put32(bad, d.at, d.value);
        else put16(bad, d.at, static_cast<uint16_t>(d.value));
        testing_support::LogCapture log;
        EXPECT_FALSE(readCursorFile(bad.data(), bad.size(), "data/pointer_bad.cur", image));
        EXPECT_TRUE(image.rgba.empty());
        EXPECT_TRUE(log.contains("data/pointer_bad.cur")) << log.all();
    }
    // A palette larger than the depth allows.
    const std::vector<uint8_t> bmp = make("-size 7x5 gradient:red-blue -colors 9 -type palette", "x.bmp");
    std::vector<uint8_t> bad = wrapBmp(bmp, 0, 0);
    // Offset 32 of the DIB header is the count of colours used; 17 is more than the 16 a 4-bit
    // bitmap can index.
    put32(bad, 22 + 32, 17);
    EXPECT_FALSE(readCursorFile(bad.data(), bad.size(), "x.cur", image));
    // A null buffer of length 0 must be refused without reading.
    EXPECT_FALSE(readCursorFile(nullptr, 0, "x.cur", image));
}

TEST_F(CursorFile, ReadsThroughTheArchives) {
    testing_support::TempDir game;
    const std::vector<uint8_t> bytes = make("-size 32x32 xc:red", "x.cur");
    testing_support::writeFile(game / "data/pointer_hand.cur", std::string(bytes.begin(), bytes.end()));
    resources().unmountAll();
    // The game folder is the only source left after unmounting, so loadCursorFile must find the
    // file through it.
    resources().setGameFolder(game.path());
    CursorImage image;
    EXPECT_TRUE(loadCursorFile("data/pointer_hand.cur", image));
    EXPECT_EQ(image.width, 32);
    testing_support::LogCapture log;
    // A missing file is refused without any log line, unlike the damaged files above.
    EXPECT_FALSE(loadCursorFile("data/pointer_none.cur", image));
    EXPECT_TRUE(log.lines().empty()) << log.all();
    resources().unmountAll();
}

}  // namespace
