// The engine is killed (SIGKILL) at arbitrary moments while it saves every
// tick. After each kill the save must be one complete image the writer
// produced, load in the next run, and hold a count no lower than before.
// CI runs a few kills; MENGINE_SAVE_KILLS=1000 runs more by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "game/save_game.h"
#include "support/test_support.h"

using namespace testing_support;
using namespace mengine;

namespace {

// Builds a game whose startup scene creates the profile "Anna", saves the profile list, loads the
// profile info and logs "loaded", the load result and #?count to run.log. It then sets #ready, so
// from then on the always block adds one to #?count and saves the profile info on every tick.
void writeGame(const TempDir& game) {
    writeFile(game / "data/game.cfg", "BuildScreenW=320\nBuildScreenH=240\nBuildSupportIngameSaves=1\n");
    writeFile(game / "data/scenes.cfg", "data/_interface/loading_se\ndata/startup\n");
    for (const char* scene : {"_interface/loading_se/_loading_se", "startup/_startup"})
        writeFile(game / (std::string("data/") + scene + ".scene"), "O root\n.\n");
    writeFile(game / "data/_interface/_scripts/common_all.script", "");
    writeFile(game / "data/_interface/_scripts/common_all_post.script", "");
    writeFile(game / "data/startup/_startup.script",
              "init {\n set #Open_time 0\n}\n"
              "on !opened {\n set ##Profile_names[1] \"Anna\"\n set ##Profile_index 1\n save_profiles\n"
              " load_profile_info\n flog \"run.log\" \"loaded \" ##LoadResult \" \" #?count\n set #ready 1\n}\n"
              "always {\n if #ready {\n  add #?count 1\n  save_profile_info\n }\n}\n");
}

// The count in the save, or -1 when there is no save yet.
int savedCount(const std::string& path, std::string& why) {
    // A missing save gives -1, so a kill that lands before the first save still passes the
    // caller's check that the count never goes below the previous one (last starts at -1).
    if (!fileExists(path)) return -1;
    SavedProfile p;
    // -2 marks a save that exists but does not decode; the caller asserts against exactly this
    // value and prints why.
    if (decodeProfileSave(readFile(path), p, false, why) != kLoadOk) return -2;
    for (const SavedNamedValue& v : p.variables)
        if (v.name == "?count" && v.value.kind == SavedKindNumber) return static_cast<int>(v.value.number);
    // A save that decodes but holds no numeric ?count counts as 0.
    return 0;
}

}  // namespace

TEST(SaveKills, EveryKillLeavesACompleteSaveThatLoads) {
    TempDir game, user;
    writeGame(game);
    const char* wanted = std::getenv("MENGINE_SAVE_KILLS");
    // Unset gives 4 kills; a value that atoi reads as 0 or below is raised to 1.
    const int kills = wanted ? std::max(1, std::atoi(wanted)) : 4;
    // Fixed seed: every run uses the same kill delays, so a failure can be repeated.
    std::mt19937 random(1234);
    const std::string engine = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + shellQuote(engineBinary()) +
                               " --game " + shellQuote(game.path()) + " --user-dir " + shellQuote(user.path()) +
                               " --headless --skip-splash";
    const std::string save = user / "Anna.profile";
    int last = -1;
    for (int i = 0; i < kills; ++i) {
        // The delay lies between 300 and 999 ms; for example, random() % 700 = 250 gives 550 ms,
        // which reaches sleep as "0.550000".
        const int ms = 300 + static_cast<int>(random() % 700);
        // The quit tick lies far beyond the sleep, so the run ends only through the kill; wait
        // reaps the killed process before the save is read.
        runCommand("(" + engine + " --quit-after 1000000 >/dev/null 2>&1 & pid=$!; sleep " + std::to_string(ms / 1000.0) +
                   "; kill -9 $pid; wait $pid) 2>/dev/null");
        std::string why;
        int count = savedCount(save, why);
        ASSERT_NE(count, -2) << "kill " << i << ": " << why;
        // A lower count than the last kill's would mean the save went back to an older image.
        ASSERT_GE(count, last) << "kill " << i;
        last = count;
        ASSERT_FALSE(fileExists(save + ".bad")) << "kill " << i;
    }
    // A clean run loads the newest save.
    CommandResult r = runCommand(engine + " --quit-after 5");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string log = readFile(user / "run.log");
    // rfind picks the last "loaded " line, which the clean run wrote; substr keeps it up to the
    // end of the log, including flog's CR LF.
    const std::string lastLine = log.substr(log.rfind("loaded "));
    // The logged value is compared only when some kill left a positive count; for example, last =
    // 37 expects "loaded 0 37\r\n", meaning LoadResult 0 and count 37.
    if (last > 0) {
        EXPECT_EQ(lastLine, "loaded 0 " + std::to_string(last) + "\r\n") << log;
    }
    std::string why;
    // The clean run keeps counting from the loaded value for its five ticks, so its save must end
    // above last.
    EXPECT_GT(savedCount(save, why), last);
}

TEST(SaveKills, AFailingWriteLeavesTheOldFileAndSaysSo) {
    if (!haveProgram("strace")) GTEST_SKIP() << "strace not installed";
    TempDir game, user;
    writeGame(game);
    const std::string engine = shellQuote(engineBinary()) + " --game " + shellQuote(game.path()) + " --user-dir " +
                               shellQuote(user.path()) + " --headless --skip-splash --quit-after 5";
    const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
    // A first, undisturbed run creates the save that the failing run must leave untouched.
    ASSERT_EQ(runCommand(env + engine).exitCode, 0);
    const std::string save = user / "Anna.profile";
    const std::string before = readFile(save);
    ASSERT_FALSE(before.empty());
    // Every rename fails as on a full disk: no save may replace the old one.
    CommandResult r = runCommand(env + "strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
                                 "-e inject=rename,renameat,renameat2:error=ENOSPC " + engine);
    // Where ptrace is refused, strace's message names it, and the test is skipped rather than
    // failed.
    if (r.output.find("PTRACE") != std::string::npos || r.output.find("ptrace") != std::string::npos)
        GTEST_SKIP() << "tracing is not permitted here: " << r.output;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The save must stay byte-for-byte the same: with every rename failing, no freshly written
    // image may take its place.
    EXPECT_EQ(readFile(save), before);
    // The temporary file must not be left behind after its rename failed.
    EXPECT_FALSE(fileExists(save + ".tmp"));
    EXPECT_NE(r.output.find("cannot replace '" + save + "'"), std::string::npos) << r.output;
}
