// The skeleton asset from files (page pictures made by ImageMagick at test
// time), its single failure message, and drawing into a software renderer.
#include <gtest/gtest.h>
#include <SDL.h>

#include "core/display/renderer.h"
#include "core/files/resource.h"
#include "core/skeleton/skeleton_asset.h"
#include "core/skeleton/skeleton_fixture.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

namespace {

constexpr const char* kAssetPath = "data/sk/spine_hero";
constexpr const char* kFailure = "missing or invalid files for spine project: data/sk/spine_hero";

struct Rgb {
    int r, g, b;
};

class SkeletonAsset : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("skeleton", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        rendererSetViewport(renderer, computeViewport(640, 480, 640, 480, 0), 640, 480);
        setTextureRenderer(renderer.sdl);
        previousFolder = resources().gameFolder();
        resources().unmountAll();
        resources().setGameFolder(game.path());
        write("_hero.atlas", skeleton_fixture::kAtlas);
        write("_hero.json", skeleton_fixture::kSkeleton);
    }

    void TearDown() override {
        asset.reset();  // textures go before their renderer
        setTextureRenderer(nullptr);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources().unmountAll();
        if (!previousFolder.empty()) resources().setGameFolder(previousFolder);
    }

    void write(const std::string& name, const std::string& text) {
        testing_support::writeFile(game / (std::string(kAssetPath) + "/" + name), text);
    }

    // The page: square red, the turned tall region lime, the trimmed part
    // blue, the rest transparent.
    void makePage() {
        const std::string page = game / (std::string(kAssetPath) + "/page.png");
        auto made = testing_support::runCommand(
            "convert -size 64x32 xc:none -fill red -draw 'rectangle 0,0 15,15' -fill lime -draw 'rectangle 16,0 31,7' "
            "-fill blue -draw 'rectangle 32,0 41,11' " + testing_support::shellQuote(page));
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    void load() {
        asset = std::make_unique<MSpineAsset>(kAssetPath);
        ASSERT_TRUE(asset->load());
    }

    void clear(SDL_Color colour) {
        rendererBeginFrame(renderer);
        rendererFillRect(renderer, 0, 0, 640, 480, colour);
    }

    Rgb pixel(int x, int y) {
        rendererFlush(renderer);
        Uint8 rgb[3] = {};
        SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, &one, SDL_PIXELFORMAT_RGB24, rgb, 3), 0);
        return {rgb[0], rgb[1], rgb[2]};
    }

    testing_support::TempDir game;
    std::string previousFolder;
    SDL_Window* window = nullptr;
    Renderer renderer;
    std::unique_ptr<MSpineAsset> asset;
};

void expectNear(Rgb actual, Rgb expected, const char* where) {
    EXPECT_NEAR(actual.r, expected.r, 3) << where;
    EXPECT_NEAR(actual.g, expected.g, 3) << where;
    EXPECT_NEAR(actual.b, expected.b, 3) << where;
}

// Root at (100, 800) stands at (100, 300): hip's square covers x 102..118,
// y 272..288; arm's trimmed glow x 105..117, y 267..287; the shade mesh
// x 95..105, y 295..305.
constexpr SkeletonPlacement kPlaced{100, 800, 0, 1, 1};

}  // namespace

TEST_F(SkeletonAsset, FilesNamedAfterTheFolder) {
    EXPECT_EQ(skeletonFile(kAssetPath, "atlas"), "data/sk/spine_hero/_hero.atlas");
    EXPECT_EQ(skeletonFile(kAssetPath, "json"), "data/sk/spine_hero/_hero.json");
}

