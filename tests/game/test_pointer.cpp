// The pointer over real scenes, elements and scripts, tick by tick: click
// types, long presses, drag thresholds, the front-most element, hovering,
// carrying and dropping, the pointer choice and the tooltip.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/text/font.h"
#include "core/run/engine.h"
#include "core/display/input.h"
#include "core/text/localization.h"
#include "game/pointer.h"
#include "scene/element_model_fixture.h"
#include "scene/task_update.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/tasks.h"

using namespace mengine;
using namespace scene_test;

namespace {

class PointerTest : public ElementModelFixture {
protected:
    void SetUp() override {
        ElementModelFixture::SetUp();
        tasks = &installTaskUpdate(registry(), rt());
        pointer = std::make_unique<PointerState>();
        installPointer(*pointer, registry(), rt(), *tasks, config.get());
    }
    void TearDown() override { pointer.reset(); }

    // An element of w × h centred at (x, y), as the scene update leaves it.
    Element* box(const std::string& name, float x, float y, float w, float h, float z = 0) {
        Element* e = add(name, x, y);
        e->definition->width = w;
        e->definition->height = h;
        e->absX = x;
        e->absY = y;
        e->absW = w;
        e->absH = h;
        e->absZ = z;
        return e;
    }
    // Root functions, found again once compiled.
    void root(const std::string& text) {
        runScript(text, registry().interfaceScene);
        findPointerFunctions(*pointer);
    }
    double global(const std::string& name) { return num(name, registry().interfaceScene); }
    double local(const std::string& name) { return num(name); }

    // One tick with the left (and right) button as given: the edges from
    // the previous tick, the dispatch, the script passes and the end of
    // the tick.
    void tick(float x, float y, bool left, bool right = false, double speed = 1) {
        uint8_t pressed[kButtonCount] = {}, released[kButtonCount] = {}, held[kButtonCount] = {};
        const bool now[2] = {left, right};
        for (int b = 0; b < 2; ++b) {
            pressed[b] = now[b] && !down[b];
            released[b] = !now[b] && down[b];
            held[b] = now[b];
            down[b] = now[b];
        }
        edges(x, y, pressed, released, held, speed);
    }
    // A press and a release inside one tick.
    void quickClick(float x, float y) {
        uint8_t pressed[kButtonCount] = {1}, released[kButtonCount] = {1}, held[kButtonCount] = {};
        edges(x, y, pressed, released, held, 1);
    }
    void edges(float x, float y, uint8_t* pressed, uint8_t* released, uint8_t* held, double speed) {
        preprocessPointerInput(*pointer, x, y, pressed, released, held, escape, speed);
        EXPECT_EQ(pressed[0], 0);  // the edges were taken
        PointerScenes scenes;
        scenes.active = active ? active : room;
        scenes.play = room;
        scenes.waiting = waiting;
        dispatchPointerInput(*pointer, scenes);
        finishPointerDispatch(*pointer, waiting);
        ScriptObject* objects[] = {rt().global(), room->script, other->script};
        runScriptTick(rt(), objects, 3);
        finishPointerTick(*pointer, waiting);
        ++ticks;
    }

