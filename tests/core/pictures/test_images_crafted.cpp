// Pictures built byte by byte for the cases ImageMagick does not write:
// RLE4, RLE deltas, top-down rows, unusual bit-field masks, 16-bit and
// mirrored TGA, images off the GIF screen, hand-made DXT5 blocks, and the
// limits of the decode buffer.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "core/pictures/image_handlers.h"
#include "core/pictures/test_images_support.h"
#include "support/test_support.h"

using namespace mengine;
using namespace image_test;
using testing_support::LogCapture;
using testing_support::shellQuote;
using testing_support::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of value with the low byte first and drops any higher bits, so 0x1234
// becomes 0x34, 0x12.
void le16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Writes the low half and then the high half, so 0x11223344 comes out as 44 33 22 11, the byte
// order that BMP, TGA and DDS headers use.
void le32(Bytes& out, uint32_t value) {
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

// Writes the most significant byte first, the order PNG uses for chunk lengths, sizes and CRCs.
void be32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Describes a BMP for makeBmp. The defaults give one uncompressed 24-bit pixel with a 40-byte info
// header, and each test overrides only the fields it needs.
struct BmpLayout {
    int32_t width = 1;
    int32_t height = 1;
    int bitsPerPixel = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    std::vector<uint32_t> masks;    // written after a 40-byte header, or inside a longer one
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    Bytes pixels;
};

// Builds the info header first, because its final size fixes the pixel offset in the 14-byte file
// header written in front of it. Width and height are cast to uint32 bit patterns, so a negative
// height reaches the file as its two's complement.
Bytes makeBmp(const BmpLayout& layout) {
    Bytes header;
    le32(header, layout.headerSize);
    le32(header, static_cast<uint32_t>(layout.width));
    le32(header, static_cast<uint32_t>(layout.height));
    le16(header, 1);
    le16(header, layout.bitsPerPixel);
    le32(header, layout.compression);
    le32(header, static_cast<uint32_t>(layout.pixels.size()));
    le32(header, 2835);
    le32(header, 2835);
    // The colour count is the palette length, so the decoder reads exactly the entries written
    // below.
    le32(header, static_cast<uint32_t>(layout.palette.size()));
    le32(header, 0);
    for (uint32_t mask : layout.masks) le32(header, mask);
    // Pads with zeros up to the stated header size. With 124 and four masks, the 56 written bytes
    // grow to 124 and the masks sit inside the header. With 40 and three masks, the 52 bytes stay
    // as they are and the masks follow the header.
    if (header.size() < layout.headerSize) header.resize(layout.headerSize, 0);
    // A 40-byte header counts the masks that follow it separately.
    Bytes file = {'B', 'M'};
    // Pixels start after the file header, the info header with its masks and 4 bytes per palette
    // entry. For a 40-byte header and 6 colours that is 14+40+24 = 78.
    const uint32_t offset = 14 + static_cast<uint32_t>(header.size() + layout.palette.size() * 4);
    // The total file size is the pixel offset plus the pixel bytes.
    le32(file, offset + static_cast<uint32_t>(layout.pixels.size()));
    le32(file, 0);
    le32(file, offset);
    file.insert(file.end(), header.begin(), header.end());
    for (uint32_t colour : layout.palette) le32(file, colour);
    file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
    return file;
}

// Holds an expected picture with rows listed from the top. Each pixel is written as 0xAARRGGBB in
// these tests.
Picture pictureOf(int width, int height, std::vector<uint32_t> pixels) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(pixels);
    return picture;
}

// A PNG chunk is length, type, data and CRC. The CRC covers type and data but not the length,
// which is why the zlib crc32 starts 4 bytes in.
Bytes pngChunk(const char* type, const Bytes& data) {
    Bytes chunk;
    be32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uint32_t crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    be32(chunk, crc);
    return chunk;
}

