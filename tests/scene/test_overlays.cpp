// Overlay slots opening and closing with their signals and waiting
// entries, the zoom geometry, `animate_transition`, and the play-scene
// open and leave steps.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/numbers.h"
#include "scene/animation.h"
#include "scene/element_commands.h"
#include "scene/element_model_fixture.h"
#include "scene/overlays.h"

using namespace mengine;
using namespace scene_test;

namespace {

class OverlaysTest : public ElementModelFixture {
protected:
    void SetUp() override {
        ElementModelFixture::SetUp();
        installAnimations(registry(), rt());
        OverlayHooks& hooks = animationLayer(registry()).overlays;
        // Every open and close uses the one slot. playScene gives play, which stays null unless a
        // test sets it. overlayClosed records each scene whose overlay finished closing.
        hooks.slotForOpen = [this](Scene&) { return &slot; };
        hooks.slotForClose = [this]() { return &slot; };
        hooks.playScene = [this]() { return play; };
        hooks.overlayClosed = [this](Scene& s) { closedScenes.push_back(&s); };
        // Signals of the room count into its variables.
        runScript("on !open {\n add #opens 1\n}\non !opened {\n add #openeds 1\n}\n"
                  "on !close {\n add #closes 1\n}\non !closed {\n add #closeds 1\n}\n"
                  "init {\n set #opens 0\n set #openeds 0\n set #closes 0\n set #closeds 0\n}\n");
    }

    WaitList& waits() { return animationLayer(registry()).waitList; }
    void steps(int n) {
        for (int i = 0; i < n; ++i) stepOverlay(registry(), slot);
    }
    // The 50 steps are the whole default open duration seen in OpeningRunsOverOpenTime. The waits
    // are cleared so that each test sees only the entries it causes.
    void openRoom() {
        openOverlay(registry(), slot, room);
        steps(50);
        ASSERT_EQ(slot.state, OverlayIdle);
        waits().clear();
    }

