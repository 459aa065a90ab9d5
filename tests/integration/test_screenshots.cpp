// Runs the engine binary headless on a game whose splash picture ImageMagick
// draws at test time, and reads the screenshots back with ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Each test gets fresh game, user and output folders. SetUp writes a 320x240 game with a splash
// that shows picture.png, so each test must call makePicture before runEngine.
class ScreenshotRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body.
        if (!haveProgram("convert") || !haveProgram("compare")) GTEST_SKIP() << "ImageMagick not installed";
        writeFile(game / "data/game.cfg", "BuildScreenW=320\nBuildScreenH=240\n");
        // 1 s on screen with 0.2 s fades: 100 ticks, 20 of them fading.
        writeFile(game / "data/_interface/splash/splash.cfg",
                  "splash_time=1\nsplash_fade_time=0.2\nsplash_01=picture.png\n");
    }

    // arguments are convert's options; the splash picture's path is appended as the output.
    void makePicture(const std::string& arguments) {
        CommandResult r =
            runCommand("convert " + arguments + " " + shellQuote(game / "data/_interface/splash/picture.png"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }

    CommandResult runEngine(const std::string& extra) {
        return runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                          shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) + " --headless " +
                          extra);
    }

    std::string shot(const std::string& name) { return out / name; }
    // Builds " --screenshot WHEN:PATH": "+N" asks for frame N and a plain N for tick N of play, as
    // the messages in the tick test show.
    std::string request(const std::string& when, const std::string& name) {
        return " --screenshot " + when + ":" + shellQuote(shot(name));
    }

    // Pixels that differ by more than 1% between two pictures.
    long differingPixels(const std::string& a, const std::string& b) {
        CommandResult r = runCommand("compare -metric AE -fuzz 1% " + shellQuote(a) + " " + shellQuote(b) +
                                     " null: 2>&1");
        // compare prints its count of differing pixels on stderr, hence 2>&1; strtol reads the
        // leading number.
        return std::strtol(r.output.c_str(), nullptr, 10);
    }

    double meanBrightness(const std::string& file) {
        // %[fx:mean] is the mean over all channels, from 0 (black) to 1 (white).
        CommandResult r = runCommand("convert " + shellQuote(file) + " -format '%[fx:mean]' info:");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return std::strtod(r.output.c_str(), nullptr);
    }

    std::string pixel(const std::string& file, int x, int y) {
        // The answer has the form "srgb(255,0,0)", which the stretch test compares directly.
        CommandResult r = runCommand("convert " + shellQuote(file) + " -format '%[pixel:p{" + std::to_string(x) +
                                     "," + std::to_string(y) + "}]' info:");
        return r.output;
    }

    std::string size(const std::string& file) {
        // identify answers in the form "320x240".
        return runCommand("identify -format '%wx%h' " + shellQuote(file)).output;
    }

    TempDir game;
    TempDir user;
    TempDir out;
};

