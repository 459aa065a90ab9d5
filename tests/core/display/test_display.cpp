// The game's window under SDL's dummy video driver: headless size, window
// fitting, full screen, the published margins and re-applying the mode when
// focus comes back.
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/run/engine.h"
#include "core/run/engine_module.h"
#include "core/run/game.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// SDL's dummy video driver reports one desktop of this size.
constexpr int kDummyDesktopWidth = 1024;
constexpr int kDummyDesktopHeight = 768;

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources().unmountAll();
        resources().setGameFolder(gameDir.path());
        clearEngineModules();
    }
    void TearDown() override {
        game.reset();
        resources().unmountAll();
    }
    // Builds the game; adjust runs on it before the platform starts (the
    // options file would have been read by then).
    void makeGame(int screenW, int screenH, bool headless, const std::function<void(Game&)>& adjust = {}) {
        writeFile(gameDir / "data/game.cfg",
                  "BuildScreenW=" + std::to_string(screenW) + "\nBuildScreenH=" + std::to_string(screenH) + "\n");
        GameOptions options;
        options.gameFolder = gameDir.path();
        options.userFolder = userDir.path();
        options.headless = headless;
        options.skipSplash = skipSplash;
        game = std::make_unique<Game>(options);
        game->setUpUserFolder();
        game->readSplashConfiguration();
        game->chooseTitle();
        if (adjust) adjust(*game);
        ASSERT_TRUE(game->startPlatform());
    }
    void outputSize(int& w, int& h) { ASSERT_EQ(SDL_GetRendererOutputSize(game->renderer.sdl, &w, &h), 0); }

    TempDir gameDir;
    TempDir userDir;
    bool skipSplash = true;
    std::unique_ptr<Game> game;
};

