// Damaged, truncated and unsupported pictures fail cleanly with the
// decoder's message; run under AddressSanitizer these also prove that no
// read or write leaves its buffer.
#include <gtest/gtest.h>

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

// Deterministic damage: cut at telling lengths, and copies with a few
// bytes replaced (more often near the start, where the headers are).
std::vector<Bytes> damagedCopies(const Bytes& original) {
    std::vector<Bytes> copies;
    // Some lengths straddle header ends: 13 is the GIF signature plus screen, 17 and 18 the TGA
    // header, 54 the two BMP headers, and 127 and 128 the DDS preamble.
    for (size_t length : {size_t(0), size_t(1), size_t(4), size_t(12), size_t(13), size_t(17), size_t(18),
                          size_t(26), size_t(40), size_t(54), size_t(100), size_t(127), size_t(128),
                          original.size() / 2, original.size() - 1})
        if (length < original.size()) copies.emplace_back(original.begin(), original.begin() + length);
    // A fixed seed makes every run damage the same bytes. The shift drops the low bits, which
    // repeat quickly in this kind of generator.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int copy = 0; copy < 120; ++copy) {
        Bytes damaged = original;
        // One to four bytes change, in turn across the copies.
        const int changes = 1 + copy % 4;
        // Every third copy may change any byte, and the others only the first 160. This relies on
        // the original being non-empty, which the test asserts.
        const size_t span = copy % 3 == 0 ? original.size() : std::min<size_t>(original.size(), 160);
        // A new byte may equal the old one, leaving that copy unchanged.
        for (int i = 0; i < changes; ++i) damaged[next() % span] = static_cast<uint8_t>(next());
        copies.push_back(std::move(damaged));
    }
    return copies;
}

// source holds the convert input arguments. output holds options, then, after the last space, a
// target that may carry a format prefix ending in a colon.
struct Sample {
    const char* name;
    const char* source;
    const char* output;
    // What a copy cut in half gives: failure with this message, or for
    // formats that pad a short stream, success with it.
    bool halfCopyDecodes;
    const char* halfCopyMessage;
};

const Sample kSamples[] = {
    {"Bmp24", "rose: -alpha set", "BMP3:out.bmp", false, "[BMP]: file is too short"},
    {"Bmp4", "rose: -colors 16 -type palette", "out.bmp", false, "[BMP]: file is too short"},
    {"BmpRle8", "rose: -type palette -compress RLE", "out.bmp", false, "[BMP]: file is too short"},
    {"Bmp32BitFields", "rose: -alpha set", "out.bmp", false, "[BMP]: file is too short"},
    {"Tga32", "rose: -alpha set", "out.tga", false, "[TGA]: file is too short"},
    {"TgaRle", "rose:", "-compress RLE out.tga", false, "[TGA]: end of file met while decompressing"},
    {"TgaColourMappedRle", "rose: -type palette", "-compress RLE out.tga", false,
     "[TGA]: end of file met while decompressing"},
    {"GifInterlaced", "rose:", "-interlace GIF out.gif", false, "[GIF]: file is too short"},
    {"PngInterlaced", "rose: -alpha set", "-interlace PNG PNG32:out.png", false, "[PNG]: library error"},
    {"PngPalette", "rose: -colors 40", "PNG8:out.png", false, "[PNG]: library error"},
    {"Jpeg", "rose:", "out.jpg", true, "[Jpeg]: library warning"},
    {"JpegProgressive", "rose:", "-interlace JPEG out.jpg", true, "[Jpeg]: library warning"},
    {"DdsDxt5", "rose: -alpha set", "-define dds:compression=dxt5 out.dds", false, "[DDS]: file is too short"},
    {"DdsArgb", "rose: -alpha set", "-define dds:compression=none out.dds", false, "[DDS]: file is too short"},
};

// Lets gtest print a sample by its name.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

class DamagedImages : public ::testing::TestWithParam<Sample> {};

