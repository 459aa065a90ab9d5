// The line form of scene descriptions: entry name rules, the records and
// their counts, tracks and start values, hotspots, copies, parents, groups.
#include <gtest/gtest.h>

#include <cmath>

#include "core/assets/image_asset.h"
#include "scene/hotspot.h"
#include "scene/scene_load_fixture.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Fixture that loads one scene "t" from a line-form description, with an optional build text.
// Repeated prepare calls reload the same SceneLoad.
class SceneText : public testing::Test {
protected:
    // The scene "t" with this description, prepared.
    Scene& prepare(const std::string& text, const std::string& build = "") {
        Files files = {{"data/scenes.cfg", "data/ch1/t\n"}};
        addDescription(files, "data/ch1/t", "t", text);
        load.load(files, build);
        return load.prepared("t");
    }
    // A missing element fails the test and returns a shared static placeholder with an empty
    // definition, so the following expectations fail without dereferencing null.
    Element& element(const char* name) {
        Element* e = findElement(load.scene("t"), name);
        if (!e) {
            ADD_FAILURE() << "no element " << name;
            static ElementDefinition noDefinition;
            static Element none;
            none.definition = &noDefinition;
            return none;
        }
        return *e;
    }

    SceneLoad load;
};

// One parseEntryName case: the raw entry text and the language suffix in effect, then the expected
// outcome. The expected name is the first copy's name, and the requested scene is what follows +
// or :+. report is the expected log text without its "1 [Scene]: " prefix.
struct NameCase {
    const char* raw;
    const char* language;
    bool skipped;
    const char* name;
    int copies;
    const char* requested;
    bool instance;
    const char* report;  // "" for none
};

// lamp*3 names its first copy lamp_01. #_de keeps an entry only under the suffix _de, while a bare
// # is kept with no suffix. box:+lid asks for lid as an instance, but box:lid, box:, "" and "+"
// are skipped silently. Invalid characters are reported by the character found: '*' in lamp*x
// because x is no count, and a space in "two words". '/' is allowed.
const NameCase kNameCases[] = {
    {"lamp", "", false, "lamp", 0, "", false, ""},
    {"lamp*3", "", false, "lamp_01", 3, "", false, ""},
    {"lamp*0", "", true, "", 0, "", false, ""},
    {"sign#_de", "_de", false, "sign", 0, "", false, ""},
    {"sign#_de", "", true, "", 0, "", false, ""},
    {"sign#_de", "_fr", true, "", 0, "", false, ""},
    {"sign#", "", false, "sign", 0, "", false, ""},
    {"star*2#_de", "_de", false, "star_01", 2, "", false, ""},
    {"+hud_panel", "", false, "hud_panel", 0, "hud_panel", false, ""},
    {"box:+lid", "", false, "box", 0, "lid", true, ""},
    {"box:+lid*2", "", false, "box_01", 2, "lid", true, ""},
    {"box:lid", "", true, "", 0, "", false, ""},
    {"box:", "", true, "", 0, "", false, ""},
    {"bad-name", "", true, "", 0, "", false, "invalid object name $t:bad-name - character -"},
    {"two words", "", true, "", 0, "", false, "invalid object name $t:two words - character  "},
    {"lamp*x", "", true, "", 0, "", false, "invalid object name $t:lamp*x - character *"},
    {"a$b", "", true, "", 0, "", false, "invalid object name $t:a$b - character $"},
    {"", "", true, "", 0, "", false, ""},
    {"+", "", true, "", 0, "", false, ""},
    {"dir/Sub_9", "", false, "dir/Sub_9", 0, "", false, ""},
};

TEST(EntryNames, Rules) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string("raw '") + c.raw + "' language '" + c.language + "'");
        testing_support::LogCapture log;
        // The scene name "t" appears in reports as $t:.
        EntryName entry = parseEntryName(c.raw, c.language, "t");
        EXPECT_EQ(entry.skipped, c.skipped);
        if (!c.skipped) {
            EXPECT_EQ(entry.name, c.name);
            EXPECT_EQ(entry.copies, c.copies);
            EXPECT_EQ(entry.requestedScene, c.requested);
            EXPECT_EQ(entry.requestIsInstance, c.instance);
        }
        // Every case without a report must log nothing at all, so a stray message also fails.
        if (*c.report) EXPECT_TRUE(log.contains(std::string("1 [Scene]: ") + c.report)) << log.all();
        else EXPECT_EQ(log.lines().size(), 0u) << log.all();
    }
}

