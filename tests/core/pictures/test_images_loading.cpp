// Loading pictures through the archives: choosing the decoder, the alpha
// mask, the loader's messages, image assets and SDL textures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "core/assets/image_asset.h"
#include "core/pictures/image_handlers.h"
#include "core/files/resource.h"
#include "core/pictures/test_images_support.h"
#include "support/test_support.h"

using namespace mengine;
using namespace image_test;
using testing_support::LogCapture;
using testing_support::shellQuote;
using testing_support::TempDir;

namespace {

// A game folder of its own for each test, with nothing mounted.
class ImageLoading : public ::testing::Test {
protected:
    // Each test sees only its own temporary game folder, with nothing mounted; the folder in use
    // before is kept so that TearDown can put it back.
    void SetUp() override {
        previousFolder_ = resources().gameFolder();
        resources().unmountAll();
        resources().setGameFolder(game_.path());
    }
    // Unmounting before the folder is restored keeps anything mounted during the test from
    // outliving its temporary folder.
    void TearDown() override {
        resources().unmountAll();
        resources().setGameFolder(previousFolder_);
    }

    // Runs convert with output into the game folder.
    bool make(const std::string& arguments, const std::string& gamePath) {
        // An empty file is written at the path first, and convert then writes the real picture
        // over it, so the path exists under the game folder before ImageMagick is run.
        testing_support::writeFile(game_ / gamePath, "");
        return convert(arguments + " " + shellQuote(game_ / gamePath));
    }

    // Rebuilds the picture that the last load left in the shared decode buffer, so it only
    // describes `image` if nothing else has been loaded since.
    Picture bufferAfterLoad(const Image& image) const {
        Picture picture;
        picture.width = image.width;
        picture.height = image.height;
        // The product is taken in size_t so that width times height cannot overflow int before it
        // becomes a pixel count.
        picture.pixels.assign(decodeBuffer(), decodeBuffer() + static_cast<size_t>(image.width) * image.height);
        return picture;
    }

    TempDir game_;
    std::string previousFolder_;
};

// Tests that need ImageMagick skip, rather than fail, where convert is missing.
#define REQUIRE_CONVERT() \
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed"

}  // namespace

// Only the text after the last dot of the last path part counts: "dir.png/name" has no extension,
// "x.png.bak" ends in an unknown one, "x.jpeg" is not taken as JPEG, and ".png" is still PNG.
TEST(ImageFormatChoice, ExtensionAfterTheLastDotIgnoringCase) {
    struct Case {
        const char* path;
        int format;
    };
    const Case cases[] = {
        {"a.bmp", ImageFormatBmp},  {"A.JPG", ImageFormatJpg},     {"x/y.Tga", ImageFormatTga},
        {"x.png", ImageFormatPng},  {"x.PNG", ImageFormatPng},     {"x.gif", ImageFormatGif},
        {"x.DdS", ImageFormatDds},  {"x.jpeg", ImageFormatNone},   {"noextension", ImageFormatNone},
        {"x.", ImageFormatNone},    {"dir.png/name", ImageFormatNone}, {"x.png.bak", ImageFormatNone},
        {"x.bak.png", ImageFormatPng}, {".png", ImageFormatPng},
    };
    for (const Case& c : cases) EXPECT_EQ(imageFormatForPath(c.path), c.format) << c.path;
}

// The PNG handler refuses the GIF bytes, while ImageFormatAny goes on to a handler that accepts
// them and reports the rose's 70x46.
TEST(ImageFormatChoice, AnyFormatTriesEveryHandlerInTurn) {
    REQUIRE_CONVERT();
    TempDir work;
    ASSERT_TRUE(convert("rose: " + shellQuote(work / "rose.gif")));
    const auto bytes = readBytes(work / "rose.gif");
    DecodedImage image;
    EXPECT_FALSE(decodeImageBytes(ImageFormatPng, bytes.data(), bytes.size(), image, true, false));
    ASSERT_TRUE(decodeImageBytes(ImageFormatAny, bytes.data(), bytes.size(), image, true, false));
    EXPECT_EQ(image.width, 70);
    EXPECT_EQ(image.height, 46);
}