TEST_P(DamagedImages, FailCleanlyWithTheirMessage) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    const Sample& sample = GetParam();
    TempDir work;
    std::string output = sample.output;
    // For "-interlace PNG PNG32:out.png", options become "-interlace PNG" and the file becomes
    // work/out.png. The target is rebuilt as "PNG32:" plus that path.
    const size_t space = output.rfind(' ');
    std::string options = space == std::string::npos ? "" : output.substr(0, space);
    std::string target = space == std::string::npos ? output : output.substr(space + 1);
    const size_t colon = target.find(':');
    const std::string file = work / target.substr(colon == std::string::npos ? 0 : colon + 1);
    target = colon == std::string::npos ? file : target.substr(0, colon + 1) + file;
    ASSERT_TRUE(convert(std::string(sample.source) + " " + options + " " + shellQuote(target)));
    const Bytes original = readBytes(file);
    const int format = imageFormatForPath(file);
    // More than 160 bytes, so header-area damage and the half copy both fall inside the file.
    ASSERT_GT(original.size(), 160u);

    {
        const Bytes half(original.begin(), original.begin() + original.size() / 2);
        LogCapture log;
        Picture picture;
        // JPEG samples pad a short stream, so they decode with a warning; every other format must
        // fail.
        EXPECT_EQ(decode(format, half, picture), sample.halfCopyDecodes);
        EXPECT_TRUE(log.contains(sample.halfCopyMessage)) << log.all();
    }

    int refused = 0;
    for (const Bytes& copy : damagedCopies(original)) {
        LogCapture log;
        DecodedImage image;
        const bool decoded = decodeImageBytes(format, copy.data(), copy.size(), image, true, false);
        if (!decoded) {
            ++refused;
            // DDS refuses pixel formats it does not know without a word.
            if (format != ImageFormatDds) {
                // Every refusal outside DDS must log at least one line.
                EXPECT_FALSE(log.lines().empty()) << "silent failure on " << copy.size() << " bytes";
            }
        } else {
            EXPECT_GT(image.width, 0);
            EXPECT_GT(image.height, 0);
        }
        // Every handler on foreign or damaged bytes, and the mask mode.
        DecodedImage any;
        // The results are ignored. These calls exist to run every handler and the mask mode over
        // the same bytes under AddressSanitizer.
        decodeImageBytes(ImageFormatAny, copy.data(), copy.size(), any, true, false);
        DecodedImage mask;
        // Preset to 70 × 46, the size of the source picture.
        mask.width = 70;
        mask.height = 46;
        decodeImageBytes(format, copy.data(), copy.size(), mask, true, true);
    }
    // At least one copy must be refused, or the damage tested nothing.
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, DamagedImages, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

void le16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void le32(Bytes& out, uint32_t value) {
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

// File header for 70 bytes with pixels at 54, then only the first info-header fields. The
// header-size field may differ from the 40 bytes actually laid out. The last 16 bytes, zero, serve
// as a 2 × 2 image.
Bytes bmp(uint32_t headerSize, int bitsPerPixel, uint32_t compression) {
    Bytes file = {'B', 'M'};
    le32(file, 14 + 40 + 16);
    le32(file, 0);
    le32(file, 14 + 40);
    le32(file, headerSize);
    le32(file, 2);
    le32(file, 2);
    le16(file, 1);
    le16(file, bitsPerPixel);
    le32(file, compression);
    file.resize(14 + 40 + 16, 0);
    return file;
}

// 18-byte header with a top-left origin, zero map start and zero x/y origin. data follows at once,
// so any image id or map bytes must be part of it.
Bytes tga(int imageType, int width, int height, int depth, Bytes data, int mapLength = 0, int mapBits = 0,
          int idLength = 0) {
    Bytes file = {static_cast<uint8_t>(idLength), static_cast<uint8_t>(mapLength ? 1 : 0),
                  static_cast<uint8_t>(imageType)};
    le16(file, 0);
    le16(file, mapLength);
    file.push_back(static_cast<uint8_t>(mapBits));
    le32(file, 0);
    le16(file, width);
    le16(file, height);
    file.push_back(static_cast<uint8_t>(depth));
    file.push_back(0x20);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// GIF89a with a 2 × 2 screen, no global table and zero background and aspect: 13 bytes before the
// caller's blocks.
Bytes gif(Bytes afterScreen) {
    Bytes file = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0};
    file.insert(file.end(), afterScreen.begin(), afterScreen.end());
    return file;
}

// An image descriptor for 2 × 2 at 0,0 and LZW data of minimum code size 2.
Bytes gifImage(uint8_t codeSize, Bytes subBlocks) {
    // Descriptor 0x2C at 0,0 with size 2 × 2 and no local table, followed by the LZW code-size
    // byte.
    Bytes image = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, codeSize};
    image.insert(image.end(), subBlocks.begin(), subBlocks.end());
    return image;
}

// The magic, then zero fill up to size; 128 is a whole preamble.
Bytes dds(const char* magic, size_t size) {
    Bytes file(magic, magic + 4);
    file.resize(size, 0);
    return file;
}

}  // namespace