// D gives width, height and anchors. G gives font 3, alignment code 1 mapped to 22, and the colour
// 10, 300, −5 clamped to 10, 255, 0; its last 1 sets the outline flag. t stores "menu_title" as
// the text_key property. T fills the wave fields. X and Y have one key of a bare value each, so
// they become start values and no track.
TEST_F(SceneText, RecordsOfOneElement) {
    prepare(
        "O panel\n"
        "D 120 40 0.25 0.75\n"
        "F 0000101\n"
        "i 2\n"
        "G 3 1 10 300 -5 1\n"
        "t menu_title\n"
        "T 4 2.5 0.25 6 1.5 0.75 1 0 1 0\n"
        "X 1\n"
        "K 12\n"
        "Y 1\n"
        "K 34\n"
        ".\n");
    Element& e = element("panel");
    const ElementDefinition& d = *e.definition;
    EXPECT_FLOAT_EQ(d.width, 120);
    EXPECT_FLOAT_EQ(d.height, 40);
    EXPECT_FLOAT_EQ(e.anchorX, 0.25f);
    EXPECT_FLOAT_EQ(e.anchorY, 0.75f);
    // "0000101": position 4 '1' keeps angle, 6 '1' keeps scale x, no
    // position 8 leaves scale y as it was.
    EXPECT_EQ(d.kindBits & kInheritAll, kInheritAngle | kInheritScaleX | kInheritScaleY);
    EXPECT_EQ(e.blendMode, 2);
    EXPECT_EQ(e.font, 3);
    EXPECT_EQ(e.alignment, 22);
    EXPECT_EQ(e.textColour[0], 10);
    EXPECT_EQ(e.textColour[1], 255);
    EXPECT_EQ(e.textColour[2], 0);
    EXPECT_TRUE(e.flags & kElementOutline);
    const Value* key = e.property(atoms().intern("text_key"));
    ASSERT_TRUE(key && key->isText());
    EXPECT_EQ(key->atom->view(), "menu_title");
    EXPECT_EQ(d.waveStripsX, 4);
    EXPECT_FLOAT_EQ(d.waveSpeedX, 2.5f);
    EXPECT_FLOAT_EQ(d.waveAmplitudeX, 0.25f);
    EXPECT_EQ(d.waveStripsY, 6);
    EXPECT_FLOAT_EQ(d.waveSpeedY, 1.5f);
    EXPECT_FLOAT_EQ(d.waveAmplitudeY, 0.75f);
    EXPECT_EQ(d.kindBits & 0x78, kWavePinFirstX | kWavePinFirstY);
    EXPECT_FLOAT_EQ(e.values[ValueX], 12);
    EXPECT_FLOAT_EQ(e.values[ValueY], 34);
    EXPECT_FALSE(d.tracks);
}

// Nine zeros clear every inheritance bit. "00001" sets position 4 and stops before positions 6 and
// 8, which keep their bits, so b still has all of them.
TEST_F(SceneText, InheritanceTextClearsAndKeeps) {
    prepare("O a\nF 000000000\n.\nO b\nF 00001\n.\n");
    EXPECT_EQ(element("a").definition->kindBits & kInheritAll, 0);
    EXPECT_EQ(element("b").definition->kindBits & kInheritAll, kInheritAll);
}

// Codes 0, 1 and 2 map to 11, 22 and 31. 10 and 33 pass through unchanged. 3, 9 and −1 give the
// fallback 13 passed in.
TEST(Alignment, Codes) {
    const struct {
        double value;
        int expected;
    } cases[] = {{0, 11}, {1, 22}, {2, 31}, {3, 13}, {9, 13}, {10, 10}, {33, 33}, {-1, 13}};
    for (const auto& c : cases) EXPECT_EQ(alignmentFromNumber(c.value, 13), c.expected) << c.value;
}

// The three lamp copies share one definition with copyCount 3, owned by lamp_01. The single key 7
// therefore gives every copy x 7.
TEST_F(SceneText, CopiesShareOneDefinition) {
    prepare("O lamp*3\nD 5 6\nX 1\nK 7\n.\nO lamp*0\n.\nO after\n.\n");
    // lamp*0 makes no element; like every skipped entry it keeps a slot.
    EXPECT_EQ(slotNames(load.scene("t")), "lamp_01 lamp_02 lamp_03 - after");
    Element& first = element("lamp_01");
    EXPECT_EQ(first.definition->copyCount, 3);
    EXPECT_EQ(first.definition->ownerElement, &first);
    for (const char* name : {"lamp_02", "lamp_03"}) {
        EXPECT_EQ(element(name).definition, first.definition) << name;
        EXPECT_FLOAT_EQ(element(name).values[ValueX], 7) << name;
    }
}

