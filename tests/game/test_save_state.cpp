// Full saves of the running game: a small game is played a little, saved,
// loaded into a fresh engine and saved again (the same bytes), and damaged
// files leave the running game as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "game/game_services.h"
#include "game/save_profile_state.h"
#include "scene/element_model.h"
#include "scene/scene_elements.h"
#include "scene/scene_fixture.h"
#include "scene/script_module.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/passes.h"
#include "script/values.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// Declares the task, signal and function that play() touches, and init gives #name, #tides,
// #untouched, #target and #list[] their starting values (list entry 1 and member k), so a save has
// only what play changes afterwards to carry.
const char* kShoreScript =
    "task open_door {\n do {\n }\n}\n"
    "on !tide {\n add #tides 1\n}\n"
    "fun later %a %b {\n set #got %a\n}\n"
    "init {\n set #name \"start\"\n set #tides 0\n set #untouched 5\n set #target 0\n"
    " new #list[] []\n set #list[1] 1\n set #list[\"k\"] 2\n}\n";

// One engine run over the same small game: play scene "shore" with a lamp
// and a door, scene "top" with a chest, items "key" and "coin".
struct World {
    // withShell adds a third element, shell, to shore; the skipped-records test saves with it and
    // loads into a World built without it.
    explicit World(const std::string& userFolder, bool withShell = false) {
        // Made current before anything else is built and cleared again only in the destructor,
        // after the scripts are gone.
        setCurrentAssetManager(&assets);
        scene_test::Files files = {
            {"data/scenes.cfg",
             "data/_interface/hud\ndata/_interface/inventory\ndata/_interface/gui_images\n"
             "data/ch1/shore\ndata/ch1/top\n"},
            {"data/_interface/hud/_hud.scene", "O root\n"},
            {"data/_interface/inventory/_inventory.scene", "O root\n"},
            {"data/_interface/gui_images/_gui_images.scene", "O root\n"},
            {"data/_interface/_scripts/common_all.script", ""},
            {"data/_interface/_scripts/common_all_post.script", ""},
            {"data/ch1/shore/_shore.scene", "O root\n"},
            {"data/ch1/top/_top.scene", "O root\n"}};
        EXPECT_TRUE(game.mount(files, scene_test::Packing::Folder));
        config = scene_test::buildConfig("");
        scripts = std::make_unique<SceneScripts>();
        buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        installElementModel(registry(), rt());
        installGameServices(services, *scripts, config.get());
        // Both scenes are marked main, play and gameplay; the pending-save test switches gameplay
        // on shore to decide whether a conditional save is written.
        for (const char* name : {"shore", "top"}) scene(name)->main = scene(name)->play = scene(name)->gameplay = true;
        for (const char* name : {"lamp", "door"}) add(name, "shore");
        if (withShell) add("shell", "shore");
        // The sea's music, made as the scene's sound table would.
        SceneSound* sea = registry().pools.sounds.take();
        // The sound is taken from the registry pool and linked into shore by hand; play() requests
        // it as music and gives it a property, and digest reports it by name.
        sea->name = atoms().intern("m_sea");
        sea->scene = scene("shore");
        sea->music = true;
        scene("shore")->sounds.push_back(sea);
        add("chest", "top");
        for (const char* name : {"key", "coin"}) add(name, "inventory");
        createGameItems(services, *scripts);
        script(kShoreScript, "shore");
        services.flow.playScene = scene("shore");
        services.profiles.settings.userFolder = userFolder;
        // A fixed check value, so the saved bytes depend only on the game state and two Worlds
        // write the same file for the same state.
        services.profiles.checkValueSource = [] { return 777u; };
        // Counts load signals; the tests expect one per loadProfileState call, whether the load
        // succeeds or finds damage.
        services.profiles.emitLoadSignal = [this] { ++loadSignals; };
        // With Anna as the first name and index 1, saves go to Anna.profile in the user folder, as
        // savePath expects.
        services.profiles.names[0] = Value::makeText(atoms().intern("Anna"));
        services.profiles.index = Value::makeNumber(1);
        markGameStarted(*scripts);
    }
    ~World() {
        // The scripts are destroyed explicitly while the asset manager is still current; only then
        // is it cleared.
        scripts.reset();
        setCurrentAssetManager(nullptr);
    }

