// The JSON form of scene descriptions: the same scene as the line form
// gives the same elements; its own keys, limits and a text that does not
// parse.
#include <gtest/gtest.h>

#include "core/assets/image_asset.h"
#include "scene/scene_load_fixture.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Line-form reference for the same scene as kJsonForm. sign#_de is skipped here because no
// language suffix is set. lamp*2 makes two copies, and C/c records build the groups.
const char* kLineForm =
    "V 1\n"
    "O root\n.\n"
    "O panel\n"
    "D 120 40 0.25 0.75\n"
    "F 000010100\n"
    "i 1\n"
    "G 2 1 10 20 30 1\n"
    "t menu_title\n"
    "T 4 2.5 0.25 6 1.5 0.75 1 0 0 1\n"
    "X 3\nK -100 10\nK 0 20\nK 200 30\n"
    "Y 1\nK 0 5\n"
    "B 2\nK 0 50\nK 100 100\n"
    "r 1\nK 0 51\n"
    "q 2\n"
    "Q 4\nu 0\nv 0\nu 10\nv 0\nu 10\nv 10\nu 0\nv 10\n"
    "Q 3 1\nu 2\nv 2\nu 4\nv 2\nu 2\nv 4\n"
    ".\n"
    "O child\nX 1\nK 0 4\nR 2\nK 0 50\nK 50 150\n.\n"
    "O lamp*2\nZ 1\nK 0 3\nW 6 7\n.\n"
    "O sign#_de\n.\n"
    "p 3 2\n"
    "C lights\nc lamp_01\nc lamp_02\n"
    "C every_lamp\nc lamp*\n";

// The same scene in JSON. Some keys differ from the line letters: "T" holds the line G record and
// "Tk" its t. "A" holds the line B track, "R" the line r, "Sx" the child's line R, and "Hh" the
// line W. A plain number such as "Y": 5 gives a value, not a track. "Hs" is a pair of lists,
// normal polygons then exclusions, each polygon a flat x,y list. "C" nests children.
const char* kJsonForm = R"({
  "elements": {
    "root": {},
    "panel": {
      "D": [120, 40, 0.25, 0.75],
      "F": "000010100",
      "i": 1,
      "T": [2, 1, 10, 20, 30, 1],
      "Tk": "menu_title",
      "S": [4, 2.5, 0.25, 6, 1.5, 0.75, 1, 0, 1, 0],
      "X": [[-100, 10, 0, 0, 0, 0], [0, 20, 1, 2, 3, 4], [200, 30, 0, 0, 0, 0]],
      "Y": 5,
      "A": [[0, 50, 0, 0, 0, 0], [100, 100, 0, 0, 0, 0]],
      "R": 51,
      "Hs": [[[0, 0, 10, 0, 10, 10, 0, 10]], [[2, 2, 4, 2, 2, 4]]],
      "C": {"child": {"X": 4, "Sx": [[0, 50, 0, 0, 0, 0], [50, 150, 0, 0, 0, 0]]}}
    },
    "lamp*2": {"Z": 3, "Hh": [6, 7]},
    "sign#_de": {}
  },
  "groups": {"lights": ["lamp_01", "lamp_02"], "every_lamp": ["lamp*"]},
  "comment": "members other than elements and groups are ignored"
})";