// The suffix is set on the registry before load. sign#_de is then kept as "sign", while the bare
// sign# is skipped and leaves "-".
TEST_F(SceneText, LanguageEntries) {
    Files files = {{"data/scenes.cfg", "data/ch1/t\n"}};
    addDescription(files, "data/ch1/t", "t", "O sign#_de\n.\nO sign#\n.\nO keep\n.\n");
    load.registry.languageSuffix = "_de";
    load.load(files);
    Scene& s = load.prepared("t");
    // Skipped entries keep their slot in the line form.
    EXPECT_EQ(slotNames(s), "sign - keep");
}

// The skipped bad-name still takes slot 2, so p 3 1 makes third the child of first. Records under
// a skipped entry are dropped rather than applied to the entry before it.
TEST_F(SceneText, BadNameKeepsItsSlotForParentNumbers) {
    testing_support::LogCapture log;
    prepare("O first\n.\nO bad-name\nD 9 9\n.\nO third\n.\np 3 1\n");
    // The file follows the message's own words.
    EXPECT_TRUE(log.contains("1 [Scene]: invalid object name $t:bad-name - character - (data/ch1/t/_t.scene)"))
        << log.all();
    EXPECT_EQ(slotNames(load.scene("t")), "first - third");
    EXPECT_EQ(element("third").parent, &element("first"));
    // The D after the skipped entry did not reach the element before it.
    EXPECT_FLOAT_EQ(element("first").definition->width, 0);
}

// An O record whose name is 200 high bytes, and a name with control characters. Reports must
// escape each byte as \x with upper-case hex, stay under 400 characters a line and contain only
// printable ASCII.
TEST_F(SceneText, GarbageIsQuotedShortAndEscapedAndReported) {
    // A picture read as a description: an O record with a long binary name.
    std::string garbage = "\x89PNG\r\n\x1a\nO ";
    for (int i = 0; i < 200; ++i) garbage += static_cast<char>(0x80 + (i % 100));
    garbage += "\nO tail\x01\x02\x1b[2J\n";
    testing_support::LogCapture log;
    prepare(garbage);
    const std::string all = log.all();
    EXPECT_TRUE(log.contains("invalid object name $t:\\x80\\x81")) << all;
    EXPECT_TRUE(log.contains("invalid object name $t:tail\\x01\\x02\\x1B[2J - character \\x01")) << all;
    for (const std::string& line : log.lines()) {
        EXPECT_LT(line.size(), 400u) << line;
        for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line;
    }
}

// "nothing read" is logged only when the text has content but no record yields anything, as with
// words or a JSON text given to the line form. An element, a lone V record or blank lines give no
// report.
TEST_F(SceneText, ADescriptionThatYieldsNothingIsReported) {
    const std::pair<const char*, bool> cases[] = {
        {"O lamp\n.\n", false},
        {"V 1\n", false},     // an element-less scene is legitimate
        {"\n\n  \n", false},
        {"hello world\nD 5 5\n", true},
        {"{\"elements\": {}}\n", true},
    };
    for (const auto& [text, reported] : cases) {
        SCOPED_TRACE(text);
        testing_support::LogCapture log;
        SceneLoad fresh;
        Files files = {{"data/scenes.cfg", "data/ch1/t\n"}};
        addDescription(files, "data/ch1/t", "t", text);
        fresh.load(files, "");
        fresh.prepared("t");
        EXPECT_EQ(log.count("data/ch1/t/_t.scene: nothing read from the scene description"), reported ? 1 : 0)
            << log.all();
    }
}

// Copies are paired by index: leaf_01 under base_01 and leaf_02 under base_02. leaf_03 has no
// base_03 and goes to base_01. p 3 2 puts single under the first copy of entry 2, leaf_01.
TEST_F(SceneText, ParentNumbersCountEntriesNotCopies) {
    prepare(
        "O base*2\n.\n"
        "O leaf*3\n.\n"
        "O single\n.\n"
        "p 2 1\n"
        "p 3 2\n");
    // Entry 2 is leaf, whatever copies base made.
    EXPECT_EQ(element("leaf_01").parent, &element("base_01"));
    EXPECT_EQ(element("leaf_02").parent, &element("base_02"));
    // base has no third copy: leaf_03 follows base itself.
    EXPECT_EQ(element("leaf_03").parent, &element("base_01"));
    EXPECT_EQ(element("single").parent, &element("leaf_01"));
}