    TaskUpdateState* tasks = nullptr;
    std::unique_ptr<PointerState> pointer;
    bool down[2] = {};
    Scene* active = nullptr;  // the play scene when none
    bool waiting = false;
    bool escape = false;
    int ticks = 0;
};

TEST_F(PointerTest, ClickRunsTheTaskAndEmptySpaceTheDummyClick) {
    box("door", 100, 100, 40, 40);
    runScript("action open \"\" $door {\n do {\n  add #opened 1\n }\n}\ninit {\n enable @open\n}\n");
    root("fun on_dummy_click {\n add #dummy 1\n}\n");
    tick(100, 100, true);
    EXPECT_EQ(local("opened"), 1);
    tick(100, 100, false);
    EXPECT_EQ(local("opened"), 1);  // no second run on the release
    EXPECT_TRUE(var("dummy", registry().interfaceScene).isEmpty());
    tick(300, 300, true);
    tick(300, 300, false);
    EXPECT_EQ(global("dummy"), 1);
    EXPECT_EQ(local("opened"), 1);
    // Outside the screen no scene takes the click.
    tick(100, -5, true);
    tick(100, -5, false);
    EXPECT_EQ(global("dummy"), 2);
}

TEST_F(PointerTest, EachClickTypeFiresOnItsTick) {
    box("door", 100, 100, 40, 40);
    struct Case {
        const char* type;
        int firesOnTick;  // press, held, release
    };
    const Case cases[] = {{"click", 0}, {"press", 0}, {"release", 2}};
    for (const Case& c : cases)
        runScript(std::string("action t_") + c.type + " \"\" $door {\n do on " + c.type + " {\n  add #fired_" +
                  c.type + " 1\n }\n}\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string counter = std::string("fired_") + c.type;
        run(std::string("disable @t_click\ndisable @t_press\ndisable @t_release\nenable @t_") + c.type);
        for (int t = 0; t < 3; ++t) {
            tick(100, 100, t < 2);
            EXPECT_EQ(var(counter).isEmpty(), t < c.firesOnTick) << t;
        }
        EXPECT_EQ(num(counter), 1);
        tick(300, 300, false);
    }
    // A press and a release inside one tick: one click, and the release
    // too.
    runScript("action q_click \"\" $door {\n do {\n  add #q_click 1\n }\n}\n"
              "action q_release \"\" $door {\n do on release {\n  add #q_release 1\n }\n}\n"
              "init {\n disable @t_release\n enable @q_click\n}\n");
    quickClick(100, 100);
    EXPECT_EQ(local("q_click"), 1);
    run("disable @q_click\nenable @q_release");
    quickClick(100, 100);
    EXPECT_EQ(local("q_release"), 1);
}

TEST_F(PointerTest, ModalScenesKeepTheInputPassiveOnesPassItOn) {
    box("door", 100, 100, 40, 40);
    Element* ok = add("ok", 300, 300, other);
    ok->definition->width = ok->definition->height = 40;
    ok->absX = ok->absY = 300;
    ok->absW = ok->absH = 40;
    runScript("action open \"\" $door {\n do {\n  add game::#door 1\n }\n}\ninit {\n enable @open\n}\n");
    runScript("action confirm \"\" $ok {\n do {\n  add game::#ok 1\n }\n}\ninit {\n enable @confirm\n}\n", other);
    other->system = true;
    other->layer = Value::makeNumber(1);
    active = other;
    quickClick(100, 100);
    EXPECT_TRUE(var("door", registry().interfaceScene).isEmpty());
    quickClick(300, 300);
    EXPECT_EQ(global("ok"), 1);
    // A passive scene lets what it does not use through.
    other->isPassiveScene = Value::makeNumber(1);
    quickClick(100, 100);
    EXPECT_EQ(global("door"), 1);
    // A system scene at layer 0 is offered the input as the active scene.
    other->layer = Value::makeNumber(0);
    quickClick(300, 300);
    EXPECT_EQ(global("ok"), 2);
}

TEST_F(PointerTest, LongPressWaitsEightyTicksOfRealTime) {
    root("fun on_long_press {\n add #long 1\n}\n");
    struct Case {
        double speed;
        int ticksToLongPress;
    };
    for (const Case& c : {Case{1, 80}, Case{2, 160}}) {
        SCOPED_TRACE(c.speed);
        run("set game::#long 0");
        tick(300, 300, true, false, c.speed);  // the press
        for (int t = 1; t < c.ticksToLongPress; ++t) tick(300, 300, true, false, c.speed);
        EXPECT_EQ(global("long"), 0);
        tick(300, 300, true, false, c.speed);
        EXPECT_EQ(global("long"), 1);
        for (int t = 0; t < 100; ++t) tick(300, 300, true, false, c.speed);
        EXPECT_EQ(global("long"), 1);  // once per press
        tick(300, 300, false, false, c.speed);
    }
    // Not while something is carried.
    box("key", 500, 400, 10, 10);
    run("set game::#long 0");
    tick(300, 300, true);
    run("take $key 0");  // taken during the hold
    for (int t = 0; t < 80; ++t) tick(300, 300, true);
    EXPECT_EQ(global("long"), 0);
    EXPECT_FALSE(pointer->take.takenObject.isEmpty());
}

TEST_F(PointerTest, DragOffsetTurnsAPressIntoADragAtTheDistance) {
    // A piece that may be clicked (on release) lies on a map that scrolls
    // by dragging; the piece lets a long enough move through to the map.
    box("map", 320, 240, 640, 480, 10);
    Element* piece = box("piece", 200, 200, 100, 100, 0);
    piece->properties.getOrCreate(nm::drag_offset) = (Value::makeNumber(20));
    runScript("action scroll \"\" $map {\n do on drag {\n  add #dragged 1\n }\n}\n"
              "action pick \"\" $piece {\n do on release {\n  add #picked 1\n }\n}\n"
              "init {\n enable @scroll\n enable @pick\n}\n");
    struct Case {
        float move;
        bool drag;
    };
    for (const Case& c : {Case{19, false}, Case{20, true}, Case{0, false}}) {
        SCOPED_TRACE(c.move);
        run("set #picked 0\nset #dragged 0");
        tick(180, 190, true);
        tick(180 + c.move / 2, 190, true);
        tick(180 + c.move, 190, true);
        tick(180 + c.move, 190, false);
        EXPECT_EQ(local("picked"), c.drag ? 0 : 1);
        EXPECT_EQ(local("dragged") > 0, c.drag);
    }
}

TEST_F(PointerTest, DragTaskIsTestedWhereThePressBegan) {
    box("slider", 100, 100, 40, 40);
    runScript("action slide \"\" $slider {\n do on drag {\n  add #slid 1\n }\n}\ninit {\n enable @slide\n}\n");
    // Pressed beside it, then moved over it: no drag.
    tick(300, 300, true);
    tick(100, 100, true);
    tick(100, 100, true);
    tick(100, 100, false);
    EXPECT_TRUE(var("slid").isEmpty());
    // Pressed on it, then moved away: the drag goes on.
    tick(100, 100, true);
    tick(300, 300, true);
    tick(400, 300, true);
    EXPECT_EQ(local("slid"), 3);
    tick(400, 300, false);
    EXPECT_EQ(local("slid"), 3);
}

TEST_F(PointerTest, TheFrontMostElementTakesTheClick) {
    // Declared back to front; a smaller z is drawn nearer the player.
    Element* back = box("back", 100, 100, 80, 80, 5);
    Element* front = box("front", 110, 110, 40, 40, -1);
    runScript("action b \"\" $back {\n do {\n  add #back 1\n }\n}\n"
              "action f \"\" $front {\n do {\n  add #front 1\n }\n}\ninit {\n enable @b\n enable @f\n}\n");
    quickClick(110, 110);
    EXPECT_EQ(local("front"), 1);
    EXPECT_TRUE(var("back").isEmpty());
    quickClick(70, 70);  // only the back one is there
    EXPECT_EQ(local("back"), 1);
    // At equal z the task declared first in the script wins, whatever
    // the order of the elements in the scene.
    front->absZ = back->absZ;
    for (int backIndex : {1, 0}) {
        back->index = backIndex;
        front->index = 1 - backIndex;
        quickClick(110, 110);
    }
    EXPECT_EQ(local("back"), 3);
    EXPECT_EQ(local("front"), 1);
    // Hidden elements are passed over.
    back->flags &= ~kElementVisible;
    quickClick(110, 110);
    EXPECT_EQ(local("front"), 2);
}

TEST_F(PointerTest, HoverBeginsGoesOnAndEnds) {
    box("door", 100, 100, 40, 40);
    runScript("action t \"\" $door {\n fun .on_hover_begin {\n  add #log 1\n }\n"
              " fun .on_hovering %held {\n  add #log 10\n  add #held %held\n }\n"
              " fun .on_hover_end {\n  add #log 100\n }\n do on release {\n }\n}\ninit {\n enable @t\n}\n");
    run("set #log 0\nset #held 0");
    tick(300, 300, false);
    EXPECT_EQ(local("log"), 0);
    tick(100, 100, false);
    EXPECT_EQ(local("log"), 1);  // begin
    tick(105, 100, false);
    tick(105, 100, true);
    EXPECT_EQ(local("log"), 21);  // hovering twice
    EXPECT_EQ(local("held"), 1);
    tick(300, 300, false);
    EXPECT_EQ(local("log"), 131);  // hovering 0, then the end
    EXPECT_EQ(local("held"), 1);
    EXPECT_FALSE(pointer->tasks->input.hoveredTask);
}

TEST_F(PointerTest, CarryingAndDropping) {
    Element* key = box("key", 500, 400, 20, 20);
    box("lock", 100, 100, 40, 40);
    box("wall", 300, 100, 40, 40);
    runScript("action open \"\" $lock $key {\n do {\n  add #opened 1\n }\n}\n"
              "action knock \"\" $wall {\n do {\n  add #knocked 1\n }\n}\ninit {\n enable @open\n enable @knock\n}\n");
    root("fun on_object_taken %f {\n set #taken %f\n}\nfun on_object_untaken %f {\n set #untaken %f\n}\n"
         "fun on_dummy_click {\n add #dummy 1\n}\n");
    run("take $key 7");
    EXPECT_EQ(global("taken"), 7);
    EXPECT_EQ(elementOf(pointer->take.takenObject), key);
    EXPECT_EQ(pointer->take.takeMode, kTakeModeCarried);

    // A click on empty space drops it, and is no dummy click.
    tick(300, 300, true);
    tick(300, 300, false);
    EXPECT_EQ(global("untaken"), 0);
    EXPECT_TRUE(pointer->take.takenObject.isEmpty());
    EXPECT_TRUE(var("dummy", registry().interfaceScene).isEmpty());

    // A right click drops it with 1.
    run("take $key 0");
    tick(300, 300, false, true);
    EXPECT_EQ(global("untaken"), 1);
    EXPECT_EQ(elementOf(var("Old_taken_object", registry().interfaceScene)), key);
    EXPECT_TRUE(var("Taken_object", registry().interfaceScene).isEmpty());

    // Used where it is asked for: the use task runs and nothing drops.
    run("take $key 0\nset game::#untaken -1");
    tick(100, 100, true);
    EXPECT_EQ(local("opened"), 1);
    tick(100, 100, false);
    EXPECT_EQ(elementOf(pointer->take.takenObject), key);
    EXPECT_EQ(global("untaken"), -1);
    // A click task ignores a carried object: the click drops it.
    tick(300, 100, true);
    EXPECT_TRUE(var("knocked").isEmpty());
    EXPECT_EQ(global("untaken"), 0);
}

// A carried element with game.cfg offsets, for the drag that moves it.
class CarriedElementTest : public PointerTest {
protected:
    void SetUp() override {
        load("taken_offset_x=5\ntaken_offset_y=-3\n");
        tasks = &installTaskUpdate(registry(), rt());
        pointer = std::make_unique<PointerState>();
        installPointer(*pointer, registry(), rt(), *tasks, config.get());
    }
    // Where the scene's camera puts a screen point, and back.
    std::pair<float, float> inCamera(float x, float y) {
        screenToCamera(room->sceneCamera, registry().screenWidth, registry().screenHeight, x, y);
        return {x, y};
    }
    std::pair<float, float> onScreen(float x, float y) {
        cameraToScreen(room->sceneCamera, registry().screenWidth, registry().screenHeight, x, y);
        return {x, y};
    }
};

TEST_F(CarriedElementTest, FollowsThePointerWhileDraggedAndGoesBackAfter) {
    Element* card = box("card", 200, 200, 40, 40);
    box("table", 320, 240, 100, 60);
    runScript("action pick \"\" $card {\n do on press {\n  take $card 0\n }\n}\ninit {\n enable @pick\n}\n"
              "init {\n set $card.Taken_offset_x 2\n set $card.Taken_offset_y 4\n set $card.taken_scale 1.5\n"
              " set #camera_x 30\n}\n");
    update();
    // Pressed on the card: taken, and lifted (x 1.2) while the press holds
    // it without moving far.
    const auto [cardX, cardY] = onScreen(200, 200);
    tick(cardX, cardY, true);
    ASSERT_EQ(elementOf(pointer->take.takenObject), card);
    update();
    EXPECT_FLOAT_EQ(card->absX, 200);
    EXPECT_FLOAT_EQ(card->absY, 200);
    EXPECT_FLOAT_EQ(card->absSx, 1.2f);
    EXPECT_FLOAT_EQ(card->absW, 48);
    tick(cardX + 30, cardY, true);  // 30 pixels: not yet a drag
    update();
    EXPECT_FLOAT_EQ(card->absX, 200);

    // Past the taken drag threshold it follows the pointer with both
    // offsets, through the camera, at its taken scale.
    tick(300, 250, true);
    EXPECT_EQ(pointer->input.gesture, GesturePastThreshold);
    update();
    auto [x, y] = inCamera(300 + 5 + 2, 250 - 3 + 4);
    EXPECT_NE(x, 307);  // the camera counts
    EXPECT_FLOAT_EQ(card->absX, x);
    EXPECT_FLOAT_EQ(card->absY, y);
    EXPECT_FLOAT_EQ(card->absSx, 1.5f);
    EXPECT_FLOAT_EQ(card->absSy, 1.5f);
    EXPECT_FLOAT_EQ(card->absW, 60);
    // A drag task's state counts as well.
    pointer->input.gesture = GestureDragging;
    update();
    EXPECT_FLOAT_EQ(card->absX, x);

    // Kept inside the screen box of its move area.
    run("set $card.move_area $table");
    tick(600, 400, true);
    update();
    EXPECT_FLOAT_EQ(card->absX, 320 + 50);  // the box's edges, back in the scene
    EXPECT_FLOAT_EQ(card->absY, 240 + 30);
    tick(0, 0, true);
    update();
    EXPECT_FLOAT_EQ(card->absX, 320 - 50);
    EXPECT_FLOAT_EQ(card->absY, 240 - 30);

    // Released: back at its own place, still carried.
    tick(0, 0, false);
    tick(0, 0, false);
    update();
    EXPECT_EQ(elementOf(pointer->take.takenObject), card);
    EXPECT_FLOAT_EQ(card->absX, 200);
    EXPECT_FLOAT_EQ(card->absY, 200);
    EXPECT_FLOAT_EQ(card->absSx, 1);
}

TEST_F(PointerTest, UsingTheWrongObjectIsAnInvalidUse) {
    box("key", 500, 400, 20, 20);
    box("coin", 500, 300, 20, 20);
    Element* lock = box("lock", 100, 100, 40, 40);
    runScript("action open \"\" $lock $key {\n do {\n  add #opened 1\n }\n}\ninit {\n enable @open\n}\n");
    root("fun on_invalid_use %t {\n add #invalid 1\n}\nfun on_object_untaken %f {\n add #untaken 1\n}\n");
    run("take $coin 0");
    quickClick(100, 100);
    EXPECT_EQ(global("invalid"), 1);
    EXPECT_TRUE(var("opened").isEmpty());
    // The invalid use took the click, so the coin stays.
    EXPECT_FALSE(pointer->take.takenObject.isEmpty());
    EXPECT_TRUE(var("untaken", registry().interfaceScene).isEmpty());
    EXPECT_EQ(pointer->input.invalidUseTarget.element, lock);  // the pointer shows "use" over it
}

TEST_F(PointerTest, WaitingClicksAndEscape) {
    box("door", 100, 100, 40, 40);
    runScript("action open \"\" $door {\n do {\n  add #opened 1\n }\n}\ninit {\n enable @open\n}\n");
    root("fun on_waiting_click {\n add #waiting 1\n}\nfun on_dummy_click {\n add #dummy 1\n}\n"
         "fun on_escape {\n add #escape 1\n}\n");
    waiting = true;
    escape = true;
    quickClick(100, 100);
    EXPECT_TRUE(var("opened").isEmpty());
    EXPECT_EQ(global("waiting"), 1);
    EXPECT_TRUE(var("dummy", registry().interfaceScene).isEmpty());
    EXPECT_TRUE(var("escape", registry().interfaceScene).isEmpty());
    waiting = false;
    quickClick(300, 300);
    EXPECT_EQ(global("dummy"), 1);
    EXPECT_EQ(global("escape"), 1);
}

class PointerChoiceTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        // "other" serves as the pointers scene.
        registry().pointers = other;
        for (const char* name : {"pointer_click", "pointer_look", "pointer_hand", "pointer_wait", "arrow"})
            add(name, 0, 0, other);
        loadPointerImages(*pointer);
        runScript("fun on_pointer_changed {\n add #changes 1\n}\n", other);
        frame.play = room;
    }
    std::string chosen() {
        updatePointerChoice(*pointer, frame);
        return pointer->chosenPointer ? std::string(pointer->chosenPointer->view()) : std::string();
    }
    void setGlobalText(const char* name, const char* text) {
        run(std::string("set game::#") + name + " \"" + text + "\"");
    }
    PointerFrame frame;
};

