// The game flow tick by tick: the first scene, transitions with their
// signals, progress, waiting and camera zoom, overlay slots with their
// roles, and which scripts run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/assets/config.h"
#include "game/game_flow.h"
#include "scene/animation.h"
#include "scene/scene_camera.h"
#include "scene/scene_elements.h"
#include "scene/scene_fixture.h"
#include "scene/scene_loading.h"
#include "scene/script_module.h"
#include "script/compiler.h"
#include "script/declarations.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/values.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Every scene counts its signals and the ticks its script ran.
const char* kSignalCounters =
    "on !open {\n add #opens 1\n}\non !opened {\n add #openeds 1\n}\n"
    "on !close {\n add #closes 1\n}\non !closed {\n add #closeds 1\n}\n"
    "always {\n add #runs 1\n}\n"
    "init {\n set #opens 0\n set #openeds 0\n set #closes 0\n set #closeds 0\n set #runs 0\n}\n";

class GameFlowTest : public testing::Test {
protected:
    void SetUp() override { load({}, ""); }

    void load(const Files& extra, const std::string& build) {
        Files files = {{"data/scenes.cfg",
                        "data/startup\ndata/ch1/room\ndata/ch1/room/zz_box\ndata/ch1/other\n"
                        "data/_interface/menu\ndata/_interface/hud\n"},
                       {"data/_interface/_scripts/common_all.script", ""},
                       {"data/_interface/_scripts/common_all_post.script", ""}};
        for (const char* folder : {"data/startup/_startup", "data/ch1/room/_room", "data/ch1/room/zz_box/_zz_box",
                                   "data/ch1/other/_other", "data/_interface/menu/_menu", "data/_interface/hud/_hud"}) {
            files.push_back({std::string(folder) + ".scene", "O root\n"});
            files.push_back({std::string(folder) + ".script", kSignalCounters});
        }
        for (const auto& f : extra) files.push_back(f);
        ASSERT_TRUE(game.mount(files, Packing::Folder));
        config = buildConfig(build);
        scripts = std::make_unique<SceneScripts>();
        buildSceneScripts(*scripts, config.get(), nullptr, nullptr);
        installGameFlow(flow, registry(), rt());
        size_t cursor = 0;
        prepareScenesStep(registry(), cursor, nullptr);
        cursor = 0;
        readyScenesStep(registry(), cursor, nullptr);
        cursor = 0;
        compileSceneScriptsStep(*scripts, cursor, nullptr);
        linkSceneScripts(*scripts);
        for (const char* name : {"startup", "room", "zz_box", "other", "menu", "hud"}) {
            Scene* s = registry().find(std::string_view(name));
            ASSERT_NE(s, nullptr) << name;
        }
    }

    SceneRegistry& registry() { return scripts->registry; }
    ScriptRuntime& rt() { return scripts->rt; }
    Scene* scene(const char* name) { return registry().find(std::string_view(name)); }

    // The first goto of game start, then ticks until the start scene is in.
    void start() {
        gotoScene(flow, nullptr, nullptr, 0);
        tick();
        ASSERT_EQ(flow.playScene, scene("startup"));
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++ticks;
            runGameTick(flow, false, false, 0, 0);
        }
    }
    // Runs statements once in the scene's script (as an init block).
    void run(const std::string& statements, Scene* in) {
        ScriptObject* so = in->script;
        Block added;
        compileSource(rt(), so, atoms().intern("test"), "init {\n" + statements + "\n}\n", nullptr, added, 1);
        Block saved = so->topLevel;
        so->topLevel = added;
        declare(rt(), so);
        runInitPass(rt(), so);
        so->topLevel = saved;
    }
    double num(const char* name, Scene* in) {
        Variable* v = rt().findVariable(in->script, PrefixVariable, atoms().intern(name));
        return v && v->slot->isNumber() ? v->slot->number : -999999.0;
    }
    Scene* sceneVar(Atom* name) {
        Variable* v = rt().findVariable(rt().global(), PrefixVariable, name);
        return v && v->slot->kind() == KindScene ? valueObject<Scene>(*v->slot) : nullptr;
    }
    double waiting() { return num("WAITING", registry().interfaceScene); }

    GameFixture game;
    std::unique_ptr<MConfigurationAsset> config;
    std::unique_ptr<SceneScripts> scripts;
    GameFlow flow;
    int ticks = 0;
};

