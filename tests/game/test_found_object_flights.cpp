// Found-object flights tick by tick: the phases, the arc, landing and the
// counts it changes, flights to a target element, the modes, the scale
// curve, and flights ended by a scene switch or the item leaving its bar.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hint_fixture.h"
#include "scene/element_commands.h"
#include "script/names.h"

using namespace mengine;
using namespace hint_test;

namespace {

class FlightTest : public HintFixture {
protected:
    // Builds a key item whose bar slot is 60 square at 500,440 and a 40 by 20 found element on
    // shore whose item property names that key. With a picking time of 100, each flying tick moves
    // the flight a hundredth of its path, so tick 25 is the fraction 0.25 in the first test.
    void SetUp() override {
        HintFixture::SetUp();
        // The key element has to exist before createGameItems runs, because findItem then looks
        // the item up by that name in the inventory.
        ASSERT_NE(add("key", "inventory"), nullptr);
        createGameItems(services, *scripts);
        key = findItem(services.inventory, "key");
        ASSERT_NE(key, nullptr);
        // This slot rectangle is where a flight to the key ends: the first test expects an end of
        // 500,440, and the end width runs from 40 to 60.
        key->x = 500;
        key->y = 440;
        key->width = key->height = 60;
        found = add("found_key", "shore");
        place(found, 100, 200, 40, 20);
        found->properties.getOrCreate(nm::item) = itemValue(key);
        play("shore");
        // The timings are set after play("shore"), so they are in place before any flight starts.
        flights().settings.pickingTime = 100;
        flights().settings.prePickingTime = 50;
        flights().settings.preFadeTime = 20;
    }

    // Writes the absolute rectangle directly, which is what the flights read for their start and
    // for a target's end.
    static void place(Element* e, float x, float y, float w, float h) {
        e->absX = x;
        e->absY = y;
        e->absW = w;
        e->absH = h;
    }
    FoundObjectFlights& flights() { return services.flights; }
    // Each call is one flight tick. A count of zero or less advances nothing, which the loop in
    // the first test relies on for its tick-0 entry.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) advanceFlights(flights(), true);
    }
    // Poses the newest flight. The list must hold at least one flight, since back() on an empty
    // list is undefined.
    FlightPose pose() { return flightPose(flights(), flights().list.back()); }

    InventoryItem* key = nullptr;
    Element* found = nullptr;
};

// Landing on time means the pose follows the fraction ticks/100 while flying. On tick 100 the item
// counts as shown and the flight enters the landing phase; kLandingTicks ticks later it is
// removed.
TEST_F(FlightTest, AnItemFliesOnItsArcAndLandsOnTime) {
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found}));
    ASSERT_EQ(flights().list.size(), 1u);
    const FoundObjectFlight& f = flights().list.back();
    EXPECT_FALSE(found->visible());
    EXPECT_EQ(key->count, 1);
    EXPECT_EQ(key->inFlight, 1);
    EXPECT_EQ(key->shownCount(), 0);
    EXPECT_EQ(f.phase, FlightFlying);
    EXPECT_EQ(f.end.x, 500);
    EXPECT_EQ(f.end.y, 440);

    struct Expected {
        int tick;
        float l;
    };
    // Each step ticks only the difference to the wanted absolute tick, since f.ticks counts ticks
    // spent in the current phase.
    for (const Expected& e : {Expected{0, 0}, Expected{25, 0.25f}, Expected{50, 0.5f}, Expected{99, 0.99f}}) {
        tick(e.tick - f.ticks);
        const FlightPose p = pose();
        const float rise = e.l - e.l * e.l;
        EXPECT_NEAR(p.x, f.start.x + (500 - f.start.x) * e.l, 1e-3) << e.tick;
        // The rise l - l*l lifts the pose above the straight line by 100 times that value. At l =
        // 0.25 it is 0.1875, so the pose sits 18.75 px higher.
        EXPECT_NEAR(p.y, f.start.y + (440 - f.start.y) * e.l - 100 * rise, 1e-3) << e.tick;
        // Wider than high: the width runs, the height keeps the aspect; the bump on both.
        const float width = 40 + 20 * e.l;
        EXPECT_NEAR(p.width, width * (1 + rise), 1e-3) << e.tick;
        // At l = 0.5 the width is 50 * 1.25 = 62.5, and the height keeps the 2:1 aspect at 31.25.
        EXPECT_NEAR(p.height, 20 * width / 40 * (1 + rise), 1e-3) << e.tick;
        EXPECT_EQ(p.alpha, 1) << e.tick;
        EXPECT_EQ(key->inFlight, 1) << e.tick;
    }
    // Highest at the middle: a quarter of the arc above the straight line.
    tick(1);
    // Landing drops the key from inFlight, shows one piece, and sets presence and tooltipTimer to
    // 1. The flight itself is no longer drawn.
    EXPECT_EQ(f.phase, FlightLanding);
    EXPECT_EQ(key->inFlight, 0);
    EXPECT_EQ(key->shownCount(), 1);
    EXPECT_EQ(key->presence, 1);
    EXPECT_EQ(key->tooltipTimer, 1);
    EXPECT_FALSE(pose().drawn);
    // The flight stays listed for kLandingTicks landing ticks. On the last one it is removed and
    // the inventory's pickingForceTimer is set to the forceTimeout setting.
    tick(kLandingTicks - 1);
    ASSERT_EQ(flights().list.size(), 1u);
    tick(1);
    EXPECT_TRUE(flights().list.empty());
    EXPECT_EQ(services.inventory.pickingForceTimer, flights().settings.forceTimeout);
}

