// Preparing and readying scenes: each scene's own description, templates,
// instanced and included scenes, settings entries, sounds, and the
// readiness steps (media, crop groups, anchors, highlights, first update).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/assets/image_asset.h"
#include "scene/scene_load_fixture.h"
#include "support/test_support.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Looks an element up by name; when it is missing, records a test failure listing the scene's
// slots and returns one shared static placeholder, whose empty definition lets later field reads
// proceed without crashing the test.
Element& named(Scene& scene, const char* name) {
    Element* e = findElement(scene, name);
    if (!e) {
        ADD_FAILURE() << "no element " << name << " in " << scene.name->text << ": " << slotNames(scene);
        static ElementDefinition noDefinition;
        static Element none;
        none.definition = &noDefinition;
        return none;
    }
    return *e;
}

// Returns "-" for an element without a parent, so expectations can compare plain strings.
const char* parentName(const Element& e) { return e.parent ? e.parent->name->text : "-"; }

// Runs each case once with folder-packed data and once with pak-packed data.
class ScenePreparePacked : public testing::TestWithParam<Packing> {};

TEST_P(ScenePreparePacked, EachSceneReadsItsOwnDescription) {
    SceneLoad load;
    // load returns false when the pak packing cannot be built, and the case is then skipped rather
    // than failed.
    if (!load.load({{"data/scenes.cfg", "data/ch1/park\ndata/ch1/park~night\ndata/ch1/a.b\ndata/ch1/b\n"},
               {"data/ch1/park/_park.scene", "O day\n"},
               {"data/ch1/park~night/_park~night.scene", "O night\n"},
               {"data/ch1/a.b/_a.b.scene", "O listed\n"},
               {"data/ch1/a.b/_b.scene", "O dotted\n"},
               {"data/ch1/b/_b.scene", "O plain\n"}},
                   "", GetParam()))
        GTEST_SKIP() << "zip not installed";
    // The four listed scenes fill indices 1 to 4; the loop skips index 0, whose expected entry is
    // empty.
    ASSERT_EQ(load.registry.size(), 5u);
    // park~night reads _park~night.scene with the tilde kept, while folder a.b reads _b.scene, not
    // _a.b.scene, so it gets "dotted".
    const char* expected[] = {"", "day", "night", "dotted", "plain"};
    for (size_t i = 1; i < load.registry.size(); ++i) {
        Scene& s = load.registry.at(i);
        prepareScene(load.registry, s);
        EXPECT_EQ(slotNames(s), expected[i]) << s.folderText();
    }
}

INSTANTIATE_TEST_SUITE_P(Packings, ScenePreparePacked, testing::Values(Packing::Folder, Packing::Pak), packingName);

// Description text is looked up by scene name, and an unknown name yields empty text.
TEST(ScenePrepare, DescriptionTextByName) {
    SceneLoad load;
    load.load({{"data/scenes.cfg", "data/ch1/park\n"}, {"data/ch1/park/_park.scene", "O day\n"}});
    testing_support::LogCapture log;
    EXPECT_EQ(sceneDescriptionText(load.registry, "park"), "O day\n");
    EXPECT_EQ(sceneDescriptionText(load.registry, "nowhere"), "");
    EXPECT_EQ(sceneDescriptionText(load.registry, "nowhere"), "");
    // Two lookups of the same unknown name still produce only one log line.
    EXPECT_EQ(log.count("1 [Engine]: scene 'nowhere' does not exist!"), 1) << log.all();
    // The cache answers until it is dropped.
    testing_support::writeFile(load.game.game / "data/ch1/park/_park.scene", "O changed\n");
    EXPECT_EQ(sceneDescriptionText(load.registry, "park"), "O day\n");
    dropSceneDescriptions();
    EXPECT_EQ(sceneDescriptionText(load.registry, "park"), "O changed\n");
}

