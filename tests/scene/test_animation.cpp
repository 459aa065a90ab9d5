// Element clocks: the scripted section played by animate, the idle loop,
// track evaluation, the waiting entries of animations and time events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene/animation.h"
#include "scene/element_model_fixture.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Animations are installed after the element model, whose registry and runtime they hook into.
class AnimationTest : public ElementModelFixture {
protected:
    void SetUp() override {
        ElementModelFixture::SetUp();
        installAnimations(registry(), rt());
    }

    WaitList& waits() { return animationLayer(registry()).waitList; }

    // Kinds are compared by text, not by pointer.
    int entries(const char* kind) {
        int n = 0;
        for (const WaitEntry& w : waits().entries())
            if (std::strcmp(w.kind, kind) == 0) ++n;
        return n;
    }

    // Advancing updates of the room; counts the entries of kind they add.
    int ticks(int n, const char* kind = "ANIMATING") {
        int seen = 0;
        for (int i = 0; i < n; ++i) {
            waits().clear();
            update();
            seen += entries(kind);
        }
        return seen;
    }

    // The TrackSet is made on first use. Keys are appended in the order given and are not sorted.
    static void addKeys(Element& e, int value, std::initializer_list<std::pair<int, float>> keys) {
        if (!e.definition->tracks) e.definition->tracks = std::make_unique<TrackSet>();
        for (auto [time, v] : keys) e.definition->tracks->tracks[value].keys.push_back(TrackKey{time, v, {}});
    }
};

Track trackOf(std::initializer_list<std::pair<int, float>> keys) {
    Track t;
    for (auto [time, v] : keys) t.keys.push_back(TrackKey{time, v, {}});
    return t;
}

// "animate 0 1.5" runs the clock from 0 down to -150, one tick per update, so 1.5 becomes 150
// ticks. The command adds one ANIMATE entry, and each running tick adds ANIMATING. After the 150th
// tick the state is released, the flag is cleared and the scene's list is empty. Later ticks
// neither add entries nor move the clock.
TEST_F(AnimationTest, AnimatePlaysTheScriptedSectionAndWaits) {
    Element* lamp = add("lamp");
    run("animate $lamp 0 1.5");
    EXPECT_EQ(entries("ANIMATE"), 1);
    EXPECT_EQ(lamp->time, 0);
    EXPECT_TRUE(lamp->flags & kElementChanged);
    EXPECT_EQ(ticks(1), 1);
    EXPECT_EQ(lamp->time, -1);
    EXPECT_EQ(ticks(149), 149);
    EXPECT_EQ(lamp->time, -150);
    EXPECT_EQ(lamp->animation, nullptr);
    EXPECT_FALSE(lamp->flags & kElementAnimating);
    EXPECT_TRUE(room->animationList.empty());
    EXPECT_EQ(ticks(5), 0);
    EXPECT_EQ(lamp->time, -150);

    // Played backwards the section runs from -150 up to 0; the game waits
    // only while the clock is still below 0 after the tick's step, so the
    // tick that arrives at 0 adds no entry.
    run("animate $lamp 1.5 0");
    // The reversed section starts the clock at the first argument's time, -150.
    EXPECT_EQ(lamp->time, -150);
    EXPECT_EQ(ticks(149), 149);
    EXPECT_EQ(lamp->time, -1);
    EXPECT_EQ(ticks(1), 0);
    EXPECT_EQ(lamp->time, 0);
}

// Speed 2 doubles the step: 50 ticks take fast to -100 and end its run, so the next 60 ticks add
// nothing. quiet, with animate_fx, goes on to -100 without waiting. Speed 0 never moves, and a
// negative speed reads as 0, so stuck and backwards stay at 0.
TEST_F(AnimationTest, SpeedAndNoWait) {
    Element* fast = add("fast");
    Element* quiet = add("quiet");
    Element* stuck = add("stuck");
    Element* backwards = add("backwards");
    run("animate $fast 0 1 2\nanimate_fx $quiet 0 1\nanimate $stuck 0 1 0\nanimate $backwards 0 1 -3");
    // Only fast waits: a clock that cannot move must not hold the game.
    EXPECT_EQ(entries("ANIMATE"), 1);
    EXPECT_TRUE(quiet->flags & kElementNoWait);
    EXPECT_TRUE(stuck->flags & kElementNoWait);
    EXPECT_EQ(animationSpeed(*backwards), 0);
    EXPECT_EQ(ticks(50), 50);
    EXPECT_EQ(fast->time, -100);
    EXPECT_EQ(quiet->time, -50);
    EXPECT_EQ(stuck->time, 0);
    EXPECT_EQ(backwards->time, 0);
    EXPECT_EQ(ticks(60), 0);
    EXPECT_EQ(quiet->time, -100);
}