TEST(ImageMessages, EachRefusalSaysWhy) {
    struct Case {
        const char* name;
        int format;
        Bytes file;
        const char* message;
    };
    // Worked cases: a 2 × 2 × 24-bit TGA needs 12 bytes and gets 11. Packet 0x82 repeats one pixel
    // 3 times in a 2-pixel row. 0x00 draws one raw pixel and 0x01 then asks for 2 from x=1. The
    // cut run lacks 2 of its 3 colour bytes. The GIF data cut announces a 5-byte sub-block but
    // holds 1.
    const Case cases[] = {
        {"BMP signature", ImageFormatBmp, Bytes{'X', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "3 [BMP]: not a BMP file"},
        {"BMP header size", ImageFormatBmp, bmp(20, 24, 0), "3 [BMP]: unsupported header size of 20 bytes"},
        {"BMP JPEG inside", ImageFormatBmp, bmp(40, 24, 4), "3 [BMP]: unsupported compression method 4"},
        {"BMP plain 2-bit", ImageFormatBmp, bmp(40, 2, 0), "3 [BMP]: unsupported bit depth of 2 for uncompressed data"},
        {"BMP RLE8 of 24 bits", ImageFormatBmp, bmp(40, 24, 1), "3 [BMP]: unsupported bit depth of 24 for RLE8 method"},
        {"BMP RLE4 of 8 bits", ImageFormatBmp, bmp(40, 8, 2), "3 [BMP]: unsupported bit depth of 8 for RLE4 method"},
        {"BMP bit fields of 24 bits", ImageFormatBmp, bmp(40, 24, 3),
         "3 [BMP]: unsupported bit depth of 24 for bitfields method"},
        {"TGA header", ImageFormatTga, Bytes(17, 0), "3 [TGA]: file is too short"},
        {"TGA image id past the end", ImageFormatTga, tga(2, 1, 1, 24, {}, 0, 0, 200), "3 [TGA]: file is too short"},
        {"TGA colour map past the end", ImageFormatTga, tga(1, 1, 1, 8, {0, 0, 0}, 2, 24),
         "3 [TGA]: file is too short"},
        {"TGA 16-bit colour map", ImageFormatTga, tga(1, 1, 1, 8, {0, 0, 0}, 1, 16),
         "3 [TGA]: unsupported color map entry size of 16 bits"},
        {"TGA 12-bit pixels", ImageFormatTga, tga(2, 1, 1, 12, {0, 0}), "3 [TGA]: unsupported pixel depth of 12"},
        {"TGA plain pixels cut", ImageFormatTga, tga(2, 2, 2, 24, Bytes(11, 0)), "3 [TGA]: file is too short"},
        {"TGA run over the scanline", ImageFormatTga, tga(10, 2, 2, 24, {0x82, 1, 2, 3}),
         "3 [TGA]: decompressing past the end of the current scanline at 0,0; length was 3"},
        {"TGA raw packet over the scanline", ImageFormatTga, tga(10, 2, 2, 8, {0x00, 9, 0x01, 1, 2}),
         "3 [TGA]: decompressing past the end of the current scanline at 1,0; length was 2"},
        {"TGA run cut", ImageFormatTga, tga(10, 2, 2, 24, {0x81, 1, 2, 3, 0x81, 1}),
         "3 [TGA]: end of file met while decompressing"},
        {"GIF signature", ImageFormatGif, Bytes(20, 'x'), "3 [GIF]: not a GIF file"},
        {"GIF trailer first", ImageFormatGif, gif({0x3B}), "3 [GIF]: no image before the trailer"},
        {"GIF unknown block", ImageFormatGif, gif({0x99}), "3 [GIF]: unknown block 0x99"},
        {"GIF extension cut", ImageFormatGif, gif({0x21, 0xF9, 4, 0}), "3 [GIF]: file is too short"},
        // Clear code (4) then 7, which no table holds yet.
        {"GIF code outside the table", ImageFormatGif, gif(gifImage(2, {1, 0x3C, 0})), "3 [GIF]: invalid LZW code"},
        {"GIF code size", ImageFormatGif, gif(gifImage(12, {1, 0, 0})), "3 [GIF]: invalid LZW code size 12"},
        {"GIF data cut", ImageFormatGif, gif(gifImage(2, {5, 0x44})), "3 [GIF]: file is too short"},
        {"PNG signature", ImageFormatPng, Bytes(20, 'x'), "3 [PNG]: not a PNG file"},
        {"PNG only the signature", ImageFormatPng, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
         "3 [PNG]: library error"},
        {"JPEG empty", ImageFormatJpg, Bytes{}, "3 [Jpeg]: file is empty"},
        {"JPEG no markers", ImageFormatJpg, Bytes(64, 'x'), "3 [Jpeg]: library error: Not a JPEG file"},
        {"DDS magic", ImageFormatDds, dds("DDX ", 128), "3 [DDS]: not a DDS file"},
        {"DDS header", ImageFormatDds, dds("DDS ", 127), "3 [DDS]: file is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        DecodedImage image;
        // Every case must fail and log its own message.
        EXPECT_FALSE(decodeImageBytes(c.format, c.file.data(), c.file.size(), image, true, false));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}

TEST(ImageMessages, CmykJpegIsRefused) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir work;
    ASSERT_TRUE(convert("rose: -colorspace CMYK " + shellQuote(work / "cmyk.jpg")));
    LogCapture log;
    Picture picture;
    EXPECT_FALSE(decodeFile(work / "cmyk.jpg", picture));
    // ImageMagick writes a four-component JPEG, which the decoder refuses.
    EXPECT_TRUE(log.contains("3 [Jpeg]: unsupported number of color components (4)")) << log.all();
}

TEST(ImageMessages, GifAndDdsCannotBeWritten) {
    const uint32_t pixel = 0xFF000000;
    struct Case {
        int format;
        const char* message;
    };
    for (const Case& c : {Case{ImageFormatGif, "3 [GIF]: encoding of GIF images is not supported yet"},
                          Case{ImageFormatDds, "3 [DDS]: encoding of DDS images is not supported yet"}}) {
        LogCapture log;
        std::vector<uint8_t> out;
        // A single opaque black pixel is enough, because both formats refuse before using it.
        EXPECT_FALSE(encodeImageBytes(c.format, &pixel, 1, 1, true, out));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}
