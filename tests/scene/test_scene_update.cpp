// The per-tick scene update: the order of its steps, dirty tracking,
// composition with parents, highlights, parallax, the carried element and
// the stable z sort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/angle_tables.h"
#include "scene/element_model_fixture.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Adds nothing to ElementModelFixture; the tests below use its room and its add, update, run, load
// and registry helpers.
class SceneUpdateTest : public ElementModelFixture {};

TEST_F(SceneUpdateTest, StepsRunInTheirOrder) {
    Element* lamp = add("lamp");
    // The movie kind bit gives the scene a media element, so the media hook has an element to be
    // called for in the sequences checked below.
    lamp->definition->kindBits |= kKindMovie;
    std::vector<std::string> calls;
    SceneUpdateHooks& h = registry().updateHooks;
    h.timeEvents = [&](SceneRegistry&, Scene&) { calls.push_back("time"); };
    h.animationStep = [&](SceneRegistry&, Scene&, bool advancing) {
        calls.push_back(advancing ? "animate+" : "animate");
    };
    h.blendStep = [&](SceneRegistry&, Scene&) { calls.push_back("blend"); };
    h.addWaitEntries = [&](SceneRegistry&, Scene&, Element&, bool) { calls.push_back("wait"); };
    h.fadeStep = [&](SceneRegistry&, Scene&) { calls.push_back("fade"); };
    h.hoveredElement = [&]() -> Element* {
        calls.push_back("hover");
        return nullptr;
    };
    h.takenObject = [&](SceneRegistry&, Scene&) { calls.push_back("taken"); };
    h.media = [&](SceneRegistry&, Scene&, Element&, bool) { calls.push_back("media"); };
    h.pointer = [&](float&, float&) { calls.push_back("pointer"); };
    h.soundCountdown = [&](SceneRegistry&, Scene&) { calls.push_back("sounds"); };
    // These are not the defaults, so the checks after the update show that one tick resets
    // sceneAlpha to 1, blacknessAlpha to 0 and firstToDraw to -1.
    room->sceneAlpha = 0.3f;
    room->blacknessAlpha = 0.5f;
    room->firstToDraw = 4;
    update();
    // Time events run twice per tick, before the animation step and again after the media step,
    // with pointer and sound countdown last; "wait" appears because this update advances, and
    // "animate+" shows that the advancing flag reached animationStep.
    EXPECT_EQ(calls, (std::vector<std::string>{"time", "animate+", "blend", "wait", "fade", "hover", "taken", "media",
                                               "time", "pointer", "sounds"}));
    // An advancing update moves tickCounter from 0 to 1 and clears updateRequested.
    EXPECT_EQ(room->tickCounter, 1);
    EXPECT_FALSE(room->updateRequested);
    EXPECT_EQ(room->sceneAlpha, 1);
    EXPECT_EQ(room->blacknessAlpha, 0);
    EXPECT_EQ(room->firstToDraw, -1);
    // Not advancing: no clock, no wait entries; media elements stay dirty.
    calls.clear();
    // Passing false leaves tickCounter at 1, hands false to animationStep and skips
    // addWaitEntries; every other hook keeps its place.
    update(room, false);
    EXPECT_EQ(room->tickCounter, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"time", "animate", "blend", "fade", "hover", "taken", "media", "time",
                                               "pointer", "sounds"}));
    // Media are not touched while the scene is being made ready.
    calls.clear();
    room->makingReady = true;
    update();
    // Only the media hook drops out: its name must appear zero times among the recorded calls.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "media"), 0);
}