    SceneRegistry& registry() { return scripts->registry; }
    ScriptRuntime& rt() { return scripts->rt; }
    Scene* scene(const std::string& name) { return registry().find(std::string_view(name)); }
    Element* add(const std::string& name, const std::string& sceneName) {
        return createElement(registry(), *scene(sceneName), nullptr, atoms().intern(name), false);
    }
    Element* element(const std::string& name, const std::string& sceneName = "shore") {
        // Looks the element up through the scene script's element variable; null when no such
        // variable exists, as for shell in a World built without it.
        Variable* v = rt().findVariable(scene(sceneName)->script, PrefixElement, atoms().intern(name));
        return v ? elementOf(*v->slot) : nullptr;
    }
    // Compiles text into its own block and swaps it in as the top level just for declare and
    // runInitPass, so only the new code is declared and its init runs; the scene's own top level
    // is restored afterwards.
    void script(const std::string& text, const std::string& sceneName) {
        ScriptObject* so = scene(sceneName)->script;
        Block added;
        compileSource(rt(), so, atoms().intern("test"), text, nullptr, added, 1);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }
    // Wrapping statements in init makes them run once, straight away.
    void run(const std::string& statements, const std::string& sceneName = "shore") {
        script("init {\n" + statements + "\n}\n", sceneName);
    }
    // An empty Value when the variable is missing; text() turns anything that isn't text into ?.
    Value var(const std::string& name, const std::string& sceneName = "shore") {
        Variable* v = rt().findVariable(scene(sceneName)->script, PrefixVariable, atoms().intern(name));
        return v ? *v->slot : Value();
    }
    std::string text(const std::string& name) {
        Value v = var(name);
        return v.isText() ? std::string(v.atom->view()) : std::string("?");
    }
    Task* task(const std::string& name) {
        Variable* v = rt().findVariable(scene("shore")->script, PrefixTask, atoms().intern(name));
        return v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
    }
    SignalRecord* signal(const std::string& name) {
        Variable* v = rt().findVariable(scene("shore")->script, PrefixSignal, atoms().intern(name));
        return v ? objectOfKind<SignalRecord>(*v->slot, KindSignal) : nullptr;
    }
    InventoryItem& item(const std::string& name) { return *findItem(services.inventory, name); }

    // What a player can see of the live state, for comparing.
    std::string digest() {
        // Joins the parts with | and ; so a difference in any of them changes the string; every
        // part reads live state, not saved records.
        std::string out = text("name") + "|";
        for (const char* name : {"lamp", "door"}) {
            Element* e = element(name);
            out += std::to_string(e->alpha) + "," + std::to_string(e->visible()) + "," +
                   std::to_string(e->active()) + "," + std::to_string(e->hasScale ? e->scale[0] : 0) + ";";
        }
        // tries prints as none until play sets it, so the digest tells a played run from a fresh
        // one.
        const Value* tries = task("open_door")->variables.find(atoms().intern("tries"));
        out += std::to_string(task("open_door")->state) + "," + (tries ? printValue(rt(), *tries) : "none") + "|" + std::to_string(signal("tide")->scheduled) + "|" +
               std::to_string(scene("shore")->script->deferredCalls.size()) + "|" +
               std::to_string(item("key").count) + "," + std::to_string(services.inventory.bars[0].items.size());
        const SoundControl& c = services.sound;
        // A pending music request wins over the playing music, so music that was asked for but has
        // not started still shows.
        const SceneSound* music = c.hasRequest ? c.requested : c.music;
        out += "|" + std::string(music ? music->name->view() : "none");
        Element* target = elementOf(var("target"));
        out += "|" + std::string(target ? target->name->view() : "none");
        // Prints the array as a whole, then its count, each entry, and the members k and m when
        // present.
        out += "|" + printValue(rt(), var("list[]"));
        Variable* list = rt().findVariable(scene("shore")->script, PrefixVariable, atoms().intern("list[]"));
        if (ArrayRecord* a = list ? objectOfKind<ArrayRecord>(*list->slot, KindArray) : nullptr) {
            out += std::to_string(a->count());
            for (int32_t i = 0; i < a->count(); ++i) out += "," + printValue(rt(), a->at(i));
            for (const char* key : {"k", "m"})
                if (const Value* v = a->members.find(atoms().intern(key))) out += std::string(",") + key + "=" + printValue(rt(), *v);
        }
        // Item slot 2 and shore's zoom slot, both pointed at top by play().
        const Scene* inItemSlot = services.flow.itemSlots[2].current;
        const Scene* inZoomSlot = zoomSlotOf(services.flow, *scene("shore"))->current;
        out += "|" + std::string(inItemSlot ? inItemSlot->name->view() : "none") + "," +
               std::string(inZoomSlot ? inZoomSlot->name->view() : "none");
        return out;
    }

