// The hint search over small fixture scenes with a fixed seed: priorities,
// paths into scenes, portals back, blockers and their loops, items out of
// view, item scenes and nothing to do; the glitter search, the hint offset
// and the hintable flag.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hint_fixture.h"
#include "script/names.h"
#include "support/test_support.h"

using namespace mengine;
using namespace hint_test;

namespace {

// One table row per search case. The elements are made and the scripts run before the play scene
// is played.
struct HintCase {
    const char* name;
    const char* play;  // the play scene
    // Elements to make, as "scene:element" separated by blanks.
    const char* elements;
    // Scripts by scene, as pairs.
    std::vector<std::pair<const char*, const char*>> scripts;
    const char* expected;  // the hint's task name; "" for nothing
    const char* report = nullptr;  // a line the search reports once
};

class HintSearchTest : public HintFixture {
protected:
    // Splits the element list on single blanks and adds each "scene:element" entry to its scene;
    // entries without a colon are skipped. The scripts run next, then the play scene is played,
    // and only then is the hint random seeded to 7, so every case draws the same numbers.
    void build(const HintCase& c) {
        std::string list = c.elements;
        size_t pos = 0;
        while (pos < list.size()) {
            size_t end = list.find(' ', pos);
            if (end == std::string::npos) end = list.size();
            const std::string item = list.substr(pos, end - pos);
            const size_t colon = item.find(':');
            if (colon != std::string::npos) {
                // ASSERT in a void member returns from build only, so a failed add leaves the
                // remaining entries unmade and the test fails.
                ASSERT_NE(add(item.substr(colon + 1), item.substr(0, colon)), nullptr) << item;
            }
            pos = end + 1;
        }
        for (const auto& [sceneName, text] : c.scripts) script(text, sceneName);
        play(c.play);
        services.hints.random.seed(7);
    }
};

// Rows cover the priority rules (Show_hint from on_hint, optional tasks, actions, hidden
// elements), paths into other scenes (main, zoom zone, puzzle, blocked), blockers and their loops,
// a forced task, and a nested or out-of-range Show_hint. An expected name of "" means the search
// finds nothing.
const HintCase kCases[] = {
    {"NothingToDo", "shore", "shore:sand", {{"shore", "task dig \"\" $sand {\n do {\n }\n}\n"}}, ""},
    {"ClickTaskOfTheSceneItself", "shore", "shore:sand",
     {{"shore", "task dig \"\" $sand {\n do {\n }\n}\ninit {\n enable @dig\n}\n"}}, "dig"},
    {"ActionsAreNoHints", "shore", "shore:sand",
     {{"shore", "action dig \"\" $sand {\n do {\n }\n}\ninit {\n enable @dig\n}\n"}}, ""},
    {"OptionalTasksAreNoHints", "shore", "shore:sand",
     {{"shore", "task dig \"\" $sand {\n do {\n }\n}\ninit {\n enable @dig\n set @dig.is_optional 1\n}\n"}}, ""},
    {"HiddenElementTakesNoHint", "shore", "shore:sand",
     {{"shore", "task dig \"\" $sand {\n do {\n }\n}\ninit {\n enable @dig\n hide $sand\n}\n"}}, ""},
    {"PriorityThreeWinsOverOnes", "shore", "shore:a shore:b shore:c shore:d shore:e",
     {{"shore",
       "task ta \"\" $a {\n do {\n }\n}\ntask tb \"\" $b {\n do {\n }\n}\ntask tc \"\" $c {\n do {\n }\n}\n"
       "task td \"\" $d {\n do {\n }\n}\n"
       "task best \"\" $e {\n fun .on_hint {\n  set game::#Show_hint 3\n }\n do {\n }\n}\n"
       "init {\n enable @ta\n enable @tb\n enable @tc\n enable @td\n enable @best\n}\n"}},
     "best"},
    {"PathIntoAMainScene", "shore", "shore:door lighthouse:wheel",
     {{"shore", "action go_in \"\" $door +lighthouse {\n do {\n }\n}\ninit {\n enable @go_in\n}\n"},
      {"lighthouse", "task oil \"\" $wheel {\n do {\n }\n}\ninit {\n enable @oil\n}\n"}},
     "go_in"},
    {"BlockedSceneIsNotEntered", "shore", "shore:door lighthouse:wheel",
     {{"shore", "action go_in \"\" $door +lighthouse {\n do {\n }\n}\ninit {\n enable @go_in\n}\n"},
      {"lighthouse", "task oil \"\" $wheel {\n do {\n }\n}\ninit {\n enable @oil\n set #is_blocked 1\n}\n"}},
     ""},
    {"ZoomZonePathIsClassD", "shore", "shore:chest shore:sand zz_chest:lock",
     {{"shore",
       "action zz_chest_open \"\" $chest +zz_chest {\n do {\n }\n}\n"
       "task low \"\" $sand {\n fun .on_hint {\n  set game::#Show_hint 0.5\n }\n do {\n }\n}\n"
       "init {\n enable @zz_chest_open\n enable @low\n}\n"},
      {"zz_chest", "task unlock \"\" $lock {\n do {\n }\n}\ninit {\n enable @unlock\n}\n"}},
     "zz_chest_open"},
    {"LowPriorityLosesToAPath", "shore", "shore:door shore:sand lighthouse:wheel",
     {{"shore",
       "action go_in \"\" $door +lighthouse {\n do {\n }\n}\n"
       "task low \"\" $sand {\n fun .on_hint {\n  set game::#Show_hint 0.5\n }\n do {\n }\n}\n"
       "init {\n enable @go_in\n enable @low\n}\n"},
      {"lighthouse", "task oil \"\" $wheel {\n do {\n }\n}\ninit {\n enable @oil\n}\n"}},
     "go_in"},
    {"BlockedByAnEnabledAction", "shore", "shore:chest",
     {{"shore",
       "task open \"\" $chest {\n do {\n }\n}\naction find_key {\n do {\n }\n}\n"
       "init {\n enable @open\n enable @find_key\n set @open.blocker @find_key\n}\n"}},
     "find_key"},
    {"BlockedByADisabledTaskIsDropped", "shore", "shore:chest",
     {{"shore",
       "task open \"\" $chest {\n do {\n }\n}\ntask find_key {\n do {\n }\n}\n"
       "init {\n enable @open\n set @open.blocker @find_key\n}\n"}},
     ""},
    {"BlockedByAnEnabledTaskJudgesTheBlocker", "shore", "shore:chest shore:sand",
     {{"shore",
       "task open \"\" $chest {\n do {\n }\n}\ntask find_key \"\" $sand {\n do {\n }\n}\n"
       "init {\n enable @open\n enable @find_key\n set @open.blocker @find_key\n}\n"}},
     "find_key"},
    {"BlockerThatDeclinesGivesNothing", "shore", "shore:chest shore:sand",
     {{"shore",
       "task open \"\" $chest {\n do {\n }\n}\n"
       "task find_key \"\" $sand {\n fun .on_hint {\n  set game::#Show_hint 0\n }\n do {\n }\n}\n"
       "init {\n enable @open\n enable @find_key\n set @open.blocker @find_key\n}\n"}},
     ""},
    {"NearSceneBehindALookIntoAPuzzle", "shore", "shore:gears pz_gears:peg",
     {{"shore", "action solve \"\" $gears +pz_gears {\n do {\n }\n}\ninit {\n enable @solve\n}\n"},
      {"pz_gears", "task place \"\" $peg {\n do {\n }\n}\ninit {\n enable @place\n}\n"}},
     "solve"},
    {"ScenesThatLookIntoEachOther", "shore", "shore:gears pz_gears:back",
     {{"shore", "action solve \"\" $gears +pz_gears {\n do {\n }\n}\ninit {\n enable @solve\n}\n"},
      {"pz_gears", "action leave \"\" $back +shore {\n do {\n }\n}\naction again \"\" $back +pz_gears {\n do {\n }\n}\n"
                   "init {\n enable @leave\n enable @again\n}\n"}},
     ""},
    {"ForcedTaskIsTheHint", "shore", "shore:a shore:b",
     {{"shore", "action forced \"\" $a {\n do {\n }\n}\ntask other \"\" $b {\n do {\n }\n}\n"
                "init {\n enable @forced\n enable @other\n set game::#forced_task @forced\n}\n"}},
     "forced"},
    {"NestedRequestFromOnHintGetsNothing", "shore", "shore:sand",
     {{"shore",
       "task dig \"\" $sand {\n fun .on_hint {\n  set game::#Show_hint 1\n  engine_request_hint game::#inner\n"
       "  if game::#inner {\n   set game::#Show_hint 0\n  }\n }\n do {\n }\n}\ninit {\n enable @dig\n}\n"}},
     "dig"},
    {"WildShowHintIsClamped", "shore", "shore:sand",
     {{"shore",
       "task dig \"\" $sand {\n fun .on_hint {\n  set game::#Show_hint 1e300\n }\n do {\n }\n}\ninit {\n enable @dig\n}\n"}},
     "dig"},
#define LOOP_TASKS                                                                                     \
    "task open \"\" $chest {\n do {\n }\n}\ntask a {\n do {\n }\n}\ntask b {\n do {\n }\n}\n" \
    "action x {\n do {\n }\n}\naction y {\n do {\n }\n}\ninit {\n enable @open\n"
    // Every shape of blocker loop ends the search and is reported once.
    {"LoopBackToTheBlockingTask", "shore", "shore:chest",
     {{"shore", LOOP_TASKS "set @open.blocker @a\nset @a.blocker @b\nset @b.blocker @a\nenable @a\nenable @b\n}\n"}},
     "", "infinite loop of blockers on task a -> b -> a"},
    {"LoopOfEnabledActions", "shore", "shore:chest",
     {{"shore", LOOP_TASKS "set @open.blocker @x\nset @x.blocker @y\nset @y.blocker @x\nenable @x\nenable @y\n}\n"}},
     "", "infinite loop of blockers on task x -> y -> x"},
    {"ChainIntoALoopWithoutTheBlocker", "shore", "shore:chest",
     {{"shore", LOOP_TASKS "set @open.blocker @a\nset @a.blocker @x\nset @x.blocker @y\nset @y.blocker @x\n"
                           "enable @a\nenable @x\nenable @y\n}\n"}},
     "", "infinite loop of blockers on task x -> y -> x"},
    {"TaskBlockedByItself", "shore", "shore:chest",
     {{"shore", LOOP_TASKS "set @open.blocker @a\nset @a.blocker @a\nenable @a\n}\n"}},
     "", "infinite loop of blockers on task a -> a"},
#undef LOOP_TASKS
};

class HintCaseTest : public HintSearchTest, public testing::WithParamInterface<HintCase> {};

// The log is captured after build, so only lines the search itself writes count. Each loop case
// must report exactly one loop line, and that line must name the expected chain.
TEST_P(HintCaseTest, PicksTheExpectedTask) {
    build(GetParam());
    testing_support::LogCapture log;
    EXPECT_EQ(hint(), GetParam().expected);
    if (GetParam().report) {
        EXPECT_EQ(log.count("infinite loop of blockers on task"), 1) << log.all();
        EXPECT_TRUE(log.contains(GetParam().report)) << log.all();
    }
}

// The case name becomes the test name, so every row's name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, HintCaseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

TEST_F(HintSearchTest, ThePathPointsAtTheTaskBehindIt) {
    build({"", "shore", "shore:door lighthouse:wheel",
           {{"shore", "action go_in \"\" $door +lighthouse {\n do {\n }\n}\ninit {\n enable @go_in\n}\n"},
            {"lighthouse", "task oil \"\" $wheel {\n do {\n }\n}\ninit {\n enable @oil\n}\n"}},
           ""});
    EXPECT_EQ(hint(), "go_in");
    // Pointing at the path action also records, in its targetHintTask, the task it leads to in the
    // other scene.
    EXPECT_EQ(objectOfKind<Task>(task("go_in", "shore")->targetHintTask, KindTask), task("oil", "lighthouse"));
}

TEST_F(HintSearchTest, PortalBackIsNeverChosenWhileAnotherExists) {
    build({"", "lighthouse", "lighthouse:portal_shore lighthouse:portal_top shore:sand top:lamp",
           {{"lighthouse",
             "action portal_shore \"\" $portal_shore +shore {\n do {\n }\n}\n"
             "action portal_top \"\" $portal_top +top {\n do {\n }\n}\n"
             "init {\n enable @portal_shore\n enable @portal_top\n}\n"},
            {"shore", "task dig \"\" $sand {\n do {\n }\n}\ninit {\n enable @dig\n}\n"},
            {"top", "task light \"\" $lamp {\n do {\n }\n}\ninit {\n enable @light\n}\n"}},
           ""});
    play("shore");
    // Playing shore before lighthouse makes shore the previous play scene, which marks
    // portal_shore as the way back.
    play("lighthouse");
    ASSERT_EQ(services.hints.previousPlayScene, scene("shore"));
    // Twenty different seeds all pick portal_top, so the choice does not depend on the random
    // draw.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        services.hints.random.seed(seed);
        EXPECT_EQ(hint(), "portal_top") << "seed " << seed;
    }
    // Without a way on, the way back is still a hint.
    run("disable @light", "top");
    // With the task in top disabled, that portal leads nowhere useful, and the way back becomes
    // the hint.
    EXPECT_EQ(hint(), "portal_shore");
}