TEST_F(FlightTest, TheMiddleOfTheFlightIsAQuarterArcHigh) {
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found, .arc = 80}));
    const float y0 = flights().list.back().start.y;
    tick(50);
    // With an arc of 80, the rise at l = 0.5 is 0.25 * 80 = 20 px above the midpoint of the start
    // y and 440.
    EXPECT_NEAR(pose().y, (y0 + 440) / 2 - 20, 1e-3);
}

TEST_F(FlightTest, PrePickingWobblesThenFlies) {
    // Raising the second scale key makes the pre-picking scale differ from 1, so the width check
    // depends on the curve.
    flights().settings.factors[1] = 1.5f;
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found, .mode = FlightPrePicking}));
    const FoundObjectFlight& f = flights().list.back();
    EXPECT_EQ(pose().alpha, 0);
    tick(10);
    // Alpha fades in over preFadeTime: 10 of 20 ticks gives 0.5. The position stays at the start
    // throughout the wobble.
    EXPECT_NEAR(pose().alpha, 0.5f, 1e-5);
    EXPECT_NEAR(pose().width, 40 * prePickingScale(flights().settings, 10), 1e-3);
    EXPECT_NEAR(pose().x, f.start.x, 1e-5);
    tick(39);
    EXPECT_EQ(f.phase, FlightPrePicking);
    tick(1);
    // After prePickingTime (50 ticks) the phase turns to flying, and its tick count restarts from
    // 0.
    EXPECT_EQ(f.phase, FlightFlying);
    EXPECT_EQ(f.ticks, 0);
}

TEST_F(FlightTest, ModesAndEdges) {
    // Any other mode finishes at once: the piece is in the bar.
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found, .mode = 7}));
    // An unknown mode counts the piece as held at once, with nothing in flight, and the next tick
    // drops the flight.
    EXPECT_EQ(key->inFlight, 0);
    EXPECT_EQ(key->count, 1);
    tick();
    EXPECT_TRUE(flights().list.empty());

    // A picking time of 0 lands on the first tick.
    flights().settings.pickingTime = 0;
    // The found element is shown again and total raised to 2, so a second pick can be started and
    // counted.
    showElement(registry(), *found, true);
    key->total = 2;
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found}));
    EXPECT_TRUE(pose().drawn);
    tick();
    EXPECT_EQ(key->inFlight, 0);
    EXPECT_EQ(key->count, 2);

    // Used up: nothing flies.
    key->usedCount = key->total;
    const size_t before = flights().list.size();
    // Once usedCount reaches total, startFlight refuses and the list keeps its size.
    EXPECT_FALSE(startFlight(flights(), FlightRequest{.element = found}));
    EXPECT_EQ(flights().list.size(), before);
    // Neither item nor target: nothing.
    Element* plain = add("shell", "shore");
    EXPECT_FALSE(startFlight(flights(), FlightRequest{.element = plain}));
}

