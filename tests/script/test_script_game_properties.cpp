// The game-wide value store and its file in the per-user folder: values
// survive a new runtime exactly, odd texts and names round-trip or are left
// out, and a damaged file is read as far as it is readable.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "script/game_properties.h"
#include "script/script_harness.h"
#include "support/test_support.h"

using namespace mengine;
using namespace script_test;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// The values are formatted to text and parsed back. The cases cover quotes, a backslash, newline
// and carriage return inside a text, an empty text, 0.1 (which has no exact binary form) and
// -1e300, so the check is for exact equality, not closeness.
TEST(GameProperties, TextsAndNumbersRoundTripExactly) {
    std::map<std::string, GameProperty> store;
    store["plain"] = GameProperty{true, "hello", 0};
    store["quoted"] = GameProperty{true, "say \"hi\" \\ back\nnext\rline", 0};
    store["empty"] = GameProperty{true, "", 0};
    store["tenth"] = GameProperty{false, "", 0.1};
    store["huge"] = GameProperty{false, "", -1e300};
    store["utf8"] = GameProperty{true, "Ölkanne – ✓", 0};
    std::map<std::string, GameProperty> back;
    // The capture must stay empty: a clean round trip logs nothing at all.
    LogCapture log;
    // "game.sav" only names the source in any report; nothing is read from disk here.
    parseGameProperties(formatGameProperties(store), "game.sav", back);
    EXPECT_TRUE(log.lines().empty()) << log.all();
    ASSERT_EQ(back.size(), store.size());
    for (const auto& [name, p] : store) {
        EXPECT_EQ(back[name].isText, p.isText) << name;
        EXPECT_EQ(back[name].text, p.text) << name;
        EXPECT_EQ(back[name].number, p.number) << name;
    }
    // Names the format cannot hold are left out rather than corrupting it.
    std::map<std::string, GameProperty> odd;
    // A '=' would split name from value, a newline would end the line and a leading ';' would
    // start a comment. So these three names must be dropped, leaving only "ok" after the round
    // trip.
    odd["a=b"] = GameProperty{false, "", 1};
    odd["two\nlines"] = GameProperty{false, "", 2};
    odd[";comment"] = GameProperty{false, "", 3};
    odd["ok"] = GameProperty{false, "", 4};
    back.clear();
    parseGameProperties(formatGameProperties(odd), "game.sav", back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back["ok"].number, 4);
}

TEST(GameProperties, DamagedLinesAreReportedWithFileAndLineAndSkipped) {
    const std::string text =
        "; written by hand\n"
        "good=5\n"
        "no equals sign\n"
        "=7\n"
        "open=\"never closed\n"
        "bad_escape=\"a\\qb\"\n"
        "trailing=\"x\" y\n"
        "word=five\n"
        "inf=1e999\n"
        "last=\"fine\"";
    std::map<std::string, GameProperty> store;
    LogCapture log;
    // Reports are prefixed path:line: with lines counted from 1, the comment line included.
    parseGameProperties(text, "/u/game.sav", store);
    // The bad lines are skipped without ending the parse, so the last line is still read.
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store["good"].number, 5);
    EXPECT_EQ(store["last"].text, "fine");
    for (int line : {3, 4, 5, 6, 7, 8, 9})
        EXPECT_TRUE(log.contains("/u/game.sav:" + std::to_string(line) + ":")) << line << "\n" << log.all();
}

// The first harness goes out of scope before the file is checked, so the file must be written by
// the time that runtime is gone.
TEST(GameProperties, TheStoreOutlivesTheRuntime) {
    TempDir user;
    {
        ScriptHarness h;
        h.rt.engine.userFolder = user.path();
        attachGamePropertiesFile(h.rt);
        // &set is a function reference, neither text nor number. Below it reads back as number 0,
        // while a name never set stays empty.
        h.exec("set_game_property \"best\" 12.5\nset_game_property \"name\" \"Ann\"\nset_game_property \"odd\" &set");
    }
    EXPECT_TRUE(testing_support::fileExists(user / "game.sav"));
    ScriptHarness h;
    h.rt.engine.userFolder = user.path();
    attachGamePropertiesFile(h.rt);
    h.exec("get_game_property \"best\" #best\nget_game_property \"name\" #name\nget_game_property \"odd\" #odd\n"
           "get_game_property \"missing\" #missing");
    EXPECT_EQ(h.number("best"), 12.5);
    EXPECT_EQ(h.text("name"), "Ann");
    EXPECT_EQ(h.number("odd"), 0);
    EXPECT_TRUE(h.get("missing").isEmpty());
}

TEST(GameProperties, TheFileStaysInTheUserFolderWhateverTheExtension) {
    struct Case {
        const char* extension;
        const char* file;  // the file written in the per-user folder
    };
    // Up to 16 letters or digits are kept as the extension (the 16-letter case), while 17 letters,
    // any dot, slash or backslash, or an empty value fall back to the default game.sav.
    const Case cases[] = {
        {"dat", "game.dat"},
        {"Sav2", "game.Sav2"},
        {"abcdefghijklmnop", "game.abcdefghijklmnop"},
        {"abcdefghijklmnopq", "game.sav"},
        {"sav/../../../x/y.txt", "game.sav"},
        {"..", "game.sav"},
        {"a.b", "game.sav"},
        {"", "game.sav"},
        {"s\\..\\x", "game.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        TempDir top;
        // The user folder sits three levels below top, so a path that climbed out with ".." would
        // still land under top and be counted.
        const std::string user = top / "a/b/c";
        // Writing "keep" creates the folder, and it is one of the two files expected under top.
        testing_support::writeFile(user + "/keep", "");
        MConfigurationAsset config("data/game.cfg");
        config.loadFromText(std::string("BuildProfilesListExt=") + c.extension + "\n");
        {
            ScriptHarness h;
            h.rt.engine.userFolder = user;
            h.rt.buildConfig = &config;
            attachGamePropertiesFile(h.rt);
            h.exec("set_game_property \"best\" 1");
        }
        EXPECT_TRUE(testing_support::fileExists(user + "/" + c.file));
        EXPECT_FALSE(testing_support::fileExists(top / "x"));
        // Exactly two files under top, "keep" and the save file; a file written anywhere else
        // under top would raise the count.
        EXPECT_EQ(testing_support::runCommand("find " + testing_support::shellQuote(top.path()) +
                                              " -type f | wc -l").output,
                  "2\n");
        // The build settings report what they refuse; the store only falls back.
        LogCapture log;
        BuildSettings build = readBuildSettings(config);
        const bool refused = std::string(c.file) == "game.sav";
        // substr(5) drops "game." to leave the extension that was accepted.
        EXPECT_EQ(build.profilesListExt, refused ? "sav" : std::string(c.file).substr(5));
        EXPECT_EQ(log.count("BuildProfilesListExt"), refused ? 1 : 0) << log.all();
    }
    for (const char* savegame : {"profile", "p1"}) EXPECT_TRUE(isSafeSaveExtension(savegame));
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText("BuildSavegameExt=../../evil\n");
    LogCapture log;
    // A refused savegame extension falls back to "profile", one of the values isSafeSaveExtension
    // accepts.
    EXPECT_EQ(readBuildSettings(config).savegameExt, "profile");
    EXPECT_EQ(log.count("BuildSavegameExt '../../evil' is not 16 or fewer letters and digits"), 1) << log.all();
}

}  // namespace