TEST_F(GameFlowTest, TheFirstScenePlaysAtOnceAndFadesIn) {
    start();
    Scene* startup = scene("startup");
    EXPECT_EQ(sceneVar(nm::Play_scene), startup);
    EXPECT_EQ(sceneVar(nm::Main_scene), startup);
    EXPECT_EQ(sceneVar(nm::Active_scene), startup);
    EXPECT_EQ(num("opens", startup), 1);
    EXPECT_EQ(flow.transitionState, TransitionFadingIn);
    EXPECT_EQ(flow.progress, 0);
    // Open_time 0.5: the fade-in ends on its 50th tick with `opened`.
    tick(49);
    EXPECT_EQ(num("openeds", startup), 0);
    EXPECT_NEAR(flow.progress, 48.0 / 49.0, 1e-6);
    tick();
    EXPECT_EQ(num("openeds", startup), 1);
    EXPECT_EQ(flow.progress, 1);
    EXPECT_EQ(flow.transitionState, TransitionNone);
    EXPECT_EQ(sceneVar(nm::Next_play_scene), nullptr);
}

TEST_F(GameFlowTest, ATransitionSwitchesAfterCloseTimeAndOpensAfterOpenTime) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    Scene* room = scene("room");
    run("goto +room", startup);
    EXPECT_EQ(sceneVar(nm::Next_play_scene), room);
    EXPECT_EQ(num("closes", startup), 1);
    EXPECT_EQ(waiting(), 0) << "WAITING lags one tick behind the wait list";
    // Close_time 0.5: the play scene changes on the 50th tick.
    tick();
    EXPECT_EQ(waiting(), 1);
    EXPECT_NEAR(flow.progress, 1 - 1.0 / 49.0, 1e-6);
    tick(48);
    EXPECT_EQ(flow.playScene, startup);
    EXPECT_EQ(flow.progress, 0) << "the last fade-out tick is fully covered";
    tick();
    EXPECT_EQ(flow.playScene, room);
    EXPECT_EQ(num("closeds", startup), 1);
    EXPECT_EQ(num("opens", room), 1);
    EXPECT_EQ(sceneVar(nm::Play_scene), room);
    EXPECT_EQ(sceneVar(nm::Next_play_scene), nullptr);
    EXPECT_TRUE(room->current);
    EXPECT_FALSE(startup->current) << "the old scene's pictures are released";
    tick(50);
    EXPECT_EQ(num("openeds", room), 1);
    EXPECT_EQ(flow.progress, 1);
    EXPECT_EQ(waiting(), 1) << "the last transition tick is still seen as waiting";
    tick();
    EXPECT_EQ(waiting(), 0);
}

TEST_F(GameFlowTest, ZeroTimesSwitchOnTheNextTickAndShowOneTickLater) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    Scene* room = scene("room");
    run("set #Close_time 0", startup);
    run("set #Open_time 0", room);
    run("goto +room", startup);
    tick();
    EXPECT_EQ(flow.playScene, room);
    EXPECT_EQ(flow.progress, 0);
    tick();
    EXPECT_EQ(flow.progress, 1);
    EXPECT_EQ(num("openeds", room), 1);
}

TEST_F(GameFlowTest, OtherWaitingHoldsTheFadeOutButNotTheFadeIn) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    run("set #Close_time 0.03", startup);
    run("goto +room", startup);
    WaitList& list = animationLayer(registry()).waitList;
    // Something of the play scene is under way for ten ticks.
    for (int i = 0; i < 10; ++i) {
        list.add(startup, "ANIMATE", startup->name, nullptr, nullptr);
        tick();
    }
    EXPECT_EQ(flow.playScene, startup);
    EXPECT_LE(flow.counter, 1);
    tick(3);
    EXPECT_EQ(flow.playScene, scene("room"));
    // During the fade-in other waiting does not matter.
    const int32_t before = flow.counter;
    list.add(flow.playScene, "ANIMATE", nullptr, nullptr, nullptr);
    tick();
    EXPECT_EQ(flow.counter, before + 1);
}

