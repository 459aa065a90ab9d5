// Compiling and linking the scripts of every registered scene: the order of
// the common scripts, each scene's own script from its own folder, the
// loading scene first, the pacing and the engine variables at link time.
#include <gtest/gtest.h>

#include "scene/scene_fixture.h"
#include "scene/script_module.h"
#include "script/sources.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Writes the description and, only when script text is given, "_<base>.script" beside it; an empty
// text leaves the scene without a script of its own.
void addScene(Files& files, const std::string& folder, const std::string& base, const std::string& script) {
    files.push_back({folder + "/_" + base + ".scene", "O root\n"});
    if (!script.empty()) files.push_back({folder + "/_" + base + ".script", script});
}

// A script whose init block writes a line to the log file of the test.
std::string logLine(const std::string& text) { return "init {\n flog \"out.log\" " + text + "\n}\n"; }

// load() must run before out(), because out() reads the log that the scripts' init blocks write.
class SceneScriptsTest : public testing::Test {
protected:
    // Mounts the files, registers, compiles and links.
    bool load(const Files& files, Packing packing = Packing::Folder, const std::string& build = "") {
        if (!game.mount(files, packing)) return false;
        config = buildConfig(build);
        buildSceneScripts(scripts, config.get(), nullptr, nullptr);
        // Set before compiling, so that flog "out.log" writes into the temp dir, where out() reads
        // it.
        scripts.rt.engine.userFolder = user.path();
        size_t cursor = 0;
        // The pause predicate never asks to stop, and the step is repeated with the same cursor
        // until it reports that every scene is compiled.
        while (!compileSceneScriptsStep(scripts, cursor, [] { return false; })) {
        }
        // Linking comes only after all compiling. By the end of load the init blocks have run, so
        // the output can be checked.
        linkSceneScripts(scripts);
        return true;
    }
    std::string out() { return testing_support::readFile(user / "out.log"); }

    GameFixture game;
    testing_support::TempDir user;
    std::unique_ptr<MConfigurationAsset> config;
    SceneScripts scripts;
};

// Scripts shared by every scene: common_all runs before the scene's own script and common_all_post
// after it, and each logs the scene's name.
Files commonScripts() {
    return {{"data/_interface/_scripts/common_all.script", logLine("\"common \" #Scene_name")},
            {"data/_interface/_scripts/common_all_post.script", logLine("\"post \" #Scene_name")}};
}

class SceneScriptsPacked : public SceneScriptsTest, public testing::WithParamInterface<Packing> {};

TEST_P(SceneScriptsPacked, CommonScriptsAroundEachOwnScriptLoadingSceneFirst) {
    Files files = commonScripts();
    files.push_back({"data/scenes.cfg", "data/ch1/pier\ndata/_interface/loading_se\ndata/ch1/bare\n"});
    addScene(files, "data/_interface", "game", logLine("\"own game \" #WIN"));
    addScene(files, "data/ch1/pier", "pier", logLine("\"own \" #Scene_name"));
    addScene(files, "data/_interface/loading_se", "loading_se", logLine("\"own \" #Scene_name"));
    addScene(files, "data/ch1/bare", "bare", "");
    testing_support::LogCapture log;
    if (!load(files, GetParam())) GTEST_SKIP() << "zip not installed";
    // The loading scene's own script runs first and alone, without the common pair. Then each
    // other scene, in registry order, runs common, own and post; bare has no own script, so only
    // the pair runs for it. The game scene's own script is data/_interface/_game.script.
    EXPECT_EQ(out(),
              "own loading_se\r\n"
              "common game\r\nown game 1\r\npost game\r\n"
              "common pier\r\nown pier\r\npost pier\r\n"
              "common bare\r\npost bare\r\n");
    // Nothing containing "Script" may be logged, so no script is reported missing.
    EXPECT_FALSE(log.contains("Script")) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Packings, SceneScriptsPacked, testing::Values(Packing::Folder, Packing::Pak), packingName);