// No texture renderer is set in this fixture, so the load decodes into the buffer and leaves the
// texture null; the upper-case extension still selects PNG.
TEST_F(ImageLoading, DecodesWithoutARendererAndKeepsTheSize) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose:", "data/pics/rose.PNG"));
    Image image;
    ASSERT_TRUE(loadImage(image, "data/pics/rose.PNG", ""));
    EXPECT_EQ(image.width, 70);
    EXPECT_EQ(image.height, 46);
    EXPECT_EQ(image.texture, nullptr);
    Picture expected;
    ASSERT_TRUE(decodeFile(game_ / "data/pics/rose.PNG", expected));
    EXPECT_TRUE(samePixels(bufferAfterLoad(image), expected, 0));
}

// One file per way a load can fail. A missing file is "could not load", and every file that exists
// but is unusable is "could not decode".
TEST_F(ImageLoading, ReportsWhatFailedWithThePath) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose:", "data/rose.jpeg"));
    ASSERT_TRUE(make("rose:", "data/rose.bmp.png"));
    // A 4096x4096 picture is expected to be refused by the loader, even though it is a valid PNG.
    ASSERT_TRUE(make("-size 4096x4096 xc:red", "data/huge.png"));
    const auto full = readBytes(game_ / "data/rose.bmp.png");
    // The extension, not the content, chooses the decoder.
    writeBytes(game_ / "data/really_a_png.bmp", full);
    // Half of a valid PNG, so the decoder meets the end of the data partway through.
    writeBytes(game_ / "data/cut.png", std::vector<uint8_t>(full.begin(), full.begin() + full.size() / 2));
    testing_support::writeFile(game_ / "data/noextension", "whatever");

    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"data/missing.png", "1 [MImageResource]: could not load image file: data/missing.png"},
        {"data/rose.jpeg", "1 [MImageResource]: could not decode image file: data/rose.jpeg"},
        {"data/noextension", "1 [MImageResource]: could not decode image file: data/noextension"},
        {"data/huge.png", "1 [MImageResource]: could not decode image file: data/huge.png"},
        {"data/really_a_png.bmp", "1 [MImageResource]: could not decode image file: data/really_a_png.bmp"},
        {"data/cut.png", "1 [MImageResource]: could not decode image file: data/cut.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        Image image;
        // Passing the path as the alpha source as well means the mask lookup is also exercised on
        // failing loads.
        EXPECT_FALSE(loadImage(image, c.path, c.path));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        // A failed load must leave no texture behind.
        EXPECT_EQ(image.texture, nullptr);
    }
    Image image;
    // The untouched file loads, so the failures above come from the changes made to each file and
    // not from the rose itself.
    EXPECT_TRUE(loadImage(image, "data/rose.bmp.png", ""));
}

TEST_F(ImageLoading, BackslashesInNamesAreFolderSeparators) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose:", "data/sub/rose.jpg"));
    // An all-black mask, so alpha 0 in the loaded pixels proves the mask was found and applied.
    ASSERT_TRUE(make("-size 70x46 xc:black", "data/sub/rose_a.png"));
    Image image;
    // Both the picture name and the alpha source use backslashes.
    ASSERT_TRUE(loadImage(image, "data\\sub\\rose.jpg", "data\\sub\\rose.jpg"));
    EXPECT_EQ(image.width, 70);
    // The mask was found through the same separators.
    EXPECT_EQ(bufferAfterLoad(image).pixels[0] >> 24, 0u);
}

TEST_F(ImageLoading, MaskRedChannelBecomesTheAlphaOfAJpeg) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose: -quality 95", "data/door.jpg"));
    // Red falls from top to bottom while blue rises: only red may count.
    ASSERT_TRUE(make("-size 70x46 gradient:red-blue", "data/door_a.png"));
    Picture colours, mask;
    ASSERT_TRUE(decodeFile(game_ / "data/door.jpg", colours));
    ASSERT_TRUE(decodeFile(game_ / "data/door_a.png", mask));

    Image image;
    ASSERT_TRUE(loadImage(image, "data/door.jpg", "data/door.jpg"));
    Picture expected = colours;
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        expected.pixels[i] = (expected.pixels[i] & 0x00FFFFFF) | ((mask.pixels[i] << 8) & 0xFF000000);
    EXPECT_TRUE(samePixels(bufferAfterLoad(image), expected, 0));
    EXPECT_EQ(bufferAfterLoad(image).pixels.front() >> 24, 255u);
    EXPECT_EQ(bufferAfterLoad(image).pixels.back() >> 24, 0u);

    // Without an alpha source the mask is not looked for.
    Image plain;
    // An empty alpha source means the pixels stay exactly as decoded from the JPEG.
    ASSERT_TRUE(loadImage(plain, "data/door.jpg", ""));
    EXPECT_TRUE(samePixels(bufferAfterLoad(plain), colours, 0));
}

