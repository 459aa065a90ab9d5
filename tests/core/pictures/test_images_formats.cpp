// Every picture variant the decoders take, written by ImageMagick and
// compared pixel by pixel with ImageMagick's own reading of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/pictures/image_handlers.h"
#include "core/pictures/test_images_support.h"
#include "support/test_support.h"

using namespace mengine;
using namespace image_test;
using testing_support::shellQuote;
using testing_support::TempDir;

namespace {

enum class Reference {
    ThroughPng,  // ImageMagick converts the file to PNG, our PNG handler reads that
    Raw,         // ImageMagick writes raw RGBA (for PNG files themselves)
};

struct Variant {
    const char* name;
    const char* source;     // "rose.png" (no alpha) or "alpha.png"
    const char* options;    // convert options between source and output
    const char* output;     // output name, with an ImageMagick format prefix where needed
    int tolerance;          // largest channel difference allowed
    bool hasAlpha;          // what the decoder must report
    Reference reference = Reference::ThroughPng;
    const char* referenceOptions = "";
    bool referenceHasShiftedNibbles = false;
};

// ImageMagick writes TGA rows top first whatever origin the header names,
// and reads them back the same way, leaving the origin as a note; turned
// by that note, its reading is the picture the header describes.
constexpr const char* kTgaOrigin = "-auto-orient";

// The sizes (70x46) are not multiples of 4 and rows need padding.
const Variant kVariants[] = {
    // BMP
    {"Bmp24WindowsV5", "rose.png", "", "out.bmp", 0, false},
    {"Bmp24Windows40ByteHeader", "rose.png", "", "BMP3:out.bmp", 0, false},
    {"Bmp24Os2Header", "rose.png", "", "BMP2:out.bmp", 0, false},
    {"Bmp32BitFieldsWithAlpha", "alpha.png", "", "out.bmp", 0, true},
    {"Bmp32PlainWithAlpha", "alpha.png", "-define bmp3:alpha=true", "BMP3:out.bmp", 0, true},
    // 5- and 6-bit fields scale to the nearest 8-bit level; ImageMagick
    // repeats the high bits, which can land one level lower.
    {"Bmp16Rgb565", "rose.png", "-define bmp:subtype=RGB565", "out.bmp", 1, false},
    {"Bmp16Rgb555", "rose.png", "-define bmp:subtype=RGB555", "out.bmp", 1, false},
    // ImageMagick shifts 4-bit fields without filling the low bits (15 reads
    // as 240); here 15 is 255. Its reading is widened the same way below.
    {"Bmp16Argb4444", "alpha.png", "-define bmp:subtype=ARGB4444", "out.bmp", 0, true, Reference::ThroughPng, "",
     true},
    {"Bmp16Argb1555", "alpha.png", "-define bmp:subtype=ARGB1555", "out.bmp", 1, true},
    {"Bmp8Palette", "rose.png", "-type palette -compress none", "out.bmp", 0, false},
    {"Bmp8Rle8", "rose.png", "-type palette -compress RLE", "out.bmp", 0, false},
    {"Bmp8Rle8FewColours", "rose.png", "-colors 20 -type palette -compress RLE", "BMP3:out.bmp", 0, false},
    {"Bmp4Palette", "rose.png", "-colors 16 -type palette", "out.bmp", 0, false},
    {"Bmp1Palette", "rose.png", "-colors 2 -type palette", "out.bmp", 0, false},
    {"Bmp8Os2Palette", "rose.png", "-type palette", "BMP2:out.bmp", 0, false},
    {"Bmp4Os2Palette", "rose.png", "-colors 16 -type palette", "BMP2:out.bmp", 0, false},
    {"Bmp1Os2Palette", "rose.png", "-colors 2 -type palette", "BMP2:out.bmp", 0, false},
    // TGA
    {"Tga24", "rose.png", "", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    {"Tga32", "alpha.png", "", "out.tga", 0, true, Reference::ThroughPng, kTgaOrigin},
    {"Tga24Rle", "rose.png", "-compress RLE", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    {"Tga32Rle", "alpha.png", "-compress RLE", "out.tga", 0, true, Reference::ThroughPng, kTgaOrigin},
    {"TgaColourMapped", "rose.png", "-type palette", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    {"TgaColourMappedRle", "rose.png", "-type palette -compress RLE", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    {"TgaGrey", "rose.png", "-colorspace gray", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    {"TgaGreyRle", "rose.png", "-colorspace gray -compress RLE", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    {"TgaTopDown", "rose.png", "-define tga:image-origin=TopLeft", "out.tga", 0, false, Reference::ThroughPng, kTgaOrigin},
    // GIF
    {"Gif", "rose.png", "", "out.gif", 0, false},
    {"GifInterlaced", "rose.png", "-interlace GIF", "out.gif", 0, false},
    {"GifTwoColours", "rose.png", "-colors 2", "out.gif", 0, false},
    {"GifGrey", "rose.png", "-colorspace gray -colors 7", "out.gif", 0, false},
    // PNG, against ImageMagick's raw pixels
    {"PngRgb", "rose.png", "", "PNG24:out.png", 0, false, Reference::Raw},
    {"PngRgba", "alpha.png", "", "PNG32:out.png", 0, true, Reference::Raw},
    {"PngPalette", "rose.png", "-colors 50", "PNG8:out.png", 0, false, Reference::Raw},
    {"PngPaletteWithTransparency", "alpha.png", "-channel A -threshold 50% +channel", "PNG8:out.png", 0, true,
     Reference::Raw},
    {"PngGrey", "rose.png", "-type Grayscale", "PNG:out.png", 0, false, Reference::Raw},
    {"PngGreyAlpha", "alpha.png", "-type GrayscaleAlpha", "PNG:out.png", 0, true, Reference::Raw},
    {"PngGreyOneBit", "rose.png", "-monochrome", "PNG:out.png", 0, false, Reference::Raw},
    // 16-bit channels lose their low byte; ImageMagick rounds instead.
    {"Png16Bit", "rose.png", "-depth 16", "PNG48:out.png", 1, false, Reference::Raw},
    {"Png16BitAlpha", "alpha.png", "-depth 16", "PNG64:out.png", 1, true, Reference::Raw},
    {"PngInterlaced", "alpha.png", "-interlace PNG", "PNG32:out.png", 0, true, Reference::Raw},
    {"PngInterlacedPalette", "rose.png", "-interlace PNG -colors 30", "PNG8:out.png", 0, false, Reference::Raw},
    // JPEG: two decoders of the same data differ by rounding
    {"JpegColour", "rose.png", "-quality 90", "out.jpg", 2, false},
    {"JpegGrey", "rose.png", "-colorspace gray", "out.jpg", 2, false},
    {"JpegProgressive", "rose.png", "-interlace JPEG", "out.jpg", 2, false},
    {"JpegSubsampled", "rose.png", "-sampling-factor 2x2", "out.jpg", 2, false},
    // DDS
    {"DdsUncompressedArgb", "alpha.png", "-define dds:compression=none", "out.dds", 0, true},
    {"DdsDxt5", "alpha.png", "-define dds:compression=dxt5 -define dds:mipmaps=0", "out.dds", 2, true},
    {"DdsDxt5WithMipmaps", "alpha.png", "-define dds:compression=dxt5", "out.dds", 2, true},
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class ImageFormats : public ::testing::TestWithParam<Variant> {
public:
    static void SetUpTestSuite() {
        if (!haveConvert()) return;
        sources_ = std::make_unique<TempDir>();
        convert("rose: " + shellQuote(*sources_ / "rose.png"));
        // Alpha rising from the top-left corner to the bottom-right one.
        convert("rose: -alpha set -channel A -fx '(i+j)/(w+h)' +channel " + shellQuote(*sources_ / "alpha.png"));
    }
    static void TearDownTestSuite() { sources_.reset(); }

protected:
    static std::unique_ptr<TempDir> sources_;
};

std::unique_ptr<TempDir> ImageFormats::sources_;

TEST_P(ImageFormats, MatchesImageMagicksReading) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    const Variant& variant = GetParam();
    TempDir work;
    std::string output = variant.output;
    const size_t colon = output.find(':');
    const std::string file = work / output.substr(colon == std::string::npos ? 0 : colon + 1);
    const std::string target = colon == std::string::npos ? file : output.substr(0, colon + 1) + file;
    ASSERT_TRUE(convert(shellQuote(*sources_ / variant.source) + " " + variant.options + " " + shellQuote(target)));

    Picture actual, expected;
    ASSERT_TRUE(decodeFile(file, actual)) << "the decoder refused " << variant.output;
    if (variant.reference == Reference::Raw)
        ASSERT_TRUE(referenceRaw(file, expected));
    else
        ASSERT_TRUE(referenceThroughPng(work.path(), file, expected, variant.referenceOptions));
    if (variant.referenceHasShiftedNibbles)
        for (uint32_t& pixel : expected.pixels) pixel |= (pixel >> 4) & 0x0F0F0F0Fu;
    EXPECT_EQ(actual.width, 70);
    EXPECT_EQ(actual.height, 46);
    EXPECT_EQ(actual.hasAlpha, variant.hasAlpha);
    EXPECT_TRUE(samePixels(actual, expected, variant.tolerance));

    // Asking for the size only gives the same answer without pixels.
    DecodedImage sizeOnly;
    const auto bytes = readBytes(file);
    ASSERT_TRUE(decodeImageBytes(imageFormatForPath(file), bytes.data(), bytes.size(), sizeOnly, false, false));
    EXPECT_EQ(sizeOnly.width, 70);
    EXPECT_EQ(sizeOnly.height, 46);
    EXPECT_EQ(sizeOnly.hasAlpha, variant.hasAlpha);
}

INSTANTIATE_TEST_SUITE_P(Variants, ImageFormats, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace

TEST(ImageEncoders, WrittenFilesReadBackHereAndInImageMagick) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir work;
    ASSERT_TRUE(convert("rose: -alpha set -channel A -fx '(i+j)/(w+h)' +channel " + shellQuote(work / "alpha.png")));
    Picture source;
    ASSERT_TRUE(decodeFile(work / "alpha.png", source));
    struct Case {
        const char* file;
        bool withAlpha;
    };
    const Case cases[] = {
        {"alpha.bmp", true}, {"plain.bmp", false}, {"alpha.tga", true}, {"plain.tga", false},
        {"alpha.png", true}, {"plain.png", false}, {"photo.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int format = imageFormatForPath(c.file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encodeImageBytes(format, source.pixels.data(), source.width, source.height, c.withAlpha, bytes));
        writeBytes(work / c.file, bytes);
        Picture ours, theirs;
        ASSERT_TRUE(decode(format, bytes, ours));
        EXPECT_EQ(ours.hasAlpha, c.withAlpha);
        if (format != ImageFormatJpg) {
            EXPECT_TRUE(samePixels(ours, source, 0, c.withAlpha));
        } else {
            // Lossy: close on average (a swapped channel is off by ~50).
            ASSERT_EQ(ours.pixels.size(), source.pixels.size());
            double total = 0;
            for (size_t i = 0; i < ours.pixels.size(); ++i)
                for (int shift = 0; shift < 24; shift += 8)
                    total += std::abs(int((ours.pixels[i] >> shift) & 255) - int((source.pixels[i] >> shift) & 255));
            EXPECT_LT(total / (ours.pixels.size() * 3.0), 8.0);
        }
        ASSERT_TRUE(referenceRaw(work / c.file, theirs));
        // Both readers agree on the file (JPEG up to rounding).
        EXPECT_TRUE(samePixels(theirs, ours, format == ImageFormatJpg ? 2 : 0, c.withAlpha));
    }
}