// A PNG that states a size but holds no pixel data.
Bytes pngHeaderOnly(uint32_t width, uint32_t height) {
    // The fixed 8-byte PNG signature.
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    // Bit depth 8, colour type 6 (RGBA), and standard compression, filter and no interlace. The
    // IDAT that follows is empty, so only the stated size can be checked.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    for (const Bytes& chunk : {pngChunk("IHDR", ihdr), pngChunk("IDAT", {}), pngChunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// Builds the 18-byte TGA header and nothing else. The colour-map type becomes 1 whenever mapLength
// is nonzero, and the x and y origins stay zero. Callers append the image id, the map and the
// pixels themselves.
Bytes tgaHeader(int imageType, int width, int height, int depth, int descriptor, int mapFirst = 0,
                int mapLength = 0, int mapEntryBits = 0, int idLength = 0) {
    Bytes header = {static_cast<uint8_t>(idLength), static_cast<uint8_t>(mapLength ? 1 : 0),
                    static_cast<uint8_t>(imageType)};
    le16(header, mapFirst);
    le16(header, mapLength);
    header.push_back(static_cast<uint8_t>(mapEntryBits));
    le16(header, 0);
    le16(header, 0);
    le16(header, width);
    le16(header, height);
    header.push_back(static_cast<uint8_t>(depth));
    header.push_back(static_cast<uint8_t>(descriptor));
    return header;
}

// Builds the 128-byte DDS preamble. Height comes before width, as DDS stores them, and the
// pixel-format block starts at offset 76 with its size, flags, fourCC, bit count and four masks.
// Missing masks are padded with zeros, and the rest of the preamble is zero-filled.
Bytes ddsHeader(uint32_t width, uint32_t height, uint32_t pixelFlags, const char* fourCc, uint32_t bitCount,
                std::vector<uint32_t> masks) {
    Bytes file = {'D', 'D', 'S', ' '};
    le32(file, 124);
    le32(file, 0x1007);
    le32(file, height);
    le32(file, width);
    file.resize(76, 0);
    le32(file, 32);
    le32(file, pixelFlags);
    file.insert(file.end(), fourCc, fourCc + 4);
    le32(file, bitCount);
    masks.resize(4, 0);
    for (uint32_t mask : masks) le32(file, mask);
    file.resize(128, 0);
    return file;
}

// Thin wrapper that returns whether the shared decode helper succeeded.
bool decodeBytes(int format, const Bytes& bytes, Picture& out) { return decode(format, bytes, out); }

}  // namespace

// ---- BMP ---------------------------------------------------------------

TEST(ImageBmpCrafted, Rle4MatchesImageMagickAndFillsSkippedPixelsWithColourZero) {
    // 7 × 4, bottom-up. Palette 0 is the fill for what the codes skip.
    BmpLayout layout;
    layout.width = 7;
    layout.height = 4;
    layout.bitsPerPixel = 4;
    // Compression 2 selects RLE4, where each run byte holds two 4-bit indexes that alternate.
    layout.compression = 2;
    layout.palette = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
    layout.pixels = {
        7, 0x12,              // run of 7 alternating 1,2
        0, 0,                 // end of line
        0, 5, 0x34, 0x51, 0x20, 0,  // 5 literal indexes 3,4,5,1,2 (3 bytes, padded to 4)
        0, 0,                 // end of line
        0, 2, 3, 0,           // delta: 3 right, same row
        3, 0x44,              // run of 3 × index 4
        0, 0,                 //
        0, 1,                 // end of bitmap: the top row stays colour 0
        0, 0,                 // ImageMagick reads a little past the end
    };
    const Bytes file = makeBmp(layout);
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, file, actual));

    // Each letter is a palette entry made opaque; f is entry 0, the fill for skipped pixels.
    const uint32_t f = 0xFF102030, r = 0xFFFF0000, g = 0xFF00FF00, b = 0xFF0000FF, y = 0xFFFFFF00, c = 0xFF00FFFF;
    const Picture expected = pictureOf(7, 4,
                                       {
                                           f, f, f, f, f, f, f,  // top row: never reached
                                           f, f, f, y, y, y, f,  // third file row, after the delta
                                           b, y, c, r, g, f, f,  // literal run
                                           r, g, r, g, r, g, r,  // first file row is the bottom
                                       });
    EXPECT_TRUE(samePixels(actual, expected, 0));

    // The byte-level check above has already run by the time the ImageMagick comparison is
    // skipped.
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir work;
    writeBytes(work / "rle4.bmp", file);
    Picture reference;
    ASSERT_TRUE(referenceThroughPng(work.path(), work / "rle4.bmp", reference));
    // ImageMagick gives one palette entry of this file alpha 0; colours agree.
    EXPECT_TRUE(samePixels(actual, reference, 0, false));
}