// Fixture that loads one scene "t" from a JSON description, passing true to addDescription and the
// build text BuildSupportMScene=1.
class SceneJson : public testing::Test {
protected:
    // Each call reloads the same SceneLoad, so a test may prepare several texts in turn.
    Scene& prepare(const std::string& text) {
        Files files = {{"data/scenes.cfg", "data/ch1/t\n"}};
        addDescription(files, "data/ch1/t", "t", text, true);
        load.load(files, "BuildSupportMScene=1\n");
        return load.prepared("t");
    }
    // On a missing name the test is marked failed and gets a shared static placeholder with an
    // empty definition. Later expectations then fail instead of dereferencing null; the
    // placeholder is shared by every such call.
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

// Loads the scene once per form and compares describeElement strings slot by slot, then the group
// listings. The pattern lamp* expands to lamp_01 and lamp_02. Only the slot lists differ, because
// the line form keeps "-" where the JSON form drops the entry.
TEST(SceneForms, BothFormsGiveTheSameElements) {
    std::vector<std::string> described[2];
    std::string groups[2];
    for (int form = 0; form < 2; ++form) {
        SceneLoad load;
        Files files = {{"data/scenes.cfg", "data/ch1/t\n"}};
        addDescription(files, "data/ch1/t", "t", form == 0 ? kLineForm : kJsonForm, form == 1);
        load.load(files, form == 1 ? "BuildSupportMScene=1\n" : "");
        Scene& s = load.prepared("t");
        for (const Element* e : s.elements)
            if (e) described[form].push_back(describeElement(*e));
        for (const ElementGroup* g : s.groups) groups[form] += std::string(g->name->view()) + ": " + groupMembers(*g) + "; ";
        // Only the line form keeps a slot for the skipped sign#_de.
        EXPECT_EQ(slotNames(s), form == 0 ? "root panel child lamp_01 lamp_02 -" : "root panel child lamp_01 lamp_02");
    }
    ASSERT_EQ(described[0].size(), described[1].size());
    for (size_t i = 0; i < described[0].size(); ++i) EXPECT_EQ(described[0][i], described[1][i]);
    EXPECT_EQ(groups[0], groups[1]);
    EXPECT_EQ(groups[0], "lights: lamp_01 lamp_02; every_lamp: lamp_01 lamp_02; ");
}

// Key times are hundredths: the earliest X key at −100 gives startTime 1 and the latest key at 200
// gives loopTime 2. The start value is the earliest key's value, 10. "A" 50 gives alpha 0.5, and
// "R" 51 gives 51/255 = 0.2. The X key's four trailing numbers land in extra[0..3]. The hotspot
// centre is stored ×16, so 6 becomes 96.
TEST_F(SceneJson, FixtureValues) {
    prepare(kJsonForm);
    Element& panel = element("panel");
    const ElementDefinition& d = *panel.definition;
    EXPECT_FLOAT_EQ(d.startTime, 1);
    EXPECT_FLOAT_EQ(d.loopTime, 2);
    EXPECT_FLOAT_EQ(panel.values[ValueX], 10);
    EXPECT_FLOAT_EQ(panel.values[ValueY], 5);
    EXPECT_FLOAT_EQ(panel.values[ValueAlpha], 0.5f);
    EXPECT_FLOAT_EQ(panel.values[ValueRed], 0.2f);
    // Only the bits under the 0x78 mask are compared here.
    EXPECT_EQ(d.kindBits & 0x78, kWavePinFirstX | kWavePinLastY);
    const TrackKey& key = d.tracks->tracks[ValueX].keys[1];
    EXPECT_FLOAT_EQ(key.extra[0], 1);
    EXPECT_FLOAT_EQ(key.extra[3], 4);
    EXPECT_EQ(d.polygonCount, 2);
    EXPECT_EQ(d.exclusionPolygonCount, 1);
    EXPECT_EQ(element("child").parent, &panel);
    EXPECT_EQ(element("lamp_02").definition, element("lamp_01").definition);
    EXPECT_EQ(element("lamp_01").definition->hotspotCentreX, 6 * 16);
}

// An unclosed object, a top-level array, whitespace only, and an object followed by text. Each
// gives an empty scene and one message naming the .mscene file.
TEST_F(SceneJson, DocumentThatDoesNotParse) {
    for (const char* text : {"{\"elements\": {\"a\": {}", "[1, 2]", " ", "{\"elements\": {\"a\": {}}} trailing"}) {
        SCOPED_TRACE(text);
        testing_support::LogCapture log;
        Scene& s = prepare(text);
        EXPECT_TRUE(s.elements.empty());
        EXPECT_TRUE(log.contains("1 [Scene]: data/ch1/t/_t.mscene: scene description")) << log.all();
    }
}

// bad-name is skipped with a report, x#_fr for its language, lamp*0 for zero copies and box:lid
// for its form. None of them leaves a slot. "b": 5 still makes an element although its value is
// not an object.
TEST_F(SceneJson, SkippedEntriesLeaveNoSlot) {
    testing_support::LogCapture log;
    Scene& s = prepare(R"({"elements": {"a": {}, "bad-name": {}, "x#_fr": {}, "lamp*0": {}, "box:lid": {}, "b": 5}})");
    EXPECT_EQ(slotNames(s), "a b");
    EXPECT_TRUE(log.contains("invalid object name $t:bad-name - character -")) << log.all();
}

// Repeated top-level members are all read in order. "early" is read before any element exists, so
// it stays empty but is still created. "late" finds both elements and drops "nothing".
TEST_F(SceneJson, MembersInAnyOrderAndNumber) {
    Scene& s = prepare(R"({"groups": {"early": ["a"]}, "elements": {"a": {}}, "elements": {"b": {}},
                           "groups": {"late": ["a", "b", "nothing"]}})");
    EXPECT_EQ(slotNames(s), "a b");
    ASSERT_TRUE(findGroup(s, "early"));
    EXPECT_EQ(groupMembers(*findGroup(s, "early")), "");
    EXPECT_EQ(groupMembers(*findGroup(s, "late")), "a b");
}

// In a's normal list, only the fourth polygon survives. The odd-length list, the two-point list,
// the 202-number list and the string are dropped, which leaves one normal and one exclusion
// polygon. b's "Hs" holds a single list rather than the pair, and gives no polygon.
TEST_F(SceneJson, HotspotPolygonsThatAreDropped) {
    std::string big = "[";
    for (int i = 0; i < 202; ++i) big += (i ? "," : "") + std::to_string(i % 7);
    big += "]";
    prepare(R"({"elements": {"a": {"Hs": [[[0, 0, 10, 0, 0], [0, 0, 10, 0], )" + big +
            R"(, [0, 0, 10, 0, 0, 10], "x"], [[0, 0, 1, 0, 0, 1]]]},
                "b": {"Hs": [[[0, 0, 10, 0, 0, 10]]]}}})");
    EXPECT_EQ(element("a").definition->polygonCount, 2);
    EXPECT_EQ(element("a").definition->exclusionPolygonCount, 1);
    EXPECT_EQ(element("b").definition->polygonCount, 0);
}

