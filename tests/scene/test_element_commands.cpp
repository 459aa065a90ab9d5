// The element commands run from scripts, the textures they load and
// release, and dynamic elements: new, delete and removal by the collector.
#include <gtest/gtest.h>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "scene/element_commands.h"
#include "scene/element_model_fixture.h"
#include "script/collector.h"
#include "script/names.h"

using namespace mengine;
using namespace scene_test;

namespace {

class ElementCommandsTest : public ElementModelFixture {};

// Hide clears both visible and active, marks the element changed and dirty, and does not end a
// fade; the show that follows ends exactly one fade.
TEST_F(ElementCommandsTest, ShowAndHideChangeVisibleAndActiveTogether) {
    Element* lamp = add("lamp");
    int fadesEnded = 0;
    registry().updateHooks.endFade = [&](SceneRegistry&, Element& e) {
        EXPECT_EQ(&e, lamp);
        ++fadesEnded;
    };
    // Dirty is cleared first, so the later check proves that hide set it.
    lamp->dirty = false;
    run("hide $lamp");
    EXPECT_FALSE(lamp->visible());
    EXPECT_FALSE(lamp->active());
    EXPECT_TRUE(lamp->flags & kElementChanged);
    EXPECT_TRUE(lamp->dirty);
    EXPECT_EQ(fadesEnded, 0);
    run("show $lamp");
    EXPECT_TRUE(lamp->visible() && lamp->active());
    EXPECT_EQ(fadesEnded, 1);
}

TEST_F(ElementCommandsTest, CommandsTakeArraysAndGroups) {
    Element* a = add("star_1");
    Element* b = add("star_2");
    Element* c = add("moon");
    ElementGroup* sky = registry().pools.groups.take();
    sky->name = atoms().intern("sky");
    sky->scene = room;
    // The group holds a null member; the command must skip it and still reach moon.
    sky->members = {c, nullptr};
    room->groups.push_back(sky);
    *rt().resolve(room->script, PrefixGroup, sky->name, true).variable->slot = makeObjectValue(KindGroup, sky);
    // $star[] reaches star_1 and star_2 through their array, while moon is reached only through
    // the group, so each form is checked on its own element.
    run("hide $star[]\nset_z ~sky 4");
    EXPECT_FALSE(a->visible());
    EXPECT_FALSE(b->visible());
    EXPECT_TRUE(c->visible());
    EXPECT_EQ(c->values[ValueZ], 4);
}

// With numbers or an element, these commands set the values and their flags; with no value or "?",
// they drop the flag and restart the animation.
TEST_F(ElementCommandsTest, MoveSetZAndRotateTakeOverFromTheAnimation) {
    Element* lamp = add("lamp", 1, 2);
    Element* spot = add("spot", 30, 40);
    spot->values[ValueZ] = 9;
    spot->values[ValueAngle] = 45;
    std::vector<Element*> restarted;
    registry().updateHooks.restartAnimation = [&](SceneRegistry&, Element& e) { restarted.push_back(&e); };
    run("move $lamp 10 20\nset_z $lamp 3\nrotate $lamp 90");
    EXPECT_EQ(lamp->values[ValueX], 10);
    EXPECT_EQ(lamp->values[ValueY], 20);
    EXPECT_EQ(lamp->values[ValueZ], 3);
    EXPECT_EQ(lamp->values[ValueAngle], 90);
    const uint32_t all = kElementMoved | kElementZSet | kElementRotated;
    EXPECT_EQ(lamp->flags & all, all);
    // Given an element, each command copies that element's value: x and y, then z, then angle.
    run("move $lamp $spot\nset_z $lamp $spot\nrotate $lamp $spot");
    EXPECT_EQ(lamp->values[ValueX], 30);
    EXPECT_EQ(lamp->values[ValueY], 40);
    EXPECT_EQ(lamp->values[ValueZ], 9);
    EXPECT_EQ(lamp->values[ValueAngle], 45);
    // A single number moves only x.
    run("move $lamp 7");  // y stays
    EXPECT_EQ(lamp->values[ValueX], 7);
    EXPECT_EQ(lamp->values[ValueY], 40);
    EXPECT_TRUE(restarted.empty());
    // Each of the three releases clears its own flag and asks for one animation restart, so
    // restart is called 3 times in all.
    run("move $lamp\nset_z $lamp\nrotate $lamp ?");
    EXPECT_EQ(lamp->flags & all, 0u);
    EXPECT_EQ(restarted.size(), 3u);
    // Releasing does not reset the values: after an update the absolute x is still 7.
    update();
    EXPECT_FLOAT_EQ(lamp->absX, 7);
}

// Alpha is stored as the number times 1024, for example 0.5 gives 512 and 2 gives 2048. Each tint
// byte is the number times 255, rounded and clamped to 0..255, so 0.5 gives 128 and 2 gives 255. A
// tint within a small distance of white clears the tinted flag.
TEST_F(ElementCommandsTest, BlendSetsAlphaAndTint) {
    Element* lamp = add("lamp");
    const struct {
        const char* args;
        int16_t alpha;
        bool tinted;
        uint8_t r, g, b;
    } steps[] = {
        {"0.5", 512, false, 255, 255, 255},
        {"1 0.5 1 2", 1024, true, 128, 255, 255},  // clamped to 255
        {"0.25", 256, true, 128, 255, 255},         // alpha alone keeps the tint
        {"1 1 1.0005 1", 1024, false, 255, 255, 255},
        {"2 -1 0 0", 2048, true, 0, 0, 0},
    };
    // Steps run in order on one element, so each step starts from the state the previous step
    // left.
    for (const auto& s : steps) {
        run(std::string("blend $lamp ") + s.args);
        EXPECT_EQ(lamp->alpha, s.alpha) << s.args;
        EXPECT_EQ((lamp->flags & kElementTinted) != 0, s.tinted) << s.args;
        EXPECT_EQ(lamp->tint[0], s.r) << s.args;
        EXPECT_EQ(lamp->tint[1], s.g) << s.args;
        EXPECT_EQ(lamp->tint[2], s.b) << s.args;
    }
}

TEST_F(ElementCommandsTest, SetSizeAndSetImage) {
    Element* lamp = add("lamp");
    Element* big = add("big");
    big->definition->width = 200;
    big->definition->height = 100;
    // Numbers set an override size, an element copies that element's definition size, and no value
    // drops the override, so the base width falls back to the definition's 0.
    run("set_size $lamp 30 40");
    EXPECT_TRUE(lamp->hasSizeOverride);
    EXPECT_EQ(elementBaseWidth(*lamp), 30);
    EXPECT_EQ(elementBaseHeight(*lamp), 40);
    run("set_size $lamp $big");
    EXPECT_EQ(elementBaseWidth(*lamp), 200);
    EXPECT_EQ(elementBaseHeight(*lamp), 100);
    run("set_size $lamp");
    EXPECT_FALSE(lamp->hasSizeOverride);
    EXPECT_EQ(elementBaseWidth(*lamp), 0);
    // get_image reads back the image source that set_image stored.
    run("set_image $lamp $big\nset #img $lamp.get_image");
    EXPECT_EQ(lamp->imageSource, big);
    EXPECT_EQ(elementOf(var("img")), big);
    run("set_image $lamp ?");
    EXPECT_EQ(lamp->imageSource, nullptr);
}

// Alignment holds two digits, starting from 11. The first argument sets the ones digit and the
// second sets the tens digit; 0, 12 and -1 leave their digit unchanged. For example, "0 5" on 23
// gives 53. set_text_props takes the same two digits as its second and third arguments.
TEST_F(ElementCommandsTest, TextAlignmentDigits) {
    Element* label = add("label");
    label->alignment = 11;
    const struct {
        const char* command;
        int expected;
    } steps[] = {
        {"set_text_align $label 3 2", 23}, {"set_text_align $label 0 5", 53}, {"set_text_align $label 7", 57},
        {"set_text_align $label 12 -1", 57}, {"set_text_props $label ? 1 9", 91},
    };
    for (const auto& s : steps) {
        run(s.command);
        EXPECT_EQ(label->alignment, s.expected) << s.command;
    }
}

TEST_F(ElementCommandsTest, TextPropsSetFontColourAndOutline) {
    Element* label = add("label");
    // Only fonts 0 to 3 exist, so font 9 in the second run is refused.
    registry().updateHooks.fontExists = [](int font) { return font < 4; };
    // The arguments are font, the two alignment digits (0 leaves them as they are), red, green and
    // blue scaled by 255, and the outline switch: 0.5 times 255 rounds to 128.
    run("set_text_props $label 2 0 0 1 0.5 0 1");
    EXPECT_EQ(label->font, 2);
    EXPECT_EQ(label->textColour[0], 255);
    EXPECT_EQ(label->textColour[1], 128);
    EXPECT_EQ(label->textColour[2], 0);
    EXPECT_TRUE(label->flags & kElementOutline);
    run("set_text_props $label 9");  // no such font; the rest stays
    EXPECT_EQ(label->font, 2);
    EXPECT_EQ(label->textColour[1], 128);
    EXPECT_TRUE(label->flags & kElementOutline);
    run("set_text_props $label 3 0 0 1 1 1 0");
    EXPECT_EQ(label->font, 3);
    EXPECT_EQ(label->textColour[1], 255);
    EXPECT_FALSE(label->flags & kElementOutline);
}

TEST_F(ElementCommandsTest, SetHoverReplacesTheLinksOfItsBase) {
    add("door");
    Element* glow = add("door_h");
    run("set_hover $door $door_h 1.2");
    ASSERT_EQ(room->highlightLinks.size(), 1u);
    HighlightLink* first = room->highlightLinks[0];
    EXPECT_TRUE(first->active);
    EXPECT_EQ(first->highlight, glow);
    EXPECT_FLOAT_EQ(first->hoverZoom, 1.2f);
    // Replaced at once while it has not lit yet; repeated calls never pile up.
    for (int i = 0; i < 50; ++i) run("set_hover $door ? 1.1");
    ASSERT_EQ(room->highlightLinks.size(), 1u);
    EXPECT_EQ(room->highlightLinks[0]->highlight, nullptr);
    run("set_hover $door ? 0.005");
    EXPECT_TRUE(room->highlightLinks.empty());
}

TEST_F(ElementCommandsTest, TexturesFollowShowAndHideInTheCurrentScene) {
    // The test makes real image files with ImageMagick, so it is skipped when the tool is missing.
    if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    auto made = testing_support::runCommand("convert -size 8x4 xc:red " +
                                            testing_support::shellQuote(game.game / "data/ch1/room/lamp.png") +
                                            " && convert -size 2x2 xc:blue " +
                                            testing_support::shellQuote(game.game / "data/ch1/room/sun.png"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    AssetManager assets;
    setCurrentAssetManager(&assets);
    Element* lamp = add("lamp");
    Element* sun = add("sun");
    lamp->definition->image = assets.getImage("data/ch1/room/lamp.png", false, false);
    sun->definition->image = assets.getImage("data/ch1/room/sun.png", false, false);
    ASSERT_NE(lamp->definition->image, nullptr);
    MImageAsset* lampImage = lamp->definition->image;
    MImageAsset* sunImage = sun->definition->image;
    // Not the current scene: nothing is loaded.
    run("hide $lamp\nshow $lamp");
    EXPECT_FALSE(lamp->textureHeld);
    EXPECT_EQ(lampImage->useCount, 0);
    room->current = true;
    // A second show on a visible element takes nothing more, so the use count is 1, not 2.
    run("show $lamp\nshow $lamp");
    EXPECT_TRUE(lamp->textureHeld);
    EXPECT_EQ(lampImage->useCount, 1);
    EXPECT_TRUE(lampImage->isLoaded());
    // set_image gives the old picture back and takes the new one.
    run("set_image $lamp $sun");
    EXPECT_EQ(lampImage->useCount, 0);
    EXPECT_EQ(sunImage->useCount, 1);
    // Hide gives back whatever image is held now, which is the sun's after set_image.
    run("hide $lamp");
    EXPECT_FALSE(lamp->textureHeld);
    EXPECT_EQ(sunImage->useCount, 0);
    // The asset manager is a local, so it is cleared before the test ends.
    setCurrentAssetManager(nullptr);
}

// counter reads the global count of dynamic elements, and collect runs the script collector that
// removes unreferenced dynamic elements.
class DynamicElementsTest : public ElementModelFixture {
protected:
    Value counter() { return *rt().dynamicElementsVariable->slot; }
    void collect() { collectGarbage(rt()); }
};

// Each new names its clone ELEMENT followed by the counter, zero-padded to nine digits, then adds
// one to the counter. The clone is hidden and inactive, shares the original's definition, copies
// its values and properties, and is appended to the scene's element list.
TEST_F(DynamicElementsTest, NewClonesAHiddenDynamicCopy) {
    Element* lamp = add("lamp", 5, 6);
    lamp->definition->width = 16;
    run("set $lamp.colour \"red\"\nnew #a $lamp\nnew #b $lamp\nset #colour #a.colour\nset #name #b.name\n"
        "set #visible #a.is_visible");
    Element* a = elementOf(var("a"));
    Element* b = elementOf(var("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->name->view(), "ELEMENT000000000");
    EXPECT_EQ(printValue(rt(), var("name")), "ELEMENT000000001");
    EXPECT_EQ(counter().number, 2);
    EXPECT_TRUE(a->dynamic());
    EXPECT_FALSE(a->visible() || a->active());
    EXPECT_EQ(num("visible"), 0);
    EXPECT_EQ(printValue(rt(), var("colour")), "red");
    EXPECT_EQ(a->definition, lamp->definition);
    EXPECT_EQ(a->values[ValueX], 5);
    EXPECT_EQ(a->scene, room);
    EXPECT_EQ(room->elements.back(), b);
    EXPECT_TRUE(room->drawListsChanged);
    // Once shown and updated, the clone takes its absolute width from the shared definition, 16.
    run("show #a");
    update();
    EXPECT_FLOAT_EQ(a->absW, 16);
}

// Elements are ordered by rising z, so the front element (z 0) comes first after the first update.
TEST_F(DynamicElementsTest, NewElementsFindTheirPlaceInTheDrawOrder) {
    Element* back = add("back");
    Element* front = add("front");
    back->values[ValueZ] = 10;
    update();
    ASSERT_EQ(room->elements[0], front);
    // A clone of front (z 0) is appended after back (z 10) and sorted in.
    run("new #a $front");
    update();
    EXPECT_EQ(room->elements, (std::vector<Element*>{front, elementOf(var("a")), back}));
}

TEST_F(DynamicElementsTest, NewOfAnotherScenesElementGivesNothing) {
    add("far", 0, 0, other);
    // #a holds 1 first, so finding it empty proves that new cleared it; the counter stays at 0
    // because no name was used.
    run("set #a 1\nnew #a $other:far");
    EXPECT_TRUE(var("a").isEmpty());
    EXPECT_EQ(counter().number, 0);
}

// Without the counter variable, whether cut from the runtime or from the global name table, a new
// element is named just ELEMENT.
TEST_F(DynamicElementsTest, WithoutTheCounterTheNameIsElement) {
    rt().dynamicElementsVariable = nullptr;
    VariableRef ref = rt().resolve(rt().global(), PrefixVariable, nm::q_dynamic_elements_count, false);
    ASSERT_NE(ref.variable, nullptr);
    // The entry is erased from the global name table, so the name can no longer be resolved again.
    rt().global()->tables[PrefixVariable].byName.erase(ref.variable->name);
    add("lamp");
    run("new #a $lamp");
    ASSERT_NE(elementOf(var("a")), nullptr);
    EXPECT_EQ(elementOf(var("a"))->name->view(), "ELEMENT");
}

// delete empties the variable in both cases, but only the dynamic element is hidden; the static
// lamp stays visible.
TEST_F(DynamicElementsTest, DeleteHidesOnlyDynamicElements) {
    Element* lamp = add("lamp");
    run("new #a $lamp\nshow #a\nset #keep #a\ndelete #a\nset #s $lamp\ndelete #s");
    Element* a = elementOf(var("keep"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(var("a").isEmpty());
    EXPECT_TRUE(var("s").isEmpty());
    EXPECT_FALSE(a->visible());
    EXPECT_TRUE(lamp->visible());
}

TEST_F(DynamicElementsTest, CollectorRemovesUnreferencedDynamicElements) {
    Element* lamp = add("lamp");
    Element* holder = add("holder");
    // c1 and c2 refer to each other, and c1 is also in the typing list and both hover links, so
    // the collector must see past these references and clean every list.
    run("new #kept $lamp\nnew #dropped $lamp\nnew #held $lamp\nset $holder.child #held\n"
        "new #c1 $lamp\nnew #c2 $lamp\nset #c1.other #c2\nset #c2.other #c1\nset #c1.text \"typing\"\n"
        "set #c1.chars_count 1\nset_hover #c2 $lamp 1.5\nset_hover $lamp #c2 1.5\nset_z #c2 -5");
    Element* kept = elementOf(var("kept"));
    Element* dropped = elementOf(var("dropped"));
    Element* held = elementOf(var("held"));
    Element* c1 = elementOf(var("c1"));
    ASSERT_TRUE(kept && dropped && held && c1);
    ASSERT_EQ(room->elements.size(), 7u);
    ASSERT_EQ(room->highlightLinks.size(), 2u);
    // The lists are filled by hand so the test can check that removal also takes elements out of
    // them.
    room->animationList.push_back(dropped);
    room->fadeList.push_back(c1);
    size_t livePool = registry().pools.staticElements.size();
    // This drops the variable references: dropped, c1 and c2 become unreachable, while held is
    // still kept by holder's child property.
    run("set #dropped 0\nset #c1 0\nset #c2 0\nset #held 0");
    collect();
    // kept, held (through holder's property) and the static ones remain.
    EXPECT_EQ(room->elements, (std::vector<Element*>{lamp, holder, kept, held}));
    EXPECT_EQ(room->updateList.size(), 4u);
    for (size_t i = 0; i < room->elements.size(); ++i) {
        EXPECT_EQ(room->elements[i]->index, static_cast<int32_t>(i));
        EXPECT_EQ(room->updateList[i]->updateIndex, static_cast<int32_t>(i));
    }
    EXPECT_TRUE(room->highlightLinks.empty());
    EXPECT_TRUE(room->typingList.empty());
    EXPECT_TRUE(room->animationList.empty());
    EXPECT_TRUE(room->fadeList.empty());
    // The pool drops by 3 because dropped, c1 and c2 were removed.
    EXPECT_EQ(registry().pools.staticElements.size(), livePool - 3);
    EXPECT_TRUE(room->drawListsChanged);
    update();
    // Once nothing refers to it, held goes too.
    run("set $holder.child 0");
    collect();
    EXPECT_EQ(room->elements.size(), 3u);
    // A second collect with nothing new to remove changes nothing.
    collect();
    EXPECT_EQ(room->elements.size(), 3u);
    EXPECT_EQ(elementOf(var("kept")), kept);
}

TEST_F(DynamicElementsTest, ParentsOfLiveElementsStay) {
    add("lamp");
    // #p is emptied, but the parent is still reached through the child's parent link, so it must
    // survive the collect.
    run("new #p $lamp\nnew #child $lamp\nset #child.parent #p\nset #p 0");
    Element* child = elementOf(var("child"));
    ASSERT_NE(child, nullptr);
    Element* parent = child->parent;
    ASSERT_NE(parent, nullptr);
    collect();
    EXPECT_EQ(child->parent, parent);
    EXPECT_TRUE(parent->inUse);
    EXPECT_EQ(room->elements.size(), 3u);
}

TEST_F(DynamicElementsTest, RemovalTellsOtherLayers) {
    add("lamp");
    std::vector<std::string> removed;
    // The hook receives each removed element by name, so other layers can let go of it.
    registry().updateHooks.elementRemoved = [&](SceneRegistry&, Element& e) {
        removed.push_back(std::string(e.name->view()));
    };
    run("new #a $lamp\nset #a 0");
    collect();
    EXPECT_EQ(removed, (std::vector<std::string>{"ELEMENT000000000"}));
}


TEST_F(DynamicElementsTest, ARemovedElementsVariableGoesWithIt) {
    add("lamp");
    ScriptObject* so = room->script;
    ASSERT_NE(so, nullptr);
    // The size of the element name table before the loop is the baseline for every tick that
    // follows.
    const size_t namesBefore = so->tables[PrefixElement].byName.size();
    // Many ticks of 20 new/delete pairs: the `$` table and the variable
    // storage stay as they were after the first round.
    size_t storageAfterFirst = 0;
    for (int tick = 0; tick < 50; ++tick) {
        // Each pair creates, shows and deletes an element and then empties #a, so only collect
        // keeps the tables from growing.
        for (int i = 0; i < 20; ++i) run("new #a $lamp\nshow #a\ndelete #a\nset #a 0");
        collect();
        EXPECT_EQ(so->tables[PrefixElement].byName.size(), namesBefore);
        EXPECT_EQ(so->tables[PrefixElement].order.size(), namesBefore);
        if (tick == 0) storageAfterFirst = so->variables.size();
        EXPECT_EQ(so->variables.size(), storageAfterFirst);
    }
    EXPECT_EQ(room->elements.size(), 1u);
    // A name compiled into code keeps its variable, emptied, once the
    // element is gone (the code points at it).
    run("new #p $lamp");
    const std::string name(elementOf(var("p"))->name->view());
    // Naming the element with $ in compiled code pins its variable, so removal empties the
    // variable rather than erasing it.
    run("set #y $" + name + "\nset #p 0");
    collect();
    EXPECT_EQ(room->elements.size(), 1u);
    Variable* pinned = rt().findVariable(so, PrefixElement, atoms().intern(name));
    ASSERT_NE(pinned, nullptr);
    EXPECT_TRUE(pinned->value().isEmpty());
}

}  // namespace