TEST(ImageBmpCrafted, Rle8RunsAreClippedAtTheRightEdgeAndDeltasMayLeaveThePicture) {
    BmpLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.bitsPerPixel = 8;
    // Compression 1 selects RLE8. The first file row is the bottom row: 200 white pixels clipped
    // to 3. The second row is a literal run of three grey indexes. The delta of 255,255 leaves the
    // picture, so the final run of 5 whites must draw nothing.
    layout.compression = 1;
    layout.palette = {0x000000, 0xFFFFFF, 0x808080};
    layout.pixels = {
        200, 1,        // a run far past the right edge: 3 pixels drawn
        0, 0,          //
        0, 3, 2, 2, 2, 0,  // literal run of 3 (padded)
        0, 2, 255, 255,    // delta out of the picture ends the drawing
        5, 1,
    };
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(layout), actual));
    const uint32_t w = 0xFFFFFFFF, grey = 0xFF808080;
    EXPECT_TRUE(samePixels(actual, pictureOf(3, 2, {grey, grey, grey, w, w, w}), 0));
}

TEST(ImageBmpCrafted, NegativeHeightIsReadTopDown) {
    // 2 × 2, 24-bit, rows padded to 8 bytes.
    const Bytes topRow = {0, 0, 255, 0, 255, 0, 0, 0};   // red, green
    // Each row is 6 bytes of BGR plus 2 bytes of padding, giving a multiple of 4.
    const Bytes bottomRow = {255, 0, 0, 255, 255, 255, 0, 0};  // blue, white
    BmpLayout layout;
    layout.width = 2;
    layout.bitsPerPixel = 24;
    const Picture expected = pictureOf(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});

    // A positive height stores the bottom row first, and a negative height stores the top row
    // first. Both files must decode to the same picture.
    layout.height = 2;
    layout.pixels = bottomRow;
    layout.pixels.insert(layout.pixels.end(), topRow.begin(), topRow.end());
    Picture bottomUp;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(layout), bottomUp));
    EXPECT_TRUE(samePixels(bottomUp, expected, 0));

    layout.height = -2;
    layout.pixels = topRow;
    layout.pixels.insert(layout.pixels.end(), bottomRow.begin(), bottomRow.end());
    Picture topDown;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(layout), topDown));
    EXPECT_TRUE(samePixels(topDown, expected, 0));
}

TEST(ImageBmpCrafted, PlainSixteenBitIsFiveFiveFive) {
    BmpLayout layout;
    layout.width = 2;
    layout.bitsPerPixel = 16;
    // x1111100 00000000 = red 31; 00000011 11100000 = green 31; top bit ignored.
    layout.pixels = {0x00, 0xFC, 0xE0, 0x83};
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(layout), actual));
    EXPECT_FALSE(actual.hasAlpha);
    EXPECT_TRUE(samePixels(actual, pictureOf(2, 1, {0xFFFF0000, 0xFF00FF00}), 0));
}

TEST(ImageBmpCrafted, BitFieldsTakeAnyMasks) {
    struct Case {
        const char* name;
        int bitsPerPixel;
        uint32_t headerSize;
        std::vector<uint32_t> masks;  // red, green, blue[, alpha]
        uint32_t pixel;
        uint32_t expected;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"BGRA as ImageMagick writes it", 32, 124, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0x80112233,
         0x80112233, true},
        {"XRGB: the spare byte is no alpha", 32, 40, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0x00112233, 0xFF112233,
         false},
        {"RGBX in the top bytes", 32, 40, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x112233FF, 0xFF112233, false},
        {"ten bits each, two of alpha", 32, 108, {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
         (2u << 30) | (0x3FFu << 20) | (0x200u << 10) | 0x000, 0xAA0080FF, true},
        {"5-6-5", 16, 40, {0xF800, 0x07E0, 0x001F}, 0xFFE0, 0xFFFFFF00, false},
        {"4-4-4-4 in a V3 header", 16, 56, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x8F0A, 0x88FF00AA, true},
        {"no masks at all", 32, 40, {0, 0, 0}, 0x12345678, 0xFF000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.bitsPerPixel = c.bitsPerPixel;
        // Compression 3 tells the decoder to take each channel from its mask. For the ten-bit
        // case, red 0 gives 00, green 0x200 of 0x3FF scales to 0x80, blue 0x3FF gives FF, and
        // alpha 2 of 3 gives 0xAA. For 4-4-4-4, 0x8F0A gives alpha 8→0x88, red F→FF, green 0 and
        // blue A→AA.
        layout.compression = 3;
        layout.headerSize = c.headerSize;
        layout.masks = c.masks;
        // A 16-bit pixel is followed by two zero bytes so that the one-pixel row reaches 4 bytes.
        if (c.bitsPerPixel == 16) {
            le16(layout.pixels, c.pixel);
            le16(layout.pixels, 0);
        } else {
            le32(layout.pixels, c.pixel);
        }
        Picture actual;
        ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(layout), actual));
        // Compared as hex strings so that a failure prints readable colours.
        EXPECT_EQ(hex(actual.pixels[0]), hex(c.expected));
        EXPECT_EQ(actual.hasAlpha, c.hasAlpha);
    }
}