TEST_F(HintSearchTest, PortalNamesNameTheirScene) {
    Element* portal = add("portal_top", "lighthouse");
    Element* shortName = add("portal_", "lighthouse");
    Element* unknown = add("portal_nowhere", "lighthouse");
    ASSERT_TRUE(portal && shortName && unknown);
    // A "portal_" name prefix gives the element the portal kind bit. portalTarget resolves the
    // rest of the name as a scene, and yields null when that rest is empty or names no scene.
    EXPECT_TRUE(portal->definition && (portal->definition->kindBits & kKindPortal));
    EXPECT_EQ(portalTarget(registry(), *portal), scene("top"));
    EXPECT_EQ(portalTarget(registry(), *shortName), nullptr);
    EXPECT_EQ(portalTarget(registry(), *unknown), nullptr);
}

TEST_F(HintSearchTest, ItemOutOfViewPointsAtTheBarArrow) {
    build({"", "shore", "",
           {{"shore", "task use_key {\n do {\n }\n}\naction right {\n do {\n }\n}\naction left {\n do {\n }\n}\n"
                      "init {\n enable @use_key\n enable @right\n enable @left\n}\n"}},
           ""});
    Inventory& inv = services.inventory;
    inv.bars.resize(1);
    inv.bars[0].rightArrow = task("right", "shore");
    inv.bars[0].leftArrow = task("left", "shore");
    InventoryItem& item = inv.items.emplace_back();
    item.clickTask = task("use_key", "shore");
    item.slot = 0;
    item.count = 1;
    // Visibility is judged from animatedSlot against the bar's scrollPosition and the number of
    // visible slots.
    const int visible = visibleItemCount(inv);
    struct Place {
        float slot, scroll;
        const char* expected;
    };
    for (const Place& p : {Place{0, 0, "use_key"}, Place{static_cast<float>(visible - 1), 0, "use_key"},
                           Place{static_cast<float>(visible), 0, "right"}, Place{2, 3, "left"}}) {
        item.animatedSlot = p.slot;
        inv.bars[0].scrollPosition = p.scroll;
        EXPECT_EQ(hint(), p.expected) << p.slot << " " << p.scroll;
    }
}