// A self-parent (1 1), entry 0, entry 9 of two, and a p with one number all leave both parents
// null.
TEST_F(SceneText, ParentRecordsThatDoNotApply) {
    prepare("O a\n.\nO b\n.\np 1 1\np 0 1\np 1 9\np 2\n");
    EXPECT_EQ(element("a").parent, nullptr);
    EXPECT_EQ(element("b").parent, nullptr);
}

// One key, even with a time of 5, is only a start value and makes no track.
TEST_F(SceneText, TrackOfOneKeyIsAValue) {
    prepare("O a\nX 1\nK 5 42\n.\n");
    EXPECT_FLOAT_EQ(element("a").values[ValueX], 42);
    EXPECT_FALSE(element("a").definition->tracks);
}

// The earliest time −200 gives startTime 200/100 = 2 and the latest 150 gives loopTime 1.5. The
// start value is the earliest key's 1.
TEST_F(SceneText, NegativeKeyTimesGiveStartTime) {
    prepare("O a\nZ 3\nK -200 1\nK 0 2\nK 150 3\n.\n");
    const ElementDefinition& d = *element("a").definition;
    EXPECT_FLOAT_EQ(d.startTime, 2.0f);
    EXPECT_FLOAT_EQ(d.loopTime, 1.5f);
    ASSERT_TRUE(d.tracks && d.tracks->has(ValueZ));
    EXPECT_EQ(d.tracks->tracks[ValueZ].keys.size(), 3u);
    EXPECT_FLOAT_EQ(element("a").values[ValueZ], 1);
}

// The first key's rounding shift is applied to the whole track. X's 10.4 rounds to 10, a shift of
// −0.4, so 20 becomes 19.6. Y's 3.5 rounds to 4, a shift of +0.5, so 7 becomes 7.5.
TEST_F(SceneText, WholePixelCorrection) {
    prepare("O a\nX 2\nK 0 10.4\nK 100 20\nY 2\nK -50 3.5\nK 50 7\n.\n");
    Element& e = element("a");
    const ElementDefinition& d = *e.definition;
    EXPECT_NEAR(e.values[ValueX], 10, 1e-4);
    EXPECT_NEAR(d.tracks->tracks[ValueX].keys[0].value, 10, 1e-4);
    EXPECT_NEAR(d.tracks->tracks[ValueX].keys[1].value, 19.6, 1e-4);
    // 3.5 rounds away from zero to 4.
    EXPECT_NEAR(e.values[ValueY], 4, 1e-4);
    EXPECT_NEAR(d.tracks->tracks[ValueY].keys[1].value, 7.5, 1e-4);
}

// Without V 1 the R and B values stay as written (50, 25). r and g divide by 255 in both versions:
// 255 gives 1 and 51 gives 0.2. With V 1, R, S and B become percentages: 50 gives 0.5, 200 gives 2
// and 25 gives 0.25. The A angle stays 90 either way.
TEST_F(SceneText, TrackFactorsFollowTheVersion) {
    const char* body = "O a\nR 1\nK 50\nS 1\nK 200\nB 1\nK 25\nr 1\nK 255\ng 1\nK 51\nA 1\nK 90\n.\n";
    prepare(std::string(body));
    EXPECT_FLOAT_EQ(element("a").values[ValueScaleX], 50);
    EXPECT_FLOAT_EQ(element("a").values[ValueAlpha], 25);
    EXPECT_FLOAT_EQ(element("a").values[ValueRed], 1);
    EXPECT_FLOAT_EQ(element("a").values[ValueGreen], 0.2f);
    EXPECT_FLOAT_EQ(element("a").values[ValueAngle], 90);
    prepare(std::string("V 1\n") + body);
    EXPECT_FLOAT_EQ(element("a").values[ValueScaleX], 0.5f);
    EXPECT_FLOAT_EQ(element("a").values[ValueScaleY], 2);
    EXPECT_FLOAT_EQ(element("a").values[ValueAlpha], 0.25f);
    EXPECT_FLOAT_EQ(element("a").values[ValueAngle], 90);
}

TEST_F(SceneText, TooManyKeysAreCut) {
    std::string text = "O a\nX 20000\n";
    for (int i = 0; i < 10005; ++i) text += "K " + std::to_string(i) + " 1\n";
    testing_support::LogCapture log;
    prepare(text);
    EXPECT_TRUE(log.contains("1 [Scene]: too many animation keys! (data/ch1/t/_t.scene:2)")) << log.all();
    // The keys beyond the cut are told once, not line by line.
    EXPECT_EQ(log.count("more K records than the track declares"), 1) << log.all();
    EXPECT_EQ(element("a").definition->tracks->tracks[ValueX].keys.size(), 10000u);
}

