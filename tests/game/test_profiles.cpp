// Profile commands on real files in a temporary per-user folder, driven by
// scripts through the script harness.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/profiles.h"
#include "game/save_game.h"
#include "script/save_profile_variables.h"
#include "script/script_harness.h"

using namespace mengine;
using script_test::ScriptHarness;

namespace {

// Each rig owns a fresh temporary folder, a script harness and a Profiles object installed on that
// harness's runtime. The test hooks are set after installProfiles, so these values are the ones
// the commands see. loadSignals counts how often a load raises the load signal.
struct ProfileRig {
    testing_support::TempDir dir;
    ScriptHarness h;
    Profiles profiles;
    int loadSignals = 0;

    // By default saves are written in game (ingame true), not in the background, and use the
    // "profile" extension.
    explicit ProfileRig(bool background = false, bool ingame = true, std::string saveExtension = "profile") {
        ProfileSettings s;
        s.saveExtension = saveExtension;
        s.userFolder = dir.path();
        s.backgroundSaves = background;
        s.ingameSaves = ingame;
        installProfiles(profiles, h.rt, s);
        // A fixed check value lets a decoded save be compared against 4242. It also lets a
        // hand-built header carry the same value.
        profiles.checkValueSource = [] { return 4242u; };
        profiles.emitLoadSignal = [this] { ++loadSignals; };
    }
    // Builds the save path from the name and the configured extension; for example save("Anna")
    // gives "<dir>/Anna.profile".
    std::string save(const std::string& name) { return dir / (name + "." + profiles.settings.saveExtension); }
};

}  // namespace

// markProfileVariablesSaved sets the baseline, and only ?-variables changed after it reach the
// file. ?name and ?kept are unchanged, so they are left out, and #other is not a ?-variable. An
// array is stored under its name with "[]" and holds just the entries that changed. On load the
// ?-variables are cleared first, then the file's values are applied and the load signal fires
// once.
TEST(Profiles, VariablesSaveAndLoadBackOnlyWhatChanged) {
    ProfileRig rig;
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_index 1\nset #?score 12\nset #?name \"x\"\n"
               "set #?kept 5\nset #?found[2] \"key\"\nset #other 3");
    // what existed when the game started is left out of saves
    markProfileVariablesSaved(rig.h.rt);
    // Only ?score and entry 3 of ?found change after the baseline, so these two are the only
    // things the save can contain.
    rig.h.exec("set #?score 13\nset #?found[3] \"lamp\"\nsave_profile_info");
    ASSERT_TRUE(testing_support::fileExists(rig.save("Anna")));
    SavedProfile staged;
    std::string why;
    ASSERT_EQ(decodeProfileSave(testing_support::readFile(rig.save("Anna")), staged, false, why), kLoadOk) << why;
    ASSERT_EQ(staged.variables.size(), 2u);
    EXPECT_EQ(staged.variables[0].name, "?score");
    EXPECT_EQ(staged.variables[1].name, "?found[]");
    EXPECT_EQ(staged.variables[1].contents.entries.size(), 1u);  // only the changed entry
    EXPECT_EQ(staged.checkValue, 4242u);
    // After a save the script sees the format version 118. The newer-version test writes 119, one
    // above it.
    EXPECT_EQ(rig.h.number("Profile_version"), 118);

    // Both values are changed before loading. ?score shows that the file's 13 wins, and ?kept
    // shows that the clearing step also empties variables the file lacks.
    rig.h.exec("set #?score 1\nset #?kept 9\nload_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), 0);
    EXPECT_EQ(rig.loadSignals, 1);
    EXPECT_EQ(rig.h.number("?score"), 13);
    EXPECT_TRUE(rig.h.get("?kept").isEmpty());  // cleared first, not in the file
    rig.h.exec("set #f #?found[3]");
    EXPECT_EQ(rig.h.text("f"), "lamp");
    EXPECT_EQ(rig.h.number("other"), 3);
}