TEST_F(GameFlowTest, GotoWhileTransitionsRun) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    run("goto +room", startup);
    tick(20);
    const int32_t counter = flow.counter;
    // The same target again changes nothing.
    run("goto +room", startup);
    EXPECT_EQ(flow.counter, counter);
    EXPECT_EQ(num("closes", startup), 1);
    // Another target keeps the fade where it is.
    run("goto +other", startup);
    EXPECT_EQ(flow.counter, counter);
    EXPECT_EQ(flow.target, scene("other"));
    tick(30);
    EXPECT_EQ(flow.playScene, scene("other"));
    // A goto during the fade-in becomes a short fade-out.
    tick(10);
    ASSERT_EQ(flow.transitionState, TransitionFadingIn);
    run("goto +room", scene("other"));
    EXPECT_EQ(flow.transitionState, TransitionFadingOut);
    EXPECT_EQ(flow.counter, 49);
    tick();
    EXPECT_EQ(flow.playScene, scene("room"));
}

TEST_F(GameFlowTest, GotoThroughAnElementZoomsTowardsIt) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    Element* door = createElement(registry(), *startup, nullptr, atoms().intern("door"), false);
    ASSERT_NE(door, nullptr);
    door->values[ValueX] = 100;
    door->values[ValueY] = 50;
    door->dirty = true;
    run("set $door.goto_scene +room", startup);
    run("goto $door", startup);
    EXPECT_EQ(flow.origin, door);
    tick(49);
    ASSERT_EQ(flow.playScene, startup);
    // Fully covered: twice the size, the door's point held in place.
    const float w = registry().screenWidth, h = registry().screenHeight;
    const SceneCamera& camera = startup->sceneCamera;
    EXPECT_FLOAT_EQ(camera.zoomFactorX, 2);
    EXPECT_FLOAT_EQ(camera.centreX, w / 2 - (100 - w / 2));
    EXPECT_FLOAT_EQ(camera.centreY, h / 2 - (50 - h / 2));
    float x = 100, y = 50;
    cameraToScreen(camera, w, h, x, y);
    EXPECT_NEAR(x, 100, 0.01);
    EXPECT_NEAR(y, 50, 0.01);
    tick();
    // The new scene is drawn plainly.
    EXPECT_EQ(flow.playScene, scene("room"));
    EXPECT_FLOAT_EQ(scene("room")->sceneCamera.zoomFactorX, 1);
    // An element without a scene in goto_scene does nothing.
    Element* wall = createElement(registry(), *scene("room"), nullptr, atoms().intern("wall"), false);
    tick(60);
    run("goto $wall", scene("room"));
    EXPECT_EQ(flow.transitionState, TransitionNone);
    EXPECT_NE(wall, nullptr);
}

TEST_F(GameFlowTest, OverlaySlotsFollowTheirRoles) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    run("goto +room", startup);
    tick(100);
    Scene* room = scene("room");
    Scene* box = scene("zz_box");
    Scene* menu = scene("menu");
    ASSERT_TRUE(box->zoomZone);
    // A zoom zone opens in its parent's zoom slot.
    run("open +zz_box", room);
    tick();
    EXPECT_EQ(zoomSlotOf(flow, *room)->current, box);
    EXPECT_EQ(sceneVar(nm::Active_scene), box);
    tick(50);
    EXPECT_EQ(num("openeds", box), 1);
    // A layer far above the slots is clamped with a report.
    testing_support::LogCapture log;
    run("set #Layer 12", menu);
    run("open +menu", room);
    EXPECT_TRUE(log.contains("Layer 12 of scene menu is outside 0..10")) << log.all();
    tick();
    EXPECT_EQ(flow.layerSlots[10].current, menu);
    EXPECT_EQ(sceneVar(nm::Active_scene), menu);
    // close takes the highest layer first, then the zoom slot.
    tick(60);
    run("close 0.1", room);
    tick(11);
    EXPECT_EQ(flow.layerSlots[10].current, nullptr);
    EXPECT_EQ(sceneVar(nm::Active_scene), box);
    run("close", room);
    tick(51);
    EXPECT_EQ(zoomSlotOf(flow, *room)->current, nullptr);
    EXPECT_EQ(sceneVar(nm::Active_scene), room);
    // Closing with nothing open does nothing.
    run("close", room);
    tick();
    EXPECT_EQ(sceneVar(nm::Active_scene), room);
}

