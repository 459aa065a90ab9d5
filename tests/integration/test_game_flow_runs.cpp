// Whole runs of a small game through the game flow: `restart` makes a new
// engine that shows the loading scene the target names and starts at the
// target instead of "startup"; `quit` ends the process; the inventory
// bar's arrows scroll it and its slots pick what they show.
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

TEST_F(GameFlowRun, InventoryArrowsScrollTheBar) {
    // Seven items, three in view, a scroll step of 2: the bar shows a-c,
    // then c-e, then e-g (never past 7 - 3), then c-e again.
    write("data/game.cfg", "BuildScreenW=640\nBuildScreenH=480\ninventory_visible_items=3\ninventory_scroll_step=2\n");
    write("data/scenes.cfg",
          "data/_interface/loading_se\ndata/_interface/hud\ndata/_interface/inventory\ndata/startup\n");
    for (const char* scene : {"_interface/loading_se/_loading_se", "startup/_startup"})
        write(std::string("data/") + scene + ".scene", "O root\n.\n");
    write("data/_interface/_scripts/common_all.script", "");
    write("data/_interface/_scripts/common_all_post.script", "");
    write("data/_interface/_game.script",
          "init {\n set #force_inventory 1\n}\nfun on_scroll_inventory {\n flog \"run.log\" \"scroll\"\n}\n");
    // The arrows at the screen's sides, the bar between them, at y = 440.
    write("data/_interface/hud/_hud.scene",
          "V 1\nO inventory_left\nD 40 64\nX 1\nK 0 -300\nY 1\nK 0 200\n.\n"
          "O inventory_right\nD 40 64\nX 1\nK 0 300\nY 1\nK 0 200\n.\n"
          "O inventory_items\nD 500 96\nY 1\nK 0 200\n.\n");
    write("data/_interface/hud/_hud.script",
          "action inventory_left \"click\" $inventory_left {\n do {\n  flog \"run.log\" \"left\"\n }\n}\n"
          "action inventory_right \"click\" $inventory_right {\n do {\n  flog \"run.log\" \"right\"\n }\n}\n"
          "init {\n enable @inventory_left\n enable @inventory_right\n}\n");
    std::string items = "V 1\n", tasks, bindings, picks;
    for (char c = 'a'; c <= 'g'; ++c) {
        const std::string item = std::string("item_") + c;
        items += "O " + item + "\nD 80 80\n.\n";
        tasks += "action pick_" + std::string(1, c) + " \"click\" $" + item + " {\n do {\n  flog \"run.log\" \"picked " +
                 std::string(1, c) + "\"\n }\n}\n";
        bindings += " set ^" + item + ".item_click_task @pick_" + std::string(1, c) + "\n";
        picks += " pick_item ^" + item + "\n";
    }
    write("data/_interface/inventory/_inventory.scene", items);
    write("data/_interface/inventory/_inventory.script", tasks + "init {\n" + bindings + "}\n");
    write("data/startup/_startup.script", "init {\n set #Open_time 0\n}\non !opened {\n" + picks + "}\n");
    // Slots of the view at x = 240, 320 and 400.
    write("input.txt",
          "100 click 240 440\n"
          "110 click 620 440\n"   // right: 0 -> 2
          "150 click 240 440\n"
          "160 click 620 440\n"   // right: 2 -> 4, the last full view
          "200 click 240 440\n"
          "205 click 400 440\n"
          "220 click 620 440\n"   // right is disabled now
          "240 click 20 440\n"    // left: 4 -> 2
          "243 click 20 440\n"    // still scrolling: the arrows wait
          "280 click 240 440\n");
    CommandResult r = run("--quit-after 300 --input " + shellQuote(game / "input.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The bar scrolls in the dispatch; the arrow's task runs after it, in
    // the task pass of the same tick.
    EXPECT_EQ(runLog(),
              "picked a\n"
              "scroll\nright\n"
              "picked c\n"
              "scroll\nright\n"
              "picked e\npicked g\n"
              "scroll\nleft\n"
              "picked c\n")
        << r.output;
    EXPECT_EQ(r.output.find("[Script]"), std::string::npos) << r.output;
}

}  // namespace