    OverlaySlot slot;
    Scene* play = nullptr;
    std::vector<Scene*> closedScenes;
};

TEST_F(OverlaysTest, OpeningRunsOverOpenTime) {
    Element* flag = add("flag");
    flag->time = 70;
    openOverlay(registry(), slot, room);
    ASSERT_EQ(waits().count(), 1u);
    EXPECT_STREQ(waits().entries()[0].kind, "OPEN");
    // The waiting entry holds the scene's name but no pointer yet. The scene becomes slot.current
    // only on the first step.
    EXPECT_EQ(waits().entries()[0].scene, nullptr);
    EXPECT_EQ(waits().entries()[0].sceneName, room->name);
    EXPECT_TRUE(animationLayer(registry()).overlayChanged);
    EXPECT_EQ(slot.state, OverlayOpening);
    EXPECT_EQ(slot.duration, 50);
    steps(1);
    EXPECT_EQ(slot.current, room);
    EXPECT_EQ(num("opens"), 1);
    EXPECT_EQ(num("Is_opened"), 1);
    // One step out of fifty gives 1 / 50 = 0.02. After 49 steps the progress is 0.98, and the
    // fiftieth step fires !opened and reaches 1.
    EXPECT_FLOAT_EQ(slot.progress, 0.02f);
    // The idle loops start over with the scene.
    EXPECT_EQ(flag->time, 0);
    EXPECT_EQ(flag->previousTime, kRestartedTime);
    steps(48);
    EXPECT_FLOAT_EQ(slot.progress, 0.98f);
    EXPECT_EQ(num("openeds"), 0);
    steps(1);
    EXPECT_EQ(num("openeds"), 1);
    EXPECT_EQ(slot.progress, 1);
    EXPECT_EQ(slot.state, OverlayIdle);
    EXPECT_EQ(num("opens"), 1);
    // Opening the scene it shows does nothing.
    openOverlay(registry(), slot, room);
    EXPECT_EQ(slot.state, OverlayIdle);
}

TEST_F(OverlaysTest, CloseAtOnceRunsClosedInTheSameCall) {
    openRoom();
    // close -1 closes at once. The on_close function, !close and !closed all run inside this one
    // script call, so no steps are needed.
    runScript("fun on_close {\n add #on_close 1\n}\ninit {\n set #on_close 0\n close -1\n}\n");
    EXPECT_EQ(num("on_close"), 1);
    EXPECT_EQ(num("closes"), 1);
    EXPECT_EQ(num("closeds"), 1);
    EXPECT_EQ(num("Is_opened"), 0);
    EXPECT_EQ(slot.current, nullptr);
    EXPECT_EQ(slot.state, OverlayIdle);
    EXPECT_EQ(slot.progress, 0);
    ASSERT_EQ(closedScenes.size(), 1u);
    EXPECT_EQ(closedScenes[0], room);
    ASSERT_GE(waits().count(), 1u);
    EXPECT_STREQ(waits().entries()[0].kind, "CLOSE");
}

TEST_F(OverlaysTest, CloseDurations) {
    struct Case {
        double seconds;
        int32_t duration;
    };
    // Close_time is 0.2 s. Passing 0 falls back to it, giving 20 ticks, and 0.3 gives 30. A value
    // of 0.004 also ends at 20 ticks, like 0. Halfway, for example 10 of 20 steps, the progress is
    // 0.5.
    for (Case c : {Case{0, 20}, Case{0.3, 30}, Case{0.004, 20}}) {
        openRoom();
        run("set #Close_time 0.2");
        closeOverlay(registry(), slot, secondsToTicks(c.seconds));
        EXPECT_EQ(slot.state, OverlayClosing) << c.seconds;
        EXPECT_EQ(slot.duration, c.duration) << c.seconds;
        steps(c.duration / 2);
        EXPECT_FLOAT_EQ(slot.progress, 0.5f) << c.seconds;
        steps(c.duration - c.duration / 2);
        EXPECT_EQ(slot.current, nullptr) << c.seconds;
    }
}

TEST_F(OverlaysTest, CloseOnAnEmptySlotDoesNothing) {
    runScript("fun on_close {\n add #on_close 1\n}\ninit {\n set #on_close 0\n close\n close -1\n}\n");
    EXPECT_EQ(num("on_close"), 0);
    EXPECT_TRUE(waits().empty());
    EXPECT_EQ(slot.state, OverlayIdle);
    steps(3);
    EXPECT_EQ(num("closeds"), 0);
}

TEST_F(OverlaysTest, OpeningAnotherSceneClosesFirst) {
    openRoom();
    // A Close_time of 0.1 gives 10 ticks of closing before other opens.
    run("set #Close_time 0.1\nopen +other");
    EXPECT_EQ(slot.state, OverlayClosing);
    EXPECT_EQ(slot.next, other);
    EXPECT_EQ(slot.duration, 10);
    steps(9);
    EXPECT_EQ(slot.current, room);
    // The tenth step ends the close and starts opening other in that same step. So elapsed is
    // already 1, and 49 more steps finish the 50.
    steps(1);
    EXPECT_EQ(num("closeds"), 1);
    EXPECT_EQ(slot.current, other);
    EXPECT_EQ(slot.state, OverlayOpening);
    EXPECT_EQ(slot.elapsed, 1);
    EXPECT_EQ(slot.duration, 50);
    EXPECT_EQ(num("Is_opened", other), 1);
    steps(49);
    EXPECT_EQ(slot.state, OverlayIdle);
}

TEST_F(OverlaysTest, ZoomGeometryFollowsTheZoomElement) {
    Element* lamp = add("lamp");
    lamp->absX = 100;
    lamp->absY = 50;
    play = other;
    run("set #Zoom_scale 0.5\nset #Zoom_camera_scale 1\nset #Zoom_camera_offset 1\nset #zoom_element $lamp");
    openOverlay(registry(), slot, room);
    // 25 of the 50 opening steps give a progress of 0.5.
    steps(25);
    ASSERT_FLOAT_EQ(slot.progress, 0.5f);
    const SceneCamera& c = room->sceneCamera;
    // Halfway from Zoom_scale 0.5 to 1 gives 0.75. The centre lies halfway from the lamp's (100,
    // 50) to (320, 240), which is (210, 145).
    EXPECT_FLOAT_EQ(c.zoomFactorX, 0.75f);
    EXPECT_FLOAT_EQ(c.zoomFactorY, 0.75f);
    EXPECT_FLOAT_EQ(c.centreX, 210);
    EXPECT_FLOAT_EQ(c.centreY, 145);
    const SceneCamera& p = other->sceneCamera;
    // The play scene, reached through the playScene hook, zooms the other way and reaches 1.5 at
    // halfway.
    EXPECT_FLOAT_EQ(p.zoomFactorX, 1.5f);
    EXPECT_FLOAT_EQ(p.centreX, 430);
    EXPECT_FLOAT_EQ(p.centreY, 335);
    float alpha = 0, blackness = 0;
    run("set #Zoom_alpha 0.2\nset #Background_blackness_alpha 0.5");
    overlayAlpha(slot, alpha, blackness);
    // Alpha moves from Zoom_alpha 0.2 towards 1 and is 0.6 at halfway. Blackness is 0.5 × 0.5 =
    // 0.25.
    EXPECT_FLOAT_EQ(alpha, 0.6f);
    EXPECT_FLOAT_EQ(blackness, 0.25f);
}

TEST_F(OverlaysTest, AnimateTransitionDrivesTheCamera) {
    runScript("fun animate_transition %p %x %y {\n set #transition_scale_x %p\n set #transition_center_x %x\n"
              " set #transition_center_y \"no\"\n}\n");
    openOverlay(registry(), slot, room);
    steps(10);
    const SceneCamera& c = room->sceneCamera;
    // After 10 steps the progress is 0.2, and the script's first parameter ends up as zoomFactorX.
    // zoomFactorY is never set and stays 1. The text "no" for the y centre leaves the screen's
    // middle.
    EXPECT_FLOAT_EQ(c.zoomFactorX, 0.2f);
    EXPECT_FLOAT_EQ(c.zoomFactorY, 1);
    EXPECT_FLOAT_EQ(c.centreX, registry().screenWidth / 2);
    EXPECT_FLOAT_EQ(c.centreY, registry().screenHeight / 2);
}

TEST_F(OverlaysTest, PlaySceneOpenStep) {
    Element* flag = add("flag");
    Element* base = add("base");
    flag->time = 40;
    setElementHover(registry(), *base, flag, 1.2f);
    room->highlightLinks.back()->level = 0.7f;
    // Opening the play scene sends !open and restarts the idle loops and highlight levels, but it
    // does not set Is_opened to 1.
    openPlayScene(registry(), *room);
    EXPECT_EQ(num("opens"), 1);
    EXPECT_NE(num("Is_opened"), 1);
    EXPECT_EQ(room->highlightLinks.back()->level, 0);
    EXPECT_EQ(flag->time, 0);
    EXPECT_EQ(flag->previousTime, kRestartedTime);
}

TEST_F(OverlaysTest, LeaveZoomKeepsThePointUnderTheElement) {
    Element* door = add("door");
    door->absX = 420;
    door->absY = 240;
    struct Case {
        float s, zoom, centreX;
    };
    // The zoom rises from 1 to the given 2 as s falls from 1 to 0. centreX moves from 320 by (1 −
    // s) × 100, the door's distance from 320, so s = 0.5 gives 1.5 and 270. centreY stays at 240,
    // the door's own y.
    for (Case c : {Case{1, 1, 320}, Case{0.5f, 1.5f, 270}, Case{0, 2, 220}}) {
        applyLeaveZoom(registry(), *room, door, c.s, 2);
        EXPECT_FLOAT_EQ(room->sceneCamera.zoomFactorX, c.zoom) << c.s;
        EXPECT_FLOAT_EQ(room->sceneCamera.centreX, c.centreX) << c.s;
        EXPECT_FLOAT_EQ(room->sceneCamera.centreY, 240) << c.s;
    }
}

}  // namespace
