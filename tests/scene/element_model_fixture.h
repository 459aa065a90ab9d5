// A registered game with one scene "room" (and "other"), the element model
// installed, elements made directly and statements run as the room's script.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/element_model.h"
#include "scene/scene_camera.h"
#include "scene/scene_elements.h"
#include "scene/scene_fixture.h"
#include "scene/scene_update.h"
#include "scene/script_module.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/values.h"

namespace scene_test {

// Each test gets a two-scene game mounted as a plain folder, scene scripts built from the build
// text, and the element model installed on the registry and runtime those scripts own.
class ElementModelFixture : public testing::Test {
protected:
    void SetUp() override { load(""); }

    // Registers the game with that build configuration text.
    void load(const std::string& build) {
        // scenes.cfg lists both scene folders. Each description holds only a root line, and the
        // two common interface scripts are empty, so the script build adds nothing of its own.
        Files files = {{"data/scenes.cfg", "data/ch1/room\ndata/ch1/other\n"},
                       {"data/ch1/room/_room.scene", "O root\n"},
                       {"data/ch1/other/_other.scene", "O root\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""}};
        // A fatal assertion here returns from load only, not from the test that called it.
        ASSERT_TRUE(game.mount(files, Packing::Folder));
        config = buildConfig(build);
        // The scripts are built before installElementModel, which needs their registry and
        // runtime.
        scripts = std::make_unique<mengine::SceneScripts>();
        mengine::buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        mengine::installElementModel(registry(), rt());
        // room is required because add, run, var and update fall back to it when no scene is
        // given.
        room = registry().find(std::string_view("room"));
        other = registry().find(std::string_view("other"));
        ASSERT_NE(room, nullptr);
        ASSERT_NE(other, nullptr);
    }

    mengine::SceneRegistry& registry() { return scripts->registry; }
    mengine::ScriptRuntime& rt() { return scripts->rt; }

    // The element goes into the given scene or the room. X and Y are set only when creation
    // succeeded; otherwise null is returned untouched.
    mengine::Element* add(const std::string& name, float x = 0, float y = 0, mengine::Scene* scene = nullptr) {
        mengine::Element* e = mengine::createElement(registry(), scene ? *scene : *room, nullptr,
                                                     mengine::atoms().intern(name), false);
        if (e) {
            e->values[mengine::ValueX] = x;
            e->values[mengine::ValueY] = y;
        }
        return e;
    }

    // Runs statements once as an init block of the scene's script.
    void run(const std::string& statements, mengine::Scene* scene = nullptr) {
        runScript("init {\n" + statements + "\n}\n", scene);
    }
    // Compiles a script text into the scene's script and runs its init blocks.
    void runScript(const std::string& text, mengine::Scene* scene = nullptr) {
        using namespace mengine;
        // Compiled statements land in added. topLevel is swapped to added so that declare and
        // runInitPass see only the new blocks. The saved blocks are then restored, so earlier init
        // blocks are not run again.
        ScriptObject* so = (scene ? scene : room)->script;
        Block added;
        compileSource(rt(), so, atoms().intern("test"), text, nullptr, added, 1);
        attachCameraFunctions(registry(), rt(), *so);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }

    // A `#` variable of the scene's script.
    mengine::Value var(const std::string& name, mengine::Scene* scene = nullptr) {
        using namespace mengine;
        // Only PrefixVariable names are searched. A missing variable gives a default Value.
        Variable* v = rt().findVariable((scene ? scene : room)->script, PrefixVariable, atoms().intern(name));
        return v ? *v->slot : Value();
    }
    double num(const std::string& name, mengine::Scene* scene = nullptr) {
        mengine::Value v = var(name, scene);
        // A missing or non-number variable reads as -999999.0, so it cannot be mistaken for 0.
        return v.isNumber() ? v.number : -999999.0;
    }

    void update(mengine::Scene* scene = nullptr, bool advancing = true) {
        mengine::Scene& s = scene ? *scene : *room;
        // updateRequested carries advancing; with false the element clocks keep their time (see
        // NonAdvancingUpdatesKeepTheClock).
        s.updateRequested = advancing;
        mengine::updateScene(registry(), s, true);
    }

    GameFixture game;
    std::unique_ptr<mengine::MConfigurationAsset> config;
    std::unique_ptr<mengine::SceneScripts> scripts;
    mengine::Scene* room = nullptr;
    mengine::Scene* other = nullptr;
};

}  // namespace scene_test