// Preparing a second time must not add elements again; the scene's root is the element named root.
TEST(ScenePrepare, PrepareIsIdempotentAndMissingDescriptionIsQuiet) {
    SceneLoad load;
    load.load({{"data/scenes.cfg", "data/ch1/park\n"}, {"data/ch1/park/_park.scene", "O root\n.\nO tree\n.\n"}});
    testing_support::LogCapture log;
    Scene& park = load.prepared("park");
    prepareScene(load.registry, park);
    EXPECT_EQ(slotNames(park), "root tree");
    EXPECT_TRUE(park.prepared);
    EXPECT_EQ(park.root, findElement(park, "root"));
    // The interface scene has no description file here.
    Scene& game = *load.registry.interfaceScene;
    prepareScene(load.registry, game);
    EXPECT_TRUE(game.prepared);
    // A scene without a description file is still marked prepared, ends up with no elements, and
    // logs nothing.
    EXPECT_TRUE(game.elements.empty());
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// Park owns a _template_root and "p 2 1" makes element 2 (tree) a child of element 1 (root);
// template_play expands hud_button*2, reparents by position and defines group tpl_group;
// template_gameplay has no _template_root; template_x sits in ch1 but carries the template_
// prefix.
Files templateGame() {
    return {{"data/scenes.cfg",
             "data/ch1/park\ndata/_interface/template_play\ndata/_interface/template_gameplay\n"
             "data/ch1/template_x\n"},
            {"data/ch1/park/_park.scene", "O root\n.\nO tree\n.\nO _template_root\n.\np 2 1\n"},
            {"data/_interface/template_play/_template_play.scene",
             "O root\n.\nO _template_root\n.\nO hud_button*2\n.\nO label\n.\np 3 1\np 4 3\n"
             "C tpl_group\nc hud_button_02\nc label\n"},
            {"data/_interface/template_gameplay/_template_gameplay.scene", "O root\n.\nO gp_thing\n.\n"},
            {"data/ch1/template_x/_template_x.scene", "O own\n.\n"}};
}

// Merged order: park's own elements with root and _template_root suffixed $1, then template_play
// with $2 and hud_button expanded to _01/_02, then template_gameplay unrenamed because it lacks
// _template_root, which is the single "missing element" log.
TEST(ScenePrepare, TemplatesOfAPlayScene) {
    SceneLoad load;
    load.load(templateGame());
    testing_support::LogCapture log;
    Scene& park = load.prepared("park");
    EXPECT_EQ(slotNames(park),
              "root$1 tree _template_root$1 "
              "root$2 _template_root$2 hud_button_01 hud_button_02 label "
              "root gp_thing");
    EXPECT_EQ(park.templateCounter, 2);
    EXPECT_TRUE(log.contains("1 [Scene]: missing element '_template_root' in template scene template_gameplay"))
        << log.all();
    EXPECT_EQ(log.count("missing element"), 1) << log.all();
    // Parents follow the template's positions.
    EXPECT_STREQ(parentName(named(park, "tree")), "root$1");
    EXPECT_STREQ(parentName(named(park, "hud_button_01")), "root$2");
    EXPECT_STREQ(parentName(named(park, "hud_button_02")), "root$2");
    EXPECT_STREQ(parentName(named(park, "label")), "hud_button_01");
    // Merged elements share the template's definition object rather than a copy of it.
    EXPECT_EQ(named(park, "hud_button_01").definition, load.scene("template_play").elements[2]->definition);
    ElementGroup* group = findGroup(park, "tpl_group");
    ASSERT_TRUE(group);
    EXPECT_EQ(groupMembers(*group), "hud_button_02 label");
    EXPECT_EQ(group->copiedFrom, &load.scene("template_play"));
    // The scene root is the park's own renamed root, and the element count recorded at preparation
    // equals the final element count.
    EXPECT_EQ(park.root, findElement(park, "root$1"));
    EXPECT_EQ(park.elementCountAtPreparation, park.elements.size());
    // The renamed roots answer to their new names in the script.
    Variable* v = load.runtime.findVariable(park.script, PrefixElement, atoms().intern("root$1"));
    ASSERT_TRUE(v);
    EXPECT_EQ(elementOf(*v->slot), park.root);
    // Templates are prepared for their use but never made ready by it.
    EXPECT_TRUE(load.scene("template_play").prepared);
    EXPECT_FALSE(load.scene("template_play").ready);
    // A template scene takes no templates, whatever its kind.
    Scene& own = load.prepared("template_x");
    EXPECT_TRUE(own.play && own.gameplay && own.main);
    EXPECT_EQ(slotNames(own), "own");
}

// Zoom-zone scenes are nested in park's folder; zz_box_1 takes the generic template_zz, and
// zz_lamp_a takes template_zz_lamp, whose name matches its lamp part.
TEST(ScenePrepare, ZoomZoneTemplates) {
    SceneLoad load;
    Files files = {{"data/scenes.cfg",
                    "data/ch1/park\ndata/ch1/park/zz_box_1\ndata/ch1/park/zz_lamp_a\n"
                    "data/_interface/template_zz\ndata/_interface/template_zz_lamp\n"},
                   {"data/ch1/park/_park.scene", "O root\n"},
                   {"data/ch1/park/zz_box_1/_zz_box_1.scene", "O root\n"},
                   {"data/ch1/park/zz_lamp_a/_zz_lamp_a.scene", "O root\n"},
                   {"data/_interface/template_zz/_template_zz.scene", "O root\n.\nO _template_root\n.\nO zz_any\n"},
                   {"data/_interface/template_zz_lamp/_template_zz_lamp.scene",
                    "O root\n.\nO _template_root\n.\nO zz_lamp_only\n"}};
    load.load(files);
    ASSERT_TRUE(load.scene("zz_box_1").zoomZone);
    // Only the zone's own root is renamed ($1); the template's root and _template_root keep their
    // names here.
    EXPECT_EQ(slotNames(load.prepared("zz_box_1")), "root$1 root _template_root zz_any");
    EXPECT_EQ(slotNames(load.prepared("zz_lamp_a")), "root$1 root _template_root zz_lamp_only");
}

// "box:+lid" instances lid under the prefix box, and "+hud" includes hud with no prefix; in lid,
// "p 4 3" makes knob a child of cover, and group parts lists both.
Files instancingGame() {
    return {{"data/scenes.cfg", "data/ch1/park\ndata/_interface/lid\ndata/_interface/hud\n"},
            {"data/ch1/park/_park.scene", "O root\n.\nO box:+lid\n.\nO +hud\n.\n"},
            {"data/_interface/lid/_lid.scene",
             "O root\n.\nO _template_root\n.\nO cover\n.\nO knob\n.\np 4 3\nC parts\nc cover\nc knob\n"},
            {"data/_interface/hud/_hud.scene", "O root\n.\nO panel\n.\n"}};
}

// "-" marks empty slots: lid's root and _template_root, and hud's root, leave gaps; box and hud
// stay as elements, and lid's parts are renamed box$cover and box$knob.
TEST(ScenePrepare, InstancingWithAndWithoutPrefixes) {
    SceneLoad load;
    load.load(instancingGame());
    Scene& park = load.prepared("park");
    EXPECT_EQ(slotNames(park), "root box hud - - box$cover box$knob - panel");
    Element& box = named(park, "box");
    EXPECT_STREQ(parentName(named(park, "box$cover")), "box");
    EXPECT_STREQ(parentName(named(park, "box$knob")), "box$cover");
    // Without a prefix the included panel hangs under park's root, and its template_root property
    // points to the scene root instead of to an instancing element.
    EXPECT_STREQ(parentName(named(park, "panel")), "root");
    const Value* root = named(park, "box$knob").property(atoms().intern("template_root"));
    ASSERT_TRUE(root);
    EXPECT_EQ(elementOf(*root), &box);
    EXPECT_EQ(elementOf(*named(park, "panel").property(atoms().intern("template_root"))), park.root);
    // Instanced groups take the prefix as well, so only box$parts exists.
    ElementGroup* parts = findGroup(park, "box$parts");
    ASSERT_TRUE(parts);
    EXPECT_EQ(groupMembers(*parts), "box$cover box$knob");
    EXPECT_FALSE(findGroup(park, "parts"));
    // Instanced elements are script names of the scene.
    EXPECT_TRUE(load.runtime.findVariable(park.script, PrefixElement, atoms().intern("box$cover")));
}

// "scene:lid=lamp" places lid under lamp_1 and lamp_2 with unprefixed names, and
// "instance:lid=lamp[]" places it again under each with the lamp's name as prefix; each placement
// adds two empty slots and then cover and knob.
TEST(ScenePrepare, SettingsEntriesInstanceOverArrays) {
    SceneLoad load;
    Files files = instancingGame();
    files[1].second = "O root\n.\nO lamp_1\n.\nO lamp_2\n.\n";
    files.push_back({"data/ch1/park/_park.sxcfg", "instance:lid=lamp[]\nscene:lid=lamp\nscene:nothing=lamp\n"});
    load.load(files);
    testing_support::LogCapture log;
    Scene& park = load.prepared("park");
    // "scene:" entries come first, then "instance:" ones.
    EXPECT_EQ(slotNames(park),
              "root lamp_1 lamp_2 - - cover knob - - cover knob - - lamp_1$cover lamp_1$knob - - lamp_2$cover "
              "lamp_2$knob");
    // Index 5 is the first unprefixed cover (root, lamp_1, lamp_2, two gaps, then cover), and
    // index 9 is the second one.
    EXPECT_STREQ(parentName(*park.elements[5]), "lamp_1");
    EXPECT_STREQ(parentName(*park.elements[9]), "lamp_2");
    EXPECT_STREQ(parentName(named(park, "lamp_2$cover")), "lamp_2");
    // A settings entry naming an unknown scene is logged and otherwise skipped.
    EXPECT_TRUE(log.contains("settings entry scene:nothing names no scene")) << log.all();
}

// The template's own "slot:+lid" request and its settings entry "instance:hud=own_lamp[]" are both
// applied in park; the entry matches park's own_lamp_1, which is why own_lamp_1$panel appears.
TEST(ScenePrepare, TemplateSettingsAndRequestsServeTheMergingScene) {
    SceneLoad load;
    Files files = instancingGame();
    files[0].second += "data/_interface/template_play\n";
    files[1].second = "O root\n.\nO own_lamp_1\n.\n";
    files.push_back({"data/_interface/template_play/_template_play.scene",
                     "O root\n.\nO _template_root\n.\nO slot:+lid\n.\n"});
    files.push_back({"data/_interface/template_play/_template_play.sxcfg", "instance:hud=own_lamp[]\n"});
    load.load(files);
    Scene& park = load.prepared("park");
    EXPECT_EQ(slotNames(park), "root$1 own_lamp_1 root _template_root slot - own_lamp_1$panel - - slot$cover slot$knob");
    EXPECT_STREQ(parentName(named(park, "slot$cover")), "slot");
    // The template itself served its own request when it was prepared.
    EXPECT_EQ(slotNames(load.scene("template_play")), "root _template_root slot - - slot$cover slot$knob");
}

// a includes b, and b includes a back; self includes itself; loop instances itself both through
// x_1:+loop and through a scene:loop entry.
TEST(ScenePrepare, RecursionIsCut) {
    SceneLoad load;
    load.load({{"data/scenes.cfg", "data/_interface/a\ndata/_interface/b\ndata/_interface/self\n"
                                   "data/_interface/loop\n"},
               {"data/_interface/a/_a.scene", "O root\n.\nO +b\n.\n"},
               {"data/_interface/b/_b.scene", "O root\n.\nO +a\n.\nO bee\n.\n"},
               {"data/_interface/self/_self.scene", "O root\n.\nO +self\n.\n"},
               {"data/_interface/loop/_loop.scene", "O root\n.\nO x_1:+loop\n.\n"},
               {"data/_interface/loop/_loop.sxcfg", "scene:loop=x\n"}});
    testing_support::LogCapture log;
    Scene& a = load.prepared("a");
    // While a is being prepared, b's inclusion of a is cut and logged; b keeps a as a plain
    // element, and a receives b's elements after the gap left by b's root.
    EXPECT_TRUE(log.contains("scene b takes in scene a, which is being prepared")) << log.all();
    EXPECT_EQ(slotNames(load.scene("b")), "root a bee");
    EXPECT_EQ(slotNames(a), "root b - a bee");
    EXPECT_TRUE(load.scene("b").prepared);
    EXPECT_EQ(slotNames(load.prepared("self")), "root self");
    EXPECT_TRUE(log.contains("scene self takes in scene self")) << log.all();
    EXPECT_EQ(slotNames(load.prepared("loop")), "root x_1");
    // Both self-references in loop, the inline one and the settings entry, are cut, giving two log
    // lines, and x_1 remains a plain element.
    EXPECT_EQ(log.count("scene loop takes in scene loop"), 2) << log.all();
}

// Each ho_N element gets its own copy of template_ho_glitter: two gaps for root and
// _template_root, then sparkle, parented to that ho element at index 5 or 8.
TEST(ScenePrepare, HiddenObjectGlitter) {
    SceneLoad load;
    load.load({{"data/scenes.cfg", "data/ch1/park\ndata/_interface/template_ho_glitter\n"},
               {"data/ch1/park/_park.scene", "O root\n.\nO ho_1\n.\nO ho_2\n.\n"},
               {"data/_interface/template_ho_glitter/_template_ho_glitter.scene",
                "O root\n.\nO _template_root\n.\nO sparkle\n.\n"}});
    Scene& park = load.prepared("park");
    EXPECT_EQ(slotNames(park), "root ho_1 ho_2 - - sparkle - - sparkle");
    EXPECT_STREQ(parentName(*park.elements[5]), "ho_1");
    EXPECT_STREQ(parentName(*park.elements[8]), "ho_2");
    // Using the template leaves the template scene's own elements unchanged.
    EXPECT_EQ(slotNames(load.scene("template_ho_glitter")), "root _template_root sparkle");
}

// Sound names come from park's _sounds.cfg, with each value kept as that sound's options; the
// build setting lists music extensions, and mp3 comes first.
TEST(ScenePrepare, Sounds) {
    SceneLoad load;
    load.load({{"data/scenes.cfg", "data/ch1/park\n"},
               {"data/ch1/park/_park.scene", "O root\n"},
               {"data/ch1/park/_sounds/_sounds.cfg",
                "door=1\ndoor_1=\ndoor_2=\nm_theme=loop\namb_wind=\nvo_hello=\nstep_1=\nstep_2=\n"},
               {"data/_interface/_sounds/_sounds.cfg", "amb_rain=\n"}},
              "BuildMusicExtensions=\"mp3,ogg\"\n");
    testing_support::LogCapture log;
    Scene& park = load.prepared("park");
    std::string names;
    for (const SceneSound* s : park.sounds) names += std::string(s->name->view()) + " ";
    // door is used both alone and as an array, so door_1 and door_2 are dropped and a log line is
    // written for each of them, while the step array is kept.
    EXPECT_EQ(names, "door m_theme amb_wind vo_hello step_1 step_2 ");
    EXPECT_EQ(log.count("1 [Scene]: sound data/ch1/park:door used both as normal and array"), 2) << log.all();
    // A sound with the amb_ prefix outside the interface folder is logged but still added, and
    // flagged ambient.
    EXPECT_TRUE(log.contains(
        "1 [Scene]: ambient sounds outside interface/_sounds are not supported: data/ch1/park/_sounds/amb_wind.ogg"))
        << log.all();
    const SceneSound& theme = *park.sounds[1];
    EXPECT_TRUE(theme.music);
    // m_ marks music and takes the first music extension, other sounds end in .ogg, and vo_ marks
    // voice.
    EXPECT_EQ(theme.path, "data/ch1/park/_sounds/m_theme.mp3");
    EXPECT_EQ(theme.options, "loop");
    EXPECT_EQ(park.sounds[0]->path, "data/ch1/park/_sounds/door.ogg");
    EXPECT_TRUE(park.sounds[2]->ambient);
    EXPECT_TRUE(park.sounds[3]->voice);
    EXPECT_EQ(park.sounds[0]->scene, &park);
    // Sounds belong to their scene and have no asset until something loads them.
    EXPECT_EQ(park.sounds[0]->asset, nullptr);
    // Each sound becomes a script variable of sound kind that points at the same SceneSound.
    Variable* door = load.runtime.findVariable(park.script, PrefixSound, atoms().intern("door"));
    ASSERT_TRUE(door);
    EXPECT_EQ(objectOfKind<SceneSound>(*door->slot, KindSound), park.sounds[0]);

    testing_support::LogCapture interfaceLog;
    Scene& game = *load.registry.interfaceScene;
    // The interface scene's ambient sound raises no warning.
    prepareScene(load.registry, game);
    ASSERT_EQ(game.sounds.size(), 1u);
    EXPECT_TRUE(game.sounds[0]->ambient);
    EXPECT_TRUE(interfaceLog.lines().empty()) << interfaceLog.all();
}

// bg has one X key of 10 and one Y key of -20; "p 3 2" makes child a child of bg; crop_window
// carries hotspot data; door is in two crop groups; crop_missing names no element; plain is a
// group with no crop element.
Files readyGame() {
    return {{"data/scenes.cfg", "data/ch1/park\ndata/ch1/other\ndata/_interface/template_crop\n"},
            {"data/ch1/other/_other.scene", "O root\n"},
            {"data/ch1/park/_park.scene",
             "O root\n.\n"
             "O bg\nX 1\nK 0 10\nY 1\nK 0 -20\n.\n"
             "O child\nX 2\nK -100 5\nK 50 6\n.\n"
             "O crop_window\nq 1\nQ 3\nu 0\nv 0\nu 10\nv 0\nu 0\nv 10\n.\n"
             "O crop_b\n.\n"
             "O door\n.\n"
             "O door_h\n.\n"
             "O ps_fire_2\n.\n"
             "O ps_smoke\n.\n"
             "O movie_intro\n.\n"
             "O movie_plain\n.\n"
             "O spine_cat_3\n.\n"
             "O star_1\n.\n"
             "O star_2\n.\n"
             "O root_top_left\n.\nO root_bottom\n.\nO root_right\n.\n"
             "p 3 2\n"
             "C crop_window\nc child\nc door\n"
             "C crop_b\nc door\n"
             "C crop_missing\nc bg\n"
             "C plain\nc child\nc bg\n"},
            {"data/ch1/park/_park.sxcfg", "anim:bg=sky.png 2\n#greeting=\"hello\"\n#count=3\nimage:movie_intro=other:clip\n"},
            {"data/_interface/particles/smoke.particles", "x"},
            {"data/_interface/template_crop/_template_crop.scene", "O root\n.\nC crop_none\n"}};
}

TEST(SceneReady, ReadinessSteps) {
    SceneLoad load;
    load.load(readyGame());
    std::vector<std::string> media;
    int idle = 0;
    // The hooks record which elements get media attached and count idle-animation starts.
    load.registry.updateHooks.attachMedia = [&](SceneRegistry&, Scene&, Element& e) {
        media.push_back(std::string(e.name->view()));
    };
    load.registry.updateHooks.startIdleAnimation = [&](SceneRegistry&, Element&) { ++idle; };
    ScriptObject* game = load.registry.interfaceScene->script;
    *load.runtime.resolve(game, PrefixVariable, atoms().intern("Root_offset_x"), true).variable->slot =
        Value::makeNumber(30);
    *load.runtime.resolve(game, PrefixVariable, atoms().intern("Root_offset_y"), true).variable->slot =
        Value::makeNumber(20);

    testing_support::LogCapture log;
    Scene& park = load.ready("park");
    // A second makeSceneReady must not redo the steps; the idle count below still equals the
    // number of non-empty slots.
    makeSceneReady(load.registry, park);
    EXPECT_TRUE(park.ready);

    // Screen centre for elements without a parent, once.
    Element& bg = named(park, "bg");
    // An element without a parent is shifted to the screen centre once: 320 + 10 = 330 and 240 -
    // 20 = 220; child has a parent, so its value stays 5.
    EXPECT_FLOAT_EQ(bg.values[ValueX], 330);
    EXPECT_FLOAT_EQ(bg.values[ValueY], 220);
    EXPECT_FLOAT_EQ(named(park, "child").values[ValueX], 5);
    EXPECT_FALSE(named(park, "child").flags & kElementParentChanged);
    EXPECT_FLOAT_EQ(bg.absX, 330);  // the first update ran

    // Settings entries.
    ASSERT_TRUE(bg.definition->image);
    // "anim:bg=sky.png 2" sets an image path relative to the scene folder and blend mode 2, while
    // "#name=value" entries become script variables, text when quoted and numbers otherwise.
    EXPECT_EQ(bg.definition->image->path(), "data/ch1/park/sky.png");
    EXPECT_EQ(bg.blendMode, 2);
    Variable* greeting = load.runtime.findVariable(park.script, PrefixVariable, atoms().intern("greeting"));
    ASSERT_TRUE(greeting && greeting->slot->isText());
    EXPECT_EQ(greeting->slot->atom->view(), "hello");
    Variable* count = load.runtime.findVariable(park.script, PrefixVariable, atoms().intern("count"));
    ASSERT_TRUE(count && count->slot->isNumber());
    EXPECT_EQ(count->slot->number, 3);

    // Media.
    EXPECT_EQ(media, (std::vector<std::string>{"ps_fire_2", "ps_smoke", "movie_intro", "movie_plain", "spine_cat_3"}));
    EXPECT_EQ(idle, static_cast<int>(std::count_if(park.elements.begin(), park.elements.end(),
                                                   [](const Element* e) { return e != nullptr; })));
    // ps_fire_2 looks for fire.particles with its numeric suffix dropped; that file is missing and
    // logged, while smoke.particles exists.
    EXPECT_TRUE(log.contains(
        "1 [Particles]: missing particles on $park:ps_fire_2 (data/_interface/particles/fire.particles)"))
        << log.all();
    EXPECT_FALSE(log.contains("ps_smoke")) << log.all();
    EXPECT_EQ(particleFilePath(named(park, "ps_fire_2")), "data/_interface/particles/fire.particles");
    // The image:movie_intro=other:clip entry points the movie into the other scene's folder;
    // movie_plain falls back to its own name in park's folder.
    EXPECT_EQ(movieFilePath(load.registry, park, named(park, "movie_intro")), "data/ch1/other/clip.ogv");
    EXPECT_EQ(movieFilePath(load.registry, park, named(park, "movie_plain")), "data/ch1/park/movie_plain.ogv");
    EXPECT_EQ(skeletonFilePath(park, named(park, "spine_cat_3")), "data/ch1/park/spine_cat");

    // Crop groups.
    EXPECT_TRUE(log.contains("1 [Scene]: crop elements cannot have hotspot - $park:crop_window")) << log.all();
    EXPECT_TRUE(log.contains("1 [Scene]: crop element does not exist : $park : crop_missing")) << log.all();
    EXPECT_TRUE(log.contains("1 [Scene]: element $park:door has multiple crop elements : $crop_window and $crop_b"))
        << log.all();
    // Of the two crop groups, door keeps the first one, crop_window.
    EXPECT_EQ(named(park, "door").cropElement, &named(park, "crop_window"));
    EXPECT_EQ(named(park, "child").cropElement, &named(park, "crop_window"));
    EXPECT_EQ(bg.cropElement, nullptr);
    ElementGroup* plain = findGroup(park, "plain");
    EXPECT_FLOAT_EQ(plain->startTime, 1);
    EXPECT_FLOAT_EQ(plain->loopTime, 0.5f);

    // Highlights, first of arrays, anchors.
    ASSERT_EQ(park.highlightLinks.size(), 1u);
    EXPECT_EQ(park.highlightLinks[0]->base, &named(park, "door"));
    EXPECT_EQ(park.highlightLinks[0]->highlight, &named(park, "door_h"));
    EXPECT_FLOAT_EQ(park.highlightLinks[0]->hoverZoom, 1);
    EXPECT_TRUE(named(park, "star_1").flags & kElementFirstOfArray);
    EXPECT_FALSE(named(park, "star_2").flags & kElementFirstOfArray);
    // With offsets 30 and 20, the anchors get (30, 20), (0, -20) and (-30, ...); rootAnchors are
    // indexed by position, 0 for top-left and 6 for bottom.
    Element& topLeft = named(park, "root_top_left");
    EXPECT_TRUE(topLeft.hasOffset);
    EXPECT_FLOAT_EQ(topLeft.offset[0], 30);
    EXPECT_FLOAT_EQ(topLeft.offset[1], 20);
    EXPECT_FLOAT_EQ(named(park, "root_bottom").offset[0], 0);
    EXPECT_FLOAT_EQ(named(park, "root_bottom").offset[1], -20);
    EXPECT_FLOAT_EQ(named(park, "root_right").offset[0], -30);
    EXPECT_EQ(park.rootAnchors[0], &topLeft);
    EXPECT_EQ(park.rootAnchors[6], &named(park, "root_bottom"));

    // Zero offsets remove the anchor's offset.
    *load.runtime.resolve(game, PrefixVariable, atoms().intern("Root_offset_y"), true).variable->slot =
        Value::makeNumber(0);
    // With Root_offset_y at 0, root_bottom's offset becomes zero and its flag is cleared, while
    // root_right keeps its x offset.
    placeRootAnchors(load.registry, park);
    EXPECT_FALSE(named(park, "root_bottom").hasOffset);
    EXPECT_TRUE(named(park, "root_right").hasOffset);

    // Template scenes keep quiet about crop elements.
    testing_support::LogCapture templateLog;
    // Template scenes skip crop logging, even for a crop group naming no element.
    Scene& crop = load.ready("template_crop");
    ASSERT_TRUE(findGroup(crop, "crop_none"));
    EXPECT_FALSE(templateLog.contains("crop element")) << templateLog.all();
}

// An element named camera becomes the scene camera; its 0-width definition ends up 640 wide, and
// readying leaves no update request pending.
TEST(SceneReady, CameraElementAndUnreadyTemplates) {
    SceneLoad load;
    load.load({{"data/scenes.cfg", "data/ch1/park\n"}, {"data/ch1/park/_park.scene", "O root\n.\nO camera\nD 0 0\n.\n"}});
    Scene& park = load.ready("park");
    EXPECT_EQ(park.camera, findElement(park, "camera"));
    EXPECT_FLOAT_EQ(park.camera->definition->width, 640);
    EXPECT_FALSE(park.updateRequested);
}

}  // namespace