// A missing file gives -1, and so does a name containing a space. A file that fails to decode
// gives -2; it is renamed to ".bad" and its path is written to the log.
TEST(Profiles, LoadResultsForMissingAndDamagedFiles) {
    ProfileRig rig;
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_names[2] \"Bo b\"\nset #Profile_index 1\nload_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), -1);
    rig.h.exec("set #Profile_index 2\nload_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), -1);  // a name with a space has no file

    rig.h.exec("set #Profile_index 1\nset #?score 7\nsave_profile_info");
    std::string good = testing_support::readFile(rig.save("Anna"));
    std::string bad = good;
    // Flipping one bit of the middle byte damages the body. For a 64-byte file, byte 32 is
    // changed.
    bad[bad.size() / 2] ^= 0x10;
    testing_support::writeFile(rig.save("Anna"), bad);
    rig.h.exec("set #?score 3\nload_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), -2);
    // The damaged-load path still runs the clearing step, so ?score ends up empty rather than
    // keeping 3.
    EXPECT_TRUE(rig.h.get("?score").isEmpty());  // the command still clears first
    EXPECT_EQ(testing_support::readFile(rig.save("Anna") + ".bad"), bad);
    EXPECT_FALSE(testing_support::fileExists(rig.save("Anna")));
    EXPECT_TRUE(rig.h.log.contains(rig.save("Anna")));

    // a complete temporary file of an interrupted save takes the damaged one's place
    testing_support::writeFile(rig.save("Anna"), bad);
    // A complete ".tmp" file beside a damaged save is taken in its place. The save then holds the
    // good bytes again.
    testing_support::writeFile(rig.save("Anna") + ".tmp", good);
    rig.h.exec("load_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), 0);
    EXPECT_EQ(rig.h.number("?score"), 7);
    EXPECT_EQ(testing_support::readFile(rig.save("Anna")), good);
}

// A header claiming data and format version 119 makes the load fail with -2. In that case the file
// is neither rewritten nor renamed to ".bad".
TEST(Profiles, AFileOfANewerVersionIsLeftAlone) {
    ProfileRig rig;
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_index 1\nset #?score 7\nsave_profile_info");
    SaveStream s = SaveStream::forWriting();
    uint32_t check = 4242;
    int data = 119, format = 119;
    s.checkValue(check);
    s.versionWord(data, format);
    s.marker();
    // The splice treats the first 16 bytes of a real save as the header that the three calls above
    // rebuild, and keeps the rest of the body unchanged.
    std::string newer = s.takeBytes() + testing_support::readFile(rig.save("Anna")).substr(16);
    testing_support::writeFile(rig.save("Anna"), newer);
    rig.h.exec("load_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), -2);
    EXPECT_EQ(testing_support::readFile(rig.save("Anna")), newer);
    EXPECT_FALSE(testing_support::fileExists(rig.save("Anna") + ".bad"));
}

// get_profile_info reads one variable from another profile's file. The variable name is given
// without "?" and the profile by its list index. An unknown name yields an empty value, and the
// live ?score keeps its 2.
TEST(Profiles, GetProfileInfoReadsAnotherProfileWithoutTouchingTheLiveState) {
    ProfileRig rig;
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_names[2] \"Carl\"\nset #Profile_index 2\n"
               "set #?score 40\nsave_profile_info\nset #Profile_index 1\nset #?score 2");
    rig.h.exec("get_profile_info #out 2 \"score\"\nget_profile_info #none 2 \"nothing\"");
    EXPECT_EQ(rig.h.number("out"), 40);
    EXPECT_TRUE(rig.h.get("none").isEmpty());
    EXPECT_EQ(rig.h.number("?score"), 2);
}

// At this point Carl (3) and Bob (2) have saves, Anna has none, and save_profiles writes
// profiles.sav with index 3.
TEST(Profiles, TheListRoundTripsAndDamagedSavesLeaveItAtStartUp) {
    ProfileRig rig;
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_names[2] \"Bob\"\nset #Profile_names[3] \"Carl\"\n"
               "set #Profile_index 3\nset #?score 1\nsave_profile_info\nset #Profile_index 2\nsave_profile_info\n"
               "set #Profile_index 3\nsave_profiles");
    // Bob's save is damaged; Anna has no save yet
    std::string bob = testing_support::readFile(rig.save("Bob"));
    // Flipping the lowest bit of byte 30 needs Bob's save to be longer than 30 bytes.
    bob[30] ^= 1;
    testing_support::writeFile(rig.save("Bob"), bob);

    ProfileRig next;
    // Copying the folder into a new rig stands for a restart with the same files on disk.
    std::filesystem::copy(rig.dir.path(), next.dir.path(), std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    // Bob's damaged save removes him from the list, and Carl moves up from 3 to 2. Anna stays,
    // because a missing save is not a reason to drop a profile.
    EXPECT_EQ(readProfileListAtStart(next.profiles), kLoadProfileRemoved);
    EXPECT_EQ(next.h.number("LoadProfilesResult"), -3);
    EXPECT_EQ(profileName(next.profiles, 1), "Anna");
    EXPECT_EQ(profileName(next.profiles, 2), "Carl");
    EXPECT_EQ(profileName(next.profiles, 3), "");
    EXPECT_EQ(next.h.number("Profile_index"), 2);  // Carl moved down with his place
    EXPECT_TRUE(testing_support::fileExists(next.save("Bob") + ".bad"));  // nothing deleted

    ProfileRig third;
    std::filesystem::copy(next.dir.path(), third.dir.path(), std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    // On the next start Bob's save exists only as ".bad", so the list loads cleanly.
    EXPECT_EQ(readProfileListAtStart(third.profiles), kLoadOk);
    EXPECT_EQ(profileName(third.profiles, 2), "Carl");

    // a damaged list gives way to a complete temporary file of an interrupted write
    ProfileRig interrupted;
    std::string list = testing_support::readFile(third.dir / "profiles.sav");
    // The list is cut by its last byte, while a complete temporary copy sits beside it. Reading
    // prefers the copy and restores profiles.sav from it.
    testing_support::writeFile(interrupted.dir / "profiles.sav", list.substr(0, list.size() - 1));
    testing_support::writeFile(interrupted.dir / "profiles.sav.tmp", list);
    EXPECT_EQ(readProfileListAtStart(interrupted.profiles), kLoadOk);
    EXPECT_EQ(profileName(interrupted.profiles, 2), "Carl");
    EXPECT_EQ(testing_support::readFile(interrupted.dir / "profiles.sav"), list);

    ProfileRig empty;
    // With no list the result is kLoadMissing. Unreadable content gives kLoadDamaged and renames
    // the file to ".bad".
    EXPECT_EQ(readProfileListAtStart(empty.profiles), kLoadMissing);
    testing_support::writeFile(empty.dir / "profiles.sav", "garbage");
    EXPECT_EQ(readProfileListAtStart(empty.profiles), kLoadDamaged);
    EXPECT_TRUE(testing_support::fileExists(empty.dir / "profiles.sav.bad"));
}

TEST(Profiles, DeletingRemovesEveryFileOfTheProfileOnly) {
    ProfileRig rig;
    // Profile_sub_index stays 98 after the switch to index 2, so Anna2 is saved only as Anna2_98.
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_names[2] \"Anna2\"\nset #Profile_index 1\n"
               "set #?score 1\nsave_profile_info\nset #Profile_sub_index 98\nsave_profile_info\n"
               "set #Profile_index 2\nsave_profile_info\nsave_profiles");
    testing_support::writeFile(rig.dir / "Anna_5.profile.tmp", "x");
    // Deleting Anna removes her plain save, her slot-98 save and a stray Anna_5 temporary file.
    // Anna2_98 shares the "Anna" prefix yet survives.
    rig.h.exec("delete_profile 1");
    EXPECT_FALSE(testing_support::fileExists(rig.save("Anna")));
    EXPECT_FALSE(testing_support::fileExists(rig.save("Anna_98")));
    EXPECT_FALSE(testing_support::fileExists(rig.dir / "Anna_5.profile.tmp"));
    EXPECT_TRUE(testing_support::fileExists(rig.save("Anna2_98")));

    rig.h.exec("reset_profiles");
    EXPECT_FALSE(testing_support::fileExists(rig.save("Anna2_98")));
    EXPECT_FALSE(testing_support::fileExists(rig.dir / "profiles.sav"));
}

// With the extension "sav", the profile list shares the extension with other files. Reset still
// removes only the profile saves and the list, leaving game.sav and notes.txt.
TEST(Profiles, ResetKeepsTheEnginesOwnFilesWhenTheyShareTheExtension) {
    ProfileRig rig(false, true, "sav");
    testing_support::writeFile(rig.dir / "game.sav", "game-wide values");
    testing_support::writeFile(rig.dir / "notes.txt", "x");
    rig.h.exec("set #Profile_names[1] \"game1\"\nset #Profile_index 1\nset #?score 1\nsave_profile_info\nsave_profiles");
    ASSERT_TRUE(testing_support::fileExists(rig.dir / "game1.sav"));
    rig.h.exec("reset_profiles");
    EXPECT_FALSE(testing_support::fileExists(rig.dir / "game1.sav"));
    EXPECT_FALSE(testing_support::fileExists(rig.dir / "profiles.sav"));
    EXPECT_TRUE(testing_support::fileExists(rig.dir / "game.sav"));
    EXPECT_TRUE(testing_support::fileExists(rig.dir / "notes.txt"));
}

TEST(Profiles, ResetProfileEmptiesTheProfileVariablesAndTheItemSceneSlots) {
    ProfileRig rig;
    int slotsEmptied = 0;
    // The hook counts calls, so the test can check that reset_profile asks exactly once for the
    // item scene slots to be emptied.
    rig.profiles.emptyItemSceneSlots = [&] { ++slotsEmptied; };
    // reset_profile clears every ?-variable, including arrays, whose count drops to 0, and leaves
    // plain variables alone.
    rig.h.exec("set #?score 3\nset #?found[2] 1\nset #plain 4\nreset_profile\nset #n #?found[].count");
    EXPECT_TRUE(rig.h.get("?score").isEmpty());
    EXPECT_EQ(rig.h.number("n"), 0);
    EXPECT_EQ(rig.h.number("plain"), 4);
    EXPECT_EQ(slotsEmptied, 1);
}

TEST(Profiles, WithBackgroundSavesInfoRewritesAreSkippedWithOneNote) {
    ProfileRig rig(true);
    // With background saves on, neither call writes a file, and the note appears once for the two
    // calls.
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_index 1\nset #?score 1\nsave_profile_info\nsave_profile_info");
    EXPECT_FALSE(testing_support::fileExists(rig.save("Anna")));
    EXPECT_EQ(rig.h.log.count("save_profile_info does nothing"), 1);
}

TEST(Profiles, BackgroundWritesAreDrainedBeforeAReadAndAtTheEnd) {
    ProfileRig rig(true);
    SavedProfile p;
    p.variables.push_back({"?score", false, SavedValue::numberValue(5), {}});
    std::string bytes, why;
    // The file is encoded directly, without going through the script commands. It holds a single
    // variable, ?score = 5.
    ASSERT_TRUE(encodeProfileSave(p, bytes, why));
    rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_index 1");
    // The write is queued with the last argument true. The load that follows must still see ?score
    // = 5.
    ASSERT_TRUE(writeSaveFile(rig.profiles, rig.save("Anna"), bytes, true));
    rig.h.exec("load_profile_info");
    EXPECT_EQ(rig.h.number("LoadResult"), 0);
    EXPECT_EQ(rig.h.number("?score"), 5);
}

// The loop runs once with slot 0 and once with slot 3, each time on a copy of a list naming Anna.
TEST(Profiles, StartUpCheckLoadsMakeAMissingSaveOnlyForAPositiveSlot) {
    for (int slot : {0, 3}) {
        ProfileRig rig;
        rig.h.exec("set #Profile_names[1] \"Anna\"\nset #Profile_index 1\nsave_profiles");
        ProfileRig next;
        std::filesystem::copy(rig.dir.path(), next.dir.path(),
                              std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
        next.profiles.subIndex = Value::makeNumber(slot);
        std::vector<std::string> made;
        // This recorder replaces the full-state save, so the test sees which paths start-up asks
        // to create without writing anything.
        next.profiles.saveFullState = [&made](const std::string& path) {
            made.push_back(path);
            return true;
        };
        EXPECT_EQ(readProfileListAtStart(next.profiles), kLoadOk);
        if (slot == 0) {
            EXPECT_TRUE(made.empty());
        } else {
            ASSERT_EQ(made.size(), 1u);
            // For slot 3 the missing save is named from the profile name, "_", the slot and the
            // extension, which gives Anna_3.profile.
            EXPECT_EQ(made[0], next.dir.path() + "/Anna_3.profile");
        }
        EXPECT_EQ(profileName(next.profiles, 1), "Anna");
    }
}
