// Fades of visibility and blends of the alpha property, re-targeted while
// running, with their waiting entries.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/animation.h"
#include "scene/element_model_fixture.h"
#include "scene/fades.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Fixture for the fade and blend commands: runs script through the base fixture's run() and counts
// the wait entries each command or tick leaves behind.
class FadesTest : public ElementModelFixture {
protected:
    void SetUp() override {
        ElementModelFixture::SetUp();
        // Installed after the base SetUp, because registry() and rt() come from it.
        installAnimations(registry(), rt());
    }

    WaitList& waits() { return animationLayer(registry()).waitList; }

    // Compares the kind strings by content with strcmp, not by pointer.
    int entries(const char* kind) {
        int n = 0;
        for (const WaitEntry& w : waits().entries())
            if (std::strcmp(w.kind, kind) == 0) ++n;
        return n;
    }

    // Clears the wait list before each update, so each tick counts only the entries that update
    // added; the sum over a running fade equals the ticks it ran.
    int ticks(int n, const char* kind) {
        int seen = 0;
        for (int i = 0; i < n; ++i) {
            waits().clear();
            update();
            seen += entries(kind);
        }
        return seen;
    }
};

TEST_F(FadesTest, FadeoutHidesAtTheEndAndWaitsEveryTick) {
    Element* lamp = add("lamp");
    run("fadeout $lamp");
    EXPECT_EQ(entries("FADE"), 1);
    EXPECT_TRUE(lamp->visible());
    // The element stays visible while fading; only the last of the twenty ticks hides it.
    EXPECT_EQ(ticks(1, "FADING"), 1);
    // One tick of twenty gone: 19/20 of the alpha is left.
    EXPECT_EQ(lamp->effectiveAlpha, 973);
    EXPECT_EQ(ticks(19, "FADING"), 19);
    EXPECT_FALSE(lamp->visible());
    EXPECT_FALSE(lamp->active());
    EXPECT_EQ(lamp->fade, nullptr);
    EXPECT_TRUE(room->fadeList.empty());
    // A finished fade has left the room's list, so later ticks add no waits.
    EXPECT_EQ(ticks(3, "FADING"), 0);
}

TEST_F(FadesTest, FadeinShowsAtOnceAndRisesFromZero) {
    Element* lamp = add("lamp");
    // The _fx form queues neither FADE nor FADING entries; 0.1 lasts ten ticks, so five ticks give
    // half of 1024.
    run("hide $lamp\nfadein_fx $lamp 0.1");
    EXPECT_TRUE(lamp->visible());
    EXPECT_EQ(entries("FADE"), 0);
    EXPECT_EQ(ticks(5, "FADING"), 0);
    EXPECT_EQ(lamp->effectiveAlpha, 512);
    ticks(5, "FADING");
    EXPECT_EQ(lamp->fade, nullptr);
    EXPECT_EQ(lamp->effectiveAlpha, 1024);
}

TEST_F(FadesTest, ReversedFadeCarriesItsProgress) {
    Element* lamp = add("lamp");
    run("fadeout $lamp 1");
    ticks(40, "FADING");
    // Forty of a hundred ticks out leaves 0.6 visible; the reversed fade of 50 ticks starts at 0.6
    // × 50 = 30.
    run("fadein $lamp 0.5");
    ASSERT_TRUE(lamp->fade);
    EXPECT_EQ(lamp->fade->elapsed, 30);
    EXPECT_EQ(lamp->fade->duration, 50);
    EXPECT_TRUE(lamp->fade->target);
    EXPECT_EQ(ticks(20, "FADING"), 20);
    EXPECT_EQ(lamp->fade, nullptr);
    EXPECT_TRUE(lamp->visible());
}

TEST_F(FadesTest, SameDirectionScalesTheElapsedTicks) {
    Element* lamp = add("lamp");
    run("fadeout_fx $lamp 1");
    ticks(40, "FADING");
    // Same direction keeps the fraction done: 40/100 of the new 200 ticks is 80.
    run("fadeout_fx $lamp 2");
    ASSERT_TRUE(lamp->fade);
    EXPECT_EQ(lamp->fade->elapsed, 80);
    EXPECT_EQ(lamp->fade->duration, 200);
}