TEST_F(HintSearchTest, NothingHereLeadsIntoTheItemScenes) {
    build({"", "shore", "item_key:lens",
           {{"shore", "action click_key {\n do {\n }\n}\n"},
            {"item_key", "task take_lens \"\" $lens {\n do {\n }\n}\ninit {\n enable @take_lens\n}\n"}},
           ""});
    Inventory& inv = services.inventory;
    InventoryItem& item = inv.items.emplace_back();
    item.itemScene = scene("item_key");
    item.clickTask = task("click_key", "shore");
    item.count = 1;
    EXPECT_EQ(hint(), "click_key");
    // With nothing to do on shore, the item's click task becomes the hint, and its targetHintTask
    // points at the task inside the item scene.
    EXPECT_EQ(objectOfKind<Task>(task("click_key", "shore")->targetHintTask, KindTask), task("take_lens", "item_key"));
    // The item scene's own on_hint may say there is nothing to do there.
    script("fun on_hint {\n set game::#Show_hint 0\n}\n", "item_key");
    EXPECT_EQ(hint(), "");
    // Used up or not held: not looked into.
    script("fun on_hint {\n set game::#Show_hint 1\n}\n", "item_key");
    // An item with count 0 is not looked into, even when the item scene's on_hint allows a hint.
    item.count = 0;
    EXPECT_EQ(hint(), "");
}

