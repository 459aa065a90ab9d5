// The scene registry built from scenes.cfg lines: names, folders, parents,
// kinds and skipped lines, from a plain game folder and from a data.pak.
#include <gtest/gtest.h>

#include "scene/scene_fixture.h"
#include "scene/scene_registry.h"

using namespace mengine;
using namespace scene_test;

namespace {

// The kind flags as words, in the order of the data model.
std::string kinds(const Scene& s) {
    // Joins the words of the set flags with single spaces in the fixed order below, so each
    // expectation in the tables compares as one string; an unset flag adds nothing, and there is
    // never a leading or doubled space.
    std::string out;
    auto add = [&](bool on, const char* word) {
        if (!on) return;
        if (!out.empty()) out += ' ';
        out += word;
    };
    // The order of these calls, not the order in which the flags were set, decides the word order:
    // a scene with gameplay, play and ho set reads "gameplay play ho".
    add(s.system, "system");
    add(s.gameplay, "gameplay");
    add(s.main, "main");
    add(s.play, "play");
    add(s.sub, "sub");
    add(s.zoomZone, "zoomzone");
    add(s.zoom, "zoom");
    add(s.puzzle, "puzzle");
    add(s.matchThree, "match3");
    add(s.minishow, "minishow");
    add(s.hiddenObject, "ho");
    add(s.item, "item");
    return out;
}

// A description file of a scene folder (non-empty unless asked).
void addScene(Files& files, const std::string& folder, const std::string& name, const std::string& text = "O root\n") {
    // Each description is placed in the scene's own folder as "_<name>.scene". The default text
    // keeps the file non-empty, and that matters because a scene whose description is empty is
    // dropped (see empty_desc).
    files.push_back({folder + "/_" + name + ".scene", text});
}

// Build keys for the fixture game. The dev list drops devroom, the play list marks hud and over as
// play scenes, and the inventory key makes inventory a main scene. hu stays unmarked because the
// list holds ":hud:" and never ":hu:".
const char* kBuild =
    "is_dev_scene=\":devroom:\"\n"
    "is_play_scene=\":over:hud:\"\n"
    "is_main_scene_inventory=1\n";

// scenes.cfg mixes several kinds of line: a blank line, a CR LF end, nested folders, name
// prefixes, a dotted name and a tilde name, lines with no folder or no description, and folders
// that exist only under tools/. The late/zz_early pair lists a child before its parent.
Files fixtureGame() {
    Files f;
    f.push_back({"data/scenes.cfg",
                 "data/ch1/park\n"
                 "\n"
                 "data/ch1/park/ho\r\n"
                 "data/ch1/park/ho/zz_box\n"
                 "data/ch1/park/zz_gate\n"
                 "data/ch1/zz_lonely\n"
                 "data/ch1/park/pz_clock_ms\n"
                 "data/ch1/park/zs_bench\n"
                 "data/ch1/park/sub_menu\n"
                 "data/items/item_key\n"
                 "data/ch1/m3_board\n"
                 "data/bonus_ce/cave\n"
                 "data/ch1_ec\n"
                 "data/ch1/missing\n"
                 "data/ch1/devroom\n"
                 "data/ch1/empty_desc\n"
                 "nodir\n"
                 "data/ch1/a.b\n"
                 "data/ch1/park~night\n"
                 "data/_interface/hud\n"
                 "data/_interface/hu\n"
                 "data/_interface/over\n"
                 "data/_interface/inventory\n"
                 "data/_interface/template_zz_frame\n"
                 "data/ch1/toolsonly\n"
                 "data/_interface/tooled\n"
                 "data/ch1/late/zz_early\n"
                 "data/ch1/late\n"});
    addScene(f, "data/ch1/park", "park");
    addScene(f, "data/ch1/park/ho", "ho");
    addScene(f, "data/ch1/park/ho/zz_box", "zz_box");
    addScene(f, "data/ch1/park/zz_gate", "zz_gate");
    addScene(f, "data/ch1/zz_lonely", "zz_lonely");
    addScene(f, "data/ch1/park/pz_clock_ms", "pz_clock_ms");
    addScene(f, "data/ch1/park/zs_bench", "zs_bench");
    addScene(f, "data/ch1/park/sub_menu", "sub_menu");
    addScene(f, "data/items/item_key", "item_key");
    addScene(f, "data/ch1/m3_board", "m3_board");
    addScene(f, "data/bonus_ce/cave", "cave");
    addScene(f, "data/ch1_ec", "ch1_ec");
    addScene(f, "data/ch1/devroom", "devroom");
    // This description is empty, so the line is skipped.
    addScene(f, "data/ch1/empty_desc", "empty_desc", "");
    addScene(f, "data/ch1/a.b", "b");  // files of a dotted name use its base name
    addScene(f, "data/ch1/park~night", "park~night");
    addScene(f, "data/_interface/hud", "hud");
    addScene(f, "data/_interface/hu", "hu");
    addScene(f, "data/_interface/over", "over");
    addScene(f, "data/_interface/inventory", "inventory");
    addScene(f, "data/_interface/template_zz_frame", "template_zz_frame");
    // These two folders exist only under tools/, yet the table expects them to be registered with
    // folders that begin "tools/data/".
    addScene(f, "tools/data/ch1/toolsonly", "toolsonly");
    addScene(f, "tools/data/_interface/tooled", "tooled");
    // This child's description exists, but its line in scenes.cfg comes before the line of its
    // parent, late.
    addScene(f, "data/ch1/late/zz_early", "zz_early");
    addScene(f, "data/ch1/late", "late");
    return f;
}

// One expected registry entry, compared field by field as text; the kinds field is in the word
// order that kinds() produces.
struct Expected {
    const char* name;
    const char* baseName;
    const char* folder;
    const char* parent;  // "" for none
    const char* kinds;
};

// Entries in registry order. Entry 0 is the interface scene "game" (data/_interface, system),
// although no line names it; the lines that survive follow in file order. A nested folder joins
// names, so data/ch1/park/ho becomes park_ho with parent park, and the tilde line keeps the name
// park with the base name park~night.
const Expected kRegistered[] = {
    {"game", "game", "data/_interface", "", "system"},
    {"park", "park", "data/ch1/park", "", "gameplay main play"},
    {"park_ho", "ho", "data/ch1/park/ho", "park", "gameplay play ho"},
    {"zz_box", "zz_box", "data/ch1/park/ho/zz_box", "park_ho", "gameplay zoomzone"},
    {"zz_gate", "zz_gate", "data/ch1/park/zz_gate", "park", "gameplay zoomzone"},
    // No parent: the zoom-zone rule matches but gives nothing, and the
    // search ends there (no main location of its own).
    {"zz_lonely", "zz_lonely", "data/ch1/zz_lonely", "", "gameplay"},
    {"pz_clock_ms", "pz_clock_ms", "data/ch1/park/pz_clock_ms", "park", "gameplay play puzzle minishow"},
    {"zs_bench", "zs_bench", "data/ch1/park/zs_bench", "park", "gameplay play zoom"},
    {"sub_menu", "sub_menu", "data/ch1/park/sub_menu", "park", "gameplay sub"},
    {"item_key", "item_key", "data/items/item_key", "", "gameplay item"},
    {"m3_board", "m3_board", "data/ch1/m3_board", "", "gameplay main play match3"},
    {"a.b", "b", "data/ch1/a.b", "", "gameplay main play"},
    {"park", "park~night", "data/ch1/park~night", "", "gameplay main play"},
    {"hud", "hud", "data/_interface/hud", "", "system play"},
    {"hu", "hu", "data/_interface/hu", "", "system"},
    {"over", "over", "data/_interface/over", "", "system play"},
    {"inventory", "inventory", "data/_interface/inventory", "", "system main play"},
    {"template_zz_frame", "template_zz_frame", "data/_interface/template_zz_frame", "", "system"},
    {"toolsonly", "toolsonly", "tools/data/ch1/toolsonly", "", "gameplay main play"},
    {"tooled", "tooled", "tools/data/_interface/tooled", "", "system"},
    // Its parent's line comes later: no parent, so no zoom zone, and no
    // main location either.
    {"zz_early", "zz_early", "data/ch1/late/zz_early", "", "gameplay"},
    {"late", "late", "data/ch1/late", "", "gameplay main play"},
};

// Each test in this suite runs twice, once on a plain folder and once on a data.pak.
class SceneRegistryFromGame : public testing::TestWithParam<Packing> {};

TEST_P(SceneRegistryFromGame, RegistersEveryListedSceneInOrder) {
    GameFixture game;
    // Mounting the Pak packing can fail when zip is absent; the test is then skipped rather than
    // failed.
    if (!game.mount(fixtureGame(), GetParam())) GTEST_SKIP() << "zip not installed";
    auto config = buildConfig(kBuild);
    SceneRegistry registry;
    registry.build(nullptr, config.get());

    // This is an ASSERT, so the loop below can never index past either the registry or the table.
    ASSERT_EQ(registry.size(), std::size(kRegistered));
    for (size_t i = 0; i < registry.size(); ++i) {
        const Scene& s = registry.at(i);
        const Expected& e = kRegistered[i];
        // The folder tags each failure because it is unique per entry, while names repeat (there
        // are two park entries).
        SCOPED_TRACE(e.folder);
        EXPECT_EQ(s.name->view(), e.name);
        EXPECT_EQ(s.baseName->view(), e.baseName);
        EXPECT_EQ(s.folder->view(), e.folder);
        // A scene with no parent compares as the empty string, which matches "" in the table.
        EXPECT_EQ(s.parent ? std::string(s.parent->name->view()) : std::string(), e.parent);
        EXPECT_EQ(kinds(s), e.kinds);
        // Each scene's registryIndex must equal its position, and every scene here stays in
        // district 0.
        EXPECT_EQ(s.registryIndex, static_cast<int>(i));
        EXPECT_EQ(s.districtIndex, 0);
    }
}

TEST_P(SceneRegistryFromGame, SkipsFilteredMissingAndDevScenes) {
    GameFixture game;
    if (!game.mount(fixtureGame(), GetParam())) GTEST_SKIP() << "zip not installed";
    auto config = buildConfig(kBuild);
    testing_support::LogCapture log;
    SceneRegistry registry;
    registry.build(nullptr, config.get());
    // No scene may exist under any of these names; find gives null for a name that is not
    // registered.
    for (const char* skipped : {"cave", "ch1_ec", "missing", "devroom", "empty_desc", "nodir"})
        EXPECT_EQ(registry.find(std::string_view(skipped)), nullptr) << skipped;
    // Skipped lines are silent; only the two zoom zones without a parent
    // are told to the author.
    EXPECT_EQ(log.lines().size(), 2u) << log.all();
    // Each warning names its scene, and each of the two is logged exactly once.
    EXPECT_EQ(log.count("[Scene]: scene zz_lonely has no parent scene"), 1) << log.all();
    EXPECT_EQ(log.count("[Scene]: scene zz_early has no parent scene"), 1) << log.all();
}

TEST_P(SceneRegistryFromGame, LookupAndSpecialScenes) {
    GameFixture game;
    if (!game.mount(fixtureGame(), GetParam())) GTEST_SKIP() << "zip not installed";
    auto config = buildConfig(kBuild);
    SceneRegistry registry;
    registry.build(nullptr, config.get());
    // Two scenes named park: the first one wins.
    Scene* park = registry.find(std::string_view("park"));
    // Both lines name park, and the first one in file order is the one returned.
    ASSERT_NE(park, nullptr);
    EXPECT_EQ(park->folder->view(), "data/ch1/park");
    // find also accepts the scene's own interned name and returns the same scene.
    EXPECT_EQ(registry.find(park->name), park);
    // interfaceScene is entry 0, and hud and inventory are the entries of those names. console and
    // loading stay null in this game.
    EXPECT_EQ(registry.interfaceScene, &registry.at(0));
    EXPECT_EQ(registry.hud, registry.find(std::string_view("hud")));
    EXPECT_EQ(registry.inventory, registry.find(std::string_view("inventory")));
    EXPECT_EQ(registry.console, nullptr);
    EXPECT_EQ(registry.loading, nullptr);
    // template_zz_frame is the only zoom template; the scenes whose names start with zz_ are not
    // counted as templates.
    ASSERT_EQ(registry.zoomTemplates.size(), 1u);
    EXPECT_EQ(registry.zoomTemplates[0]->name->view(), "template_zz_frame");
}

INSTANTIATE_TEST_SUITE_P(Packings, SceneRegistryFromGame, testing::Values(Packing::Folder, Packing::Pak),
                         packingName);

// With no usable lines the registry still holds the interface scene, alone at index 0 and marked
// system.
TEST(SceneRegistry, OnlyTheInterfaceSceneWithoutLines) {
    struct Case {
        const char* what;
        Files files;
    };
    // An absent scenes.cfg and a file of only empty or whitespace lines (with LF and CR LF ends)
    // must both give the same single scene.
    const Case cases[] = {
        {"no scenes.cfg", {}},
        {"empty lines only", {{"data/scenes.cfg", "\n\r\n  \n\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        game.mount(c.files, Packing::Folder);
        SceneRegistry registry;
        // The config may be null; the interface scene is still built.
        registry.build(nullptr, nullptr);
        ASSERT_EQ(registry.size(), 1u);
        EXPECT_EQ(registry.at(0).name->view(), "game");
        EXPECT_EQ(registry.at(0).registryIndex, 0);
        EXPECT_EQ(kinds(registry.at(0)), "system");
    }
}

TEST(SceneRegistry, BackslashesAndLongLinesInScenesCfg) {
    GameFixture game;
    // The first line uses backslashes and must register with forward slashes. The second line is
    // 5000 x's plus "/y" and names no existing folder.
    Files files = {{"data/scenes.cfg", "data\\ch1\\pier\n" + std::string(5000, 'x') + "/y\n"}};
    addScene(files, "data/ch1/pier", "pier");
    game.mount(files, Packing::Folder);
    testing_support::LogCapture log;
    SceneRegistry registry;
    registry.build(nullptr, nullptr);
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.at(1).folder->view(), "data/ch1/pier");
    // The log must mention data/scenes.cfg; the rest of its text is not checked.
    EXPECT_TRUE(log.contains("data/scenes.cfg")) << log.all();
}

TEST(SceneRegistry, EveryLineEndCountsAndAListThatGivesNothingIsReported) {
    struct Case {
        const char* what;
        std::string list;
        size_t scenes;  // the interface scene included
    };
    std::string utf16;  // UTF-16 without a byte-order mark: NUL after every letter
    // Appends a NUL after each byte, which gives little-endian UTF-16 for these two CR LF lines.
    for (char c : std::string("data/ch1/pier\r\ndata/ch1/dock\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // pier and dock both exist, so 3 means both lines were read and 1 means only the interface
    // scene is left. The NUL case is built with an explicit length of 33 so that the NUL and
    // "junk" stay in the data; the text after the NUL is ignored and pier still registers.
    const Case cases[] = {
        {"LF", "data/ch1/pier\ndata/ch1/dock\n", 3},
        {"CR only", "data/ch1/pier\rdata/ch1/dock\r", 3},
        {"CR LF, no last end", "data/ch1/pier\r\ndata/ch1/dock", 3},
        {"a NUL ends a line's text", std::string("data/ch1/pier\0junk\ndata/ch1/dock\n", 33), 3},
        {"UTF-16 without a mark", utf16, 1},
        {"nothing that exists", "data/ch1/nowhere\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        Files files = {{"data/scenes.cfg", c.list}};
        addScene(files, "data/ch1/pier", "pier");
        addScene(files, "data/ch1/dock", "dock");
        game.mount(files, Packing::Folder);
        testing_support::LogCapture log;
        SceneRegistry registry;
        registry.build(nullptr, nullptr);
        EXPECT_EQ(registry.size(), c.scenes);
        // The report must appear exactly once when the list gave no scene, and never when it gave
        // one.
        EXPECT_EQ(log.count("data/scenes.cfg: no scene registered"), c.scenes == 1 ? 1 : 0) << log.all();
    }
}

// With BuildSupportMScene=1, a folder that holds only "_one.mscene" still registers, as "one" at
// index 1.
TEST(SceneRegistry, MSceneDescriptionsWhenTheBuildAsksForThem) {
    GameFixture game;
    game.mount({{"data/scenes.cfg", "data/a/one\ndata/a/two\n"},
                {"data/a/one/_one.mscene", "{}"},
                {"data/a/two/_two.scene", "O root\n"}},
               Packing::Folder);
    auto config = buildConfig("BuildSupportMScene=1\n");
    SceneRegistry registry;
    registry.build(nullptr, config.get());
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.at(1).name->view(), "one");
}

TEST(SceneRegistry, IsListedNeedsTheNameBetweenColons) {
    struct Case {
        const char* config;
        const char* name;
        bool listed;
    };
    // Trace with ":a:b:": a and b are both listed, while "ab" is not, because it never stands
    // between two colons, and the empty name is never listed. An unquoted ":a:" also works. The
    // number 12 does not match "12", and a key of another name is not consulted.
    const Case cases[] = {
        {"k=\":a:b:\"\n", "a", true},
        {"k=\":a:b:\"\n", "b", true},
        {"k=\":a:b:\"\n", "ab", false},
        {"k=\":a:b:\"\n", "", false},
        {"k=:a:\n", "a", true},
        {"k=12\n", "12", false},
        {"other=\":a:\"\n", "a", false},
    };
    for (const Case& c : cases) {
        auto config = buildConfig(c.config);
        EXPECT_EQ(isListed(config.get(), "k", c.name), c.listed) << c.config << " " << c.name;
    }
    // A null config lists nothing.
    EXPECT_FALSE(isListed(nullptr, "k", "a"));
}

TEST(SceneRegistry, OldStyleAndGameplayKeys) {
    struct Case {
        const char* line;
        const char* name;
        const char* build;
        const char* kinds;
    };
    // Each case registers park and then one line under park or _interface. The old-style key turns
    // mg_ into puzzle and cs_ into zoom. A per-scene or list gameplay key adds gameplay to an
    // interface scene. zz_ together with m3 gives both zoomzone and match3, and a folder named
    // ho_extra under park is registered as park_ho_extra.
    const Case cases[] = {
        {"data/ch1/park/mg_lock", "mg_lock", "BuildSupportOldStyleScenes=1\n", "gameplay play puzzle"},
        {"data/ch1/park/mg_lock", "mg_lock", "", "gameplay"},
        {"data/ch1/park/cs_intro", "cs_intro", "BuildSupportOldStyleScenes=1\n", "gameplay play zoom"},
        {"data/_interface/cs_sys", "cs_sys", "BuildSupportOldStyleScenes=1\n", "system play"},
        {"data/_interface/zz_sys", "zz_sys", "is_gameplay_scene_zz_sys=1\n", "system gameplay"},
        {"data/_interface/m3_sys", "m3_sys", "is_gameplay_scene=\":m3_sys:\"\n", "system gameplay main play match3"},
        {"data/ch1/park/zz_m3_tiles", "zz_m3_tiles", "", "gameplay zoomzone match3"},
        {"data/ch1/park/ho_extra", "park_ho_extra", "", "gameplay play ho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GameFixture game;
        std::string line = c.line;
        // The base name is the last path component, and it names the description file.
        std::string base = line.substr(line.rfind('/') + 1);
        // park's line comes first, so the tested scene can take park as its parent.
        Files files = {{"data/scenes.cfg", "data/ch1/park\n" + line + "\n"}};
        addScene(files, "data/ch1/park", "park");
        addScene(files, line, base);
        game.mount(files, Packing::Folder);
        auto config = buildConfig(c.build);
        SceneRegistry registry;
        registry.build(nullptr, config.get());
        Scene* s = registry.find(std::string_view(c.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(kinds(*s), c.kinds);
    }
}

TEST(SceneRegistry, APrefixRuleThatNeedsAParentEndsTheSearchWithoutOne) {
    struct Case {
        const char* line;
        const char* name;
        const char* build;
        const char* kinds;
        bool warned;
    };
    // No parent exists in any case. A prefix rule that needs one ends the search: the scene keeps
    // only gameplay and one warning names it. With old-style scenes off, mg_ is not a rule at all,
    // so mg_lock becomes main play with no warning. A main key set earlier still applies, although
    // the warning still comes.
    const Case cases[] = {
        {"data/ch1/zz_attic", "zz_attic", "", "gameplay", true},
        {"data/ch1/zs_shelf", "zs_shelf", "", "gameplay", true},
        {"data/ch1/pz_lock", "pz_lock", "", "gameplay", true},
        {"data/ch1/ho", "ho", "", "gameplay", true},
        {"data/ch1/ho_desk", "ho_desk", "", "gameplay", true},
        {"data/ch1/mg_lock", "mg_lock", "BuildSupportOldStyleScenes=1\n", "gameplay", true},
        // Without old-style scenes "mg_" is no prefix rule at all.
        {"data/ch1/mg_lock", "mg_lock", "", "gameplay main play", false},
        // The earlier steps still count.
        {"data/ch1/zz_hall", "zz_hall", "is_main_scene_zz_hall=1\n", "gameplay main play", true},
        {"data/ch1/hall", "hall", "", "gameplay main play", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + c.build);
        GameFixture game;
        std::string line = c.line;
        std::string base = line.substr(line.rfind('/') + 1);
        Files files = {{"data/scenes.cfg", line + "\n"}};
        addScene(files, line, base);
        game.mount(files, Packing::Folder);
        auto config = buildConfig(c.build);
        testing_support::LogCapture log;
        SceneRegistry registry;
        registry.build(nullptr, config.get());
        Scene* s = registry.find(std::string_view(c.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(kinds(*s), c.kinds);
        // Counts the warning lines for this scene: one when warned, otherwise none.
        EXPECT_EQ(log.count("2 [Scene]: scene " + std::string(c.name) + " "), c.warned ? 1 : 0) << log.all();
    }
}

// Every scene, the interface scene included, starts with isOpened holding the number 0.
TEST(SceneRegistry, IsOpenedStartsAtZero) {
    GameFixture game;
    game.mount({{"data/scenes.cfg", "data/ch1/hall\n"}, {"data/ch1/hall/_hall.scene", "O root\n"}},
               Packing::Folder);
    SceneRegistry registry;
    registry.build(nullptr, nullptr);
    for (size_t i = 0; i < registry.size(); ++i) {
        SCOPED_TRACE(registry.at(i).name->view());
        EXPECT_TRUE(registry.at(i).isOpened.isNumber());
        EXPECT_EQ(registry.at(i).isOpened.number, 0);
    }
}

}  // namespace