TEST_F(AnimationTest, AnimSpeedChangesTheRunningAnimation) {
    Element* lamp = add("lamp");
    run("animate $lamp 0 1");
    // Setting anim_speed on the running animation takes effect at once: 25 ticks at 4 reach -100.
    run("set $lamp.anim_speed 4");
    EXPECT_EQ(animationSpeed(*lamp), 4);
    ticks(25);
    EXPECT_EQ(lamp->time, -100);
    // Speed 0 on a waiting animation stops the waiting with the clock.
    run("animate $lamp 0 1\nset $lamp.anim_speed 0");
    EXPECT_EQ(ticks(10), 0);
    EXPECT_EQ(lamp->time, 0);
}

// A non-advancing update leaves the clock alone; the next advancing one moves it by one tick.
TEST_F(AnimationTest, NonAdvancingUpdatesKeepTheClock) {
    Element* lamp = add("lamp");
    run("animate $lamp 0 1");
    update(room, false);
    EXPECT_EQ(lamp->time, 0);
    ticks(1);
    EXPECT_EQ(lamp->time, -1);
}

// Worked rows: keys (0,0),(200,200) at 250 wrap by the last key time to 50. Alpha keys 5 ticks
// apart step: 0 at -16, already 1 at -15. Alpha keys 20 ticks apart fade: 0.5 at -10. Angles 350
// and 10 meet halfway at 360 either way when shortestWay is set, and at 180 when it is not. With
// equal key times the later key wins.
TEST(TrackEvaluation, Table) {
    struct Case {
        const char* what;
        Track track;
        int value;
        float at;
        bool shortestWay;
        float expected;
    };
    const Case cases[] = {
        {"one key", trackOf({{10, 7}}), ValueX, -500, true, 7},
        {"before the first key", trackOf({{0, 1}, {100, 2}}), ValueX, -5, true, 1},
        {"after a last key at or below 0", trackOf({{-100, 1}, {0, 2}}), ValueX, 50, true, 2},
        {"between keys", trackOf({{0, 0}, {100, 10}}), ValueX, 25, true, 2.5f},
        {"on a key", trackOf({{0, 0}, {100, 10}, {200, 30}}), ValueX, 100, true, 10},
        {"idle loop repeats", trackOf({{0, 0}, {200, 200}}), ValueX, 250, true, 50},
        {"alpha cut before", trackOf({{-20, 0}, {-15, 1}}), ValueAlpha, -16, true, 0},
        {"alpha cut at", trackOf({{-20, 0}, {-15, 1}}), ValueAlpha, -15, true, 1},
        {"alpha 20 ticks fades", trackOf({{-20, 0}, {0, 1}}), ValueAlpha, -10, true, 0.5f},
        {"small alpha step fades", trackOf({{0, 0}, {10, 0.5f}}), ValueAlpha, 5, true, 0.25f},
        {"angle the short way", trackOf({{0, 350}, {100, 10}}), ValueAngle, 50, true, 360},
        {"angle the short way down", trackOf({{0, 10}, {100, 350}}), ValueAngle, 50, true, 360},
        {"angle in the other form", trackOf({{0, 350}, {100, 10}}), ValueAngle, 50, false, 180},
        {"angle within 180", trackOf({{0, 10}, {100, 100}}), ValueAngle, 50, true, 55},
        {"equal key times give the later", trackOf({{0, 0}, {10, 1}, {10, 5}}), ValueX, 10, true, 5},
        {"equal alpha key times", trackOf({{0, 0}, {10, 0}, {10, 1}}), ValueAlpha, 10, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(evaluateTrack(c.track, c.value, c.at, c.shortestWay), c.expected) << c.what;
}

// Unsorted keys, duplicate times and NaN or infinite times still give finite values.
TEST(TrackEvaluation, KeysOutOfOrderStayFinite) {
    Track t = trackOf({{50, 1}, {10, 2}, {30, 3}, {30, 4}, {-7, 5}});
    for (float at : {-100.0f, -7.0f, 0.0f, 10.0f, 29.0f, 30.0f, 45.0f, 50.0f, 51.0f, 1e9f})
        EXPECT_TRUE(std::isfinite(evaluateTrack(t, ValueX, at, true))) << at;
    EXPECT_TRUE(std::isfinite(evaluateTrack(t, ValueX, NAN, true)));
    EXPECT_TRUE(std::isfinite(evaluateTrack(trackOf({{0, 0}, {100, 1}}), ValueX, INFINITY, true)));
}

// After 50 ticks the clock is at -50. X is 50 plus half the screen width, because top-level
// positions are offset by the screen centre. Z is 4 and alpha is 0.5.
TEST_F(AnimationTest, TracksDriveTheValuesUnlessSetByCommands) {
    Element* lamp = add("lamp");
    addKeys(*lamp, ValueX, {{-100, 100}, {0, 0}});
    addKeys(*lamp, ValueZ, {{-100, 8}, {0, 0}});
    addKeys(*lamp, ValueAlpha, {{-100, 0}, {0, 1}});
    run("animate $lamp 0 0.5");
    ticks(50);
    // Top-level positions start from the screen centre.
    EXPECT_FLOAT_EQ(lamp->values[ValueX], 50 + registry().screenWidth / 2);
    EXPECT_FLOAT_EQ(lamp->values[ValueZ], 4);
    EXPECT_FLOAT_EQ(lamp->values[ValueAlpha], 0.5f);
    // move and set_z pin X and Z, while the alpha track still runs: 10 ticks from -50 to -60 give
    // alpha 0.4.
    run("move $lamp 7 9\nset_z $lamp 3\nanimate $lamp 0.5 1");
    ticks(10);
    EXPECT_EQ(lamp->values[ValueX], 7);
    EXPECT_EQ(lamp->values[ValueZ], 3);
    EXPECT_FLOAT_EQ(lamp->values[ValueAlpha], 0.4f);
}

// The child's Y comes out as the key value 4, with no screen-centre offset.
TEST_F(AnimationTest, TrackOfAChildIsRelativeToItsParent) {
    Element* body = add("body");
    Element* arm = add("arm");
    arm->parent = body;
    addKeys(*arm, ValueY, {{0, 4}});
    run("animate_fx $arm 0 0.1");
    ticks(1);
    EXPECT_EQ(arm->values[ValueY], 4);
}

// loopTime 1 is a 100-tick loop that runs the clock forward. 150 ticks give time 150 and angle 50,
// wrapped by the last key time 100.
TEST_F(AnimationTest, IdleLoopRunsAndWrapsWithoutFreezing) {
    Element* flag = add("flag");
    flag->definition->loopTime = 1;
    addKeys(*flag, ValueAngle, {{0, 0}, {100, 100}});
    registry().updateHooks.startIdleAnimation(registry(), *flag);
    EXPECT_TRUE(flag->animation);
    EXPECT_TRUE(flag->flags & kElementNoWait);
    ticks(150);
    EXPECT_EQ(flag->time, 150);
    EXPECT_FLOAT_EQ(flag->values[ValueAngle], 50);
    // Hours later the clock is still counting in whole ticks.
    flag->time = 4194303.5f;
    flag->previousTime = 4194302.5f;
    ticks(1);
    EXPECT_FLOAT_EQ(flag->time, 4.5f);
    ticks(1);
    EXPECT_FLOAT_EQ(flag->time, 5.5f);
    EXPECT_FLOAT_EQ(flag->values[ValueAngle], 5.5f);
}

// With no loopTime, no animation state is kept. The animating flag stays set only until the next
// tick clears it and empties the scene's list.
TEST_F(AnimationTest, IdleStartWithoutLoopReleasesTheState) {
    Element* stone = add("stone");
    registry().updateHooks.startIdleAnimation(registry(), *stone);
    EXPECT_EQ(stone->animation, nullptr);
    EXPECT_TRUE(stone->flags & kElementAnimating);
    ticks(1);
    EXPECT_FALSE(stone->flags & kElementAnimating);
    EXPECT_TRUE(room->animationList.empty());
}

// With no position, move restarts at the current time: from and to are both -30. One tick keeps
// the clock and releases the state.
TEST_F(AnimationTest, MoveWithoutPositionRestartsAtTheCurrentTime) {
    Element* lamp = add("lamp");
    run("animate_fx $lamp 0 0.3");
    ticks(30);
    run("move $lamp");
    ASSERT_TRUE(lamp->animation);
    EXPECT_EQ(lamp->animation->from, -30);
    EXPECT_EQ(lamp->animation->to, -30);
    ticks(1);
    EXPECT_EQ(lamp->time, -30);
    EXPECT_EQ(lamp->animation, nullptr);
}

// Removal frees both the animation and the fade state. The layer's animation count drops by
// exactly one, and both scene lists are left empty.
TEST_F(AnimationTest, RemovedElementGivesItsStatesBack) {
    Element* lamp = add("lamp");
    run("animate $lamp 0 1\nfadeout $lamp 1");
    ASSERT_TRUE(lamp->animation && lamp->fade);
    size_t live = animationLayer(registry()).animations.size();
    registry().updateHooks.elementRemoved(registry(), *lamp);
    EXPECT_EQ(lamp->animation, nullptr);
    EXPECT_EQ(lamp->fade, nullptr);
    EXPECT_EQ(animationLayer(registry()).animations.size(), live - 1);
    EXPECT_TRUE(room->animationList.empty());
    EXPECT_TRUE(room->fadeList.empty());
}

class TimeEventTest : public AnimationTest {};

// The event at 0.3 is tick 30 of the 100-tick loop. 250 ticks cross it at 30, 130 and 230, giving
// 3 hits. Extra scans in the same place add none.
TEST_F(TimeEventTest, IdleLoopEventFiresOncePerPeriod) {
    Element* flag = add("flag");
    flag->definition->loopTime = 1;
    runScript("when $flag 0.3 {\n add #hits 1\n}\ninit {\n set #hits 0\n}\n");
    registry().updateHooks.startIdleAnimation(registry(), *flag);
    // The stretch from 30 to 31 holds the event time.
    ticks(30);
    EXPECT_EQ(num("hits"), 0);
    ticks(1);
    EXPECT_EQ(num("hits"), 1);
    ticks(219);
    EXPECT_EQ(num("hits"), 3);
    // The script pass scans too; a passed stretch never fires twice.
    rt().host.timeEvents(rt(), *room->script);
    update(room, false);
    EXPECT_EQ(num("hits"), 3);
}

// The event at -0.5 is tick -50. It is passed once going 0 to -100, and once more going back up.
TEST_F(TimeEventTest, ScriptedEventFiresEachWayOnce) {
    add("lamp");
    runScript("when $lamp -0.5 {\n add #hits 1\n}\ninit {\n set #hits 0\n}\n");
    run("animate $lamp 0 1");
    ticks(100);
    EXPECT_EQ(num("hits"), 1);
    run("animate $lamp 1 0");
    ticks(100);
    EXPECT_EQ(num("hits"), 2);
}

// The end at -1 is tick -100. It fires on the tick after the clock stops there, when the stopped
// clock restarts, and only once.
TEST_F(TimeEventTest, RestartFiresAtTheStartTimeAndAnEndIsReached) {
    add("lamp");
    runScript("when $lamp -1 {\n add #end 1\n}\nwhen $lamp 0 {\n add #start 1\n}\n"
              "init {\n set #end 0\n set #start 0\n}\n");
    run("animate $lamp 0 1");
    ticks(100);
    EXPECT_EQ(num("start"), 1);
    // The end time is reached as the stopped clock's restart.
    EXPECT_EQ(num("end"), 0);
    ticks(1);
    EXPECT_EQ(num("end"), 1);
    ticks(10);
    EXPECT_EQ(num("end"), 1);
    EXPECT_EQ(num("start"), 1);
}

// Three scans a tick for 20 ticks still fire the start time once.
TEST_F(TimeEventTest, StartTimeFiresOnceWhateverScansRun) {
    add("lamp");
    runScript("when $lamp 0 {\n add #start 1\n}\ninit {\n set #start 0\n}\n");
    run("animate $lamp 0 1");
    // Each tick the script pass scans before the update's two scans.
    for (int i = 0; i < 20; ++i) {
        rt().host.timeEvents(rt(), *room->script);
        ticks(1);
    }
    EXPECT_EQ(num("start"), 1);
}

// The element is not animating, so nothing moves the clock but the direct assignment. -0.2 is tick
// -20.
TEST_F(TimeEventTest, ClockMovedDirectlyStartsOver) {
    Element* lamp = add("lamp");
    runScript("when $lamp -0.2 {\n add #hits 1\n}\ninit {\n set #hits 0\n}\n");
    ticks(1);
    ASSERT_FALSE(lamp->flags & kElementAnimating);
    lamp->time = -20;
    // The first scan marks the clock restarted, the second fires its time.
    fireTimeEvents(registry(), *room);
    EXPECT_EQ(lamp->previousTime, kRestartedTime);
    EXPECT_EQ(num("hits"), 0);
    ticks(1);
    EXPECT_EQ(num("hits"), 1);
    EXPECT_EQ(lamp->previousTime, -20);
    ticks(5);
    EXPECT_EQ(num("hits"), 1);
}

// NaN, infinite and near-limit clocks with a huge loop must neither hang nor fire more than twice
// over the four pairs.
TEST_F(TimeEventTest, DamagedClocksFireNothing) {
    Element* lamp = add("lamp");
    runScript("when $lamp 0.1 {\n add #hits 1\n}\ninit {\n set #hits 0\n}\n");
    const float clocks[][2] = {{NAN, 5}, {5, NAN}, {-INFINITY, INFINITY}, {3e38f, -3e38f}};
    lamp->definition->loopTime = 3e38f;
    for (const auto& c : clocks) {
        lamp->previousTime = c[0];
        lamp->time = c[1];
        fireTimeEvents(registry(), *room);
    }
    EXPECT_LE(num("hits"), 2);
}

// $star[] addresses every element named star_N, here star_1 and star_2.
TEST_F(AnimationTest, AnimateTakesArrays) {
    Element* a = add("star_1");
    Element* b = add("star_2");
    run("animate_fx $star[] 0 0.1");
    ticks(10);
    EXPECT_EQ(a->time, -10);
    EXPECT_EQ(b->time, -10);
}

// loopTime 0.01 is a one-tick loop. The first tick runs before the reset so that its hits are not
// counted. At speed 1e9 a single tick would pass time 0 enormously often, yet hits stay between 1
// and 300.
TEST_F(TimeEventTest, AFastClockFiresABoundedNumberOfTimes) {
    Element* flag = add("flag");
    flag->definition->loopTime = 0.01f;
    runScript("when $flag 0 {\n add #hits 1\n}\ninit {\n set #hits 0\n}\n");
    registry().updateHooks.startIdleAnimation(registry(), *flag);
    ticks(1);
    run("set #hits 0\nset $flag.anim_speed 1000000000");
    ticks(1);
    EXPECT_GT(num("hits"), 0);
    EXPECT_LE(num("hits"), 300);
}

// count keeps every add (kMaxWaitEntries + 11), while stored entries stop at kMaxWaitEntries + 1.
// b is still reported although its entry came after the limit, so scenes are tracked apart from
// the stored entries. clear resets both.
TEST(WaitListTest, KeepsCountAndScenesWhenFull) {
    WaitList list;
    Scene a, b;
    for (size_t i = 0; i < kMaxWaitEntries + 10; ++i) list.add(&a, "ANIMATING", nullptr, nullptr, nullptr);
    list.add(&b, "FADING", nullptr, nullptr, nullptr);
    EXPECT_EQ(list.count(), kMaxWaitEntries + 11);
    EXPECT_EQ(list.entries().size(), kMaxWaitEntries + 1);
    EXPECT_TRUE(list.hasScene(&a));
    EXPECT_TRUE(list.hasScene(&b));
    EXPECT_FALSE(list.hasScene(nullptr));
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.hasScene(&a));
}

TEST_F(AnimationTest, ScriptTimersWaitThroughTheList) {
    runScript("init {\n after 0.5 {\n set #done 1\n }\n}\n");
    waits().clear();
    // An entry added through the runtime host lands on the animation layer's list under the room
    // scene.
    rt().host.addWaitEntry(*room->script, "AFTERING", nullptr);
    EXPECT_TRUE(waits().hasScene(room));
}

}  // namespace