TEST_F(DisplayTest, HeadlessWindowIsExactlyTheGameScreen) {
    LogCapture log;
    // Neither the full-screen option nor an aspect mode changes that.
    makeGame(320, 240, true, [](Game& g) {
        g.fullscreenOption = Value::makeNumber(1);
        g.aspectRatioOption = Value::makeNumber(2);
    });
    int w = 0, h = 0;
    outputSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_FALSE(game->display.fullscreen);
    EXPECT_EQ(SDL_GetWindowFlags(game->display.window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_FALSE(game->display.viewport.scaled);
    EXPECT_FLOAT_EQ(game->renderer.viewport.scaleX, 1);
    EXPECT_EQ(game->viewportOffsetX.number, 0);
    EXPECT_EQ(game->viewportOffsetY.number, 0);
    EXPECT_EQ(game->screenWidth.number, 320);
    EXPECT_EQ(game->screenHeight.number, 240);
    EXPECT_TRUE(log.contains("[Viewport]: game screen size: 320x240")) << log.all();
    EXPECT_TRUE(log.contains("[Viewport]: game window size: 320x240"));
    EXPECT_TRUE(log.contains("[Renderer]: successfully created and using: software backend"));
    EXPECT_TRUE(log.contains("disabling aspect correction, actual game window resized to 320x240"));

    // A focus gain changes nothing headless.
    game->reapplyDisplayMode();
    EXPECT_FALSE(game->display.fullscreen);
}

TEST_F(DisplayTest, WindowedModeUsesTheFittedSize) {
    // 1024x768 does not fit a 1024x768 desktop by the 7/6 rule; 853x640 does.
    makeGame(1024, 768, false, [](Game& g) { g.fullscreenOption = Value::makeNumber(0); });
    EXPECT_FALSE(game->display.fullscreen);
    EXPECT_FALSE(game->fullscreenForcedAtStartUp);
    EXPECT_EQ(game->display.windowWidth, 853);
    EXPECT_EQ(game->display.windowHeight, 640);
    int w = 0, h = 0;
    outputSize(w, h);
    EXPECT_EQ(w, 853);
    EXPECT_EQ(h, 640);
    // 853/640 is within 0.01 of 4:3: stretched, no margins.
    EXPECT_EQ(game->display.viewport.fit, ViewportFit::Stretch);
    EXPECT_NEAR(game->renderer.viewport.scaleX, 853.0 / 1024, 1e-6);
}

TEST_F(DisplayTest, FullScreenFillsTheDesktopAndPublishesTheCutMargins) {
    // A 400x240 screen covering a 4:3 desktop is cut at the sides.
    makeGame(400, 240, false, [](Game& g) { g.aspectRatioOption = Value::makeNumber(2); });
    EXPECT_TRUE(game->display.fullscreen);
    int w = 0, h = 0;
    outputSize(w, h);
    EXPECT_EQ(w, kDummyDesktopWidth);
    EXPECT_EQ(h, kDummyDesktopHeight);
    const Viewport& v = game->display.viewport;
    EXPECT_EQ(v.fit, ViewportFit::FitHeight);
    EXPECT_FLOAT_EQ(v.scaleX, 3.2f);
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.x, -128);
    EXPECT_NEAR(game->viewportOffsetX.number, 40, 1e-4);
    EXPECT_EQ(game->viewportOffsetY.number, 0);
    // The renderer draws with the same mapping.
    EXPECT_EQ(game->renderer.viewport.x, -128);
}

TEST_F(DisplayTest, FocusGainKeepsALetterboxedFullScreenAsItIs) {
    // 400x240 fitted inside a 4:3 desktop: bars above and below, so the
    // viewport (1024x614) never equals the output (1024x768).
    makeGame(400, 240, false, [](Game& g) { g.aspectRatioOption = Value::makeNumber(1); });
    ASSERT_TRUE(game->display.fullscreen);
    const Viewport& v = game->display.viewport;
    ASSERT_EQ(v.fit, ViewportFit::FitWidth);
    EXPECT_EQ(v.height, 614);
    EXPECT_EQ(v.y, 77);

    LogCapture log;
    game->runFrame();
    MEngine& engine = *game->engine();
    systemServices().postMessage(SystemMessage{MessageFocusLost, {}});
    game->runFrame();
    ASSERT_FALSE(engine.hasFocus);
    systemServices().postMessage(SystemMessage{MessageFocusGained, {}});
    game->runFrame();
    EXPECT_TRUE(engine.hasFocus);
    EXPECT_EQ(log.count("game window size"), 0) << "the display mode was switched: " << log.all();
    EXPECT_TRUE(game->display.fullscreen);

    // When the output really changed since it was measured, the mode is
    // switched off and on and measured again.
    game->display.viewport.outputWidth = 800;
    game->reapplyDisplayMode();
    EXPECT_EQ(log.count("game window size"), 2);
    EXPECT_TRUE(game->display.fullscreen);
    EXPECT_EQ(game->display.viewport.outputWidth, kDummyDesktopWidth);
}

TEST_F(DisplayTest, AspectOptionChangeIsAppliedOnReapply) {
    makeGame(400, 240, false, [](Game& g) { g.aspectRatioOption = Value::makeNumber(1); });
    ASSERT_EQ(game->display.viewport.fit, ViewportFit::FitWidth);
    game->aspectRatioOption = Value::makeNumber(0);
    game->reapplyDisplayMode();
    EXPECT_EQ(game->display.viewport.fit, ViewportFit::Stretch);
    EXPECT_EQ(game->renderer.viewport.fit, ViewportFit::Stretch);

    // The full-screen option switched off by a script goes to the window.
    int calls = 0;
    game->forcedFullscreenHandler = [&calls] { ++calls; };
    game->fullscreenOption = Value::makeNumber(0);
    game->fullScreenChanged = Value::makeNumber(1);
    game->reapplyDisplayMode();
    EXPECT_FALSE(game->display.fullscreen);
    EXPECT_EQ(game->fullScreenChanged.number, 0);
    EXPECT_EQ(calls, 1);
    int w = 0, h = 0;
    outputSize(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 240);
}

TEST_F(DisplayTest, FullScreenIsForcedWhenNoWindowFitsAndTheScriptsAreToldOnce) {
    // A very wide screen: no height down to 400 fits the desktop.
    makeGame(3000, 480, false, [](Game& g) { g.fullscreenOption = Value::makeNumber(0); });
    EXPECT_TRUE(game->fullscreenForcedAtStartUp);
    EXPECT_TRUE(game->display.fullscreen);
    EXPECT_EQ(game->fullscreenOption.number, 1);
    EXPECT_EQ(game->display.windowWidth, 2600);  // the last size tried
    EXPECT_EQ(game->display.windowHeight, 416);

    int calls = 0;
    game->forcedFullscreenHandler = [&calls] { ++calls; };
    for (int i = 0; i < 30 && !(game->engine() && game->engine()->started); ++i) game->runFrame();
    ASSERT_TRUE(game->engine()->started);
    EXPECT_EQ(calls, 1);
    // A restarted engine loads again without telling again.
    game->engine()->exitRequested = game->engine()->restartRequested = true;
    game->runFrame();
    for (int i = 0; i < 30 && !(game->engine() && game->engine()->started); ++i) game->runFrame();
    ASSERT_TRUE(game->engine()->started);
    EXPECT_EQ(calls, 1);
}

TEST_F(DisplayTest, BrokenGameScreenSizesFallBackWithoutDividingByZero) {
    LogCapture log;
    makeGame(0, -3, true);
    EXPECT_TRUE(log.contains("is not usable; 640x480 is used")) << log.all();
    int w = 0, h = 0;
    outputSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(DisplayTest, SplashPicturesAreHeldFromEngineStartUntilLoadingBegins) {
    if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    const std::string path = "data/_interface/splash/_zor.png";
    writeFile(gameDir / "data/_interface/splash/splash.cfg", "splash_time=0.1\nsplash_fade_time=0\n");
    auto made = testing_support::runCommand("convert -size 8x8 xc:red " + testing_support::shellQuote(gameDir / path));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    skipSplash = false;
    makeGame(64, 48, true);

    game->runFrame();
    MEngine& engine = *game->engine();
    EXPECT_EQ(engine.phase, 101);
    MImageAsset* picture = engine.splashTextures[1];
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->useCount, 1);
    EXPECT_NE(picture->image.texture, nullptr) << "acquired at once, so it can be drawn now";
    EXPECT_EQ(engine.splashTextures[2], nullptr);  // no developer picture here

    // The red picture fills the frame being drawn.
    SDL_Rect one{32, 24, 1, 1};
    Uint8 rgb[3] = {};
    ASSERT_EQ(SDL_RenderReadPixels(game->renderer.sdl, &one, SDL_PIXELFORMAT_RGB24, rgb, 3), 0);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);

    for (int i = 0; i < 30 && engine.phase >= 100; ++i) game->runFrame();
    ASSERT_LT(engine.phase, 100);
    game->runFrame();  // loading phase 1
    EXPECT_EQ(engine.splashTextures[1], nullptr);
    MAsset* asset = game->assetManager()->find(AssetImage, path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->useCount, 0);
}

}  // namespace
