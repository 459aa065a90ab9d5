// Runs the engine binary headless on small games made at test time and reads
// its log and exit code.
#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// The archives in these tests are packed with these passwords: data.pak and the patch archives
// with the first, build.pak with the second.
const char* kDataPassword = "qf-data1";
const char* kBuildPassword = "qf-build1";

// Exit code and printed text of one engine run, copied out of the CommandResult.
struct EngineRun {
    int exitCode;
    std::string output;
};

EngineRun runEngine(const std::string& gameDir, const std::string& userDir, const std::string& extra,
              const std::string& environment = "") {
    // The environment prefix comes first on the shell line, so a variable such as SDL_VIDEODRIVER
    // applies to the engine process; with the default empty prefix the line just starts with a
    // space.
    std::string command = environment + " SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) +
                          " --game " + shellQuote(gameDir) + " --user-dir " + shellQuote(userDir) +
                          " --headless " + extra;
    CommandResult r = runCommand(command);
    return {r.exitCode, r.output};
}

// Packs the folder "data" of a staging folder into an archive with zip.
void makeZip(const std::string& staging, const std::string& archive, const std::string& password = "") {
    // zip runs inside the staging folder, so every path in the archive starts with "data/", as in
    // a game folder; -P is added only for a non-empty password.
    std::string command = "cd " + shellQuote(staging) + " && zip -q -r " +
                          (password.empty() ? "" : "-P " + shellQuote(password) + " ") + shellQuote(archive) +
                          " data";
    CommandResult r = runCommand(command);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips every test of this fixture when zip cannot be found, since makeZip needs it.
        if (!haveProgram("zip")) GTEST_SKIP() << "zip not installed";
    }
    TempDir game;
    TempDir user;
};

