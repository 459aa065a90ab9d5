// A registered game for the hint search and the found-object flights: the
// hud, inventory and gui_images scenes, play scenes "shore", "lighthouse"
// and "top", a zoom zone "zz_chest", a puzzle "pz_gears" and an item scene
// "item_key", with every gameplay service installed. Elements are made
// directly and scripts compiled into the scenes; the play scene is set by
// hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "game/game_services.h"
#include "scene/element_model.h"
#include "scene/scene_camera.h"
#include "scene/scene_elements.h"
#include "scene/scene_fixture.h"
#include "scene/script_module.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/passes.h"
#include "script/values.h"

namespace hint_test {

using scene_test::Files;

// Hint tests get a fixture whose SetUp calls load with an empty build string, so every test starts
// with all nine scenes registered, the flags below set and the game services installed; after
// that, tests add elements, compile scripts and choose the play scene themselves.
class HintFixture : public testing::Test {
protected:
    // The asset manager is made current before any load, so config building and scene registration
    // run against this fixture's own manager.
    HintFixture() { mengine::setCurrentAssetManager(&assets); }
    // The scripts are released while the asset manager is still current, and only then is the
    // current manager cleared.
    ~HintFixture() override {
        scripts.reset();
        mengine::setCurrentAssetManager(nullptr);
    }

    void SetUp() override { load(""); }

    // The defaults are a scenes.cfg that lists nine scene folders, a one-root scene file for each
    // interface scene and two empty common scripts; any extra files are appended after these
    // defaults.
    void load(const std::string& build, Files extra = {}) {
        Files files = {{"data/scenes.cfg",
                        "data/_interface/hud\ndata/_interface/inventory\ndata/_interface/gui_images\n"
                        "data/ch1/shore\ndata/ch1/lighthouse\ndata/ch1/top\ndata/ch1/zz_chest\n"
                        "data/ch1/pz_gears\ndata/ch1/item_key\n"},
                       {"data/_interface/hud/_hud.scene", "O root\n"},
                       {"data/_interface/inventory/_inventory.scene", "O root\n"},
                       {"data/_interface/gui_images/_gui_images.scene", "O root\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""}};
        // Each play, zoom, puzzle and item scene gets the path data/ch1/<name>/_<name>.scene; for
        // "top" this is data/ch1/top/_top.scene.
        for (const char* name : {"shore", "lighthouse", "top", "zz_chest", "pz_gears", "item_key"})
            files.push_back({std::string("data/ch1/") + name + "/_" + name + ".scene", "O root\n"});
        files.insert(files.end(), extra.begin(), extra.end());
        // A fatal assertion inside this helper returns only from load, not from the test, so a
        // test that calls load again must check for failure itself.
        ASSERT_TRUE(game.mount(files, scene_test::Packing::Folder));
        config = scene_test::buildConfig(build);
        scripts = std::make_unique<mengine::SceneScripts>();
        mengine::buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        // The element model is installed before the game services, and both are installed over the
        // freshly built scripts and the config that stays owned by this fixture.
        mengine::installElementModel(registry(), rt());
        mengine::installGameServices(services, *scripts, config.get());
        // Only these three scenes are marked main, play and gameplay; zz_chest is marked zoom,
        // pz_gears puzzle, and item_key item without gameplay, so the hint tests can tell the
        // kinds of scene apart.
        for (const char* name : {"shore", "lighthouse", "top"}) {
            mengine::Scene* s = scene(name);
            ASSERT_NE(s, nullptr) << name;
            s->main = s->play = s->gameplay = true;
        }
        scene("zz_chest")->zoom = scene("zz_chest")->gameplay = true;
        scene("pz_gears")->puzzle = scene("pz_gears")->gameplay = true;
        scene("item_key")->item = true;
        ASSERT_NE(registry().hud, nullptr);
    }

    mengine::SceneRegistry& registry() { return scripts->registry; }
    mengine::ScriptRuntime& rt() { return scripts->rt; }
    // Returns null for an unknown name; add, script and play dereference the result without
    // checking it.
    mengine::Scene* scene(const std::string& name) { return registry().find(std::string_view(name)); }

    mengine::Element* add(const std::string& name, const std::string& sceneName) {
        return mengine::createElement(registry(), *scene(sceneName), nullptr, mengine::atoms().intern(name), false);
    }

    // Compiles a script text into the scene's script and runs its init blocks.
    void script(const std::string& text, const std::string& sceneName = "") {
        using namespace mengine;
        // An empty scene name selects the interface scene's script.
        ScriptObject* so = sceneName.empty() ? registry().interfaceScene->script : scene(sceneName)->script;
        // The text is compiled into a separate block, and topLevel points at that block only while
        // declare and the init pass run, so earlier top-level code does not run a second time; the
        // saved block is then restored.
        Block added;
        compileSource(rt(), so, atoms().intern("test"), text, nullptr, added, 1);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }

    void run(const std::string& statements, const std::string& sceneName = "") {
        // The statements are wrapped in an init block so that runInitPass executes them at once.
        script("init {\n" + statements + "\n}\n", sceneName);
    }

    mengine::Task* task(const std::string& name, const std::string& sceneName) {
        using namespace mengine;
        Variable* v = rt().findVariable(scene(sceneName)->script, PrefixTask, atoms().intern(name));
        // Returns null when the scene's script has no task variable of that name.
        return v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
    }

    // The play scene (and with it the active scene).
    void play(const std::string& name) {
        // The play scene is set first, then the hint service learns of the switch, and only then
        // is the active scene recomputed from the updated flow.
        services.flow.playScene = scene(name);
        mengine::hintPlaySceneSwitched(services.hints, *scene(name));
        mengine::recomputeActiveScene(services.flow);
    }

    static std::string nameOf(const mengine::Value& v) {
        auto* t = mengine::objectOfKind<mengine::Task>(v, mengine::KindTask);
        // An empty string means no task object came back, or the task has no name.
        return t && t->name ? std::string(t->name->view()) : std::string();
    }
    // Both helpers return the name of the task the hint service picks; an empty string when it
    // picks none.
    std::string hint() { return nameOf(mengine::requestHint(services.hints)); }
    std::string glitter() { return nameOf(mengine::requestHintGlitter(services.hints)); }

    scene_test::GameFixture game;
    mengine::AssetManager assets;
    std::unique_ptr<mengine::MConfigurationAsset> config;
    mengine::GameServices services;  // outlives the scripts, which point into it
    std::unique_ptr<mengine::SceneScripts> scripts;
};

}  // namespace hint_test