// Records that disagree with the counts they follow.
struct CountFault {
    // Fields of one fault case: name for the trace, text to load, expected message, polygon count
    // kept, and X keys kept.
    const char* name;
    const char* text;
    const char* message;
    int polygons;
    int keys;  // keys of the X track, -1 for no track
};

// Extra Q records, points before any Q, and surplus points are ignored. A 4-point polygon given 3
// points is kept, but given 2 it is dropped. Surplus K records are ignored. Two of three keys
// still make a track, while one of three is only a value and gives none.
const CountFault kCountFaults[] = {
    {"more Q than q",
     "O a\nq 1\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\nQ 3\nu 50\nv 50\nu 60\nv 50\nu 50\nv 60\n.\n",
     "more Q records than the q count", 1, -1},
    {"points before any Q", "O a\nq 1\nu 1\nv 1\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n.\n",
     "point before any Q record", 1, -1},
    {"more points than declared", "O a\nq 1\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\nu 99\nv 99\n.\n",
     "more points than the polygon declares", 1, -1},
    {"fewer points than declared", "O a\nq 1\nQ 4\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n.\n",
     "polygon with fewer points than declared", 1, -1},
    {"polygon cut short", "O a\nq 1\nQ 4\nu 0\nv 0\nu 10\nv 0\n.\n", "polygon with fewer than 3", 0, -1},
    {"fewer Q than q", "O a\nq 2\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n.\n", "fewer Q records than the q count", 1,
     -1},
    {"more K than declared", "O a\nX 2\nK 0 1\nK 10 2\nK 20 3\n.\n", "more K records than the track declares", 0, 2},
    {"fewer K than declared", "O a\nX 3\nK 0 1\nK 10 2\n.\n", "fewer K records than the track declares", 0, 2},
    {"one K of three", "O a\nX 3\nK 0 1\n.\n", "fewer K records than the track declares", 0, -1},
    {"K without a track", "O a\nK 0 1\n.\n", "K record outside a track", 0, -1},
};

TEST_F(SceneText, RecordsCheckedAgainstTheirCounts) {
    for (const CountFault& c : kCountFaults) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        prepare(c.text);
        // Each report carries the description path followed by a line number.
        EXPECT_TRUE(log.contains(std::string("1 [Scene]: data/ch1/t/_t.scene:"))) << log.all();
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        const ElementDefinition& d = *element("a").definition;
        EXPECT_EQ(d.polygonCount, c.polygons);
        if (c.keys < 0) {
            EXPECT_FALSE(d.tracks && d.tracks->has(ValueX));
            continue;
        }
        ASSERT_TRUE(d.tracks && d.tracks->has(ValueX));
        EXPECT_EQ(d.tracks->tracks[ValueX].keys.size(), static_cast<size_t>(c.keys));
    }
}

// The 2-point polygon is dropped. The count is still met by the second, which keeps its 3 points.
TEST_F(SceneText, PolygonOfTwoPointsIsDropped) {
    testing_support::LogCapture log;
    prepare(
        "O a\nq 2\n"
        "Q 2\nu 0\nv 0\nu 5\nv 5\n"
        "Q 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n.\n");
    EXPECT_EQ(element("a").definition->polygonCount, 1);
    EXPECT_EQ(element("a").definition->polygons[0].pointCount, 3);
}

// Neither entry ends with "." after its polygon. The next O and the end of text still finalise it,
// and x gains a closing repeat of the first point, 3 + 1 = 4.
TEST_F(SceneText, PolygonsCloseAtTheNextEntryAndAtTheEnd) {
    prepare(
        "O a\nq 1\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n"
        "O b\nq 1\nQ 3\nu 0\nv 0\nu 20\nv 0\nu 0\nv 20\n");
    for (const char* name : {"a", "b"}) {
        const ElementDefinition& d = *element(name).definition;
        ASSERT_EQ(d.polygonCount, 1) << name;
        EXPECT_TRUE(d.polygons[0].finalised) << name;
        EXPECT_EQ(d.polygons[0].x.size(), 4u) << name;
    }
}