TEST(ImageBmpCrafted, PaletteIndexesBeyondThePaletteAreBlack) {
    BmpLayout layout;
    layout.width = 2;
    layout.bitsPerPixel = 8;
    layout.palette = {0xFFFFFF};
    // Indexes 0 and 200 plus two bytes of row padding. The palette has one entry, so index 200 has
    // no colour of its own.
    layout.pixels = {0, 200, 0, 0};
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(layout), actual));
    EXPECT_TRUE(samePixels(actual, pictureOf(2, 1, {0xFFFFFFFF, 0xFF000000}), 0));
}

// ---- TGA ---------------------------------------------------------------

TEST(ImageTgaCrafted, SixteenBitMatchesImageMagick) {
    // 3 × 2 bottom-up, A1R5G5B5 little-endian; the attribute bit is no alpha.
    Bytes file = tgaHeader(2, 3, 2, 16, 0);
    // Written in file order, with the bottom row first. 0x4210 holds 16 in each channel and
    // expands to 0x84, because the top bits of the channel fill the low bits (16<<3 | 16>>2). In
    // the same way, blue 1 expands to 0x08. 0xFFFF is white, and its attribute bit adds no alpha.
    for (uint32_t pixel : {0x7C00u, 0x03E0u, 0x001Fu, 0xFFFFu, 0x4210u, 0x0001u}) le16(file, pixel);
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatTga, file, actual));
    EXPECT_FALSE(actual.hasAlpha);
    const Picture expected =
        pictureOf(3, 2, {0xFFFFFFFF, 0xFF848484, 0xFF000008, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    EXPECT_TRUE(samePixels(actual, expected, 0));

    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir work;
    writeBytes(work / "16.tga", file);
    Picture reference;
    // -auto-orient makes ImageMagick apply the bottom-left origin, and a difference of 1 per
    // channel is allowed.
    ASSERT_TRUE(referenceThroughPng(work.path(), work / "16.tga", reference, "-auto-orient"));
    EXPECT_TRUE(samePixels(actual, reference, 1, false));
}

TEST(ImageTgaCrafted, DescriptorBitsChooseTheCorner) {
    // File pixels 1 2 3 / 4 5 6 in file order, as grey levels.
    const Bytes data = {1, 2, 3, 4, 5, 6};
    struct Case {
        int descriptor;
        std::vector<uint32_t> levels;  // picture rows from the top
    };
    const Case cases[] = {
        {0x00, {4, 5, 6, 1, 2, 3}},  // bottom-left origin
        {0x20, {1, 2, 3, 4, 5, 6}},  // top-left
        {0x10, {6, 5, 4, 3, 2, 1}},  // bottom-right
        {0x30, {3, 2, 1, 6, 5, 4}},  // top-right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // Image type 3 is uncompressed 8-bit grey. Descriptor bit 0x20 puts the origin at the top
        // and bit 0x10 puts it at the right.
        Bytes file = tgaHeader(3, 3, 2, 8, c.descriptor);
        file.insert(file.end(), data.begin(), data.end());
        Picture actual;
        ASSERT_TRUE(decodeBytes(ImageFormatTga, file, actual));
        std::vector<uint32_t> expected;
        // Copies the grey level into all three channels, so 5 becomes 0xFF050505.
        for (uint32_t level : c.levels) expected.push_back(0xFF000000u | level * 0x010101u);
        EXPECT_TRUE(samePixels(actual, pictureOf(3, 2, expected), 0));
    }
}

TEST(ImageTgaCrafted, ColourMapStartsAtItsFirstEntryAndSkipsTheImageId) {
    // Map entries 10 and 11; an image id of 3 bytes before the map.
    Bytes file = tgaHeader(1, 3, 1, 8, 0x20, 10, 2, 24, 3);
    file.insert(file.end(), {'a', 'b', 'c'});
    file.insert(file.end(), {0, 0, 255, 255, 0, 0});  // BGR: red, blue
    file.insert(file.end(), {10, 11, 12});             // 12 is outside the map
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatTga, file, actual));
    EXPECT_TRUE(samePixels(actual, pictureOf(3, 1, {0xFFFF0000, 0xFF0000FF, 0xFF000000}), 0));
}