TEST_F(SceneUpdateTest, LocalValuesWithScaleOffsetAndAlpha) {
    Element* lamp = add("lamp", 10, 20);
    lamp->values[ValueZ] = 5;
    lamp->values[ValueScaleX] = 2;
    lamp->values[ValueAlpha] = 0.5f;
    lamp->alpha = 1000;
    lamp->definition->width = 30;
    lamp->definition->height = 40;
    lamp->hasOffset = true;
    lamp->offset[0] = 1;
    lamp->offset[1] = 2;
    lamp->offset[2] = 3;
    lamp->hasScale = true;
    lamp->scale[0] = 3;
    lamp->scale[2] = 0.5f;
    // The expected values follow from the inputs: x 10+1, y 20+2, z 5+3; absSx 6 is ScaleX 2 times
    // scale[0] 3, and absSy 1.5 is 3 times scale[2] 0.5; width 30×6 = 180, height 40×1.5 = 60;
    // alpha 1000×0.5 = 500.
    update();
    EXPECT_FLOAT_EQ(lamp->absX, 11);
    EXPECT_FLOAT_EQ(lamp->absY, 22);
    EXPECT_FLOAT_EQ(lamp->absZ, 8);
    EXPECT_FLOAT_EQ(lamp->absSx, 6);
    EXPECT_FLOAT_EQ(lamp->absSy, 1.5f);
    EXPECT_FLOAT_EQ(lamp->absW, 180);
    EXPECT_FLOAT_EQ(lamp->absH, 60);
    EXPECT_EQ(lamp->effectiveAlpha, 500);
    EXPECT_FALSE(lamp->dirty);
    // A size override replaces the definition size; hidden means no alpha.
    lamp->hasSizeOverride = true;
    lamp->sizeOverrideW = 10;
    lamp->sizeOverrideH = 10;
    lamp->flags &= ~kElementVisible;
    // Marking the element dirty is what makes the next update pick up the override and the cleared
    // visible flag.
    lamp->dirty = true;
    update();
    // The override width 10 times absSx 6 gives 60.
    EXPECT_FLOAT_EQ(lamp->absW, 60);
    EXPECT_EQ(lamp->effectiveAlpha, 0);
}

TEST_F(SceneUpdateTest, OnlyDirtyElementsAndTheirChildrenAreRecomputed) {
    Element* parent = add("parent", 100, 100);
    Element* child = add("child", 10, 0);
    Element* loner = add("loner", 1, 1);
    // The parent is set before the first update, so the child's local x of 10 lands at 110 on the
    // parent's 100.
    setElementParent(*child, parent);
    update();
    EXPECT_FLOAT_EQ(child->absX, 110);
    // Values changed without marking stay as they were...
    loner->values[ValueX] = 50;
    parent->values[ValueX] = 200;
    update();
    EXPECT_FLOAT_EQ(loner->absX, 1);
    EXPECT_FLOAT_EQ(child->absX, 110);
    // ...and a dirty parent carries its children along.
    parent->dirty = true;
    update();
    EXPECT_FLOAT_EQ(parent->absX, 200);
    // 200 + 10: the child was recomputed although only its parent was marked, while the unmarked
    // loner keeps absX 1 despite its new value of 50.
    EXPECT_FLOAT_EQ(child->absX, 210);
    EXPECT_FLOAT_EQ(loner->absX, 1);
}

TEST_F(SceneUpdateTest, ParentsAreUpdatedBeforeChildrenWhateverTheirOrder) {
    // Each child is added before its parent, so the update cannot rely on the order of addition to
    // compute parents first.
    Element* child = add("child", 5, 0);
    Element* middle = add("middle", 10, 0);
    Element* top = add("top", 100, 50);
    setElementParent(*child, middle);
    setElementParent(*middle, top);
    update();
    // middle lands at 100+10 and child at 110+5; child's y of 50 comes from top alone.
    EXPECT_FLOAT_EQ(middle->absX, 110);
    EXPECT_FLOAT_EQ(child->absX, 115);
    EXPECT_FLOAT_EQ(child->absY, 50);
    EXPECT_LT(top->updateIndex, middle->updateIndex);
    EXPECT_LT(middle->updateIndex, child->updateIndex);
    // Each updateIndex must equal the element's position in updateList, which runs parents before
    // children.
    for (size_t i = 0; i < room->updateList.size(); ++i)
        EXPECT_EQ(room->updateList[i]->updateIndex, static_cast<int32_t>(i));
    // setElementParent sets drawListsChanged, and the update clears it.
    EXPECT_FALSE(room->drawListsChanged);
}

