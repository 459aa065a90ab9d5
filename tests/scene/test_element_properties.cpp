// Script properties of elements, groups and sounds: reads, writes with
// their storage rules, read-only names and unknown names, through scripts.
#include <gtest/gtest.h>

#include "scene/element_model_fixture.h"
#include "core/assets/asset.h"
#include "core/assets/image_asset.h"
#include "core/text/localization.h"
#include "scene/element_properties.h"
#include "scene/scene_draw.h"
#include "script/names.h"

using namespace mengine;
using namespace scene_test;

namespace {

class ElementPropertiesTest : public ElementModelFixture {};

// Stored values are scaled on read: alpha 512 over 1024 gives 0.5, parallax 128 over 256 gives
// 0.5, chars speed 2048 over 1024 gives 2, and time 250 over 100 gives 2.5. Values that were never
// set read their defaults: offset 0, scale 1, animation speed 1, and index 0 for a name without a
// number.
TEST_F(ElementPropertiesTest, ReadsTheRecordFields) {
    Element* lamp = add("lamp", 12, -7);
    lamp->values[ValueZ] = 3;
    lamp->values[ValueAngle] = 45;
    lamp->definition->width = 64;
    lamp->definition->height = 32;
    lamp->definition->startTime = 1.5f;
    lamp->definition->loopTime = 2.5f;
    lamp->alpha = 512;
    lamp->parallaxX = 128;
    lamp->charsSpeed = 2048;
    lamp->time = 250;
    lamp->xstretch = -3;
    lamp->flags |= kElementHintable;
    lamp->flags &= ~kElementActive;
    lamp->absX = 1;
    lamp->absY = 2;
    lamp->absZ = 3;
    lamp->absAngle = 4;
    lamp->absSx = 5;
    lamp->absSy = 6;
    lamp->absW = 7;
    lamp->absH = 8;
    const struct {
        const char* property;
        double expected;
    } cases[] = {
        {"x", 12},           {"y", -7},          {"z", 3},           {"angle", 45},
        {"w", 64},           {"h", 32},          {"alpha", 0.5},     {"Parallax_factor_x", 0.5},
        {"Parallax_factor_y", 0}, {"chars_speed", 2}, {"chars_count", 0}, {"time", 2.5},
        {"start_time", 1.5}, {"loop_time", 2.5}, {"xstretch", -3},   {"is_visible", 1},
        {"is_active", 0},    {"is_hintable", 1}, {"abs_x", 1},       {"abs_y", 2},
        {"abs_z", 3},        {"abs_angle", 4},   {"abs_sx", 5},      {"abs_sy", 6},
        {"abs_w", 7},        {"abs_h", 8},       {"offset_x", 0},    {"offset_z", 0},
        {"scale", 1},        {"scale_y", 1},     {"anim_speed", 1},  {"video_playing", 0},
        {"has_hotspot", 0},  {"index", 0},
    };
    std::string script;
    // One script reads every property into a variable of the same name, so a single run checks
    // them all.
    for (const auto& c : cases) script += std::string("set #") + c.property + " $lamp." + c.property + "\n";
    testing_support::LogCapture log;
    run(script);
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(num(c.property), c.expected) << c.property;
    // No log line may appear, which shows that every name above is a known property.
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
}

TEST_F(ElementPropertiesTest, ReadsReferencesAndNames) {
    Element* lamp = add("lamp");
    Element* base = add("base");
    Element* crop = add("crop_box");
    lamp->parent = base;
    lamp->imageSource = base;
    lamp->cropElement = crop;
    // The camera scene is stored one above the registry index, and reading it gives back the other
    // scene.
    lamp->cameraScene = static_cast<uint16_t>(other->registryIndex + 1);
    run("set #scene $lamp.scene\nset #name $lamp.name\nset #parent $lamp.parent\nset #image $lamp.get_image\n"
        "set #crop $lamp.crop_element\nset #camera $lamp.camera_scene\nset #none $base.parent\n"
        "set #array $lamp.array\n");
    EXPECT_EQ(var("scene").kind(), static_cast<uint32_t>(KindScene));
    EXPECT_EQ(valueObject<Scene>(var("scene")), room);
    EXPECT_EQ(printValue(rt(), var("name")), "lamp");
    EXPECT_EQ(elementOf(var("parent")), base);
    EXPECT_EQ(elementOf(var("image")), base);
    EXPECT_EQ(elementOf(var("crop")), crop);
    EXPECT_EQ(valueObject<Scene>(var("camera")), other);
    EXPECT_TRUE(var("none").isEmpty());
    // An unnumbered element belongs to no array, so array reads empty.
    EXPECT_TRUE(var("array").isEmpty());
}

// lamp_03 gives 3 and old_lamp_12 gives 12, since only the part after the last underscore counts;
// lamp has no underscore and gives 0.
TEST_F(ElementPropertiesTest, IndexIsTheNumberAfterTheLastUnderscore) {
    add("lamp_03");
    add("lamp");
    add("old_lamp_12");
    run("set #a $lamp_03.index\nset #b $lamp.index\nset #c $old_lamp_12.index\nset #arr $lamp_03.array\n");
    EXPECT_EQ(num("a"), 3);
    EXPECT_EQ(num("b"), 0);
    EXPECT_EQ(num("c"), 12);
    // Numbered elements sit in their array, and know it.
    EXPECT_EQ(var("arr").kind(), static_cast<uint32_t>(KindArray));
}

// Writes pass through the stored form: 0.5004 times 1024 is 512.4, which rounds to 512 and reads
// back as 0.5. 100 times 1024 is clamped to 32767, and 0.3 times 256 is 76.8, which rounds to 77.
// xstretch rounds 2.6 to 3.
TEST_F(ElementPropertiesTest, WritesFollowTheirStorageRules) {
    Element* lamp = add("lamp");
    const struct {
        const char* property;
        double written;
        double readBack;
    } cases[] = {
        {"alpha", 0.5004, 0.5},                  // ·1024 to the nearest integer
        {"alpha", 100, 32767.0 / 1024},          // clamped
        {"alpha", -100, -32767.0 / 1024},
        {"Parallax_factor_x", 0.3, 77.0 / 256},  // ·256
        {"Parallax_factor_y", -1, -1},
        {"chars_speed", 0.5, 0.5},
        {"offset_y", 4, 4},
        {"scale_x", 2, 2},
        {"start_time", 3, 3},
        {"loop_time", 4.25, 4.25},
        {"xstretch", 2.6, 3},
        {"chars_count", 5, 5},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh capture, so a log line is tied to the property that caused it.
        testing_support::LogCapture log;
        run(std::string("set $lamp.") + c.property + " " + std::to_string(c.written) + "\nset #r $lamp." +
            c.property + "\n");
        EXPECT_NEAR(num("r"), c.readBack, 1e-6) << c.property << " " << c.written;
        EXPECT_EQ(log.lines().size(), 0u) << log.all();
    }
    EXPECT_TRUE(lamp->flags & kElementChanged);
    EXPECT_TRUE(lamp->hasOffset);
    EXPECT_TRUE(lamp->hasScale);
}

// Writing a read-only name logs it once, stores nothing in the property list, and leaves the
// position and visibility as they were.
TEST_F(ElementPropertiesTest, ReadOnlyWritesReportAndChangeNothing) {
    Element* lamp = add("lamp", 5, 6);
    const char* readOnly[] = {"scene", "name",  "array", "index", "x",     "y",     "z",          "angle",
                              "w",     "h",     "is_active", "is_visible", "is_hintable", "abs_x", "abs_y",
                              "abs_z", "abs_angle", "abs_sx", "abs_sy", "abs_w", "abs_h", "time",
                              "video_playing", "get_image", "has_hotspot", "asset_name"};
    for (const char* name : readOnly) {
        testing_support::LogCapture log;
        run(std::string("set $lamp.") + name + " 77");
        EXPECT_EQ(log.count(std::string("1 [Script]: invalid property ") + name), 1) << name << log.all();
        EXPECT_EQ(lamp->properties.find(atoms().intern(name)), nullptr) << name;
    }
    EXPECT_EQ(lamp->values[ValueX], 5);
    EXPECT_EQ(lamp->values[ValueY], 6);
    EXPECT_TRUE(lamp->visible());
}

// A name the element does not know logs on read but not on write; the write stores it in the
// element's own property list.
TEST_F(ElementPropertiesTest, UnknownNamesLiveInThePropertyList) {
    Element* lamp = add("lamp");
    testing_support::LogCapture log;
    run("set #before $lamp.glow_level");
    EXPECT_EQ(log.count("1 [Script]: invalid property glow_level"), 1) << log.all();
    EXPECT_TRUE(var("before").isEmpty());
    // The destination of set is read before it is written: no fault there.
    run("set $lamp.glow_level 0.25\nset $lamp.text \"hello\"\nset #after $lamp.glow_level\nset #text $lamp.text");
    EXPECT_DOUBLE_EQ(num("after"), 0.25);
    EXPECT_EQ(printValue(rt(), var("text")), "hello");
    ASSERT_NE(lamp->property(atoms().intern("text")), nullptr);
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
    // reset_object empties them but keeps the names.
    run("reset_object $lamp\nset #cleared $lamp.glow_level");
    EXPECT_TRUE(var("cleared").isEmpty());
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
}

// fun $door.x stores a function under the name x next to the properties; call $door.&x runs it,
// while $door.x still reads the built-in x position, 0.
TEST_F(ElementPropertiesTest, SubFunctionsOfAnElementLiveBesideItsProperties) {
    Element* door = add("door");
    testing_support::LogCapture log;
    runScript("fun $door.x {\n add #knocks 1\n}\ninit {\n set #knocks 0\n call $door.&x\n call $door.&x\n"
              " set #own $door.x\n}\n");
    EXPECT_EQ(num("knocks"), 2);
    EXPECT_EQ(num("own"), 0);  // the built-in x is still the position
    EXPECT_NE(door->property(atoms().intern("x")), nullptr);
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
}

TEST_F(ElementPropertiesTest, AnimationAndVideoPropertiesAskTheirLayers) {
    Element* movie = add("movie_intro");
    struct FakeVideo : MAsset {
        FakeVideo() : MAsset(AssetVideo, "intro.ogv") {}
        bool load() override { return true; }
    } video;
    movie->definition->video = &video;
    movie->definition->loopTime = 9;
    float speed = 1;
    SceneUpdateHooks& h = registry().updateHooks;
    run("set #before $movie_intro.loop_time");
    // Before the duration hook is set, loop_time reads 0 even though the definition holds 9.
    EXPECT_EQ(num("before"), 0);  // a video not loaded yet has no length
    h.media.videoDuration = [](const Element&) { return 12.5; };
    h.media.videoPlaying = [](const Element&) { return true; };
    h.animationSpeed = [&](const Element&) { return speed; };
    h.setAnimationSpeed = [&](SceneRegistry&, Element&, float s) { speed = s; };
    run("set #loop $movie_intro.loop_time\nset #playing $movie_intro.video_playing\nset $movie_intro.anim_speed 3\n"
        "set #speed $movie_intro.anim_speed\nset #asset $movie_intro.asset_name");
    // With the hooks set, loop_time comes from the video's duration, and anim_speed is written and
    // read back through the animation layer.
    EXPECT_EQ(num("loop"), 12.5);
    EXPECT_EQ(num("playing"), 1);
    EXPECT_EQ(num("speed"), 3);
    EXPECT_EQ(printValue(rt(), var("asset")), "intro.ogv");
    // The video is a local, so the definition lets go of it before the test ends.
    movie->definition->video = nullptr;
}

TEST_F(ElementPropertiesTest, MemberWithoutNameReportsQuestionMark) {
    Element* lamp = add("lamp");
    testing_support::LogCapture log;
    Value out;
    // A member with no name and index -1 is reported as "?" on both read and write, which gives
    // two log lines.
    rt().host.readMember(rt(), elementValue(lamp), nullptr, -1, out);
    rt().host.writeMember(rt(), elementValue(lamp), nullptr, -1, Value::makeNumber(1));
    EXPECT_EQ(log.count("1 [Script]: invalid property ?"), 2) << log.all();
}

TEST_F(ElementPropertiesTest, SettingScaleBackToOneReleasesIt) {
    Element* lamp = add("lamp");
    run("set $lamp.scale_x 2");
    EXPECT_TRUE(lamp->hasScale);
    // A scale within a small distance of 1 releases the scale and reads back as exactly 1.
    run("set $lamp.scale_x 1.0005\nset #s $lamp.scale\nset #sx $lamp.scale_x");
    EXPECT_FALSE(lamp->hasScale);
    EXPECT_EQ(num("s"), 1);
    EXPECT_EQ(num("sx"), 1);
    // The same for offsets, released when every component is near 0.
    run("set $lamp.offset_z 3\nset $lamp.offset_x 0.0001\nset $lamp.offset_z 0");
    EXPECT_FALSE(lamp->hasOffset);
    // scale sets both axes and scale_y multiplies onto it, so the absolute y scale is 0.5 times 3,
    // which is 1.5.
    run("set $lamp.scale 0.5\nset $lamp.scale_y 3");
    update();
    EXPECT_FLOAT_EQ(lamp->absSx, 0.5f);
    EXPECT_FLOAT_EQ(lamp->absSy, 1.5f);
}

TEST_F(ElementPropertiesTest, ParentIsSetThroughTheProperty) {
    Element* a = add("a");
    Element* b = add("b");
    Element* elsewhere = add("far", 0, 0, other);
    run("set $a.parent $b");
    EXPECT_EQ(a->parent, b);
    EXPECT_TRUE(a->flags & kElementParentChanged);
    // Giving b the parent a would close a cycle, so a loses b as its parent first.
    run("set $b.parent $a");  // closes a cycle: a loses b
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->parent, nullptr);
    // A parent from another scene is refused.
    setElementParent(*a, elsewhere);
    EXPECT_EQ(a->parent, nullptr);
    run("set $b.parent 0");
    EXPECT_EQ(b->parent, nullptr);
}