TEST_F(SceneScriptsTest, EachSceneKeepsItsOwnScript) {
    Files files = {{"data/scenes.cfg",
                    "data/ch1/park\ndata/ch1/park~night\ndata/ch1/a.b\ndata/ch1/b\ndata/ch1/park/ho\n"
                    "data/ch2/cave\ndata/ch2/cave/ho\ndata/ch2/helpers\ndata/ch2/user\n"},
                   {"data/_interface/_scripts/common_all.script", ""},
                   {"data/_interface/_scripts/common_all_post.script", ""},
                   // A library script that one scene shares its name with.
                   {"data/_interface/_scripts/helpers.script", logLine("\"library for \" #Scene_name")}};
    addScene(files, "data/ch1/park", "park", logLine("\"park day\""));
    addScene(files, "data/ch1/park~night", "park~night", logLine("\"park night\""));
    addScene(files, "data/ch1/a.b", "b", logLine("\"dotted a.b\""));
    addScene(files, "data/ch1/b", "b", logLine("\"plain b\""));
    addScene(files, "data/ch1/park/ho", "ho", logLine("\"ho of park\""));
    addScene(files, "data/ch2/cave", "cave", "");
    addScene(files, "data/ch2/cave/ho", "ho", logLine("\"ho of cave\""));
    addScene(files, "data/ch2/helpers", "helpers", logLine("\"scene helpers\""));
    addScene(files, "data/ch2/user", "user",
             "include helpers\n" + logLine("\"first park \" +park.Scene_path \" \" +park.Scene_base_name"));
    // The description of a.b is named after the line's last component.
    files.push_back({"data/ch1/a.b/_a.b.scene", "O root\n"});
    testing_support::LogCapture log;
    load(files);
    // Each scene runs the script in its own folder even when names clash: park~night is also named
    // park, a.b and data/ch1/b both use the base name b, and two folders are named ho. In user,
    // "include helpers" loads the library script rather than the helpers scene, and
    // park.Scene_path resolves to the first park.
    EXPECT_EQ(out(),
              "park day\r\npark night\r\ndotted a.b\r\nplain b\r\nho of park\r\nho of cave\r\n"
              "scene helpers\r\nlibrary for user\r\nfirst park data/ch1/park park\r\n");
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
    // The second park keeps its own script object; lookups find the first.
    Scene* park = scripts.registry.find(std::string_view("park"));
    ASSERT_NE(park, nullptr);
    EXPECT_EQ(park->folder->view(), "data/ch1/park");
    // The host maps the shared name park to the first park's script object.
    EXPECT_EQ(scripts.rt.host.findScene(park->name), park->script);
}

TEST_F(SceneScriptsTest, MissingCommonScriptsAreReported) {
    Files files = {{"data/scenes.cfg", "data/ch1/pier\n"}};
    addScene(files, "data/ch1/pier", "pier", logLine("\"pier\""));
    testing_support::LogCapture log;
    load(files);
    EXPECT_EQ(out(), "pier\r\n");
    // Once per scene and script: the interface scene and pier.
    EXPECT_EQ(log.count("script 'common_all' does not exist!"), 2) << log.all();
    EXPECT_EQ(log.count("script 'common_all_post' does not exist!"), 2) << log.all();
}

TEST_F(SceneScriptsTest, ScenesAreScriptReferencesOfTheInterfaceScene) {
    Files files = commonScripts();
    // With the common scripts emptied, the output holds only each scene's own lines.
    files[0].second = "";
    files[1].second = "";
    files.push_back({"data/scenes.cfg", "data/ch1/pier\ndata/ch1/park\ndata/ch1/park/ho\n"});
    // pier has no parent, so #Parent_scene is empty; it reads park_ho's Is_ho_scene by name.
    addScene(files, "data/ch1/pier", "pier", logLine("\"parent \" #Parent_scene \" ho \" +park_ho.Is_ho_scene"));
    addScene(files, "data/ch1/park", "park", "");
    addScene(files, "data/ch1/park/ho", "ho", logLine("\"parent \" #Parent_scene \" base \" #Scene_base_name"));
    load(files);
    // pier has no parent; park_ho is reached by name from another scene.
    EXPECT_EQ(out(), "parent  ho 1\r\nparent +park base ho\r\n");
}

TEST_F(SceneScriptsTest, CompilingIsPacedElevenScenesAFrame) {
    Files files = commonScripts();
    std::string cfg = "data/_interface/loading_se\n";
    addScene(files, "data/_interface/loading_se", "loading_se", "");
    // The interface scene and 24 more: 25 besides the loading scene.
    for (int i = 0; i < 24; ++i) {
        std::string name = "s" + std::to_string(i);
        cfg += "data/ch1/" + name + "\n";
        addScene(files, "data/ch1/" + name, name, "");
    }
    files.push_back({"data/scenes.cfg", cfg});
    game.mount(files, Packing::Folder);
    buildSceneScripts(scripts, nullptr, nullptr, nullptr);
    ASSERT_EQ(scripts.registry.size(), 26u);
    size_t cursor = 0;
    int counted = 0;
    std::vector<int> perCall;
    bool done = false;
    while (!done && perCall.size() < 10) {
        int before = counted;
        // The predicate returns true on its 11th call within a step, which asks the step to pause.
        // The 25 scenes besides the loading scene therefore split into 11, 11 and 3, and the cap
        // of 10 calls ends a loop that never finishes.
        done = compileSceneScriptsStep(scripts, cursor, [&] { return ++counted - before > 10; });
        perCall.push_back(counted - before);
    }
    EXPECT_EQ(perCall, (std::vector<int>{11, 11, 3}));
    // The loading scene's script is compiled as well, although the predicate never counted it.
    EXPECT_TRUE(scripts.registry.loading->script->compiled);
}

}  // namespace