TEST_F(GameFlowTest, AnOpenLayerSceneStopsThePlaySceneScriptUnlessPassive) {
    start();
    tick(60);
    Scene* startup = scene("startup");
    Scene* menu = scene("menu");
    Scene* hud = scene("hud");
    ASSERT_EQ(registry().hud, hud);
    run("set #Layer 1", menu);
    run("open +menu", startup);
    tick(60);
    const double playRuns = num("runs", startup), hudRuns = num("runs", hud), menuRuns = num("runs", menu);
    tick(10);
    EXPECT_EQ(num("runs", startup), playRuns);
    EXPECT_EQ(num("runs", hud), hudRuns) << "the HUD waits while a layer scene is up";
    EXPECT_EQ(num("runs", menu), menuRuns + 10);
    // A passive layer scene lets the play scene and the HUD go on.
    run("set #Is_passive_scene 1", menu);
    tick(10);
    EXPECT_EQ(num("runs", startup), playRuns + 10);
    EXPECT_EQ(num("runs", hud), hudRuns + 10);
    EXPECT_EQ(num("runs", menu), menuRuns + 20);
    // No_hud 1 stops the HUD's script.
    run("set #No_hud 1", startup);
    tick(5);
    EXPECT_EQ(num("runs", hud), hudRuns + 10);
}

TEST_F(GameFlowTest, WithoutAStartupPlaySceneNothingPlays) {
    testing_support::LogCapture log;
    // "startup" names a system scene here: no play scene.
    Files extra = {{"data/scenes.cfg", "data/_interface/startup\ndata/ch1/room\ndata/ch1/room/zz_box\n"
                                       "data/ch1/other\ndata/_interface/menu\ndata/_interface/hud\n"},
                   {"data/_interface/startup/_startup.scene", "O root\n"}};
    load(extra, "");
    gotoScene(flow, nullptr, nullptr, 0);
    tick(3);
    EXPECT_EQ(flow.playScene, nullptr);
    EXPECT_TRUE(log.contains("there is no play scene named startup")) << log.all();
    std::vector<FlowDrawEntry> list;
    flowDrawList(flow, list);
    EXPECT_TRUE(list.empty());
}

}  // namespace

namespace {

TEST_F(GameFlowTest, ProfileSaveRequestsWaitForTheTransitionAndAreDroppedWithAReason) {
    int saves = 0, loads = 0;
    flow.hooks.saveProfile = [&] { ++saves; };
    flow.hooks.loadProfile = [&] { ++loads; };
    start();
    Scene* startup = scene("startup");
    // A conditional save waits while the first scene fades in, then fails
    // its conditions: this build has no in-game saves.
    testing_support::LogCapture log;
    run("save_profile_state", startup);
    tick(51);
    EXPECT_EQ(flow.pendingSave, 1) << "WAITING still holds it one tick after the fade";
    tick();
    EXPECT_EQ(flow.pendingSave, 0);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(log.contains("the requested profile save is dropped: BuildSupportIngameSaves is off")) << log.all();
    // With them, the same request saves.
    flow.ingameSaves = true;
    run("save_profile_state", startup);
    tick();
    EXPECT_EQ(saves, 1);
    // An immediate save does not wait; a scene switch performs what is
    // still pending, and a load.
    run("goto +room", startup);
    run("save_new_profile", startup);
    tick();
    EXPECT_EQ(saves, 2);
    run("save_profile_state\nload_profile_state", startup);
    tick(50);
    EXPECT_EQ(flow.playScene, scene("room"));
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(loads, 1);
}

}  // namespace