TEST_F(HintSearchTest, SameSeedSamePicks) {
    build({"", "shore", "shore:a shore:b shore:c shore:d",
           {{"shore", "task ta \"\" $a {\n do {\n }\n}\ntask tb \"\" $b {\n do {\n }\n}\n"
                      "task tc \"\" $c {\n do {\n }\n}\ntask td \"\" $d {\n do {\n }\n}\n"
                      "init {\n enable @ta\n enable @tb\n enable @tc\n enable @td\n}\n"}},
           ""});
    std::vector<std::string> first, second;
    services.hints.random.seed(11);
    // Reseeding with the same value must replay the same twelve picks. The sorted, deduplicated
    // list then shows that the draw spreads over more than one of the four equal tasks.
    for (int i = 0; i < 12; ++i) first.push_back(hint());
    services.hints.random.seed(11);
    for (int i = 0; i < 12; ++i) second.push_back(hint());
    EXPECT_EQ(first, second);
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    EXPECT_GT(first.size(), 1u);  // more than one of the four is picked
}

TEST_F(HintSearchTest, GlitterStaysInTheActiveSceneAndTakesLooks) {
    build({"", "shore", "shore:door shore:gears lighthouse:wheel",
           {{"shore", "action go_in \"\" $door +lighthouse {\n do {\n }\n}\n"
                      "task solve \"\" $gears +pz_gears {\n do {\n }\n}\ninit {\n enable @go_in\n enable @solve\n}\n"},
            {"lighthouse", "task oil \"\" $wheel {\n do {\n }\n}\ninit {\n enable @oil\n}\n"}},
           ""});
    // The look into the puzzle leads nowhere the walk goes: in glitter mode it is the hint.
    EXPECT_EQ(glitter(), "solve");
    // The glitter search leaves deepQueue empty once it returns.
    EXPECT_TRUE(services.hints.deepQueue.empty());
}