TEST_F(FadesTest, FadeToTheCurrentStateEndsAtOnce) {
    Element* lamp = add("lamp");
    // The lamp is already visible, so no fade is created or listed.
    run("fadein $lamp 1");
    EXPECT_EQ(lamp->fade, nullptr);
    EXPECT_TRUE(room->fadeList.empty());
    EXPECT_EQ(ticks(3, "FADING"), 0);
    EXPECT_TRUE(lamp->visible());
}

TEST_F(FadesTest, ZeroAndNegativeDurationsNeverDivide) {
    Element* lamp = add("lamp");
    // A zero duration hides at once with no FADE entry.
    run("fadeout $lamp 0");
    EXPECT_FALSE(lamp->visible());
    EXPECT_EQ(entries("FADE"), 0);
    run("fadein $lamp 1");
    ticks(10, "FADING");
    // A zero-length fade replacing a running one, then one more on top.
    run("fadeout $lamp 0\nfadein $lamp -1\nfadeout_fx $lamp 0.5");
    EXPECT_FALSE(room->fadeList.empty());
    // Sixty ticks outlast the 50 of the last fade, which ends hidden.
    ticks(60, "FADING");
    EXPECT_FALSE(lamp->visible());
    EXPECT_EQ(lamp->fade, nullptr);
}

TEST_F(FadesTest, ShowEndsARunningFade) {
    Element* lamp = add("lamp");
    run("fadeout $lamp 1");
    ticks(10, "FADING");
    // Show removes the running fade, so the hundred ticks after it cannot hide the lamp.
    run("show $lamp");
    EXPECT_EQ(lamp->fade, nullptr);
    EXPECT_TRUE(room->fadeList.empty());
    ticks(100, "FADING");
    EXPECT_TRUE(lamp->visible());
}

TEST_F(FadesTest, BlendinStartsFromZeroAndEndsAtOne) {
    Element* lamp = add("lamp");
    // Blendin ignores the alpha set just before and starts from 0.
    run("set $lamp.alpha 0.5\nblendin $lamp");
    EXPECT_EQ(entries("BLEND"), 1);
    EXPECT_EQ(ticks(1, "BLENDING"), 1);
    EXPECT_EQ(lamp->alpha, 51);  // 1024 / 20, to the nearest
    EXPECT_EQ(ticks(19, "BLENDING"), 19);
    EXPECT_EQ(lamp->alpha, 1024);
    EXPECT_EQ(lamp->blend, nullptr);
    EXPECT_TRUE(room->blendList.empty());
    EXPECT_TRUE(lamp->visible());
}

TEST_F(FadesTest, BlendToTheCurrentAlphaEndsAtOnce) {
    Element* lamp = add("lamp");
    run("blendin $lamp 1");
    EXPECT_EQ(lamp->blend, nullptr);
    EXPECT_EQ(lamp->alpha, 1024);
    run("blendout_fx $lamp 0.5");
    ticks(25, "BLENDING");
    EXPECT_EQ(lamp->alpha, 512);
    // Halfway out of 50 ticks reverses to 25 of 50 in.
    run("blendin_fx $lamp 0.5");
    EXPECT_EQ(lamp->blend->elapsed, 25);
    ticks(25, "BLENDING");
    EXPECT_EQ(lamp->alpha, 1024);
    run("blendout $lamp 0");
    EXPECT_EQ(lamp->alpha, 0);
}

TEST_F(FadesTest, FadesWaitOnlyWhenAdvancing) {
    Element* lamp = add("lamp");
    run("fadeout $lamp 1");
    waits().clear();
    // With false as second argument the fade does not advance: no FADING entry, elapsed stays 0.
    update(room, false);
    EXPECT_EQ(entries("FADING"), 0);
    EXPECT_EQ(lamp->fade->elapsed, 0);
}

}  // namespace