    scene_test::GameFixture game;
    AssetManager assets;
    std::unique_ptr<MConfigurationAsset> config;
    GameServices services;  // outlives the scripts, which point into it
    std::unique_ptr<SceneScripts> scripts;
    int loadSignals = 0;
};

// Plays a little: element changes, variables, a task, a signal, a deferred
// call and an item.
void play(World& w) {
    // Each statement changes something that digest or the checks read back: #name, lamp's alpha,
    // scale and a new glow property, door's visibility, the task and its tries, a tide signal due
    // in 1.5 seconds, a deferred call to later with 5 and x, and new list entries and members.
    w.run("set #name \"changed\"\nset $lamp.alpha 0.5\nset $lamp.scale 2\nset $lamp.glow 0.25\n"
          "hide $door\nenable @open_door\nsignal !tide 1.5\ncall_fx 2 later 5 \"x\"\n"
          "set #list[3] \"three\"\nset #list[\"k\"] 9\nset #list[\"m\"] 4\nset @open_door.tries 2\n");
    // Moves one key into the inventory bar; the saved record then lists key as its only bar item.
    changeItem(w.services.inventory, w.item("key"), 1, 0, -1);
    w.item("coin").properties.getOrCreate(atoms().intern("shiny")) = Value::makeNumber(1);
    SceneSound* sea = w.scene("shore")->sounds.at(0);
    // A music request for the sea with no fade; the digest sees it through the pending request.
    requestMusic(w.services.sound, makeObjectValue(KindSound, sea), 0);
    sea->properties.getOrCreate(atoms().intern("swell")) = Value::makeNumber(3);
    w.run("set #target $door");
    // Scenes shown in the slots, as if opened there.
    w.services.flow.itemSlots[2].current = w.scene("top");
    // Set directly, without a scene change, so only the slot pointers differ from a fresh World.
    zoomSlotOf(w.services.flow, *w.scene("shore"))->current = w.scene("top");
}

// The file a save for profile Anna writes in the temporary user folder.
std::string savePath(const testing_support::TempDir& dir) { return dir.path() + "/Anna.profile"; }

}  // namespace

