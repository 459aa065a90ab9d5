// Runs the engine on small games crafted to attack the player's machine or
// broken by a careless author: configuration that points writes outside the
// per-user folder, links planted in it, a script that asks for the player's
// patches to go, damaged lists and an unwritable folder. Nothing outside the
// per-user folder is written or renamed, and the log says what was refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

const char* kDataPassword = "qf-data1";

CommandResult runEngine(const std::string& gameDir, const std::string& userDir, const std::string& extra) {
    return runCommand("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) + " --game " +
                      shellQuote(gameDir) + " --user-dir " + shellQuote(userDir) + " " + extra);
}

// Packs the folder "data" of a staging folder into an archive.
bool zipData(const std::string& staging, const std::string& archive) {
    const std::string folder = archive.substr(0, archive.rfind('/'));
    return runCommand("mkdir -p " + shellQuote(folder) + " && cd " + shellQuote(staging) + " && zip -q -r -P " + shellQuote(kDataPassword) + " " +
                      shellQuote(archive) + " data")
               .exitCode == 0;
}

// Every file and link below a folder with its size and modification time,
// skipping one folder: what a run must leave as it was.
std::string listing(const std::string& folder, const std::string& skipped) {
    return runCommand("find " + shellQuote(folder) + " -path " + shellQuote(skipped) +
                      " -prune -o -printf '%p %y %s %T@ %l\\n' | sort")
        .output;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(HostileGame, NothingEscapesThePerUserFolderAndPatchesSurvive) {
    if (!haveProgram("zip")) GTEST_SKIP() << "zip not installed";
    TempDir top, staging, patchStaging;
    const std::string game = top / "game";
    const std::string user = top / "a/b/c";  // three folders deep: "../../../x" would reach top/x
    const std::string outside = top / "outside";

    // The game: packed in data.pak, the save extension pointing outside in
    // the override, scenes.cfg with CR-only line ends.
    writeFile(staging / "data/game.cfg",
              "BuildScreenW=320\nBuildScreenH=240\nBuildTitleName=Hostile\nBuildGameName=\nGameVersion=2\n");
    writeFile(staging / "data/scenes.cfg", "data/_interface/loading_se\rdata/startup\rdata/ch1/room\r");
    for (const char* scene : {"_interface/loading_se/_loading_se", "startup/_startup", "ch1/room/_room"})
        writeFile(staging / (std::string("data/") + scene + ".scene"), "O root\n.\n");
    writeFile(staging / "data/_interface/_scripts/common_all.script", "");
    writeFile(staging / "data/_interface/_scripts/common_all_post.script", "");
    // Every engine start, the restart's too, the game claims every patch is old.
    writeFile(staging / "data/_interface/_game.script", "init {\n set #BaseGameVersion 9999\n}\n");
    writeFile(staging / "data/startup/_startup.script",
              "init {\n set #Open_time 0\n}\n"
              "on !opened {\n"
              " set_game_property \"best\" 1\n"
              " flog \"x.txt\" \"through a file link\"\n"
              " write_cfg \"x.txt\" \"k\" \"v\"\n"
              " fcreatelog \"x.txt\"\n"
              " ftouch \"sub/new.txt\"\n"
              " flog \"sub/z.txt\" \"through a folder link\"\n"
              " fdelete \"sub/target.txt\"\n"
              " flog \"../../escape.txt\" \"up\"\n"
              " flog \"run.log\" \"opened startup\"\n"
              " restart +room\n"
              "}\n");
    writeFile(staging / "data/ch1/room/_room.script",
              "init {\n set #Open_time 0\n}\n"
              "on !opened {\n flog \"run.log\" \"opened room\"\n quit\n}\n");
    ASSERT_TRUE(zipData(staging.path(), game + "/data.pak"));
    writeFile(game + "/data_override/game.cfg", "BuildProfilesListExt=sav/../../../x/y.txt\nBuildSavegameExt=..\n");

    // The player's folder: a patch above the game's version, one that is no
    // archive, and links planted by someone else.
    writeFile(patchStaging / "data/patched.txt", "x");
    ASSERT_TRUE(zipData(patchStaging.path(), user + "/data_0003.pak"));
    writeFile(user + "/data_0004.pak", "not an archive");
    writeFile(outside + "/target.txt", "precious");
    writeFile(outside + "/log-target.txt", "precious");
    // A large file where the refused extension would have put the values.
    writeFile(top / "x/y.txt", std::string(17 << 20, 'v'));
    ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (user + "/x.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (user + "/sub").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (user + "/options.cfg.tmp").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (user + "/game.sav.tmp").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/log-target.txt").c_str(), (user + "/log.txt").c_str()), 0);
    // The per-user folder itself may be reached through a link.
    ASSERT_EQ(::symlink(user.c_str(), (top / "user-link").c_str()), 0);

    const std::string before = listing(top.path(), top / "a");
    CommandResult r = runEngine(game, top / "user-link", "--headless --skip-splash --quit-after 500");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string runLog = readFile(user + "/run.log");
    std::erase(runLog, '\r');
    EXPECT_EQ(runLog, "opened startup\nopened room\n") << r.output;

    // Outside the per-user folder nothing was written, emptied or renamed.
    EXPECT_EQ(listing(top.path(), top / "a"), before);
    EXPECT_EQ(readFile(outside + "/target.txt"), "precious");
    EXPECT_EQ(readFile(outside + "/log-target.txt"), "precious");
    EXPECT_FALSE(fileExists(top / "x/y.txt.bad"));

    // The configuration fell back, and the log says why.
    EXPECT_TRUE(fileExists(user + "/game.sav")) << r.output;
    EXPECT_NE(r.output.find("BuildProfilesListExt 'sav/../../../x/y.txt' is not 16 or fewer letters and digits"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("BuildSavegameExt '..' is not"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("flog: refused file name ../../escape.txt"), std::string::npos) << r.output;

    // Links were refused or removed, never followed.
    EXPECT_NE(r.output.find("a link in the per-user folder"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("removed the link '"), std::string::npos) << r.output;
    EXPECT_FALSE(isLink(user + "/log.txt"));
    EXPECT_NE(readFile(user + "/log.txt").find("mounted patch"), std::string::npos);
    EXPECT_FALSE(isLink(user + "/options.cfg.tmp"));
    EXPECT_NE(readFile(user + "/options.cfg").find("fullscreen="), std::string::npos);

    // The script's BaseGameVersion did not make the restart delete the
    // mounted patch; the damaged one is skipped, not deleted either.
    EXPECT_TRUE(fileExists(user + "/data_0003.pak"));
    EXPECT_TRUE(fileExists(user + "/data_0004.pak"));
    EXPECT_EQ(r.output.find("deleted old patch"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("mounted patch '" + user + "/data_0003.pak'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("restarting the engine"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("game version 3 (base 2)"), std::string::npos) << r.output;
}

TEST(HostileGame, AListThatRegistersNoSceneFailsTheCheck) {
    TempDir game, user;
    writeFile(game / "data/game.cfg", "BuildTitleName=Empty\n");
    std::string utf16;  // UTF-16 without a byte-order mark
    for (char c : std::string("data/ch1/pier\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    writeFile(game / "data/scenes.cfg", utf16);
    writeFile(game / "data/ch1/pier/_pier.scene", "O root\n");
    writeFile(game / "data/_interface/_scripts/common_all.script", "\n");
    writeFile(game / "data/_interface/_scripts/common_all_post.script", "\n");
    CommandResult r = runEngine(game.path(), user.path(), "--check");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("data/scenes.cfg: no scene registered"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--check: no scene besides the interface scene is registered"), std::string::npos)
        << r.output;

    // The same list with CR-only line ends is read and the check passes.
    writeFile(game / "data/scenes.cfg", "data/ch1/pier\r");
    r = runEngine(game.path(), user.path(), "--check");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("2 scenes registered"), std::string::npos) << r.output;
}

TEST(HostileGame, AnUnwritablePerUserFolderIsToldOnStderr) {
    TempDir game, user;
    writeFile(game / "data/game.cfg", "BuildTitleName=Locked\n");
    // Where log.txt should go there is a folder: nothing can be written
    // there, whoever runs the test (root ignores permission bits).
    ASSERT_EQ(::mkdir((user / "log.txt").c_str(), 0755), 0);
    CommandResult r = runEngine(game.path(), user.path(), "--headless --skip-splash --quit-after 1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("cannot write to the per-user folder '" + user.path() + "'"), std::string::npos)
        << r.output;
}

}  // namespace