// Only V 1 applies to the file, so S 200 becomes 2. The early D and X/K records reach no element.
// The early p 2 1 still links pole to lamp once both exist. The first c lamp came before lamp
// existed and adds nothing.
TEST_F(SceneText, RecordsBeforeTheFirstEntryBelongToTheFile) {
    prepare(
        "V 1\nC lights\nc lamp\nD 50 50\nX 1\nK 7\np 2 1\n"
        "O lamp\nS 1\nK 200\n.\n"
        "O pole\n.\n"
        "C lights\nc pole\n");
    EXPECT_FLOAT_EQ(element("lamp").definition->width, 0);
    EXPECT_FLOAT_EQ(element("lamp").values[ValueX], 0);
    EXPECT_FLOAT_EQ(element("lamp").values[ValueScaleY], 2);  // version 1: percent
    EXPECT_EQ(element("pole").parent, &element("lamp"));
    ElementGroup* lights = findGroup(load.scene("t"), "lights");
    ASSERT_TRUE(lights);
    // "lamp" did not exist when the first c came.
    EXPECT_EQ(groupMembers(*lights), "pole");
}

// After ".", D and X/K have no entry to apply to.
TEST_F(SceneText, RecordsAfterAnEndedEntryApplyToNothing) {
    prepare("O a\n.\nD 10 10\nX 1\nK 3\n");
    EXPECT_FLOAT_EQ(element("a").definition->width, 0);
    EXPECT_FLOAT_EQ(element("a").values[ValueX], 0);
}

// The same text with CRLF endings, CR-only endings, and leading spaces plus a blank line must
// describe identical elements to the LF version.
TEST_F(SceneText, LineEndingsAndSpaces) {
    const std::string lf = "O a\nD 10 20\nX 2\nK 0 1\nK 100 5\n.\nO b\n.\np 2 1\n";
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    std::string spaced = "   O   a\n\n D 10 20\nX 2\n K 0 1\nK 100 5\n.\nO b\n.\np 2 1\n";
    prepare(lf);
    const std::string expectedA = describeElement(element("a"));
    const std::string expectedB = describeElement(element("b"));
    for (const std::string& text : {crlf, cr, spaced}) {
        prepare(text);
        EXPECT_EQ(describeElement(element("a")), expectedA);
        EXPECT_EQ(describeElement(element("b")), expectedB);
    }
}

// star* takes the numbered star_1 and star_2. star_ALL* yields the same pair. missing is dropped.
// The group is also bound as a `~` variable on the scene's script, holding the same ElementGroup.
TEST_F(SceneText, GroupsAndArrayMembers) {
    prepare(
        "O star_1\n.\nO star_2\n.\nO moon\n.\n"
        "C sky\nc moon\nc star*\nc missing\n"
        "C stars_all\nc star_ALL*\n");
    ElementGroup* sky = findGroup(load.scene("t"), "sky");
    ASSERT_TRUE(sky);
    EXPECT_EQ(groupMembers(*sky), "moon star_1 star_2");
    ElementGroup* all = findGroup(load.scene("t"), "stars_all");
    ASSERT_TRUE(all);
    EXPECT_EQ(groupMembers(*all), "star_1 star_2");
    // Registered as a `~` name of the scene's script.
    Variable* v = load.runtime.findVariable(load.scene("t").script, PrefixGroup, atoms().intern("sky"));
    ASSERT_TRUE(v);
    EXPECT_EQ(objectOfKind<ElementGroup>(*v->slot, KindGroup), sky);
}

// Only the element named camera with a 0×0 D takes the registry's screen size; other names keep 0.
TEST_F(SceneText, CameraWithoutSizeTakesTheScreen) {
    prepare("O camera\nD 0 0\n.\nO other\nD 0 0\n.\n");
    EXPECT_FLOAT_EQ(element("camera").definition->width, load.registry.screenWidth);
    EXPECT_FLOAT_EQ(element("camera").definition->height, load.registry.screenHeight);
    EXPECT_FLOAT_EQ(element("other").definition->width, 0);
}

// sky.png is joined to data/ch1/t, while data/shared/pic.png is kept as given. The record's 1
// becomes the blend mode. The expected delay, columns and rows follow.
TEST_F(SceneText, ImageRecord) {
    testing_support::LogCapture log;
    prepare("O a\nI sky.png 1 12 2 0.5 0.25 0.5\n.\nO b\nI data/shared/pic.png\n.\n");
    const MImageAsset* a = element("a").definition->image;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->path(), "data/ch1/t/sky.png");
    EXPECT_EQ(element("a").blendMode, 1);
    EXPECT_EQ(a->delay, 50);
    EXPECT_EQ(a->columns, 4);
    EXPECT_EQ(a->rows, 2);
    ASSERT_TRUE(element("b").definition->image);
    EXPECT_EQ(element("b").definition->image->path(), "data/shared/pic.png");
    EXPECT_FALSE(log.contains("absolute")) << log.all();
}