TEST_F(FlightTest, ToATargetTheObjectFadesAndFinishesOnLanding) {
    Element* shell = add("shell", "shore");
    Element* entry = add("list_entry", "hud");
    place(shell, 300, 100, 0, 0);  // no size: width and height run on their own
    place(entry, 320, 460, 30, 10);
    // The fade fraction of 0.5 leaves alpha at 1 for the first half. From tick 50 it falls
    // linearly, so at tick 75 it is 0.5.
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = shell, .target = entry, .fadeFraction = 0.5f}));
    tick(50);
    EXPECT_NEAR(pose().alpha, 1.0f, 1e-5);
    // With no start size, width runs from 0 to the target's 30: 15 at l = 0.5, times the 1.25
    // bump. Height runs from 0 to 10 the same way.
    EXPECT_NEAR(pose().width, 15 * 1.25f, 1e-3);
    EXPECT_NEAR(pose().height, 5 * 1.25f, 1e-3);
    tick(25);
    EXPECT_NEAR(pose().alpha, 0.5f, 1e-5);
    tick(25);
    EXPECT_TRUE(flights().list.empty());  // no item: done on landing
}

TEST_F(FlightTest, TheEndFollowsTheSlotTwoPixelsATick) {
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found}));
    key->x = 510;
    key->y = 439;
    tick();
    // The end moves at most 2 px per tick on each axis. x goes from 500 toward 510 and reaches
    // 502, while y's 1 px gap closes at once.
    EXPECT_EQ(flights().list.back().end.x, 502);
    EXPECT_EQ(flights().list.back().end.y, 439);
}

TEST_F(FlightTest, AnItemNewInTheBarFliesToItsSlotOnceLaidOut) {
    key->x = key->y = key->width = key->height = 0;  // not laid out yet
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found}));
    tick();
    EXPECT_EQ(flights().list.back().end.x, 0);
    key->x = 500;
    key->y = 440;
    key->width = key->height = 60;
    tick();
    // Once the slot has a size, the end takes it whole in one tick. The jump of 500 px is not held
    // to the 2 px step.
    EXPECT_EQ(flights().list.back().end.x, 500);
    EXPECT_EQ(flights().list.back().end.y, 440);
    EXPECT_EQ(flights().list.back().end.width, 60);
}

TEST_F(FlightTest, ASceneSwitchOrTheItemLeavingFinishesFlights) {
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found}));
    tick(10);
    ASSERT_TRUE(services.flow.hooks.hints.finishFlights);
    // The flow's finishFlights hook empties the list outright, clearing inFlight and leaving
    // tooltipTimer at 0, unlike a landing, which sets it to 1.
    services.flow.hooks.hints.finishFlights();
    EXPECT_TRUE(flights().list.empty());
    EXPECT_EQ(key->inFlight, 0);
    EXPECT_EQ(key->tooltipTimer, 0);

    showElement(registry(), *found, true);
    key->total = 3;
    ASSERT_TRUE(startFlight(flights(), FlightRequest{.element = found}));
    // Removing the item mid-flight clears inFlight and marks the flight finished, but the flight
    // stays in the list until a later tick.
    removeItem(services.inventory, *key);
    EXPECT_EQ(key->inFlight, 0);
    EXPECT_TRUE(flights().list.back().finished);
}

TEST_F(FlightTest, FlightsWaitUnderAFullLayer) {
    ASSERT_TRUE(flightsMayRun(services.flow));
    // A play scene with noHud set holds all flights.
    services.flow.playScene->noHud = Value::makeNumber(1);
    EXPECT_FALSE(flightsMayRun(services.flow));
}

TEST(FlightCurve, ScaleCurveKeysAndEdges) {
    FlightSettings s;
    const float factors[6] = {1, 1.2f, 0.9f, 1.1f, 1, 1};
    std::copy(factors, factors + 6, s.factors);
    struct Point {
        double t, value;
    };
    // Keys sit at 0, 50 and 100 with values 1, 1.2 and 0.9, interpolated linearly. So 25 gives 1.1
    // and 75 gives 1.05. Times before 0, and from 300 on, give 1.
    for (const Point& p : {Point{-5, 1}, Point{0, 1}, Point{25, 1.1}, Point{50, 1.2}, Point{75, 1.05}, Point{100, 0.9},
                           Point{300, 1}, Point{1000, 1}}) {
        EXPECT_NEAR(prePickingScale(s, p.t), p.value, 1e-6) << p.t;
    }
    // A NaN time gives a scale of 1.
    EXPECT_NEAR(prePickingScale(s, std::nan("")), 1, 1e-6);
    // A zero-length interval gives the later key's value.
    s.times[0] = 0;
    EXPECT_NEAR(prePickingScale(s, 0), 1.2, 1e-6);
    // times holds interval lengths, so zeroing times[0] moves every later key 50 earlier. 25 then
    // lies halfway between 1.2 and 0.9, giving 1.05.
    EXPECT_NEAR(prePickingScale(s, 25), 1.05, 1e-6);
}

}  // namespace
