// Whole runs of a small game through the game flow: `restart` makes a new
// engine that shows the loading scene the target names and starts at the
// target instead of "startup"; `quit` ends the process.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

class GameFlowRun : public ::testing::Test {
protected:
    void write(const std::string& path, const std::string& text) { writeFile(game / path, text); }

    CommandResult run(const std::string& extra) {
        return runCommand("SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                          shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                          " --headless --skip-splash " + extra);
    }

    std::string runLog() {
        std::string log = readFile(user / "run.log");
        std::erase(log, '\r');
        return log;
    }

    TempDir game;
    TempDir user;
};

TEST_F(GameFlowRun, RestartStartsAtItsTargetBehindTheTargetsLoadingScene) {
    write("data/game.cfg", "BuildScreenW=320\nBuildScreenH=240\n");
    write("data/scenes.cfg", "data/_interface/loading_se\ndata/_interface/loading_two\ndata/startup\ndata/ch1/room\n");
    for (const char* scene : {"_interface/loading_se/_loading_se", "_interface/loading_two/_loading_two",
                              "startup/_startup", "ch1/room/_room"})
        write(std::string("data/") + scene + ".scene", "O root\n.\n");
    write("data/_interface/_scripts/common_all.script", "");
    write("data/_interface/_scripts/common_all_post.script", "");
    write("data/startup/_startup.script",
          "on !opened {\n flog \"run.log\" \"opened startup\"\n restart +room\n flog \"run.log\" \"not reached\"\n}\n"
          "init {\n set #Open_time 0\n}\n");
    write("data/ch1/room/_room.script",
          "init {\n set #Loading_scene \"loading_two\"\n set #Open_time 0\n}\n"
          "on !opened {\n flog \"run.log\" \"opened room\"\n quit\n}\n");
    CommandResult r = run("--quit-after 500");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(runLog(), "opened startup\nopened room\n") << r.output;
    EXPECT_NE(r.output.find("restarting the engine"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("restart: loading scene loading_two, then room"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[Script]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("play scene room"), std::string::npos) << r.output;
    // The run ended on quit, long before the tick limit.
    EXPECT_EQ(r.output.find("quitting after 500 ticks"), std::string::npos) << r.output;
}

TEST_F(GameFlowRun, FullScreenForcedAtStartUpIsToldToTheScripts) {
    // The player chose a window, but no window of this width fits the dummy
    // driver's 1024x768 desktop: full screen is switched on and the scripts
    // hear of it once loading ends.
    write("data/game.cfg", "BuildScreenW=3000\nBuildScreenH=480\n");
    write("data/scenes.cfg", "data/_interface/loading_se\ndata/startup\n");
    for (const char* scene : {"_interface/loading_se/_loading_se", "startup/_startup"})
        write(std::string("data/") + scene + ".scene", "O root\n.\n");
    write("data/_interface/_scripts/common_all.script", "");
    write("data/_interface/_scripts/common_all_post.script", "");
    write("data/_interface/_game.script",
          "fun on_forced_fullscreen_mode {\n flog \"run.log\" \"forced \" #Forced_fullscreen_mode\n}\n");
    write("data/startup/_startup.script", "on !opened {\n flog \"run.log\" \"opened\"\n quit\n}\n");
    writeFile(user / "options.cfg", "fullscreen=0\n");
    CommandResult r = runCommand("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) +
                                 " --game " + shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                                 " --skip-splash --quit-after 300");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(runLog(), "forced 1\nopened\n") << r.output;
}

}  // namespace