// Each name prefix here sets its own kind bit: portal_, ps_, movie_, crop_ and spine_.
TEST_F(SceneText, KindBitsFromNames) {
    prepare("O portal_park\n.\nO ps_fire\n.\nO movie_intro\n.\nO crop_window\n.\nO spine_cat\n.\n");
    EXPECT_TRUE(element("portal_park").definition->kindBits & kKindPortal);
    EXPECT_TRUE(element("ps_fire").definition->kindBits & kKindParticles);
    EXPECT_TRUE(element("movie_intro").definition->kindBits & kKindMovie);
    EXPECT_TRUE(element("crop_window").definition->kindBits & kKindCrop);
    EXPECT_TRUE(element("spine_cat").definition->kindBits & kKindSkeleton);
}

// Polygon y is negated on storage, so the square's centre is (5, −5). x and y gain a closing
// point, making 5. normalPolygonArea counts only the normal square, 100. The hotspot centre is
// stored ×16, giving 80 and −80.
TEST_F(SceneText, HotspotFinalised) {
    // A 10×10 square (y given upward, stored downward) and an exclusion
    // triangle; no growth.
    prepare(
        "O a\nq 2\n"
        "Q 4\nu 0\nv 0\nu 10\nv 0\nu 10\nv 10\nu 0\nv 10\n"
        "Q 3 1\nu 100\nv 100\nu 110\nv 100\nu 100\nv 110\n.\n"
        "O ps_glow\nq 1\nQ 4\nu 0\nv 0\nu 10\nv 0\nu 10\nv 10\nu 0\nv 10\n.\n");
    const ElementDefinition& plain = *element("a").definition;
    EXPECT_EQ(plain.polygonCount, 2);
    EXPECT_EQ(plain.exclusionPolygonCount, 1);
    const HotspotPolygon& square = plain.polygons[0];
    EXPECT_FLOAT_EQ(square.centreX, 5);
    EXPECT_FLOAT_EQ(square.centreY, -5);
    ASSERT_EQ(square.x.size(), 5u);
    EXPECT_FLOAT_EQ(square.x[4], square.x[0]);
    EXPECT_FLOAT_EQ(square.y[4], square.y[0]);
    EXPECT_FLOAT_EQ(square.area, 100);
    EXPECT_FLOAT_EQ(plain.normalPolygonArea, 100);
    EXPECT_EQ(plain.hotspotCentreX, 5 * 16);
    EXPECT_EQ(plain.hotspotCentreY, -5 * 16);
}

// Growth 2 moves each corner of the square outward by 2/√2 ≈ 1.414 on both axes, so the area
// becomes about 12.83² ≈ 164.6. Particle elements are not grown. The centre stays 5·16 = 80 either
// way.
TEST(Hotspot, GrowthMovesPointsOutwardExceptForParticles) {
    for (bool particles : {false, true}) {
        ElementDefinition d;
        if (particles) d.kindBits |= kKindParticles;
        HotspotPolygon& p = d.polygons.emplace_back();
        p.x = {0, 10, 10, 0};
        p.y = {0, 0, 10, 10};
        finaliseHotspot(d, 2);
        const float grown = particles ? 0 : 2 / std::sqrt(2.0f);
        EXPECT_NEAR(p.x[0], -grown, 1e-4) << particles;
        EXPECT_NEAR(p.y[2], 10 + grown, 1e-4) << particles;
        EXPECT_NEAR(p.area, (10 + 2 * grown) * (10 + 2 * grown), 1e-3) << particles;
        EXPECT_EQ(d.hotspotCentreX, 80);
    }
}

// The override is stored ×16. 3000·16 = 48000 is clamped to 32767, and −1.5·16 = −24. It replaces
// the polygon's centre. The triangle's area of 50 is still computed.
TEST(Hotspot, CentreOverrideWinsAndIsClamped) {
    ElementDefinition d;
    setHotspotCentre(d, 3000, -1.5f);
    HotspotPolygon& p = d.polygons.emplace_back();
    p.x = {0, 10, 0};
    p.y = {0, 0, 10};
    finaliseHotspot(d, 0);
    EXPECT_EQ(d.hotspotCentreX, 32767);
    EXPECT_EQ(d.hotspotCentreY, -24);
    EXPECT_FLOAT_EQ(d.normalPolygonArea, 50);
}