TEST_F(SceneUpdateTest, RotatingParentTurnsPositionAndAngle) {
    Element* parent = add("parent", 100, 100);
    parent->values[ValueAngle] = 90;
    Element* child = add("child", 10, 0);
    child->values[ValueAngle] = 15;
    setElementParent(*child, parent);
    update();
    // Counter-clockwise on a screen whose y grows downward: right becomes up.
    EXPECT_NEAR(child->absX, 100, 1e-3);
    EXPECT_NEAR(child->absY, 90, 1e-3);
    // The inherited angle adds: 90 + 15 = 105.
    EXPECT_FLOAT_EQ(child->absAngle, 105);
    // The same through the angle tables for an angle that is not a quarter.
    parent->values[ValueAngle] = 30;
    parent->dirty = true;
    update();
    // The expected point uses the same table lookup: x is 100 + 10·cos and y is 100 − 10·sin, with
    // the sine subtracted because y grows downward.
    uint16_t a = angleIndex(30);
    EXPECT_FLOAT_EQ(child->absX, 100 + 10 * tableCos(a));
    EXPECT_FLOAT_EQ(child->absY, 100 - 10 * tableSin(a));
}

TEST_F(SceneUpdateTest, AngleInheritanceClearedKeepsOwnAngle) {
    Element* parent = add("parent", 100, 100);
    parent->values[ValueAngle] = 90;
    Element* child = add("child", 10, 0);
    child->values[ValueAngle] = 15;
    // Only the angle inheritance bit is cleared, so the child's position is still turned by the
    // parent's 90 degrees.
    child->definition->kindBits &= ~kInheritAngle;
    setElementParent(*child, parent);
    update();
    EXPECT_FLOAT_EQ(child->absAngle, 15);
    EXPECT_NEAR(child->absX, 100, 1e-3);
    EXPECT_NEAR(child->absY, 90, 1e-3);
}

TEST_F(SceneUpdateTest, MirroredParentMirrorsPositionAndNegatesAngle) {
    Element* parent = add("parent", 100, 100);
    parent->values[ValueScaleX] = -1;
    Element* child = add("child", 10, 5);
    child->values[ValueAngle] = 30;
    setElementParent(*child, parent);
    update();
    // The parent's ScaleX of -1 flips the local x of 10 to 100 − 10 = 90, while y stays at 100 +
    // 5; the angle 30 becomes -30, and absSx takes the parent's -1.
    EXPECT_FLOAT_EQ(child->absX, 90);
    EXPECT_FLOAT_EQ(child->absY, 105);
    EXPECT_FLOAT_EQ(child->absAngle, -30);
    EXPECT_FLOAT_EQ(child->absSx, -1);
    EXPECT_FLOAT_EQ(child->absSy, 1);
}