// ---- GIF ---------------------------------------------------------------

TEST(ImageGifCrafted, ImageOffTheScreenEnlargesThePictureOverTheBackground) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    struct Case {
        const char* page;
        int width, height, left, top;
    };
    // ImageMagick keeps the screen at least the image's size; the second
    // image reaches past it.
    const Case cases[] = {{"90x60+10+7", 90, 60, 10, 7}, {"50x30+30+20", 100, 66, 30, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TempDir work;
        ASSERT_TRUE(convert("rose: -repage " + std::string(c.page) + " " + shellQuote(work / "off.gif")));
        Picture actual, frame;
        ASSERT_TRUE(decodeFile(work / "off.gif", actual));
        // +repage drops the offset, so the reference holds only the frame's own pixels.
        ASSERT_TRUE(referenceThroughPng(work.path(), work / "off.gif", frame, "+repage"));
        ASSERT_EQ(actual.width, c.width);
        ASSERT_EQ(actual.height, c.height);

        const Bytes file = readBytes(work / "off.gif");
        // Byte 10 is the packed field of the logical screen descriptor; its top bit marks a global
        // colour table.
        ASSERT_TRUE(file[10] & 0x80);  // a global colour table
        // Byte 11 is the background index. The table begins after the 6-byte signature and the
        // 7-byte screen descriptor, at 3 bytes per entry.
        const uint8_t* entry = file.data() + 13 + 3 * file[11];
        const uint32_t background = 0xFF000000u | (entry[0] << 16) | (entry[1] << 8) | entry[2];
        int wrong = 0;
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x) {
                const bool inside = x >= c.left && x < c.left + 70 && y >= c.top && y < c.top + 46;
                const uint32_t want = inside ? frame.at(x - c.left, y - c.top) : background;
                wrong += actual.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// ---- DDS ---------------------------------------------------------------

TEST(ImageDdsCrafted, Dxt5BlocksDecodeBothAlphaModesAndClipAtTheEdges) {
    // 5 × 3: two blocks across, one down; the right block is cut to 1 × 3.
    Bytes file = ddsHeader(5, 3, 4, "DXT5", 0, {});
    // Block 1: eight-level alpha (255 > 0), red and blue ends.
    Bytes block1 = {255, 0};
    uint64_t alphaIndexes = 0;
    // Sixteen 3-bit alpha indexes make 48 bits, stored little-endian in 6 bytes. Pixel i gets
    // level i mod 8.
    for (int i = 0; i < 16; ++i) alphaIndexes |= static_cast<uint64_t>(i & 7) << (3 * i);
    for (int i = 0; i < 6; ++i) block1.push_back(static_cast<uint8_t>(alphaIndexes >> (8 * i)));
    le16(block1, 0xF800);
    le16(block1, 0x001F);
    // Each byte is one row of 2-bit indexes, taken from the low bits up. 0xE4 is 11 10 01 00, so a
    // row reads 0,1,2,3.
    le32(block1, 0xE4E4E4E4);  // colour indexes 0,1,2,3 in every row
    // Block 2: six-level alpha (0 <= 100) with the fixed 0 and 255; the
    // colour ends are in "wrong" order, which DXT5 ignores.
    Bytes block2 = {0, 100};
    alphaIndexes = 0;
    // Row r of this block uses alpha index (r+4)&7, so rows 0 to 3 use 4, 5, 6 and 7.
    for (int i = 0; i < 16; ++i) alphaIndexes |= static_cast<uint64_t>((i / 4 + 4) & 7) << (3 * i);
    for (int i = 0; i < 6; ++i) block2.push_back(static_cast<uint8_t>(alphaIndexes >> (8 * i)));
    le16(block2, 0x0000);
    le16(block2, 0xFFFF);
    // Row bytes 00, 55, AA and FF repeat index 0, 1, 2 and 3 along each row. Row 3 lies below the
    // picture.
    le32(block2, 0xFFAA5500);  // row 0 index 0, row 1 index 1, row 2 index 2
    file.insert(file.end(), block1.begin(), block1.end());
    file.insert(file.end(), block2.begin(), block2.end());

    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatDds, file, actual));
    EXPECT_TRUE(actual.hasAlpha);
    // With a0=255 above a1=0, indexes 2 to 7 interpolate in sevenths: (6·255+0)/7 = 218.6 rounds
    // to 219, and so on.
    const uint32_t alpha8[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    // Index 2 is (2·c0+c1)/3 and index 3 is (c0+2·c1)/3, so red and blue ends give 0xAA0055 and
    // 0x5500AA.
    const uint32_t colours[4] = {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA};
    // Block 2 rows 0..2: index 4, 5, 6 → alpha (2·0+3·100)/5 = 60, 80, 0.
    const uint32_t rightAlpha[3] = {60, 80, 0};
    // In block 2, black and white ends give index 2 = one third of white, 0x555555.
    const uint32_t rightColour[3] = {0x000000, 0xFFFFFF, 0x555555};
    std::vector<uint32_t> expected;
    for (int y = 0; y < 3; ++y) {
        // Within block 1, the pixel's place y*4+x picks its alpha level, and x alone picks its
        // colour.
        for (int x = 0; x < 4; ++x) expected.push_back((alpha8[(y * 4 + x) & 7] << 24) | colours[x]);
        expected.push_back((rightAlpha[y] << 24) | rightColour[y]);
    }
    EXPECT_TRUE(samePixels(actual, pictureOf(5, 3, expected), 0));

    // One block short.
    file.resize(file.size() - 1);
    LogCapture log;
    // Cutting just one byte from the last 16-byte block must fail the whole decode.
    EXPECT_FALSE(decodeBytes(ImageFormatDds, file, actual));
    EXPECT_TRUE(log.contains("[DDS]: file is too short"));
}

TEST(ImageDdsCrafted, UncompressedPixelsFollowTheirMasks) {
    struct Case {
        const char* name;
        std::vector<uint32_t> masks;
        uint32_t pixel;
        uint32_t expected;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"A8R8G8B8", {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0x40112233, 0x40112233, true},
        {"X8R8G8B8: opaque whatever the spare byte", {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, 0x00112233, 0xFF112233,
         false},
        {"A8B8G8R8", {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, 0x80332211, 0x80112233, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pixel flags 0x41 mark RGB with an alpha mask and 0x40 marks RGB alone. A zero fourCC and
        // 32 bits per pixel make the data uncompressed.
        Bytes file = ddsHeader(1, 1, c.masks[3] ? 0x41 : 0x40, "\0\0\0\0", 32, c.masks);
        le32(file, c.pixel);
        Picture actual;
        ASSERT_TRUE(decodeBytes(ImageFormatDds, file, actual));
        EXPECT_EQ(hex(actual.pixels[0]), hex(c.expected));
        EXPECT_EQ(actual.hasAlpha, c.hasAlpha);
    }
}

TEST(ImageDdsCrafted, OtherPixelFormatsFailWithoutAFormatMessage) {
    // Each file is given 64 zero bytes, so only the fourCC makes it unusable.
    for (const char* fourCc : {"DXT1", "DXT3", "DX10"}) {
        SCOPED_TRACE(fourCc);
        Bytes file = ddsHeader(4, 4, 4, fourCc, 0, {});
        file.resize(file.size() + 64, 0);
        LogCapture log;
        Picture actual;
        EXPECT_FALSE(decodeBytes(ImageFormatDds, file, actual));
        EXPECT_FALSE(log.contains("[DDS]"));
    }
    // Uncompressed 24-bit RGB is refused too.
    Bytes rgb24 = ddsHeader(1, 1, 0x40, "\0\0\0\0", 24, {0xFF0000, 0xFF00, 0xFF});
    rgb24.resize(rgb24.size() + 4, 0);
    Picture actual;
    EXPECT_FALSE(decodeBytes(ImageFormatDds, rgb24, actual));
}

// ---- The decode buffer ---------------------------------------------------

TEST(ImageDecodeBuffer, TwoThousandSquareFitsAndFourThousandSquareDoesNot) {
    // 2048 × 2048 × 4 bytes is exactly the buffer.
    BmpLayout fits;
    fits.width = 2048;
    fits.height = 2048;
    fits.bitsPerPixel = 8;
    fits.palette = {0x000000, 0x123456};
    // Each 2048-byte row of 8-bit indexes is already a multiple of 4, so all the pixels are index
    // 1 with no padding.
    fits.pixels.assign(2048u * 2048u, 1);
    Picture actual;
    ASSERT_TRUE(decodeBytes(ImageFormatBmp, makeBmp(fits), actual));
    EXPECT_EQ(actual.width * actual.height, 2048 * 2048);
    EXPECT_EQ(hex(actual.pixels.back()), "FF123456");

    // Too large: refused from the header alone, before any pixel is read.
    struct Case {
        const char* name;
        int format;
        Bytes file;
        const char* message;
    };
    const char* const tooLarge = "does not fit the 16777216-byte decode buffer";
    BmpLayout bmp;
    bmp.width = 4096;
    bmp.height = 4096;
    BmpLayout bmpOverflow;  // width × height × 4 overflows 32 and 64-bit products of int32
    bmpOverflow.width = 0x7FFFFFFF;
    bmpOverflow.height = -0x7FFFFFFF;
    BmpLayout bmpTall;
    bmpTall.width = 1;
    // 4194305 is 2^22+1 pixels; at 4 bytes each that is 16777220 bytes, 4 more than the buffer
    // holds.
    bmpTall.height = 4194305;
    // A 65535 × 65535 screen with no colour table, then a 1 × 1 image descriptor at 0,0. The
    // screen alone exceeds the buffer.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    le16(gif, 65535);
    le16(gif, 65535);
    gif.insert(gif.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    const Case cases[] = {
        {"BMP 4096 square", ImageFormatBmp, makeBmp(bmp), tooLarge},
        {"BMP overflowing", ImageFormatBmp, makeBmp(bmpOverflow), tooLarge},
        {"BMP one pixel too many", ImageFormatBmp, makeBmp(bmpTall), tooLarge},
        {"TGA 65535 square", ImageFormatTga, tgaHeader(2, 65535, 65535, 24, 0), tooLarge},
        {"GIF 65535 square", ImageFormatGif, gif, tooLarge},
        {"PNG 4096 square", ImageFormatPng, pngHeaderOnly(4096, 4096), tooLarge},
        // libpng itself refuses sides beyond the buffer's pixel count.
        {"PNG 2^31 wide", ImageFormatPng, pngHeaderOnly(0x7FFFFFFF, 1), "[PNG]: library error: "},
        {"DDS 4096 square", ImageFormatDds, ddsHeader(4096, 4096, 4, "DXT5", 0, {}), tooLarge},
        {"DDS 2^32-1 square", ImageFormatDds, ddsHeader(0xFFFFFFFF, 0xFFFFFFFF, 0x41, "\0\0\0\0", 32, {0, 0, 0, 0}),
         tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both pixel-copy modes must refuse with the same message.
        for (bool copyPixels : {false, true}) {
            LogCapture log;
            DecodedImage image;
            EXPECT_FALSE(decodeImageBytes(c.format, c.file.data(), c.file.size(), image, copyPixels, false));
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
}

TEST(ImageDecodeBuffer, FourThousandSquareJpegIsRefusedBeforeDecoding) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir work;
    // 4096² pixels at 4 bytes each is four times the 16 MiB buffer.
    ASSERT_TRUE(convert("-size 4096x4096 xc:white " + shellQuote(work / "big.jpg")));
    LogCapture log;
    Picture actual;
    EXPECT_FALSE(decodeFile(work / "big.jpg", actual));
    EXPECT_TRUE(log.contains("[Jpeg]: image of 4096x4096 pixels does not fit")) << log.all();
}