// With only an exclusion polygon there is no normal area, so the centre stays 0 and
// hasNormalPolygon() is false.
TEST(Hotspot, ExclusionPolygonsGiveNoCentre) {
    ElementDefinition d;
    HotspotPolygon& p = d.polygons.emplace_back();
    p.exclusion = true;
    p.x = {0, 10, 0};
    p.y = {0, 0, 10};
    finaliseHotspot(d, 0);
    EXPECT_EQ(d.exclusionPolygonCount, 1);
    EXPECT_EQ(d.hotspotCentreX, 0);
    EXPECT_FLOAT_EQ(d.normalPolygonArea, 0);
    EXPECT_FALSE(d.hasNormalPolygon());
}

// hotspotSizeIncrement is set after load but before prepared(), and growth 3 still applies: x[0]
// becomes −3/√2.
TEST_F(SceneText, HotspotGrowthFromTheRegistry) {
    Files files = {{"data/scenes.cfg", "data/ch1/t\n"}};
    addDescription(files, "data/ch1/t", "t", "O a\nq 1\nQ 4\nu 0\nv 0\nu 10\nv 0\nu 10\nv 10\nu 0\nv 10\n.\n");
    load.load(files);
    load.registry.hotspotSizeIncrement = 3;
    load.prepared("t");
    EXPECT_NEAR(element("a").definition->polygons[0].x[0], -3 / std::sqrt(2.0f), 1e-4);
}

// W 7 −3 overrides the centre, stored ×16 as 112 and −48.
TEST_F(SceneText, HotspotCentreOverride) {
    prepare("O a\nW 7 -3\nq 1\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n.\n");
    EXPECT_EQ(element("a").definition->hotspotCentreX, 7 * 16);
    EXPECT_EQ(element("a").definition->hotspotCentreY, -3 * 16);
}

// 100 elements plus lamp copies of 40000 are cut at kMaxSceneElements. The report is logged at
// most twice, not once per dropped copy.
TEST_F(SceneText, ElementLimit) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "O e" + std::to_string(i) + "\n.\n";
    text += "O many*40000\n.\n";
    testing_support::LogCapture log;
    Scene& s = prepare(text);
    EXPECT_EQ(s.elements.size(), static_cast<size_t>(kMaxSceneElements));
    EXPECT_TRUE(log.contains("too much elements in scene t")) << log.all();
    EXPECT_LT(log.count("too much elements"), 3);
}

// star_60000 alone spans 60000 array slots, so 100 groups with star* exceed the budget of slots
// looked through, and a report is logged. sparse0 still gets its member. The second text asks for
// 5 × 60000 = 300000 members, and the total is held at 1 << 18 = 262144.
TEST_F(SceneText, GroupBuildingIsBounded) {
    // One element named star_60000 makes an array of 60000 slots.
    std::string text = "O star_60000\n.\nO a\n.\n";
    for (int g = 0; g < 100; ++g) text += "C sparse" + std::to_string(g) + "\nc star*\n";
    {
        testing_support::LogCapture log;
        Scene& s = prepare(text);
        EXPECT_TRUE(log.contains("1 [Scene]: scene t: too many array members looked through")) << log.all();
        EXPECT_EQ(groupMembers(*findGroup(s, "sparse0")), "star_60000");
    }

    text = "O a\n.\n";
    for (int g = 0; g < 5; ++g) {
        text += "C many" + std::to_string(g) + "\n";
        for (int i = 0; i < 60000; ++i) text += "c a\n";
    }
    testing_support::LogCapture log;
    Scene& t = prepare(text);
    EXPECT_TRUE(log.contains("1 [Scene]: scene t: too many group members")) << log.all();
    size_t total = 0;
    for (const ElementGroup* g : t.groups) total += g->members.size();
    EXPECT_EQ(total, 1u << 18);
}

// A fixed linear congruential sequence picks 20000 characters from the record letters, digits and
// name symbols. A NUL and a final entry follow. The test only requires that loading returns.
TEST_F(SceneText, BinaryNoiseDoesNotCrash) {
    std::string noise;
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        const char letters[] = "OVDFIiGtTWqQuvXYZRSABrgbEKCcp. \n\r-0123456789*#+:$";
        noise += letters[(state >> 16) % (sizeof letters - 1)];
    }
    noise += std::string(1, '\0') + "O tail\n";
    testing_support::LogCapture log;
    prepare(noise);
    SUCCEED();
}

}  // namespace