TEST_F(HintSearchTest, HintOffsetTurnsWithTheElement) {
    Element* e = add("lamp", "shore");
    ASSERT_TRUE(e && e->definition);
    e->definition->hotspotCentreX = 160;  // 10 px
    e->definition->hotspotCentreY = 0;
    double x = 0, y = 0;
    // A hotspot centre of 160 on x and 0 on y gives an offset of 10,0 with no rotation.
    hintOffset(*e, x, y);
    EXPECT_NEAR(x, 10, 1e-3);
    EXPECT_NEAR(y, 0, 1e-3);
    e->absAngle = 90;
    // Turning the element 90 degrees turns the offset 10,0 into 0,-10.
    hintOffset(*e, x, y);
    EXPECT_NEAR(x, 0, 1e-3);
    EXPECT_NEAR(y, -10, 1e-3);
    // The script command reads the turned lamp, so hx is 0. Given a plain number instead of an
    // element, it writes 0.
    script("init {\n get_hint_offset $lamp #hx #hy\n get_hint_offset 5 #nx #ny\n}\n", "shore");
    Variable* hx = rt().findVariable(scene("shore")->script, PrefixVariable, atoms().intern("hx"));
    Variable* nx = rt().findVariable(scene("shore")->script, PrefixVariable, atoms().intern("nx"));
    ASSERT_TRUE(hx && nx);
    EXPECT_NEAR(hx->slot->number, 0, 1e-3);
    EXPECT_EQ(nx->slot->number, 0);
}

TEST_F(HintSearchTest, TasksAreHintableActionsAreNot) {
    script("task t {\n do {\n }\n}\naction a {\n do {\n }\n}\n", "shore");
    // markHintableTasks sets hintable on tasks and leaves actions unmarked.
    markHintableTasks(registry());
    EXPECT_TRUE(task("t", "shore")->hintable);
    EXPECT_FALSE(task("a", "shore")->hintable);
}

}  // namespace