// A mask that is the wrong size, has a broken header or ends early is ignored as a whole, and the
// picture keeps its own pixels.
TEST_F(ImageLoading, MaskOfAnotherSizeOrDamagedIsSkipped) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose:", "data/a.png"));
    ASSERT_TRUE(make("-size 10x10 xc:black", "data/a_a.png"));
    ASSERT_TRUE(make("rose:", "data/b.png"));
    // Only the PNG signature, followed by text that is not a chunk.
    testing_support::writeFile(game_ / "data/b_a.png", "\x89PNG\r\n\x1a\n broken");
    // A mask that breaks off after some rows: none of it may stay.
    ASSERT_TRUE(make("rose:", "data/c.png"));
    // Noise written uncompressed makes the file mostly pixel data, so cutting it to two thirds
    // ends it in the middle of the rows.
    ASSERT_TRUE(make("-size 70x46 xc:black +noise Random -compress None", "data/c_a.png"));
    const auto mask = readBytes(game_ / "data/c_a.png");
    writeBytes(game_ / "data/c_a.png", std::vector<uint8_t>(mask.begin(), mask.begin() + mask.size() * 2 / 3));
    Picture rose;
    ASSERT_TRUE(decodeFile(game_ / "data/a.png", rose));

    LogCapture log;
    Image a, b;
    ASSERT_TRUE(loadImage(a, "data/a.png", "data/a.png"));
    EXPECT_TRUE(samePixels(bufferAfterLoad(a), rose, 0));
    // The size mismatch is logged at level 2, with both sizes and the mask's path.
    EXPECT_TRUE(log.contains("2 [MImageResource]: alpha mask data/a_a.png is 10x10 but the image is 70x46; mask skipped"))
        << log.all();
    ASSERT_TRUE(loadImage(b, "data/b.png", "data/b.png"));
    EXPECT_TRUE(samePixels(bufferAfterLoad(b), rose, 0));
    Image c;
    ASSERT_TRUE(loadImage(c, "data/c.png", "data/c.png"));
    EXPECT_TRUE(samePixels(bufferAfterLoad(c), rose, 0));
}

// The asset reports width 0 until it has loaded, gets its size from the picture, and is no longer
// loaded after unload.
TEST_F(ImageLoading, ImageAssetLoadsUnloadsAndReportsItsSize) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose:", "data/rose.tga"));
    MImageAsset asset("data/rose.tga");
    EXPECT_EQ(asset.width(), 0);
    ASSERT_TRUE(asset.load());
    EXPECT_TRUE(asset.isLoaded());
    EXPECT_EQ(asset.width(), 70);
    EXPECT_EQ(asset.height(), 46);
    asset.unload();
    EXPECT_FALSE(asset.isLoaded());

    // A region answers with its own size and follows its page.
    MImageAsset region("data/rose_region.tga");
    // The region's own file is never read: its size comes from regionWidth and regionHeight, and
    // isLoaded follows the page it points to.
    region.atlasPage = &asset;
    region.regionWidth = 20;
    region.regionHeight = 10;
    EXPECT_EQ(region.width(), 20);
    EXPECT_EQ(region.height(), 10);
    EXPECT_FALSE(region.isLoaded());
    ASSERT_TRUE(asset.load());
    EXPECT_TRUE(region.isLoaded());

    // Captures the messages from the failed load so they do not reach the output.
    LogCapture log;
    MImageAsset missing("data/none.png");
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.width(), 0);
}

// Textures made through SDL's software renderer on the dummy video driver.
class ImageTextures : public ImageLoading {
protected:
    void SetUp() override {
        ImageLoading::SetUp();
        // If an ASSERT fails here, SetUp stops early, which is why TearDown checks both pointers
        // before destroying them.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("images", 0, 0, 80, 60, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        // Once a renderer is set, loadImage also makes a texture.
        setTextureRenderer(renderer_);
    }
    void TearDown() override {
        // The renderer is cleared from the loader before it is destroyed.
        setTextureRenderer(nullptr);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ImageLoading::TearDown();
    }