// 240 polygons across both lists are cut to 100. Because the normal list alone fills the limit, no
// exclusion polygon is kept.
TEST_F(SceneJson, AtMostOneHundredPolygons) {
    std::string polygons = "[";
    for (int i = 0; i < 120; ++i) polygons += std::string(i ? "," : "") + "[0,0,10,0,0,10]";
    polygons += "]";
    prepare(R"({"elements": {"a": {"Hs": [)" + polygons + "," + polygons + "]}}}");
    EXPECT_EQ(element("a").definition->polygonCount, 100);
    EXPECT_EQ(element("a").definition->exclusionPolygonCount, 0);
}

// In "short" the five-number key, the string and the key with "3" as a string are dropped. The
// remaining key (10, 2) makes a track even alone, sets the value to 2 and the loopTime to 10/100 =
// 0.1. "plain" has numbers only, so it gets values and no track. "many" has 10001 keys, cut to
// 10000 with one report.
TEST_F(SceneJson, Keys) {
    testing_support::LogCapture log;
    std::string many = "[";
    for (int i = 0; i < 10001; ++i) many += std::string(i ? "," : "") + "[" + std::to_string(i) + ",1,0,0,0,0]";
    many += "]";
    prepare(R"({"elements": {
        "short": {"X": [[0, 1, 0, 0, 0], [10, 2, 0, 0, 0, 0], "x", [20, "3", 0, 0, 0, 0]]},
        "plain": {"Y": 7, "Em": 2},
        "many": {"Z": )" + many + "}}}");
    const ElementDefinition& s = *element("short").definition;
    ASSERT_TRUE(s.tracks && s.tracks->has(ValueX));
    // The first valid key makes the track, even as the only one.
    EXPECT_EQ(s.tracks->tracks[ValueX].keys.size(), 1u);
    EXPECT_FLOAT_EQ(element("short").values[ValueX], 2);
    EXPECT_FLOAT_EQ(s.loopTime, 0.1f);
    EXPECT_FALSE(element("plain").definition->tracks);
    EXPECT_FLOAT_EQ(element("plain").values[ValueY], 7);
    EXPECT_FLOAT_EQ(element("plain").values[ValueEmission], 2);
    EXPECT_EQ(element("many").definition->tracks->tracks[ValueZ].keys.size(), 10000u);
    EXPECT_TRUE(log.contains("1 [Scene]: too many animation keys!")) << log.all();
}