TEST_F(SceneUpdateTest, ScaleInheritancePerAxis) {
    // Each case sets the child's inherit bits and gives the expected absSx and absSy; with parent
    // scales 2 and 3 and child scales 2, inheriting an axis multiplies (2×2 = 4, 3×2 = 6), and not
    // inheriting keeps 2.
    const struct {
        uint16_t bits;
        float sx, sy;
    } cases[] = {
        {kInheritAll, 4, 6},
        {kInheritAngle | kInheritScaleY, 2, 6},
        {kInheritAngle | kInheritScaleX, 4, 2},
        {0, 2, 2},
    };
    for (const auto& c : cases) {
        load("");
        Element* parent = add("parent", 100, 100);
        parent->values[ValueScaleX] = 2;
        parent->values[ValueScaleY] = 3;
        parent->values[ValueZ] = 7;
        Element* child = add("child", 10, 10);
        child->values[ValueScaleX] = 2;
        child->values[ValueScaleY] = 2;
        child->values[ValueZ] = 1;
        child->definition->kindBits = c.bits;
        setElementParent(*child, parent);
        update();
        // The position is scaled by the parent whatever the bits.
        EXPECT_FLOAT_EQ(child->absX, 120) << c.bits;
        // 130 = 100 + 10×3, just as x is 100 + 10×2 = 120.
        EXPECT_FLOAT_EQ(child->absY, 130) << c.bits;
        EXPECT_FLOAT_EQ(child->absSx, c.sx) << c.bits;
        EXPECT_FLOAT_EQ(child->absSy, c.sy) << c.bits;
        // Depth adds in every case: 7 + 1 = 8.
        EXPECT_FLOAT_EQ(child->absZ, 8) << c.bits;
    }
}

TEST_F(SceneUpdateTest, SetParentCutsCycles) {
    Element* a = add("a");
    Element* b = add("b");
    Element* c = add("c");
    setElementParent(*b, a);
    // Giving a the parent b would close the loop a→b→a, so b's link to a is cut and the new link
    // is kept.
    setElementParent(*a, b);
    EXPECT_EQ(a->parent, b);
    EXPECT_EQ(b->parent, nullptr);
    // A longer loop breaks at the link that pointed back.
    setElementParent(*b, c);
    setElementParent(*c, a);  // a -> b -> c -> a
    EXPECT_EQ(c->parent, a);
    EXPECT_EQ(a->parent, b);
    EXPECT_EQ(b->parent, nullptr);
    // Its own parent: none.
    setElementParent(*c, c);
    EXPECT_EQ(c->parent, nullptr);
    // Each reparenting raises both flags; the update below clears drawListsChanged.
    EXPECT_TRUE(room->drawListsChanged);
    EXPECT_TRUE(room->zOrderChanged);
    update();  // no hang, every element placed
    EXPECT_FALSE(room->drawListsChanged);
}

TEST_F(SceneUpdateTest, StableZSortKeepsEqualElementsInOrder) {
    // The expected order is ascending and stable: z 1 gives e1 then e4, z 3 gives e3, and z 5
    // gives e0, e2, e5 in the order they were added.
    const float zs[] = {5, 1, 5, 3, 1, 5};
    std::vector<Element*> es;
    for (int i = 0; i < 6; ++i) {
        es.push_back(add("e" + std::to_string(i)));
        es.back()->values[ValueZ] = zs[i];
    }
    room->elements.insert(room->elements.begin() + 2, nullptr);  // an empty slot sinks to the end
    update();
    std::vector<Element*> expected = {es[1], es[4], es[3], es[0], es[2], es[5]};
    ASSERT_EQ(room->elements.size(), 7u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(room->elements[i], expected[i]) << i;
        // Each element's index is renumbered to its slot after the sort.
        EXPECT_EQ(room->elements[i]->index, static_cast<int32_t>(i));
    }
    EXPECT_EQ(room->elements[6], nullptr);
    EXPECT_FALSE(room->zOrderChanged);
    // Without sorting asked for, the flag waits for the next update.
    es[5]->values[ValueZ] = 0;
    es[5]->dirty = true;
    room->updateRequested = true;
    // This call leaves zOrderChanged set and es[5] in slot 5, although its z of 0 is now the
    // lowest; the update() below moves it to slot 0.
    updateScene(registry(), *room, false);
    EXPECT_TRUE(room->zOrderChanged);
    EXPECT_EQ(room->elements[5], es[5]);
    update();
    EXPECT_EQ(room->elements[0], es[5]);
}