TEST_F(ScreenshotRun, SplashFadesInHoldsThePictureAndFadesOut) {
    // A picture with three colours in its quarters, so both a fade and a shift change its mean or
    // its pixels.
    makePicture("-size 320x240 xc:'#c08040' -fill '#40a0e0' -draw 'rectangle 0,0 159,119' "
                "-fill white -draw 'rectangle 160,120 319,239'");
    const std::string picture = game / "data/_interface/splash/picture.png";
    // Frame F shows splash clock F - 1: frames 6 and 96 lie a quarter into
    // the fade-in and three quarters into the fade-out (black at 0.75).
    CommandResult r = runEngine(request("+6", "in.png") + request("+51", "hold.png") + request("+96", "out.png") +
                                " --quit-after 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"in.png", "hold.png", "out.png"})
        EXPECT_NE(r.output.find("screenshot written: " + shot(name)), std::string::npos) << r.output;

    EXPECT_EQ(size(shot("hold.png")), "320x240");
    // Frame 51 shows clock 50, inside the full-opacity span from tick 20 to 80, so the screen must
    // match the picture exactly.
    EXPECT_EQ(differingPixels(shot("hold.png"), picture), 0);

    const double full = meanBrightness(picture);
    // A bright enough picture keeps the ratios below meaningful rather than dividing by nearly
    // zero.
    ASSERT_GT(full, 0.3);
    // Clock 5 of the 20-tick fade-in gives opacity 5/20 = 0.25; clock 95 lies 15 ticks into the
    // fade-out from 80 to 100, leaving 0.25 as well.
    EXPECT_NEAR(meanBrightness(shot("in.png")) / full, 0.25, 0.02);
    EXPECT_NEAR(meanBrightness(shot("out.png")) / full, 0.25, 0.02);
    // The same opacity in and out gives the same frame.
    EXPECT_EQ(differingPixels(shot("in.png"), shot("out.png")), 0);
}

TEST_F(ScreenshotRun, SplashPictureIsStretchedOverTheGameScreen) {
    // A small picture of another shape: red left half, blue right half.
    makePicture("-size 40x10 xc:red -fill blue -draw 'rectangle 20,0 39,9'");
    // 40x10 stretched to 320x240 makes each source pixel 8x24, so red covers x 0..159 and blue
    // 160..319; the probes sit on both sides of x 160 and near the corners.
    CommandResult r = runEngine(request("+51", "hold.png") + " --quit-after 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(size(shot("hold.png")), "320x240");
    EXPECT_EQ(pixel(shot("hold.png"), 2, 2), "srgb(255,0,0)");
    EXPECT_EQ(pixel(shot("hold.png"), 150, 237), "srgb(255,0,0)");
    EXPECT_EQ(pixel(shot("hold.png"), 170, 2), "srgb(0,0,255)");
    EXPECT_EQ(pixel(shot("hold.png"), 317, 237), "srgb(0,0,255)");
}

TEST_F(ScreenshotRun, TickScreenshotsComeFromPlayAndUnreachedOnesAreReported) {
    makePicture("-size 320x240 xc:white");
    // With the splash skipped, plain numbers count ticks of play: 0 and 3 fall within the run,
    // while tick 50 and frame 100000 lie beyond it.
    CommandResult r = runEngine("--skip-splash" + request("0", "t0.png") + request("3", "t3.png") +
                                request("50", "late.png") + request("+100000", "never.png") +
                                " --quit-after 3");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // No scenes yet: the loading and play screens are black.
    EXPECT_EQ(size(shot("t3.png")), "320x240");
    // No scene is registered, so the screen is black even though the picture is white.
    EXPECT_EQ(pixel(shot("t3.png"), 160, 120), "srgb(0,0,0)");
    EXPECT_TRUE(fileExists(shot("t0.png")));
    // The frame of tick 3 is drawn before the run ends after it.
    size_t written = r.output.find("screenshot written: " + shot("t3.png"));
    size_t quit = r.output.find("quitting after 3 ticks");
    ASSERT_NE(written, std::string::npos) << r.output;
    // The screenshot of tick 3 must be written before the message that the run is quitting.
    EXPECT_LT(written, quit);
    EXPECT_FALSE(fileExists(shot("late.png")));
    EXPECT_NE(r.output.find("screenshot " + shot("late.png") + " was not written: the run ended before tick of "
                            "play 50"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("screenshot " + shot("never.png") + " was not written: the run ended before frame "
                            "100000"),
              std::string::npos);
}

TEST_F(ScreenshotRun, AnUnwritableScreenshotIsReportedAndTheRunGoesOn) {
    makePicture("-size 320x240 xc:white");
    // The first screenshot's folder does not exist; the run must report the failure and go on to
    // the second.
    CommandResult r = runEngine("--skip-splash --screenshot 1:" + shellQuote(out / "missing/folder/s.png") +
                                request("2", "ok.png") + " --quit-after 2");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // No success message may name the path that could not be written.
    EXPECT_EQ(r.output.find("screenshot written: " + out / "missing"), std::string::npos) << r.output;
    EXPECT_FALSE(fileExists(out / "missing/folder/s.png"));
    // The later screenshot still appears, so the failed write did not stop the run.
    EXPECT_TRUE(fileExists(shot("ok.png")));
}

}  // namespace