TEST_F(PointerChoiceTest, ChoosesByStateAndTarget) {
    EXPECT_EQ(pointer->images.size(), 4u);
    box("door", 100, 100, 40, 40);
    box("path", 300, 100, 40, 40);
    runScript("action open \"hand\" $door {\n do {\n }\n}\naction go \"\" $path +other {\n do {\n }\n}\n"
              "init {\n enable @open\n enable @go\n}\n");
    tick(10, 10, false);
    EXPECT_EQ(chosen(), "click");
    tick(100, 100, false);
    EXPECT_EQ(chosen(), "hand");  // the task's own pointer
    tick(300, 100, false);
    EXPECT_EQ(chosen(), "look");
    EXPECT_EQ(std::string(var("Current_pointer", other).atom->view()), "look");
    EXPECT_EQ(std::string(var("Prev_pointer", other).atom->view()), "hand");

    // Pointer overrides only with a loaded kind.
    setGlobalText("Pointer", "nothing_like_it");
    EXPECT_EQ(chosen(), "look");
    setGlobalText("Pointer", "arrow");  // an element, but no "pointer_" one
    EXPECT_EQ(chosen(), "look");
    setGlobalText("Pointer", "hand");
    EXPECT_EQ(chosen(), "hand");
    setGlobalText("Pointer", "");

    frame.waiting = true;
    EXPECT_EQ(chosen(), "wait");
    setGlobalText("Wait_pointer", "hand");
    EXPECT_EQ(chosen(), "hand");
    frame.waiting = false;

    run("set #No_pointer 1");
    EXPECT_EQ(chosen(), "");
    frame.phase = kPhaseWaitForClick;
    EXPECT_EQ(chosen(), "look");
    frame.phase = 5;
    EXPECT_EQ(chosen(), "");
    frame.phase = 0;
    run("set #No_pointer 0");
    frame.play = nullptr;
    EXPECT_EQ(chosen(), "");
    frame.paused = true;
    EXPECT_EQ(chosen(), "click");
    EXPECT_TRUE(var("Current_pointer", other).isEmpty());
}

