// A real X11 window under Xvfb: the engine opens it with the game's title
// and, with the default full-screen option, at the size of the screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// The X11 and D-Bus libraries under a real window leave allocations behind at
// exit that leak checkers of sanitizer builds cannot even attribute; leaks of
// our own are caught by the headless runs.
std::string x11Environment() {
    return "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ";
}

TEST(RealWindow, OpensWithTheTitleAtTheScreenSize) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run not installed";
    TempDir game;
    TempDir user;
    writeFile(game / "data/game.cfg", "BuildScreenW=640\nBuildScreenH=480\nBuildTitleName=Window Check\n"
                                      "BuildGameName=\n");
    // Started in the background so that xwininfo (when installed) can look
    // at the window while the run lasts; the run then ends by itself.
    const std::string script = game / "run.sh";
    writeFile(script,
              "\"$1\" --game \"$2\" --user-dir \"$3\" --skip-splash --quit-after 150 > \"$3/engine.out\" 2>&1 &\n"
              "pid=$!\n"
              "if command -v xwininfo >/dev/null; then\n"
              "  for i in $(seq 1 100); do\n"
              "    xwininfo -root -tree 2>/dev/null | grep -F '\"Window Check\"' > \"$3/windows.txt\" && break\n"
              "    sleep 0.1\n"
              "  done\n"
              "fi\n"
              "wait $pid\n"
              "echo \"engine exit $?\"\n");
    CommandResult r = runCommand(x11Environment() + "timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' sh " +
                                 shellQuote(script) + " " + shellQuote(engineBinary()) + " " +
                                 shellQuote(game.path()) + " " + shellQuote(user.path()));
    const std::string log = readFile(user / "engine.out");
    ASSERT_NE(r.output.find("engine exit 0"), std::string::npos) << r.output << log;
    EXPECT_EQ(log.find("running headless"), std::string::npos) << log;
    EXPECT_NE(log.find("title: Window Check"), std::string::npos) << log;
    EXPECT_NE(log.find("game screen size: 640x480"), std::string::npos) << log;
    EXPECT_NE(log.find("game window size: 1280x1024"), std::string::npos) << log;
    EXPECT_NE(log.find("successfully created and using: "), std::string::npos) << log;
    // In real time a frame may run several ticks, so the last frame can
    // pass tick 150 by a few.
    const size_t quitting = log.find("quitting after ");
    ASSERT_NE(quitting, std::string::npos) << log;
    const long ticks = std::strtol(log.c_str() + quitting + 15, nullptr, 10);
    EXPECT_GE(ticks, 150) << log;
    EXPECT_LE(ticks, 160) << log;
    if (fileExists(user / "windows.txt")) {
        const std::string windows = readFile(user / "windows.txt");
        EXPECT_NE(windows.find("1280x1024"), std::string::npos) << windows;
    } else if (haveProgram("xwininfo")) {
        ADD_FAILURE() << "no window titled \"Window Check\" was seen";
    }
}

// On the GPU backends a half-pixel shift of the geometry blurs every picture
// and leaves the top row black; a 1:1 splash must come out exactly.
TEST(RealWindow, SplashIsDrawnPixelExactInARealWindow) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run not installed";
    if (!haveProgram("convert") || !haveProgram("compare")) GTEST_SKIP() << "ImageMagick not installed";
    TempDir game;
    TempDir user;
    writeFile(game / "data/game.cfg", "BuildScreenW=640\nBuildScreenH=480\n");
    writeFile(game / "data/_interface/splash/splash.cfg", "splash_time=2\nsplash_fade_time=0\n"
                                                          "splash_01=picture.png\n");
    // Fine detail that any blur or shift changes: one-pixel stripes.
    const std::string picture = game / "data/_interface/splash/picture.png";
    CommandResult made = runCommand("convert -size 640x480 pattern:vertical2 -fill '#ff8000' -draw "
                                    "'rectangle 0,0 639,0' -draw 'rectangle 0,479 639,479' " +
                                    shellQuote(picture));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The screen of Xvfb is the game screen, so the full-screen window shows
    // it 1:1.
    CommandResult r = runCommand(x11Environment() + "timeout 120 xvfb-run -a -s '-screen 0 640x480x24' " +
                                 shellQuote(engineBinary()) + " --game " + shellQuote(game.path()) +
                                 " --user-dir " + shellQuote(user.path()) + " --screenshot +30:" +
                                 shellQuote(user / "shot.png") + " --quit-after 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_NE(r.output.find("game window size: 640x480"), std::string::npos) << r.output;
    CommandResult diff = runCommand("compare -metric AE -fuzz 1% " + shellQuote(user / "shot.png") + " " +
                                    shellQuote(picture) + " null: 2>&1");
    EXPECT_EQ(diff.output, "0") << r.output;
}

}  // namespace