// The first World is destroyed before the fresh one is built, so the load shares nothing with it
// but the file. The digest, properties, signal, deferred call and a second save must all match the
// first.
TEST(SaveState, RoundTripInAFreshEngineGivesTheSameBytes) {
    testing_support::TempDir dir;
    std::string first, played;
    {
        World w(dir.path());
        play(w);
        played = w.digest();
        ASSERT_TRUE(saveProfileState(w.services, *w.scripts));
        // A successful save sets the profile version to 118.
        EXPECT_EQ(numberOr0(w.services.profiles.version), 118);
        first = testing_support::readFile(savePath(dir));
    }
    SavedProfile staged;
    std::string why;
    ASSERT_EQ(decodeProfileSave(first, staged, false, why), kLoadOk) << why;
    ASSERT_TRUE(staged.full);
    // Only what play changed is in the file.
    const SavedScene* shore = nullptr;
    // These counts tie the file to play(): two of shore's elements, three variables, one changed
    // list entry, the two changed members, one task, one signal, one deferred call and key in the
    // bar.
    for (const SavedScene& s : staged.game.scenes)
        if (s.name == "shore") shore = &s;
    ASSERT_NE(shore, nullptr);
    EXPECT_EQ(shore->elements.size(), 2u);
    ASSERT_EQ(shore->script.variables.size(), 3u);  // #untouched and #tides are left out
    EXPECT_EQ(shore->script.variables[0].name, "name");
    EXPECT_EQ(shore->script.variables[1].name, "target");
    EXPECT_EQ(shore->script.variables[2].name, "list[]");
    EXPECT_EQ(shore->script.variables[2].contents.entries.size(), 1u);  // only the third entry changed
    ASSERT_EQ(shore->script.memberMaps.size(), 1u);
    EXPECT_EQ(shore->script.memberMaps[0].members.size(), 2u);  // k and m changed
    EXPECT_EQ(shore->script.tasks.size(), 1u);
    EXPECT_EQ(shore->script.signals.size(), 1u);
    EXPECT_EQ(shore->script.deferredCalls.size(), 1u);
    ASSERT_EQ(staged.game.barItems.size(), 1u);
    EXPECT_EQ(staged.game.barItems[0], "key");

    World fresh(dir.path());
    std::string before = fresh.digest();
    // The fresh digest must differ from the played one; otherwise the load below would prove
    // nothing.
    EXPECT_NE(before, played);
    // A good load applies the state, reports loadResult 0 and emits exactly one load signal.
    EXPECT_EQ(loadProfileState(fresh.services, *fresh.scripts), kLoadOk);
    EXPECT_EQ(numberOr0(fresh.services.profiles.loadResult), 0);
    EXPECT_EQ(fresh.loadSignals, 1);
    EXPECT_EQ(fresh.digest(), played);
    Element* lamp = fresh.element("lamp");
    const Value* glow = lamp->property(atoms().intern("glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_DOUBLE_EQ(numberOr0(*glow), 0.25);
    EXPECT_TRUE(fresh.signal("tide")->scheduled);
    // The due time comes straight from the saved record.
    EXPECT_EQ(fresh.signal("tide")->dueTime, shore->script.signals[0].due);
    const DeferredCall& call = fresh.scene("shore")->script->deferredCalls.at(0);
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(numberOr0(call.args[0]), 5);
    EXPECT_DOUBLE_EQ(numberOr0(*fresh.item("coin").properties.find(atoms().intern("shiny"))), 1);

    EXPECT_DOUBLE_EQ(numberOr0(*fresh.scene("shore")->sounds[0]->properties.find(atoms().intern("swell"))), 3);

    // Saving the loaded state must give the first file's bytes exactly, so load and save lose
    // nothing between them.
    ASSERT_TRUE(saveProfileState(fresh.services, *fresh.scripts));
    EXPECT_EQ(testing_support::readFile(savePath(dir)), first);
}

// Only the saving World has shell. The fresh World must skip both its element record and the
// #target reference to it, log each with the file name, and still load everything else.
TEST(SaveState, RecordsOfThingsTheGameNoLongerHasAreSkipped) {
    testing_support::TempDir dir;
    std::string played;
    {
        World w(dir.path(), true);
        play(w);
        w.run("hide $shell\nset #target $shell");
        played = w.digest();
        ASSERT_TRUE(saveProfileState(w.services, *w.scripts));
    }
    World fresh(dir.path(), false);
    testing_support::LogCapture log;
    EXPECT_EQ(loadProfileState(fresh.services, *fresh.scripts), kLoadOk);
    // Each is named in the report: the element's record and the reference.
    EXPECT_TRUE(log.contains("element shore:shell no longer exists")) << log.all();
    EXPECT_TRUE(log.contains("reference shore:shell no longer exists")) << log.all();
    EXPECT_TRUE(log.contains("Anna.profile")) << log.all();
    // Everything else arrived; the reference to the missing shell is empty.
    std::string expected = played;
    // The digest shows #target's element name between bars; 7 is the length of |shell|, replaced
    // by |none|.
    expected.replace(expected.find("|shell|"), 7, "|none|");
    EXPECT_EQ(fresh.digest(), expected);
}

// Hiding then showing lamp leaves it unchanged, so only door is captured; applying the same state
// twice must return 0 both times and leave door hidden.
TEST(SaveState, ShownAndHiddenAgainIsNotWrittenAndVisibilityIsNoToggle) {
    testing_support::TempDir dir;
    World w(dir.path());
    w.run("hide $lamp\nshow $lamp\nhide $door");
    SavedGameState state;
    captureGameState(w.services, *w.scripts, state);
    const SavedScene& shore = *std::find_if(state.scenes.begin(), state.scenes.end(),
                                            [](const SavedScene& s) { return s.name == "shore"; });
    ASSERT_EQ(shore.elements.size(), 1u);
    EXPECT_EQ(shore.elements[0].name, "door");
    EXPECT_FALSE(w.element("lamp")->flags & kElementChanged);
    // Applied twice, the door stays hidden: the mask bit is against the
    // loaded state, not a toggle of the present one.
    EXPECT_EQ(applyGameState(w.services, *w.scripts, state, "test"), 0);
    EXPECT_EQ(applyGameState(w.services, *w.scripts, state, "test"), 0);
    EXPECT_FALSE(w.element("door")->visible());
    EXPECT_TRUE(w.element("lamp")->visible());
}

// One World saves a good file; cut and flipped copies are then written over it and loaded into
// another. Each must fail as damage, emit a load signal, leave the version empty and the digest
// untouched, and leave a .bad file beside the save.
TEST(SaveState, DamagedFilesLeaveTheLiveStateUnchanged) {
    testing_support::TempDir dir;
    std::string good;
    {
        World w(dir.path());
        play(w);
        ASSERT_TRUE(saveProfileState(w.services, *w.scripts));
        good = testing_support::readFile(savePath(dir));
    }
    World w(dir.path());
    const std::string untouched = w.digest();
    // Cuts and flipped bytes across the header and both sections.
    std::vector<std::string> damaged;
    // Cuts at 3 and 20 end inside the first 24 bytes, the others at the middle and one byte short
    // of the end.
    for (size_t cut : {size_t{3}, size_t{20}, good.size() / 2, good.size() - 1}) damaged.push_back(good.substr(0, cut));
    for (size_t at : {size_t{2}, size_t{9}, size_t{30}, good.size() / 3, good.size() / 2, good.size() - 2}) {
        std::string flipped = good;
        // XOR with 0x10 flips a single bit of each chosen byte.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        damaged.push_back(flipped);
    }
    int signals = 0;
    for (const std::string& bytes : damaged) {
        testing_support::writeFile(savePath(dir), bytes);
        EXPECT_EQ(loadProfileState(w.services, *w.scripts), kLoadDamaged);
        EXPECT_EQ(w.loadSignals, ++signals);
        EXPECT_TRUE(w.services.profiles.version.isEmpty());
        EXPECT_EQ(w.digest(), untouched);
        EXPECT_TRUE(testing_support::fileExists(savePath(dir) + ".bad"));
    }
    // No file: -1, nothing applied.
    std::filesystem::remove(savePath(dir));
    EXPECT_EQ(loadProfileState(w.services, *w.scripts), kLoadMissing);
    EXPECT_EQ(w.digest(), untouched);
}

// Each case sets pendingSave and waiting, calls pendingSaveAtStop, and checks that the request is
// cleared and whether a file was written. Mode 2 writes regardless, mode 1 writes only with
// ingameSaves on and a gameplay play scene, and mode 0 writes nothing.
TEST(SaveState, PendingSavesAtTheEndOfTheRun) {
    testing_support::TempDir dir;
    World w(dir.path());
    struct Case {
        int mode;
        bool gameplay;
        bool written;
    } cases[] = {
        {2, false, true},   // a new-profile save always
        {1, true, false},   // conditional: in-game saves are off in this game
        {0, true, false},
    };
    for (const Case& c : cases) {
        // Removing the file first means each case sees only its own save.
        std::filesystem::remove(savePath(dir));
        w.scene("shore")->gameplay = c.gameplay;
        w.services.flow.pendingSave = c.mode;
        w.services.flow.waiting = true;  // waiting does not keep it back at the end
        pendingSaveAtStop(w.services.flow);
        EXPECT_EQ(w.services.flow.pendingSave, 0);
        EXPECT_EQ(testing_support::fileExists(savePath(dir)), c.written) << c.mode;
    }
    // With ingameSaves on and shore a gameplay scene, the conditional save now writes the file.
    w.services.flow.ingameSaves = true;
    w.scene("shore")->gameplay = true;
    w.services.flow.pendingSave = 1;
    pendingSaveAtStop(w.services.flow);
    EXPECT_TRUE(testing_support::fileExists(savePath(dir)));
}

// With the global ?reset_state set to 1, the load still reads and checks the file, sets the
// version and emits the signal, but applies nothing, so the digest stays as it was.
TEST(SaveState, WithResetStateTheFileIsOnlyChecked) {
    testing_support::TempDir dir;
    {
        World w(dir.path());
        play(w);
        ASSERT_TRUE(saveProfileState(w.services, *w.scripts));
    }
    World fresh(dir.path());
    const std::string untouched = fresh.digest();
    *fresh.rt().resolve(fresh.rt().global(), PrefixVariable, atoms().intern("?reset_state"), true).variable->slot =
        Value::makeNumber(1);
    EXPECT_EQ(loadProfileState(fresh.services, *fresh.scripts), kLoadOk);
    EXPECT_EQ(numberOr0(fresh.services.profiles.version), 118);
    EXPECT_EQ(fresh.digest(), untouched);
    EXPECT_EQ(fresh.loadSignals, 1);
}