    // Draws the texture unblended at 0,0 and reads the colours back.
    Picture drawn(const Image& image) {
        // With blending off, the texture's own alpha does not mix with the black background, so
        // the colours read back are the texture's colours.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_SetTextureBlendMode(image.texture, SDL_BLENDMODE_NONE);
        SDL_Rect area{0, 0, image.width, image.height};
        SDL_RenderCopy(renderer_, image.texture, nullptr, &area);
        Picture picture;
        picture.width = image.width;
        picture.height = image.height;
        picture.pixels.resize(static_cast<size_t>(image.width) * image.height);
        // Reads the drawn area back as ARGB8888, with a pitch of four bytes per pixel in a row.
        SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_ARGB8888, picture.pixels.data(), image.width * 4);
        return picture;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Each texture is compared with this project's own decoding of the same file, which is why even
// DXT5 and JPEG are held to tolerance 0.
TEST_F(ImageTextures, EveryFormatBecomesAnArgbTextureOfThePicture) {
    REQUIRE_CONVERT();
    struct Case {
        const char* options;
        const char* path;
        int tolerance;
    };
    const Case cases[] = {
        {"rose:", "data/t.png", 0},
        {"rose: -alpha set -define dds:compression=dxt5", "data/t5.dds", 0},
        {"rose: -alpha set -define dds:compression=none", "data/t32.dds", 0},
        {"rose:", "data/t.jpg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(make(c.options, c.path));
        Picture expected;
        ASSERT_TRUE(decodeFile(game_ / c.path, expected));
        Image image;
        ASSERT_TRUE(loadImage(image, c.path, ""));
        ASSERT_NE(image.texture, nullptr);
        Uint32 format = 0;
        int access = -1, width = 0, height = 0;
        SDL_QueryTexture(image.texture, &format, &access, &width, &height);
        EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        // A static-access texture is expected, not a streaming one.
        EXPECT_EQ(access, SDL_TEXTUREACCESS_STATIC);
        EXPECT_EQ(width, 70);
        EXPECT_EQ(height, 46);
        EXPECT_TRUE(samePixels(drawn(image), expected, c.tolerance, false));
        // destroyTexture also clears the pointer in the Image.
        destroyTexture(image);
        EXPECT_EQ(image.texture, nullptr);
    }
}

TEST_F(ImageTextures, CreateTextureUpdatesInPlaceOrRemakesForANewSize) {
    // ARGB values: 0xFFFF0000 is opaque red, 0xFF0000FF is blue and 0xFF00FF00 is green.
    std::vector<uint32_t> red(4 * 3, 0xFFFF0000), blue(4 * 3, 0xFF0000FF), green(2 * 5, 0xFF00FF00);
    Image image;
    ASSERT_TRUE(createTexture(image, red.data(), 4, 3));
    SDL_Texture* first = image.texture;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(createTexture(image, blue.data(), 4, 3));
    // Same size: the same texture object is kept and gets the new pixels.
    EXPECT_EQ(image.texture, first);
    EXPECT_EQ(drawn(image).pixels[0], 0xFF0000FFu);

    // Same holder, other size: a texture of the new size, never an upload
    // of too few pixels into the old one.
    ASSERT_TRUE(createTexture(image, green.data(), 2, 5));
    int width = 0, height = 0;
    SDL_QueryTexture(image.texture, nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 5);
    // Index 9 is the last pixel of the 2x5 texture, so the whole new size was uploaded.
    EXPECT_EQ(drawn(image).pixels[9], 0xFF00FF00u);
    destroyTexture(image);
}

TEST_F(ImageTextures, ImageAssetOwnsItsTexture) {
    REQUIRE_CONVERT();
    ASSERT_TRUE(make("rose:", "data/rose.gif"));
    MImageAsset asset("data/rose.gif");
    ASSERT_TRUE(asset.load());
    EXPECT_NE(asset.image.texture, nullptr);
    // Loading again replaces the texture rather than leaking it (ASan).
    ASSERT_TRUE(asset.load());
    EXPECT_NE(asset.image.texture, nullptr);
    // Unload destroys the texture and leaves the pointer null, and a later load still works.
    asset.unload();
    EXPECT_EQ(asset.image.texture, nullptr);
    ASSERT_TRUE(asset.load());
}