TEST_F(ElementPropertiesTest, CharsCountJoinsAndLeavesTheTypingList) {
    Element* label = add("label");
    // The text has five characters but six bytes, so typing counts characters, not bytes.
    run("set $label.text \"h\xC3\xA9llo\"\nset $label.chars_speed 1.5\nset $label.chars_count 0.5");
    ASSERT_EQ(room->typingList.size(), 1u);
    // Setting the count again while typing does not add the element to the list a second time.
    run("set $label.chars_count 2");
    EXPECT_EQ(room->typingList.size(), 1u);  // once only
    // Each update adds the chars speed: 2 plus 1.5 gives 3.5, then 5 reaches the length, which
    // resets the count to 0 and leaves the list.
    update();
    EXPECT_FLOAT_EQ(label->charsCount, 3.5f);
    update();  // 5 reaches the five characters of the text
    EXPECT_FLOAT_EQ(label->charsCount, 0);
    EXPECT_TRUE(room->typingList.empty());
    // A count of 0 removes the element from the typing list, so it ends up empty.
    run("set $label.chars_count 1\nset $label.chars_count 0");
    EXPECT_TRUE(room->typingList.empty());
}

// The length being typed is the shown text. A key alone shows its localized text, "Hello", with 5
// characters. When merged, the key text is followed by the element text, giving "Hello!!" with 7.
// When not merged, the element text wins and gives 2.
TEST_F(ElementPropertiesTest, TypingCountsTheTextTheElementShows) {
    LocalizationTable table;
    table.loadFromText("greet\t\"Hello\"\n", "data/_localization.txt", {});
    SceneDrawer drawer;
    drawer.localization = &table;
    registry().drawer = &drawer;
    struct Case {
        const char* what;
        const char* key;
        const char* text;
        bool merge;
        int shown;  // characters of the shown text
    } cases[] = {
        {"key only", "greet", "", true, 5},
        {"key and text merged", "greet", "!!", true, 7},
        {"text wins unmerged", "greet", "!!", false, 2},
        {"text only", "", "abc", true, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawer.settings.mergeTextKeyAndText = c.merge;
        const std::string name = "label" + std::to_string(n++);
        Element* label = add(name);
        std::string set;
        if (*c.key) set += "set $" + name + ".text_key \"" + c.key + "\"\n";
        if (*c.text) set += "set $" + name + ".text \"" + c.text + "\"\n";
        run(set + "set $" + name + ".chars_speed 1\nset $" + name + ".chars_count 0.5");
        int ticks = 0;
        // The loop is capped at 20 ticks so a list that never empties still ends the test.
        while (!room->typingList.empty() && ticks < 20) {
            update();
            ++ticks;
        }
        // From 0.5 one character a tick: the count reaches the length on
        // the tick that shows the last character.
        EXPECT_EQ(ticks, c.shown);
        EXPECT_FLOAT_EQ(label->charsCount, 0);
    }
    // The drawer is a local, so the registry lets go of it before the test ends.
    registry().drawer = nullptr;
}

TEST_F(ElementPropertiesTest, PrefixedMembersNameElementsAndGroupsOfTheOwner) {
    add("door");
    Element* knob = add("door$knob");
    ElementGroup* group = registry().pools.groups.take();
    group->name = atoms().intern("door$parts");
    group->scene = room;
    room->groups.push_back(group);
    *rt().resolve(room->script, PrefixGroup, group->name, true).variable->slot = makeObjectValue(KindGroup, group);
    testing_support::LogCapture log;
    Element* hinge = add("door$hinge_2");
    // $door.$knob finds the element door$knob, and ~parts finds the group door$parts. A missing
    // one reads empty without any log line.
    run("set #knob $door.$knob\nset #parts $door.~parts\nset #none $door.$handle\nset #hinge $door.$hinge_2");
    EXPECT_EQ(elementOf(var("knob")), knob);
    EXPECT_EQ(elementOf(var("hinge")), hinge);
    EXPECT_EQ(objectOfKind<ElementGroup>(var("parts"), KindGroup), group);
    EXPECT_TRUE(var("none").isEmpty());
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
    // Names reached through the owner are read-only, so the write is logged as an invalid property
    // knob.
    run("set $door.$knob 1");
    EXPECT_EQ(log.count("invalid property knob"), 1) << log.all();
}

TEST_F(ElementPropertiesTest, AssetNamePrefersTheImageSourcesImage) {
    Element* lamp = add("lamp");
    Element* picture = add("picture");
    MImageAsset own("data/ch1/room/lamp.png"), other("data/ch1/room/other.png");
    lamp->definition->image = &own;
    picture->definition->image = &other;
    // get_image reads the image source, so it is empty while none is set.
    run("set #a $lamp.asset_name\nset #none $picture.get_image");
    EXPECT_EQ(printValue(rt(), var("a")), "data/ch1/room/lamp.png");
    lamp->imageSource = picture;
    // With an image source set, asset_name gives the source's image path, not the element's own.
    run("set #b $lamp.asset_name");
    EXPECT_EQ(printValue(rt(), var("b")), "data/ch1/room/other.png");
    // The images are locals, so the definitions let go of them before the test ends.
    lamp->definition->image = nullptr;
    picture->definition->image = nullptr;
}

class GroupAndSoundPropertiesTest : public ElementModelFixture {
protected:
    // Registers the group in the pool, the scene and the script. A numbered name such as stars_2
    // may resolve to an array slot rather than a plain variable, so both cases are handled.
    ElementGroup* addGroup(const std::string& name) {
        ElementGroup* g = registry().pools.groups.take();
        g->name = atoms().intern(name);
        g->scene = room;
        room->groups.push_back(g);
        VariableRef ref = rt().resolve(room->script, PrefixGroup, g->name, true);
        Value v = makeObjectValue(KindGroup, g);
        if (ref.variable) *ref.variable->slot = v;
        else if (ref.arrayVariable) *rt().arrayElementSlot(ref.arrayVariable, ref.index, true) = v;
        return g;
    }
    SceneSound* addSound(const std::string& name) {
        SceneSound* s = registry().pools.sounds.take();
        s->name = atoms().intern(name);
        s->scene = room;
        room->sounds.push_back(s);
        *rt().resolve(room->script, PrefixSound, s->name, true).variable->slot = makeObjectValue(KindSound, s);
        return s;
    }
};

TEST_F(GroupAndSoundPropertiesTest, GroupPropertiesAreReadOnlyOthersGoToItsList) {
    ElementGroup* g = addGroup("stars_2");
    Element* first = add("s1");
    first->time = 150;
    g->members = {first, add("s2"), add("s3")};
    g->startTime = 1;
    g->loopTime = 2;
    testing_support::LogCapture log;
    // count gives the number of members, index the number from the name, and time comes from the
    // first member's time, 150 over 100 or 1.5; start and loop times come from the group. Unknown
    // names go to the group's own list, so colour is empty before it is written and 7 after.
    run("set #count ~stars_2.count\nset #index ~stars_2.index\nset #time ~stars_2.time\n"
        "set #start ~stars_2.start_time\nset #loop ~stars_2.loop_time\nset #name ~stars_2.name\n"
        "set #array ~stars_2.array\nset #missing ~stars_2.colour\nset ~stars_2.colour 7\nset #colour ~stars_2.colour");
    EXPECT_EQ(num("count"), 3);
    EXPECT_EQ(num("index"), 2);
    EXPECT_EQ(num("time"), 1.5);
    EXPECT_EQ(num("start"), 1);
    EXPECT_EQ(num("loop"), 2);
    EXPECT_EQ(printValue(rt(), var("name")), "stars_2");
    EXPECT_EQ(var("array").kind(), static_cast<uint32_t>(KindArray));
    EXPECT_TRUE(var("missing").isEmpty());
    EXPECT_EQ(num("colour"), 7);
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
    for (const char* name : {"scene", "name", "array", "index", "count", "start_time", "loop_time", "time"}) {
        run(std::string("set ~stars_2.") + name + " 1");
        EXPECT_EQ(log.count(std::string("invalid property ") + name), 1) << name;
    }
    // for_each walks the members.
    run("set #n 0\nfor_each %e ~stars_2 {\n add #n %e.abs_sx\n}");
    EXPECT_EQ(num("n"), 3);
}

TEST_F(GroupAndSoundPropertiesTest, ObjectsPrintWithTheirSceneAndName) {
    Element* lamp = add("lamp");
    ElementGroup* g = addGroup("lights");
    g->members = {lamp};
    addSound("hum");
    run("set_str #text $lamp \" \" ~lights \" \" *hum \" \" +room");
    // Elements, groups and sounds print as their prefix, then the scene, a colon and the name,
    // while a scene prints as + and its name.
    EXPECT_EQ(printValue(rt(), var("text")), "$room:lamp ~room:lights *room:hum +room");
}

TEST_F(GroupAndSoundPropertiesTest, SoundPropertiesWithoutAnAssetReadZero) {
    SceneSound* s = addSound("rain");
    s->music = true;
    testing_support::LogCapture log;
    // Without an asset, volume reads 0 even after a write, while an unknown name such as mood is
    // stored on the sound.
    run("set #music *rain.is_music\nset #volume *rain.volume\nset *rain.volume 0.5\nset #after *rain.volume\n"
        "set *rain.mood \"dark\"\nset #mood *rain.mood\nset #name *rain.name");
    EXPECT_EQ(num("music"), 1);
    EXPECT_EQ(num("volume"), 0);
    EXPECT_EQ(num("after"), 0);
    EXPECT_EQ(printValue(rt(), var("mood")), "dark");
    EXPECT_EQ(printValue(rt(), var("name")), "rain");
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
    // is_playing and is_music are read-only: each write is logged, and music stays true.
    run("set *rain.is_playing 1\nset *rain.is_music 0");
    EXPECT_EQ(log.count("invalid property is_playing"), 1) << log.all();
    EXPECT_EQ(log.count("invalid property is_music"), 1) << log.all();
    EXPECT_TRUE(s->music);
}

TEST_F(GroupAndSoundPropertiesTest, SoundAssetPropertiesGoThroughTheSoundLayer) {
    SceneSound* s = addSound("rain");
    struct FakeSound : MAsset {
        FakeSound() : MAsset(AssetSound, "rain.ogg") {}
        bool load() override { return true; }
    } asset;
    s->asset = &asset;
    double volume = 1;
    // The read hook answers only for volume; by returning false for loop, it leaves that read at
    // 0.
    registry().updateHooks.media.readSoundAsset = [&](SceneSound&, Atom* name, Value& out) {
        if (name != nm::volume) return false;
        out = Value::makeNumber(volume);
        return true;
    };
    registry().updateHooks.media.writeSoundAsset = [&](SceneSound&, Atom* name, const Value& in) {
        if (name == nm::volume) volume = numberOr0(in);
        return true;
    };
    run("set *rain.volume 0.25\nset #v *rain.volume\nset #loop *rain.loop");
    EXPECT_EQ(num("v"), 0.25);
    EXPECT_EQ(num("loop"), 0);
    s->asset = nullptr;
}

}  // namespace
