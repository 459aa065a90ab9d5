/*
 * Pins the profile save format. A record with most fields set is encoded, decoded and re-encoded
 * to identical bytes, and the result is compared with a golden file. Damaged inputs must all
 * decode as kLoadDamaged: every prefix, single-bit flips, rewritten header words and trailing
 * bytes. The helpers richProfile and elementWithEveryPart build the sample record, encoded wraps
 * encodeProfileSave, and withVersionWord rebuilds the first 16 bytes through SaveStream. Later
 * tests cover the variables-only decode and rewrite, a save without game state, the text length
 * limit, the profile list and the file-name rules.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/save_game.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// Sets the mask to kElementMaskBits and fills most fields, including negative times and a
// fractional x, so a field lost in encoding makes the round-trip comparison fail.
SavedElement elementWithEveryPart() {
    SavedElement e;
    e.name = "lamp";
    e.mask = static_cast<int32_t>(kElementMaskBits);
    e.time = -73;
    e.animationFrom = 3;
    e.animationTo = 90;
    e.speed = 0.5f;
    e.previousTime = -72;
    e.x = 10.5f;
    e.y = -4;
    e.z = 7;
    e.angle = 45;
    e.fadeElapsed = 12;
    e.fadeDuration = 50;
    e.blendElapsed = 3;
    e.blendDuration = 100;
    e.alpha = 512;
    e.tint[0] = 255;
    e.tint[1] = 128;
    e.tint[2] = 1;
    e.parent = {"shore", "boat"};
    e.offset[0] = 1;
    e.offset[1] = 2;
    e.offset[2] = 3;
    e.typingCount = 5;
    e.typingSpeed = 2048;
    e.hotspot = {"shore", "hot"};
    e.imageSource = {"chest", "lid"};
    e.width = 64;
    e.height = 32;
    // crop holds two empty names, so the round trip also covers an empty reference next to the
    // filled ones above.
    e.crop = {"", ""};
    e.scale[0] = 2;
    e.scale[1] = 0.5f;
    e.scale[2] = 1.5f;
    e.properties.push_back({"weight", SavedValue::numberValue(3)});
    return e;
}

SavedProfile richProfile() {
    SavedProfile p;
    // withVersionWord writes this same check value, so its rebuilt header can match the encoded
    // one byte for byte.
    p.checkValue = 0x0123456;
    p.full = true;
    p.game.music = {"shore", "theme"};
    // Each item has a name, two numbers and a property list; the second item's list is empty,
    // covering that case too.
    p.game.items.push_back({"key", 1, 0, {{"shine", SavedValue::numberValue(1)}}});
    p.game.items.push_back({"oil_can", 2, 1, {}});
    p.game.barItems = {"key", "oil_can"};
    SavedScene shore;
    shore.name = "shore";
    shore.elements.push_back(elementWithEveryPart());
    SavedElement shown;
    shown.name = "chest";
    // A second element whose mask has only the visibility and activity bits, beside the fully
    // masked lamp.
    shown.mask = static_cast<int32_t>(kMaskVisibility | kMaskActivity);
    shore.elements.push_back(shown);
    shore.groups.push_back({"rocks", {{"moved", SavedValue::numberValue(1)}}});
    shore.sounds.push_back({"waves", {{"volume", SavedValue::numberValue(0.5)}}});
    shore.script.variables.push_back({"visits", false, SavedValue::numberValue(2), {}});
    SavedTask take;
    take.flags = 2;
    shore.script.tasks.push_back({"take_key", take});
    shore.tickCounter = 4321;
    shore.overlayScene = "chest";
    p.game.scenes.push_back(shore);
    SavedScene chest;
    chest.name = "chest";
    p.game.scenes.push_back(chest);
    // Only slots 0 and 9 are set, so empty slots lie between the filled ones.
    p.game.itemSceneSlots[0] = "chest";
    p.game.itemSceneSlots[9] = "shore";
    p.variables.push_back({"?score", false, SavedValue::numberValue(17), {}});
    // An array variable with count 2 but a single stored entry at index 1, plus a member map
    // switched on by hasMembers.
    SavedNamedValue found{"?found[]", true, {}, {}};
    found.contents.count = 2;
    found.contents.entries.push_back({1, SavedValue::textValue("key")});
    found.contents.hasMembers = true;
    found.contents.members.push_back({"last", SavedValue::textValue("key")});
    p.variables.push_back(found);
    return p;
}

// A failed encode is recorded as a test failure carrying its reason, and whatever bytes holds is
// still returned so the caller goes on.
std::string encoded(SavedProfile p) {
    std::string bytes, why;
    EXPECT_TRUE(encodeProfileSave(p, bytes, why)) << why;
    return bytes;
}

// Compares these six fields only, so any other field of SavedProfile has no effect on the result.
bool sameProfile(const SavedProfile& a, const SavedProfile& b) {
    return a.checkValue == b.checkValue && a.full == b.full && a.game == b.game && a.variables == b.variables &&
           a.dataVersion == b.dataVersion && a.formatVersion == b.formatVersion;
}

// Rewrites the version word of a good file and repairs the marker after it.
std::string withVersionWord(const std::string& good, int32_t word) {
    // The check value, the given word and a marker take the first 16 bytes of an encoded profile;
    // the rest of the good file is appended unchanged.
    SaveStream s = SaveStream::forWriting();
    uint32_t check = 0x0123456;
    s.checkValue(check);
    s.int32(word);
    s.marker();
    return s.takeBytes() + good.substr(16);
}

}  // namespace

// Decoding must restore every compared field and mark the profile full, and re-encoding the
// decoded record must give the very same bytes.
TEST(SaveGame, AFullSaveRoundTripsToTheSameRecordAndBytes) {
    SavedProfile p = richProfile();
    std::string bytes = encoded(p);
    SavedProfile back;
    std::string why;
    ASSERT_EQ(decodeProfileSave(bytes, back, false, why), kLoadOk) << why;
    EXPECT_TRUE(back.full);
    EXPECT_TRUE(sameProfile(back, p));
    EXPECT_EQ(encoded(back), bytes);
}

// With MENGINE_WRITE_GOLDEN set in the environment, the current encoding is written over the
// golden file first and the comparison passes; without it, any change in the encoding fails here.
TEST(SaveGame, TheFormatIsPinnedByAGoldenFile) {
    std::string path = testing_support::sourceDir() + "/tests/data/saves/golden.profile";
    std::string bytes = encoded(richProfile());
    if (std::getenv("MENGINE_WRITE_GOLDEN")) testing_support::writeFile(path, bytes);
    ASSERT_TRUE(testing_support::fileExists(path));
    EXPECT_EQ(testing_support::readFile(path), bytes) << "the save format changed";
}

// Every prefix shorter than the file, the empty one included, and every flip of bit 0 or bit 7 in
// any byte must be reported as damage rather than decoding to some other profile.
TEST(SaveGame, EveryTruncationAndEveryFlippedByteIsDamage) {
    std::string good = encoded(richProfile());
    for (size_t length = 0; length < good.size(); ++length) {
        SavedProfile p;
        std::string why;
        EXPECT_EQ(decodeProfileSave(good.substr(0, length), p, false, why), kLoadDamaged) << length;
    }
    for (size_t at = 0; at < good.size(); ++at)
        for (int bit : {0, 7}) {
            std::string bad = good;
            // Bit 0 flips the low bit and bit 7 the high bit, e.g. 0x41 becomes 0x40 or 0xC1.
            bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
            SavedProfile p;
            std::string why;
            EXPECT_EQ(decodeProfileSave(bad, p, false, why), kLoadDamaged) << at << " bit " << bit;
        }
}

// Each case changes one header word or the length while the rest stays valid; every case must
// decode as damage with a non-empty reason.
TEST(SaveGame, WrongVersionsOffsetsAndTrailingBytesAreDamage) {
    std::string good = encoded(richProfile());
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Keeps the first 16 bytes, writes a placeholder word and marker there, patches the word at
    // offset 16 with a and appends the file from byte 24, so only the word at bytes 16 to 24
    // differs.
    auto withOffsetA = [&](int32_t a) {
        SaveStream s = SaveStream::forWritingAfter(good.substr(0, 16));
        int32_t placeholder = 0;
        s.int32(placeholder);
        s.marker();
        s.patchInt32(16, a);
        return s.takeBytes() + good.substr(24);
    };
    const Case cases[] = {
        {"version 117", withVersionWord(good, (117 << 16) + 117)},
        {"version 95", withVersionWord(good, 95)},
        {"version 119", withVersionWord(good, (119 << 16) + 119)},
        {"older data version", withVersionWord(good, (100 << 16) + 118)},
        {"offset A past the end", withOffsetA(static_cast<int32_t>(good.size()) + 10)},
        {"offset A inside the header", withOffsetA(8)},
        {"offset A negative", withOffsetA(-5)},
        {"trailing bytes", good + std::string(1, '\0')},
        {"empty file", ""},
    };
    // Rewriting with (118 << 16) + 118 reproduces the good file exactly, so the helper adds no
    // damage of its own and the version cases below differ only in that word.
    EXPECT_EQ(withVersionWord(good, (118 << 16) + 118), good);
    for (const Case& c : cases) {
        SavedProfile p;
        std::string why;
        EXPECT_EQ(decodeProfileSave(c.bytes, p, false, why), kLoadDamaged) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// Decoding with the third argument true yields the variables but leaves the game scenes empty;
// reencodeProfileVariables then keeps the old file's game state and check value and takes only the
// variables from next.
TEST(SaveGame, VariablesOnlySkipsTheGameStateAndARewriteKeepsItsBytes) {
    SavedProfile p = richProfile();
    std::string old = encoded(p);
    SavedProfile vars;
    std::string why;
    ASSERT_EQ(decodeProfileSave(old, vars, true, why), kLoadOk) << why;
    EXPECT_TRUE(vars.game.scenes.empty());
    EXPECT_EQ(vars.variables, p.variables);

    SavedProfile next;
    next.variables.push_back({"?score", false, SavedValue::numberValue(99), {}});
    std::string rewritten;
    // next has a default check value and no game state, yet the checks below find both carried
    // over from old.
    ASSERT_TRUE(reencodeProfileVariables(old, next, rewritten, why)) << why;
    SavedProfile back;
    ASSERT_EQ(decodeProfileSave(rewritten, back, false, why), kLoadOk) << why;
    EXPECT_EQ(back.game, p.game);
    EXPECT_EQ(back.variables, next.variables);
    EXPECT_EQ(back.checkValue, p.checkValue);
}

// With full false the encoder writes no game state: after decoding, full is false, there are no
// scenes and the variables still match.
TEST(SaveGame, ASaveWithoutGameStateHasOnlyVariables) {
    SavedProfile p = richProfile();
    p.full = false;
    std::string bytes = encoded(p);
    SavedProfile back;
    std::string why;
    ASSERT_EQ(decodeProfileSave(bytes, back, false, why), kLoadOk) << why;
    EXPECT_FALSE(back.full);
    EXPECT_TRUE(back.game.scenes.empty());
    EXPECT_EQ(back.variables, p.variables);
}

TEST(SaveGame, ATextTooLongFailsTheSave) {
    SavedProfile p = richProfile();
    // A text of 65536 characters makes encodeProfileSave return false with a reason.
    p.variables.push_back({"?long", false, SavedValue::textValue(std::string(65536, 'x')), {}});
    std::string bytes, why;
    EXPECT_FALSE(encodeProfileSave(p, bytes, why));
    EXPECT_FALSE(why.empty());
}

// Eight names are stored, but decoding keeps only the first five, including the empty one at index
// 2, so Dora is last; every shorter prefix is damage and leaves names empty.
TEST(SaveGame, ProfileListRoundTripsAndReadsAtMostFivePlaces) {
    SavedProfileList list;
    list.checkValue = 77;
    list.current = 2;
    for (const char* n : {"Anna", "Bob", "", "Carl", "Dora", "Extra", "More"})
        list.names.push_back(SavedValue::textValue(n));
    list.names.push_back(SavedValue::numberValue(5));
    std::string bytes, why;
    ASSERT_TRUE(encodeProfileList(list, bytes, why)) << why;
    SavedProfileList back;
    ASSERT_EQ(decodeProfileList(bytes, back, why), kLoadOk) << why;
    EXPECT_EQ(back.current, 2);
    ASSERT_EQ(back.names.size(), 5u);
    EXPECT_EQ(back.names[4].text, "Dora");
    for (size_t length = 0; length < bytes.size(); ++length) {
        SavedProfileList cut;
        EXPECT_EQ(decodeProfileList(bytes.substr(0, length), cut, why), kLoadDamaged) << length;
        EXPECT_TRUE(cut.names.empty());
    }
}

// Slots 1 to 98 add _slot to the name, while 0, 99, negative and larger slots give the plain name.
// Names with a space, an empty name, a path part or a non-ASCII letter give an empty path.
TEST(SaveGame, FileNamesForSlotsAndNames) {
    struct Case {
        std::string name;
        int slot;
        std::string path;
    };
    // 255 - 4 - 7 - 4 is 240 letters, accepted with slot 5; the case with one more letter gives an
    // empty path.
    const std::string longest(255 - 4 - 7 - 4, 'a');
    const Case cases[] = {
        {"Anna", 0, "/u/Anna.profile"},     {"Anna", 99, "/u/Anna.profile"},  {"Anna", 1, "/u/Anna_1.profile"},
        {"Anna", 98, "/u/Anna_98.profile"}, {"Anna", -3, "/u/Anna.profile"},  {"Anna", 100, "/u/Anna.profile"},
        {"An na", 0, ""},                   {"", 0, ""},                      {"../x", 0, ""},
        {"Änna", 0, ""},                    {longest, 5, "/u/" + longest + "_5.profile"},
        {longest + "a", 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(profileSavePath("/u", c.name, c.slot, "profile"), c.path) << c.name;
    // The profile list always has the base name profiles, with the given extension.
    EXPECT_EQ(profileListPath("/u", "sav"), "/u/profiles.sav");
}