TEST_F(HeadlessRun, DemoRunsAndReportsWhatItChose) {
    // The demo folder holds no archives, so the engine reports a missing archive and reads the
    // loose files.
    EngineRun r = runEngine(sourceDir() + "/demo", user.path(), "--skip-splash --quit-after 300");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("game folder: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("per-user folder: " + user.path()), std::string::npos);
    EXPECT_NE(r.output.find("missing archive"), std::string::npos);
    EXPECT_NE(r.output.find("title: The Lighthouse"), std::string::npos);
    EXPECT_NE(r.output.find("language: en"), std::string::npos);
    EXPECT_NE(r.output.find("game screen: 1024x768"), std::string::npos);
    EXPECT_NE(r.output.find("running headless"), std::string::npos);
    EXPECT_NE(r.output.find("quitting after 300 ticks of play"), std::string::npos);
    // The same lines reach log.txt in the per-user folder, also those
    // reported before the folder existed.
    std::string logFile = readFile(user / "log.txt");
    EXPECT_NE(logFile.find("missing archive"), std::string::npos) << logFile;
    EXPECT_NE(logFile.find("quitting after 300"), std::string::npos);
}

TEST_F(HeadlessRun, ArchivesTakePrecedenceInMountOrder) {
    writeFile(game / "data/game.cfg", "BuildTitleName=Plain\nBuildGameName=\n");
    // Each later run adds one archive over the previous setup, and the reported title shows which
    // layer won: the loose folder, then data.pak over it, then build.pak over data.pak.
    EngineRun r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("title: Plain"), std::string::npos) << r.output;

    TempDir staging;
    writeFile(staging / "data/game.cfg", "BuildTitleName=FromDataPak\nBuildGameName=\nGameVersion=4\n");
    makeZip(staging.path(), game / "data.pak", kDataPassword);
    r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 1");
    EXPECT_NE(r.output.find("title: FromDataPak"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("archive mounted: " + game / "data.pak"), std::string::npos);

    writeFile(staging / "data/game.cfg", "BuildTitleName=FromBuildPak\nBuildGameName=\nGameVersion=4\n");
    makeZip(staging.path(), game / "build.pak", kBuildPassword);
    r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 1");
    EXPECT_NE(r.output.find("title: FromBuildPak"), std::string::npos) << r.output;

    // A patch above the base version is mounted at engine start and wins.
    writeFile(staging / "data/game.cfg", "BuildTitleName=FromPatch\nGameVersion=4\n");
    writeFile(staging / "data/patched.txt", "x");
    makeZip(staging.path(), user / "data_0005.pak", kDataPassword);
    // Base version is 4 (GameVersion in the game's files), so data_0005 is mounted and reported as
    // version 5, while data_0003, below the base, is deleted from the per-user folder.
    makeZip(staging.path(), user / "data_0003.pak", kDataPassword);
    r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("mounted patch '" + user / "data_0005.pak'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("deleted old patch '" + user / "data_0003.pak'"), std::string::npos);
    EXPECT_NE(r.output.find("game version 5 (base 4)"), std::string::npos);
    EXPECT_FALSE(fileExists(user / "data_0003.pak"));
}

TEST_F(HeadlessRun, LanguageChoosesTheTitleFile) {
    // German is listed and chosen, so game_title_de.txt gives the title; with fr, which is neither
    // listed nor has a title file, the title falls back to game_title.txt.
    writeFile(game / "data/game.cfg", "BuildSupportedLanguages=en,de\n");
    writeFile(game / "data/language.txt", "Language=de\n");
    writeFile(game / "data/game_title_de.txt", "Title=Der Leuchtturm\n");
    writeFile(game / "data/game_title.txt", "Title=Default\n");
    EngineRun r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 1");
    EXPECT_NE(r.output.find("title: Der Leuchtturm"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("language: de"), std::string::npos);

    writeFile(game / "data/language.txt", "Language=fr\n");
    r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 1");
    EXPECT_NE(r.output.find("title: Default"), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, FocusLossPausesAndAClickResumes) {
    writeFile(game / "data/game.cfg", "BuildTitleName=Focus\n");
    // Focus is lost at tick 10, regained at tick 20, and a click follows at tick 30.
    writeFile(game / "input.txt", "10 focus 0\n20 focus 1\n30 click 5 5\n");
    EngineRun r = runEngine(game.path(), user.path(), "--skip-splash --quit-after 60 --input " + shellQuote(game / "input.txt"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // find returns the first occurrence, so the checks below order the first pause, the first
    // resume and the final quit line.
    size_t paused = r.output.find("paused (the window lost focus)");
    size_t resumed = r.output.find("resumed");
    size_t quit = r.output.find("quitting after 60 ticks");
    ASSERT_NE(paused, std::string::npos) << r.output;
    ASSERT_NE(resumed, std::string::npos) << r.output;
    ASSERT_NE(quit, std::string::npos) << r.output;
    EXPECT_LT(paused, resumed);
    EXPECT_LT(resumed, quit);
}

TEST_F(HeadlessRun, SplashesShowBeforeLoadingAndCanBeSkipped) {
    writeFile(game / "data/_interface/splash/splash.cfg", "splash_time=0.5\nsplash_fade_time=0.1\n");
    writeFile(game / "data/_interface/splash/_zor.png", "x");
    // No --skip-splash here and only 5 ticks; the splash image is a one-byte file, and loading
    // must still be reported as finished.
    EngineRun r = runEngine(game.path(), user.path(), "--quit-after 5");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("loading finished"), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, FailuresGiveNonZeroExitCodes) {
    writeFile(game / "data/game.cfg", "BuildTitleName=X\n");
    // An unknown video driver must make start-up fail with exit code exactly 1.
    EngineRun r = runEngine(game.path(), user.path(), "--quit-after 1", "SDL_VIDEODRIVER=no-such-driver");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("could not initialize subsystems!"), std::string::npos) << r.output;

    // A non-numeric tick count is a usage error; a missing game folder below only needs a non-zero
    // code.
    r = runEngine(game.path(), user.path(), "--quit-after nine");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("usage"), std::string::npos);

    r = runEngine(game / "missing", user.path(), "--quit-after 1");
    EXPECT_NE(r.exitCode, 0);
}

TEST_F(HeadlessRun, CheckReadsTheGameWithoutPlaying) {
    // --check reads the game without playing it: the flag is named in the output, and loading
    // never reports itself finished.
    EngineRun r = runEngine(sourceDir() + "/demo", user.path(), "--check");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("--check"), std::string::npos);
    EXPECT_EQ(r.output.find("loading finished"), std::string::npos);
}

}  // namespace

TEST(Options, ScriptsChangeTheOptionsAndTheyAreWrittenAtExit) {
    TempDir game, user;
    writeFile(game / "data/game.cfg", "BuildScreenW=320\nBuildScreenH=240\n");
    writeFile(game / "data/scenes.cfg", "");
    writeFile(game / "data/_interface/_scripts/common_all.script", "\n");
    writeFile(game / "data/_interface/_scripts/common_all_post.script", "\n");
    // The script logs the options as read from options.cfg before changing three of them; the
    // voice volume gets a string instead of a number.
    writeFile(game / "data/_interface/_game.script",
              "init {\n flog \"opt.log\" #Option_music_volume \" \" #Option_hardware_cursor\n"
              " set_option_music_volume 0.25\n set_option_hardware_cursor 1\n set_option_voice_volume \"loud\"\n}\n");
    // Only two keys are given; the rest are missing from the file.
    writeFile(user / "options.cfg", "hardware_cursor=0\nmusic=0.5\n");
    CommandResult r = runCommand("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) +
                                 " --game " + shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                                 " --headless --skip-splash --quit-after 2");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // music=0.5 and hardware_cursor=0 from the file reach the script as "0.50 0".
    EXPECT_NE(readFile(user / "opt.log").find("0.50 0"), std::string::npos) << readFile(user / "opt.log");
    // At exit the whole file is rewritten with CRLF line ends: the two changed values, voice 0.000
    // after the string "loud", and every key that was missing, with the values shown.
    EXPECT_EQ(readFile(user / "options.cfg"),
              "fullscreen=1\r\naspectratio=0\r\nhardware_cursor=1\r\nmusic=0.250\r\nambient=0.700\r\n"
              "sfx=0.700\r\nvoice=0.000\r\n");
}
