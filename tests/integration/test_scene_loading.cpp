// The engine binary loads every scene's scripts: the demo reaches play with
// every scene's init block run, and --check reports script faults through
// its exit code, from a plain game folder and from a data.pak.
#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// The dummy SDL drivers let every run go without a display or an audio device.
CommandResult runEngine(const std::string& gameDir, const std::string& userDir, const std::string& extra) {
    return runCommand("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                      shellQuote(gameDir) + " --user-dir " + shellQuote(userDir) + " " + extra);
}

TEST(SceneLoading, DemoRunsEveryInitBlockAndReachesPlay) {
    TempDir user;
    CommandResult r = runEngine(sourceDir() + "/demo", user.path(), "--headless --skip-splash --quit-after 50");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("loading finished"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("quitting after 50 ticks of play"), std::string::npos) << r.output;
    // Any output tagged "[Script]" fails the demo run.
    EXPECT_EQ(r.output.find("[Script]"), std::string::npos) << r.output;
    std::string log = readFile(user / "scenes.log");
    const char* lines[] = {
        "init loading loading_se\r\n",
        "init game win 1 tick 0\r\n",
        "init startup play 1 panel 600x120\r\n",
        "init shore base shore play 1\r\n",
        "init zz_chest base zz_chest play 0\r\n",
        "init lighthouse base lighthouse play 1\r\n",
        "init lighthouse_ho base ho play 1\r\n",
        "init pz_gears base pz_gears play 1\r\n",
        "init top base top play 1\r\n",
    };
    // at moves to each match, so the lines must appear in this order; a line that is not found
    // leaves at where it was, so the lines after it are still searched from the last match.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos) at = found;
    }
    // Every scene but the loading screen gets the common scripts.
    EXPECT_NE(log.find("common_all top\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("common_all_post top\r\n"), std::string::npos) << log;
    // The loading scene must not get the common scripts.
    EXPECT_EQ(log.find("common_all loading_se"), std::string::npos) << log;
}

TEST(SceneLoading, DemoPassesTheCheck) {
    TempDir user;
    CommandResult r = runEngine(sourceDir() + "/demo", user.path(), "--check");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The demo's list registers 18 scenes, the interface scene included.
    EXPECT_NE(r.output.find("18 scenes registered"), std::string::npos) << r.output;
    // --check loads the game without entering the headless play loop.
    EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--check: the game is loaded and not played"), std::string::npos) << r.output;
    // The init blocks ran.
    EXPECT_NE(readFile(user / "scenes.log").find("init top"), std::string::npos);
}

TEST(SceneLoading, LogEntriesReachTheConsoleHandlerOnceStarted) {
    TempDir game, user;
    writeFile(game / "data/game.cfg", "BuildTitleName=Pier\nBuildGameName=\n");
    writeFile(game / "data/scenes.cfg", "data/ch1/pier\n");
    writeFile(game / "data/_interface/_scripts/common_all.script", "\n");
    writeFile(game / "data/_interface/_scripts/common_all_post.script", "\n");
    // The game script's console handler writes each message's level, category and text to
    // console.log.
    writeFile(game / "data/_interface/_game.script",
              "fun on_console_message %level %category %message {\n"
              " flog \"console.log\" %level \" \" %category \" \" %message\n}\n");
    writeFile(game / "data/ch1/pier/_pier.scene", "O root\n");
    writeFile(game / "data/ch1/pier/_pier.script", "init {\n error \"[Pier] ready\"\n}\n");
    CommandResult r = runEngine(game.path(), user.path(), "--headless --skip-splash --quit-after 5");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string console = readFile(user / "console.log");
    // Reported before the handler existed, delivered when play starts.
    EXPECT_NE(console.find("3 Engine 2 scenes registered\r\n"), std::string::npos) << console;
    // The script's "[Pier] ready" arrives as level 1, with the bracketed prefix as its category
    // and "ready" as its message.
    EXPECT_NE(console.find("1 Pier ready\r\n"), std::string::npos) << console;
}

// One --check scenario: the pier scene's script, the exit code it must give and a text the output
// must hold.
struct CheckCase {
    const char* what;
    const char* script;   // the scene's own script
    int exitCode;
    const char* output;   // a text the output holds
};

// Only the clean script may give exit code 0; each of the others must fail the check and name its
// fault.
const CheckCase kCheckCases[] = {
    {"clean", "init {\n flog \"c.log\" \"fine \" #Scene_name\n}\n", 0, "--check: the game is loaded and not played"},
    {"error at init", "init {\n error \"the pier is broken\"\n}\n", 1, "the pier is broken"},
    {"unknown command", "no_such_command 1\n", 1, "no_such_command"},
    {"missing include", "include nowhere\n", 1, "script 'nowhere' does not exist!"},
};

// The parameter chooses between a plain game folder (false) and a data.pak in the game folder
// (true).
class CheckRuns : public testing::TestWithParam<bool> {};

TEST_P(CheckRuns, ExitCodeFollowsTheReports) {
    const bool packed = GetParam();
    if (packed && !haveProgram("zip")) GTEST_SKIP() << "zip not installed";
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.what);
        TempDir game, staging, user;
        // When packed, the files go to a staging folder, so the game folder holds only data.pak.
        const std::string root = packed ? staging.path() : game.path();
        writeFile(root + "/data/game.cfg", "BuildTitleName=Pier\nBuildGameName=\n");
        writeFile(root + "/data/scenes.cfg", "data/ch1/pier\n");
        writeFile(root + "/data/_interface/_scripts/common_all.script", "\n");
        writeFile(root + "/data/_interface/_scripts/common_all_post.script", "\n");
        writeFile(root + "/data/ch1/pier/_pier.scene", "O root\n");
        writeFile(root + "/data/ch1/pier/_pier.script", c.script);
        if (packed) {
            CommandResult z = runCommand("cd " + shellQuote(staging.path()) + " && zip -q -r " +
                                         shellQuote(game / "data.pak") + " data");
            ASSERT_EQ(z.exitCode, 0) << z.output;
        }
        CommandResult r = runEngine(game.path(), user.path(), "--check");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
        // Every case registers the same two scenes, so each failure comes from the script, not
        // from the list.
        EXPECT_NE(r.output.find("2 scenes registered"), std::string::npos) << r.output;
    }
}

// The name generator gives the instances readable names: Folder and Pak.
INSTANTIATE_TEST_SUITE_P(Packings, CheckRuns, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Pak" : "Folder"; });

}  // namespace
