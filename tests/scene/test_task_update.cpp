// The per-tick task update over real scenes and elements: registration of
// interactive tasks, blockers, forcing, firing on the pointer's records,
// hover events, the hint mode and `$` members naming task copies.
#include <gtest/gtest.h>

#include "scene/element_model_fixture.h"
#include "scene/task_update.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/tasks.h"

using namespace mengine;
using namespace scene_test;

namespace {

// Adds task-update state to the element fixture, along with helpers that find tasks, set globals
// and run registration or a pass.
class TaskUpdateTest : public ElementModelFixture {
protected:
    void SetUp() override {
        ElementModelFixture::SetUp();
        // Keeps the state that installTaskUpdate returns; tests write pointer records into
        // state->input and read state->interactive and state->hintCandidates back.
        state = &installTaskUpdate(registry(), rt());
    }

    // Finds a task by name in the given scene's script, or in the room's when no scene is given;
    // returns null when the variable is missing or does not hold a task.
    Task* task(const std::string& name, Scene* scene = nullptr) {
        Variable* v = rt().findVariable((scene ? scene : room)->script, PrefixTask, atoms().intern(name));
        return v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
    }
    // Writes straight into the global variable's slot, so tests can set forced_task, forced_item
    // and Taken_object without a script line.
    void setGlobal(Atom* name, const Value& value) {
        *rt().resolve(rt().global(), PrefixVariable, name, true).variable->slot = value;
    }
    // Registration runs afresh on each call; the names come back in the order it left them in
    // state->interactive.
    std::vector<std::string> registered() {
        registerInteractiveTasks(rt(), registry(), *state, *room);
        std::vector<std::string> names;
        for (const InteractiveTask& t : state->interactive) names.push_back(std::string(t.task->name->view()));
        return names;
    }
    // One normal-mode pass over the room, as the tick's task pass runs it.
    void pass() { runTaskAndAlwaysPass(rt(), *room->script); }