TEST_F(SkeletonAsset, SetUpPoseDrawsSlotsWithBlendAndColour) {
    makePage();
    load();
    // Over black: body is half-transparent red (slot alpha 0x80); the glow
    // adds blue where it lies over the body and alone.
    clear(SDL_Color{0, 0, 0, 255});
    drawSkeleton(renderer, *asset->record, kPlaced, SDL_Color{255, 255, 255, 255}, BlendAlpha);
    expectNear(pixel(103, 285), {128, 0, 0}, "body alone");
    expectNear(pixel(110, 280), {128, 0, 255}, "glow over body");
    expectNear(pixel(115, 269), {0, 0, 255}, "glow alone");
    expectNear(pixel(200, 200), {0, 0, 0}, "nothing");
    // Additive over a grey background adds its blue to the grey.
    clear(SDL_Color{100, 100, 100, 255});
    drawSkeleton(renderer, *asset->record, kPlaced, SDL_Color{255, 255, 255, 255}, BlendAlpha);
    expectNear(pixel(115, 269), {100, 100, 255}, "glow over grey");
    // Over white the multiply slot keeps red of the white under it.
    clear(SDL_Color{255, 255, 255, 255});
    drawSkeleton(renderer, *asset->record, kPlaced, SDL_Color{255, 255, 255, 255}, BlendAlpha);
    expectNear(pixel(99, 301), {255, 0, 0}, "multiplied");
    // The element's colour multiplies in: red 128 × slot 1 × half alpha.
    clear(SDL_Color{0, 0, 0, 255});
    drawSkeleton(renderer, *asset->record, kPlaced, SDL_Color{128, 255, 255, 255}, BlendAlpha);
    expectNear(pixel(103, 285), {64, 0, 0}, "element colour");
}

TEST_F(SkeletonAsset, PlacementMovesTurnsAndScalesTheRoot) {
    makePage();
    load();
    clear(SDL_Color{0, 0, 0, 255});
    // Turned a quarter (counter-clockwise on screen, like pictures) at
    // twice the size: hip (10, 20) from the root goes to (−40, −20).
    drawSkeleton(renderer, *asset->record, SkeletonPlacement{300, 700, 90, 2, 2}, SDL_Color{255, 255, 255, 255},
                 BlendAlpha);
    const Bone& hip = asset->record->skeleton.bones[1];
    EXPECT_NEAR(hip.worldX, 300 - 40, 1e-3);
    EXPECT_NEAR(hip.worldY, 400 - 20, 1e-3);
    // Hip now points left: its square spans x 244..276, y 364..396.
    expectNear(pixel(250, 390), {128, 0, 0}, "turned body");
}

TEST_F(SkeletonAsset, MissingFilesGiveTheSingleMessage) {
    const std::string kinds[] = {"_hero.json", "_hero.atlas"};
    for (const std::string& missing : kinds) {
        std::remove((game / (std::string(kAssetPath) + "/" + missing)).c_str());
        LogCapture log;
        MSpineAsset broken(kAssetPath);
        EXPECT_FALSE(broken.load());
        EXPECT_FALSE(broken.isLoaded());
        EXPECT_EQ(log.count(kFailure), 1) << log.all();
        write(missing, missing == "_hero.json" ? skeleton_fixture::kSkeleton : skeleton_fixture::kAtlas);
    }
    write("_hero.json", "{ \"bones\": [ { \"name\": \"root\" }, { \"name\": \"b\", \"parent\": \"x\" } ] }");
    LogCapture log;
    MSpineAsset broken(kAssetPath);
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(log.count(kFailure), 1) << log.all();
    // Without a folder nothing is tried.
    MSpineAsset bare("spine_hero");
    EXPECT_FALSE(bare.load());
    EXPECT_EQ(log.count("spine project"), 1);
}

TEST_F(SkeletonAsset, PageWithoutPictureLoadsButDrawsNothing) {
    LogCapture log;
    load();  // page.png was never made
    EXPECT_EQ(log.count(kFailure), 0) << log.all();
    EXPECT_EQ(asset->record->atlas.pages[0].image.texture, nullptr);
    clear(SDL_Color{0, 0, 0, 255});
    drawSkeleton(renderer, *asset->record, kPlaced, SDL_Color{255, 255, 255, 255}, BlendAlpha);
    expectNear(pixel(103, 285), {0, 0, 0}, "no page");
}

TEST_F(SkeletonAsset, NoEdAnimationsMeansSetUpPoseStill) {
    std::string text = skeleton_fixture::kSkeleton;
    for (const char* name : {"\"ed_idle\"", "\"ed_walk\""}) text.replace(text.find(name), 4, "\"xx");
    write("_hero.json", text);
    load();
    EXPECT_FALSE(asset->record->state.playing);
    for (int i = 0; i < 100; ++i) advanceSkeleton(*asset->record, 0.01f);
    EXPECT_FLOAT_EQ(asset->record->skeleton.bones[1].rotation, 90);
}
