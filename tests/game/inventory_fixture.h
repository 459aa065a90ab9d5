// A registered game with the hud, inventory and gui_images scenes, a play
// scene "room" and an item scene "item_key", the element model installed,
// elements made directly and an inventory built over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "game/inventory.h"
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

namespace inventory_test {

using scene_test::Files;

// Unlike the hint fixture, this one has no SetUp: each test calls load, makes its elements with
// add or addItem, and then calls build.
class InventoryFixture : public testing::Test {
protected:
    InventoryFixture() { mengine::setCurrentAssetManager(&assets); }
    ~InventoryFixture() override {
        // The inventory is uninstalled only if load got as far as building scripts, and this
        // happens while the asset manager is still current.
        if (scripts) mengine::uninstallInventory(rt());
        mengine::setCurrentAssetManager(nullptr);
    }

    // Registers the game; extra files (settings, pictures) come first.
    void load(const std::string& build = "", Files extra = {}) {
        Files files = {{"data/scenes.cfg",
                        "data/_interface/hud\ndata/_interface/inventory\ndata/_interface/gui_images\n"
                        "data/ch1/room\ndata/ch1/item_key\n"},
                       {"data/_interface/hud/_hud.scene", "O root\n"},
                       {"data/_interface/inventory/_inventory.scene", "O root\n"},
                       {"data/_interface/gui_images/_gui_images.scene", "O root\n"},
                       {"data/ch1/room/_room.scene", "O root\n"},
                       {"data/ch1/item_key/_item_key.scene", "O root\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""}};
        files.insert(files.end(), extra.begin(), extra.end());
        ASSERT_TRUE(game.mount(files, scene_test::Packing::Folder));
        config = scene_test::buildConfig(build);
        scripts = std::make_unique<mengine::SceneScripts>();
        mengine::buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        mengine::installElementModel(registry(), rt());
        // The room and item_key scenes are looked up by name and kept for tests to pass to add and
        // run.
        room = registry().find(std::string_view("room"));
        itemScene = registry().find(std::string_view("item_key"));
        ASSERT_NE(room, nullptr);
        ASSERT_NE(itemScene, nullptr);
        ASSERT_NE(registry().hud, nullptr);
        ASSERT_NE(registry().inventory, nullptr);
        // Settings are read from the config at load time, so they must be present in the build
        // text or the extra files before build is called.
        inv.settings = mengine::readInventorySettings(config.get());
        // The context treats room as both the play scene and the active scene.
        ctx.play = ctx.active = room;
    }

    // Builds the inventory over the elements made so far.
    void build() {
        // The inventory is created over the registry's current elements and installed into the
        // runtime only after that.
        mengine::createInventory(inv, registry(), &rt());
        mengine::installInventory(inv, rt());
    }

    mengine::SceneRegistry& registry() { return scripts->registry; }
    mengine::ScriptRuntime& rt() { return scripts->rt; }

    mengine::Element* add(const std::string& name, mengine::Scene& scene, mengine::Element* parent = nullptr) {
        // The parent is set only after creation succeeds; when createElement returns null, this
        // helper returns null as well.
        mengine::Element* e = mengine::createElement(registry(), scene, nullptr, mengine::atoms().intern(name), false);
        if (e) e->parent = parent;
        return e;
    }
    mengine::Element* addItem(const std::string& name, mengine::Element* parent = nullptr) {
        // Items are elements of the registry's inventory scene.
        return add(name, *registry().inventory, parent);
    }

    // Compiles a script text into the scene's script (the interface scene
    // by default) and runs its init blocks.
    void runScript(const std::string& text, mengine::Scene* scene = nullptr) {
        using namespace mengine;
        // With no scene given, the script goes into the interface scene; as in the hint fixture,
        // topLevel is swapped for the new block only while it is declared and initialised.
        ScriptObject* so = (scene ? scene : registry().interfaceScene)->script;
        Block added;
        compileSource(rt(), so, atoms().intern("test"), text, nullptr, added, 1);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }
    void run(const std::string& statements, mengine::Scene* scene = nullptr) {
        runScript("init {\n" + statements + "\n}\n", scene);
    }

    mengine::Value global(const std::string& name) {
        using namespace mengine;
        Variable* v = rt().findVariable(rt().global(), PrefixVariable, atoms().intern(name));
        // An empty Value means the global script has no such variable.
        return v ? *v->slot : Value();
    }
    double num(const std::string& name) {
        mengine::Value v = global(name);
        // A missing or non-numeric global reads as -999999, so a numeric expectation fails visibly
        // rather than matching zero.
        return v.isNumber() ? v.number : -999999.0;
    }
    void setGlobal(const std::string& name, double value) {
        using namespace mengine;
        *rt().resolve(rt().global(), PrefixVariable, atoms().intern(name), true).variable->slot =
            Value::makeNumber(value);
    }

    mengine::InventoryItem& item(const std::string& name) {
        mengine::InventoryItem* i = mengine::findItem(inv, name);
        if (!i) {
            ADD_FAILURE() << "no item " << name;
            // When the item is missing, the failure is recorded and a shared static item is
            // returned so the test can go on; any writes to it carry over to later misses.
            static mengine::InventoryItem none;
            return none;
        }
        return *i;
    }
    // Names of a bar's items in slot order, with their slots checked.
    std::string barNames(int bar = 0) {
        std::string out;
        const auto& items = inv.bars[static_cast<size_t>(bar)].items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!out.empty()) out += ' ';
            out += std::string(items[i]->name->view());
            if (items[i]->slot != static_cast<int>(i)) out += "@" + std::to_string(items[i]->slot);
        }
        return out;
    }

    scene_test::GameFixture game;
    mengine::AssetManager assets;
    std::unique_ptr<mengine::MConfigurationAsset> config;
    std::unique_ptr<mengine::SceneScripts> scripts;
    mengine::Scene* room = nullptr;
    mengine::Scene* itemScene = nullptr;
    mengine::Inventory inv;
    mengine::InventoryContext ctx;
};

}  // namespace inventory_test