    TaskUpdateState* state = nullptr;
};

TEST_F(TaskUpdateTest, RegistrationTakesEnabledTasksWithElementAndHandler) {
    Element* door = add("door");
    Element* lamp = add("lamp");
    Element* box = add("box");
    Element* key = add("key");
    // The handlers are the do blocks: nohandler has none, noelement has no element and off is
    // never enabled, so three tasks register. +other makes look a Look task, and a second element
    // makes use a Use task.
    runScript("task plain \"\" $door {\n do {\n }\n}\n"
              "task look \"\" $lamp +other {\n do {\n }\n}\n"
              "task use \"\" $box $key {\n do {\n }\n}\n"
              "task nohandler \"\" $door {\n}\n"
              "task noelement {\n do {\n }\n}\n"
              "task off \"\" $door {\n do {\n }\n}\n"
              "init {\n enable @plain\n enable @look\n enable @use\n enable @nohandler\n enable @noelement\n}\n");
    EXPECT_EQ(registered(), (std::vector<std::string>{"plain", "look", "use"}));
    EXPECT_EQ(task("plain")->interaction, InteractionClick);
    EXPECT_EQ(task("look")->interaction, InteractionLook);
    EXPECT_EQ(task("use")->interaction, InteractionUse);
    EXPECT_EQ(task("off")->interaction, InteractionNone);

    // Hidden elements and inactive ones take no clicks; a use task only
    // needs its element shown. The carried element is not clickable.
    box->flags &= ~kElementActive;
    lamp->flags &= ~kElementVisible;
    state->input.carried = elementValue(door);
    // box is inactive, lamp is hidden and door, plain's element, is carried, so only use remains.
    EXPECT_EQ(registered(), (std::vector<std::string>{"use"}));
    // A task dropped from registration goes back to InteractionNone.
    EXPECT_EQ(task("plain")->interaction, InteractionNone);
    state->input.carried = elementValue(key);
    box->flags &= ~kElementVisible;
    // Carrying key instead frees door for plain, while hiding box removes use.
    EXPECT_EQ(registered(), (std::vector<std::string>{"plain"}));
}

TEST_F(TaskUpdateTest, RegistrationOrdersByElementDepth) {
    // Registration sorts by absZ and keeps script order for equal depths: b at -1, then a and c at
    // 5.
    add("a")->absZ = 5;
    add("b")->absZ = -1;
    add("c")->absZ = 5;
    runScript("action ta \"\" $a {\n do {\n }\n}\naction tb \"\" $b {\n do {\n }\n}\n"
              "action tc \"\" $c {\n do {\n }\n}\ninit {\n enable @ta\n enable @tb\n enable @tc\n}\n");
    EXPECT_EQ(registered(), (std::vector<std::string>{"tb", "ta", "tc"}));
}

TEST_F(TaskUpdateTest, LookIntoABlockedSceneNeedsForcing) {
    add("path");
    other->main = true;
    runScript("action go \"\" $path +other {\n do {\n }\n}\ninit {\n enable @go\n}\n");
    // other is the main scene and is blocked, so go, which looks into it, is left out until
    // forced.
    run("set #is_blocked 1", other);
    EXPECT_TRUE(registered().empty());
    run("set @go.is_forced_task 0.5");
    EXPECT_EQ(registered(), (std::vector<std::string>{"go"}));
    other->main = false;
    // Once other is no longer main, go registers with its forcing back at 0.
    run("set @go.is_forced_task 0");
    EXPECT_EQ(registered(), (std::vector<std::string>{"go"}));
}

TEST_F(TaskUpdateTest, BlockedUntilTheBlockerIsDone) {
    add("door");
    runScript("task open \"\" $door {\n do {\n }\n}\ntask find_key {\n do {\n }\n}\n"
              "init {\n enable @open\n set @open.blocker @find_key\n}\n");
    EXPECT_TRUE(registered().empty());  // blocker disabled
    run("enable @find_key");
    EXPECT_TRUE(registered().empty());
    // Only a completed or ignored blocker lets open register; enabling the blocker is not enough.
    run("complete @find_key");
    EXPECT_EQ(registered(), (std::vector<std::string>{"open"}));
    run("ignore @find_key");
    EXPECT_EQ(registered(), (std::vector<std::string>{"open"}));
}

TEST_F(TaskUpdateTest, CopiesTakeOverTheBaseBlocker) {
    add("key_1");
    add("key_2");
    runScript("action pick \"\" $key[] {\n do {\n }\n}\naction first {\n do {\n }\n}\n"
              "init {\n enable @pick\n enable @first\n set @pick.blocker @first\n}\n");
    EXPECT_TRUE(registered().empty());
    // $key[] made one copy per matching element, and the copy took the base's blocker.
    Task* copy = task("pick")->copies ? objectOfKind<Task>(task("pick")->copies->at(0), KindTask) : nullptr;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(objectOfKind<Task>(copy->blocker, KindTask), task("first"));
    run("complete @first");
    // Only the copies register, named base$element; the base does not.
    EXPECT_EQ(registered(), (std::vector<std::string>{"pick$key_1", "pick$key_2"}));
}

TEST_F(TaskUpdateTest, ForcedTaskSkipsTheOthersUnlessTheyAskToStay) {
    add("a");
    add("b");
    add("c_1");
    add("c_2");
    room->gameplay = true;
    runScript("action ta \"\" $a {\n do {\n }\n}\naction tb \"\" $b {\n do {\n }\n}\n"
              "action tc \"\" $c[] {\n do {\n }\n}\n"
              "init {\n enable @ta\n enable @tb\n enable @tc\n}\n");
    // In a gameplay scene, a forced task keeps the others out.
    setGlobal(nm::forced_task, makeObjectValue(KindTask, task("ta")));
    EXPECT_EQ(registered(), (std::vector<std::string>{"ta"}));
    // Giving tb an is_forced_task of 0.01 keeps it in beside the forced ta.
    run("set @tb.is_forced_task 0.01");
    EXPECT_EQ(registered(), (std::vector<std::string>{"ta", "tb"}));
    // Giving ta itself 0.001 leaves only tb.
    run("set @ta.is_forced_task 0.001");
    EXPECT_EQ(registered(), (std::vector<std::string>{"tb"}));
    // A forced task with copies is done through its copies.
    setGlobal(nm::forced_task, makeObjectValue(KindTask, task("tc")));
    EXPECT_EQ(registered(), (std::vector<std::string>{"tb", "tc$c_1", "tc$c_2"}));
    // Outside gameplay scenes nothing is forced.
    room->gameplay = false;
    // ta, tb and the two tc copies make four.
    EXPECT_EQ(registered().size(), 4u);
}

TEST_F(TaskUpdateTest, ForcedItemGoesThroughTheInventoryRule) {
    add("a");
    add("b");
    room->gameplay = true;
    runScript("action ta \"\" $a {\n do {\n }\n}\naction tb \"\" $b {\n do {\n }\n}\n"
              "init {\n enable @ta\n enable @tb\n}\n");
    int item = 0;
    // With a forced item, nothing registers before itemBelongsToTask is given.
    setGlobal(nm::forced_item, makeObjectValue(KindItem, &item));
    EXPECT_TRUE(registered().empty());
    // Accepts only the pair of this item and tb; the item is compared by address.
    state->itemBelongsToTask = [&](ScriptRuntime&, const Value& v, const Task& t) {
        return v.pointer == &item && &t == task("tb");
    };
    EXPECT_EQ(registered(), (std::vector<std::string>{"tb"}));
}

TEST_F(TaskUpdateTest, ClickedElementFiresItsTaskOnce) {
    Element* door = add("door");
    add("wall");
    runScript("action first \"\" $door {\n do {\n  add #first 1\n }\n}\n"
              "action second \"\" $door {\n do {\n  add #second 1\n }\n}\n"
              "action wall \"\" $wall {\n do {\n  add #wall 1\n }\n}\n"
              "init {\n enable @first\n enable @second\n enable @wall\n}\n");
    // No click is recorded, so nothing fires.
    pass();
    EXPECT_TRUE(var("first").isEmpty());
    state->input.clickedElement = door;
    pass();
    // first, the earlier task on door, runs once; wall's task would need its own element clicked.
    EXPECT_EQ(num("first"), 1);
    EXPECT_TRUE(var("second").isEmpty());  // the click was used
    EXPECT_TRUE(var("wall").isEmpty());
    EXPECT_TRUE(state->input.clickConsumed);
}

TEST_F(TaskUpdateTest, LookAndUseTasksFireOnTheirRecords) {
    Element* path = add("path");
    Element* lock = add("lock");
    Element* key = add("key");
    Element* coin = add("coin");
    runScript("action go \"\" $path +other {\n do {\n  add #went 1\n }\n}\n"
              "def #need[] [$key,$coin]\naction open \"\" $lock #need[] {\n do {\n  set #with #^\n }\n}\n"
              "init {\n enable @go\n enable @open\n}\n");
    runScript("fun on_invalid_use %t {\n set #invalid %t\n}\n", registry().interfaceScene);
    state->input.clickedElement = path;  // a click is no look
    pass();
    EXPECT_TRUE(var("went").isEmpty());
    state->input = TaskInput();
    state->input.lookedElement = path;
    pass();
    EXPECT_EQ(num("went"), 1);

    state->input = TaskInput();
    state->input.usedElement = lock;
    state->input.usedObject = elementValue(lock);
    setGlobal(nm::Taken_object, elementValue(lock));
    pass();
    EXPECT_TRUE(var("with").isEmpty());  // not an object the task takes

    state->input = TaskInput();
    state->input.usedElement = lock;
    // coin is in #need[], so open runs, and #^ hands it the used object, which it stores in #with.
    state->input.usedObject = elementValue(coin);
    setGlobal(nm::Taken_object, elementValue(coin));
    pass();
    EXPECT_EQ(elementOf(var("with")), coin);

    state->input = TaskInput();
    // An invalid use consumes the click and calls the interface scene's on_invalid_use with the
    // task, which stores it in #invalid.
    state->input.invalidUseElement = lock;
    pass();
    EXPECT_TRUE(state->input.clickConsumed);
    Variable* invalid = rt().findVariable(rt().global(), PrefixVariable, atoms().intern("invalid"));
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(objectOfKind<Task>(*invalid->slot, KindTask), task("open"));
    (void)key;
}

TEST_F(TaskUpdateTest, HoverBeginsContinuesAndEnds) {
    add("door");
    runScript("action t \"\" $door {\n fun .on_hover_begin {\n  add #begin 1\n }\n"
              " fun .on_hovering %held {\n  add #hovering 1\n  set #held %held\n }\n"
              " fun .on_hover_end {\n  add #end 1\n }\n do {\n }\n}\ninit {\n enable @t\n}\n");
    Task* t = task("t");
    // A hovered task that differs from the previous one gets on_hover_begin once and has hovered
    // set.
    state->input.hoveredTask = t;
    pass();
    EXPECT_EQ(num("begin"), 1);
    EXPECT_TRUE(t->hovered);
    // The same task as before, with the left button held: on_hovering runs with %held 1, and begin
    // is not repeated.
    state->input.previousHoveredTask = t;
    state->input.leftHeld = true;
    pass();
    EXPECT_EQ(num("begin"), 1);
    EXPECT_EQ(num("hovering"), 1);
    EXPECT_EQ(num("held"), 1);
    state->input.hoveredTask = nullptr;
    ScriptObject* active[] = {rt().global(), room->script};
    // With no hovered task, this tick's hover-end pass calls on_hovering once more with %held 0,
    // then calls on_hover_end and clears hovered.
    runScriptTick(rt(), active, 2);  // the hover-end pass
    EXPECT_FALSE(t->hovered);
    EXPECT_EQ(num("hovering"), 2);
    EXPECT_EQ(num("held"), 0);
    EXPECT_EQ(num("end"), 1);
}

TEST_F(TaskUpdateTest, HintModeSetsShowHintAndOffersCandidates) {
    add("door");
    runScript("task plain {\n do {\n }\n}\n"
              "task optional \"\" $door {\n do {\n }\n}\n"
              "action judged \"\" $door +other {\n fun .on_hint {\n  set game::#seen #^\n"
              "  set game::#Show_hint 2\n }\n do {\n }\n}\n"
              "init {\n enable @plain\n enable @optional\n enable @judged\n set @optional.is_optional 1\n}\n");
    // A hint-mode pass collects candidates in script order.
    runTaskUpdatePass(rt(), registry(), *state, *room->script, TaskUpdateMode::Hint);
    ASSERT_EQ(state->hintCandidates.size(), 3u);
    const HintCandidate& plain = state->hintCandidates[0];
    // plain, which has no element, has kind None, the default showHint of 1, and counts.
    EXPECT_EQ(plain.kind, InteractionNone);
    EXPECT_EQ(plain.showHint, 1);
    EXPECT_TRUE(plain.counts);
    const HintCandidate& optional = state->hintCandidates[1];
    // optional is a click task; is_optional gives it showHint 0 and no count.
    EXPECT_EQ(optional.kind, InteractionClick);
    EXPECT_EQ(optional.showHint, 0);
    EXPECT_FALSE(optional.counts);
    const HintCandidate& judged = state->hintCandidates[2];
    EXPECT_EQ(judged.kind, InteractionLook);
    // judged's on_hint set Show_hint to 2, which the candidate takes.
    EXPECT_EQ(judged.showHint, 2);
    EXPECT_FALSE(judged.counts);  // an action never counts
    Variable* seen = rt().findVariable(rt().global(), PrefixVariable, atoms().intern("seen"));
    ASSERT_NE(seen, nullptr);
    // Inside on_hint, #^ held a scene, and the pass leaves the context item empty afterwards.
    EXPECT_EQ(seen->slot->kind(), KindScene);
    EXPECT_TRUE(rt().context.item.isEmpty());
}

TEST_F(TaskUpdateTest, ForcedTaskIsAHintCandidateAtOnce) {
    room->gameplay = true;
    runScript("task forced {\n fun .on_hint {\n  set game::#Show_hint 0\n }\n do {\n }\n}\n"
              "task other {\n do {\n }\n}\ninit {\n enable @forced\n enable @other\n}\n");
    setGlobal(nm::forced_task, makeObjectValue(KindTask, task("forced")));
    runTaskUpdatePass(rt(), registry(), *state, *room->script, TaskUpdateMode::Hint);
    // When a task is forced, only it becomes a candidate, marked forced, even though its on_hint
    // set Show_hint to 0.
    ASSERT_EQ(state->hintCandidates.size(), 1u);
    EXPECT_EQ(state->hintCandidates[0].task, task("forced"));
    EXPECT_TRUE(state->hintCandidates[0].forced);
}

TEST_F(TaskUpdateTest, NothingRunsWhileStopping) {
    Element* door = add("door");
    runScript("action t \"\" $door {\n do {\n  add #ran 1\n }\n}\ninit {\n enable @t\n}\n");
    state->input.clickedElement = door;
    // With the abort flag set, updateTask runs nothing despite the click, and registration adds
    // nothing.
    rt().flags |= kFlagAbort;
    updateTask(rt(), registry(), *state, *task("t"), TaskUpdateMode::Normal);
    registerInteractiveTasks(rt(), registry(), *state, *room);
    rt().flags &= ~kFlagAbort;
    EXPECT_TRUE(var("ran").isEmpty());
    EXPECT_TRUE(state->interactive.empty());
}

TEST_F(TaskUpdateTest, DollarMemberNamesTheCopy) {
    add("key_1");
    add("key_2");
    runScript("task pick \"\" $key[] {\n do {\n }\n}\n"
              "init {\n set #copy @pick.$key_2\n set #none @pick.$door\n enable @pick.$key_2\n"
              "}\n");
    // @pick.$key_2 names the copy made for key_2; $door matches no copy and gives an empty value.
    Task* copy = objectOfKind<Task>(var("copy"), KindTask);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name->view(), "pick$key_2");
    EXPECT_TRUE(var("none").isEmpty());
    // Enabling the copy leaves both the copy and the base Enabled.
    EXPECT_EQ(copy->state, TaskEnabled);
    EXPECT_EQ(task("pick")->state, TaskEnabled);
}

TEST_F(TaskUpdateTest, CopiesMadeByNewTakePartInTheNextPass) {
    add("door");
    add("gate");
    runScript("action open \"\" $door {\n do {\n  add #opened 1\n  new #made @open $gate\n }\n}\n"
              "init {\n enable @open\n}\n");
    EXPECT_EQ(registered(), (std::vector<std::string>{"open"}));
    // The clicked element is read from the room's $door element variable.
    state->input.clickedElement = elementOf(*rt().findVariable(room->script, PrefixElement,
                                                              atoms().intern("door"))->slot);
    pass();
    EXPECT_EQ(num("opened"), 1);
    Task* made = objectOfKind<Task>(var("made"), KindTask);
    ASSERT_NE(made, nullptr);
    // new made a copy of open for gate, named open$gate.
    EXPECT_EQ(made->name->view(), "open$gate");
    // The action's return to Enabled reached its new copy too; the base
    // now stands for its copies only.
    EXPECT_EQ(made->state, TaskEnabled);
    EXPECT_EQ(registered(), (std::vector<std::string>{"open$gate"}));
}

}  // namespace