// A bare file name is joined to the scene's directory, while a path starting with data/ is kept as
// written. The array's 30 reaches delay unchanged. An array whose first item is not text, or a
// plain string instead of an array, gives no image.
TEST_F(SceneJson, ImageArrayKeepsTheDelayAsGiven) {
    prepare(R"({"elements": {"a": {"I": ["sky.png", 2, 10, 1, 30, 0.5, 1]}, "b": {"I": ["data/x/pic.png"]},
                                "c": {"I": [5]}, "d": {"I": "sky.png"}}})");
    const MImageAsset* a = element("a").definition->image;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->path(), "data/ch1/t/sky.png");
    EXPECT_EQ(element("a").blendMode, 2);
    EXPECT_EQ(a->delay, 30);
    EXPECT_EQ(a->columns, 2);
    EXPECT_EQ(a->rows, 1);
    EXPECT_FLOAT_EQ(a->framesPerSecond, 10);
    ASSERT_TRUE(element("b").definition->image);
    EXPECT_EQ(element("b").definition->image->path(), "data/x/pic.png");
    EXPECT_FALSE(element("c").definition->image);
    EXPECT_FALSE(element("d").definition->image);
}

// One hundred levels of "C" are cut at depth 64, which leaves e0 to e64, 65 elements, each
// parented to the one above. The second text nests 200000 arrays inside a key value. It must not
// exhaust the stack, and element "a" is still made.
TEST_F(SceneJson, DeepNesting) {
    std::string children;
    for (int i = 0; i < 100; ++i) children += "{\"e" + std::to_string(i) + "\": {\"C\": ";
    children += "{}";
    for (int i = 0; i < 100; ++i) children += "}}";
    testing_support::LogCapture log;
    Scene& s = prepare("{\"elements\": " + children + "}");
    EXPECT_EQ(s.elements.size(), 65u);  // e0 .. e64
    EXPECT_EQ(element("e5").parent, &element("e4"));
    EXPECT_TRUE(log.contains("children nested deeper than 64")) << log.all();

    // Nesting far beyond any stack: the parser does not recurse.
    std::string arrays = "{\"elements\": {\"a\": {\"X\": " + std::string(200000, '[') + std::string(200000, ']') + "}}}";
    Scene& t = prepare(arrays);
    EXPECT_EQ(slotNames(t), "a");
}

// Each key whose JSON kind does not match is ignored on its own, and "a" still exists with width
// 0. Group "g" is a string, not an array, so it is created empty. In "h" the number and null are
// skipped and only "a" joins.
TEST_F(SceneJson, WrongValueKindsAreIgnored) {
    Scene& s = prepare(R"({"elements": {"a": {"D": "big", "F": 5, "T": {}, "S": null, "Tk": 3, "Hs": 1, "Hh": [1],
                                             "C": [], "i": "x", "X": "y"}},
                           "groups": {"g": "a", "h": [1, null, "a"]}})");
    EXPECT_EQ(slotNames(s), "a");
    EXPECT_FLOAT_EQ(element("a").definition->width, 0);
    EXPECT_EQ(groupMembers(*findGroup(s, "h")), "a");
    EXPECT_EQ(groupMembers(*findGroup(s, "g")), "");
}

}  // namespace