TEST_F(SceneUpdateTest, CarriedElementLiesAboveAndIsPlacedEveryTick) {
    Element* key = add("key", 10, 10);
    key->values[ValueZ] = 2;
    run("set ##Taken_object $key");
    update();
    // Carrying lowers z by 10000: 2 − 10000.
    EXPECT_FLOAT_EQ(key->absZ, 2 - 10000);
    update();
    EXPECT_FLOAT_EQ(key->absZ, 2 - 10000);  // not lowered twice
    // The build configuration moves it by its own amount.
    load("taken_offset_z=50\n");
    add("table", 0, 0);
    Element* carried = add("key", 0, 0);
    run("set ##Taken_object $key");
    update();
    // With taken_offset_z=50 the key's z of 0 becomes -50, which the sort puts ahead of table's 0
    // even though key was added second.
    EXPECT_FLOAT_EQ(carried->absZ, -50);
    EXPECT_EQ(room->elements[0], carried);
}

TEST_F(SceneUpdateTest, ParallaxFollowsTheCameraAndStaysDirty) {
    Element* far = add("far", 100, 0);
    far->parallaxX = 128;  // 0.5
    // -256 gives a factor of -1, so the y offset is reversed.
    far->parallaxY = -256;
    room->cameraX = Value::makeNumber(40);
    update();  // the first update places it with the camera of before
    update();
    // The camera offset is −camera_x.
    EXPECT_FLOAT_EQ(far->absX, 100 + (-40 - 320) * 0.5f);
    EXPECT_FLOAT_EQ(far->absY, 0 + (0 - 240) * -1.0f);
    // The element stays dirty, so it is recomputed on the next tick as the camera moves.
    EXPECT_TRUE(far->dirty);
}

TEST_F(SceneUpdateTest, HighlightFadesInOverTheHoveredBaseAndZooms) {
    Element* base = add("door");
    Element* glow = add("door_h");
    base->definition->width = 10;
    Element* hovered = nullptr;
    registry().updateHooks.hoveredElement = [&] { return hovered; };
    run("set_hover $door $door_h 1.5");
    // One link joins the base and its highlight element, with a zoom of 1.5.
    ASSERT_EQ(room->highlightLinks.size(), 1u);
    hovered = base;
    for (int i = 0; i < 5; ++i) update();
    HighlightLink* link = room->highlightLinks[0];
    // Five ticks at 0.1 each give level 0.5.
    EXPECT_NEAR(link->level, 0.5f, 1e-5);
    EXPECT_EQ(glow->effectiveAlpha, 512);
    // The zoom is interpolated by level: 1 + (1.5 − 1)×0.5 = 1.25, so a width of 10 becomes 12.5.
    EXPECT_NEAR(base->absSx, 1.25f, 1e-5);
    EXPECT_NEAR(base->absW, 12.5f, 1e-4);
    for (int i = 0; i < 10; ++i) update();
    // Fifteen ticks would reach 1.5, but the level stops at 1.
    EXPECT_EQ(link->level, 1);
    // Leaving: fades out; an inactive link goes once faded.
    hovered = nullptr;
    update();
    EXPECT_NEAR(link->level, 0.9f, 1e-5);
    // This call marks the link inactive; the link stays in the list while its level falls from 0.9
    // to 0 over nine more ticks, and then it leaves.
    run("set_hover $door ? 0");
    ASSERT_EQ(room->highlightLinks.size(), 1u);
    EXPECT_FALSE(link->active);
    for (int i = 0; i < 9; ++i) update();
    EXPECT_TRUE(room->highlightLinks.empty());
}

TEST_F(SceneUpdateTest, HiddenBaseDoesNotLightItsHighlight) {
    Element* base = add("door");
    add("door_h");
    registry().updateHooks.hoveredElement = [&] { return base; };
    run("set_hover $door $door_h 0\nhide $door");
    update();
    // Although the base is hovered, hiding it keeps the level at 0 after a tick.
    EXPECT_EQ(room->highlightLinks[0]->level, 0);
}

}  // namespace