TEST_F(PointerChoiceTest, ChangesAreAnnounced) {
    run("set #changes 0", other);
    EXPECT_EQ(chosen(), "click");
    EXPECT_EQ(chosen(), "click");
    EXPECT_EQ(num("changes", other), 1);
    frame.waiting = true;
    EXPECT_EQ(chosen(), "wait");
    EXPECT_EQ(num("changes", other), 2);
    // The hardware cursor hides the system cursor when there is no pointer.
    frame.hardwareCursor = true;
    frame.play = nullptr;
    chosen();
    EXPECT_FALSE(pointer->systemCursorShown);
    frame.play = room;
    chosen();
    EXPECT_TRUE(pointer->systemCursorShown);
    frame.hardwareCursor = false;
    chosen();
    EXPECT_FALSE(pointer->systemCursorShown);
}

TEST_F(PointerTest, TooltipTextFadesInAndOut) {
    Element* door = box("door", 100, 100, 40, 40);
    runScript("action open \"\" $door {\n do {\n }\n}\ninit {\n enable @open\n}\n");
    door->properties.getOrCreate(nm::tooltip_text) = (Value::makeText(atoms().intern(" (locked)")));
    door->properties.getOrCreate(nm::tooltip_key) = (Value::makeText(atoms().intern("door_key")));
    LocalizationTable table;
    table.setText(atoms().intern("door_key"), atoms().intern("Door"));
    auto step = [&](float x) {
        tick(x, 100, false);
        updateTooltip(*pointer, &table);
    };
    step(300);
    EXPECT_FALSE(pointer->tooltip.visible);
    step(100);
    EXPECT_TRUE(pointer->tooltip.visible);
    EXPECT_EQ(pointer->tooltip.text, "Door (locked)");
    EXPECT_EQ(pointer->tooltip.fadeIn, 1);
    step(101);
    EXPECT_EQ(pointer->tooltip.fadeIn, 2);
    step(300);
    EXPECT_FALSE(pointer->tooltip.visible);
    EXPECT_EQ(pointer->tooltip.fadeOut, 24);
    for (int i = 0; i < 30; ++i) step(300);
    EXPECT_EQ(pointer->tooltip.fadeOut, 0);
    // Without merging, the element's own text wins.
    auto separate = buildConfig("BuildMergeTextKeyAndText=0\n");
    pointer->config = separate.get();
    step(100);
    EXPECT_EQ(pointer->tooltip.text, " (locked)");
    EXPECT_EQ(pointer->tooltip.fadeIn, 1);
    pointer->config = config.get();
}

}  // namespace
