// Task states, their propagation between a task and its per-element copies,
// the state commands, running a task and the task properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/interpreter.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/script_harness.h"
#include "script/tasks.h"

namespace {

using namespace script_test;

// A task `t` on the three elements key_1..key_3, its copies t$key_1.. in
// that order, and a handler that records every on_task_state.
struct CopiesFixture {
    ScriptHarness h;
    CopiesFixture() {
        h.addElement(h.game(), "key_1");
        h.addElement(h.game(), "key_2");
        h.addElement(h.game(), "key_3");
        h.load("fun on_task_state %t {\n add #calls 1\n set #last %t.name\n}\n"
               "task t \"\" $key[] {\n do {\n  complete\n }\n}\n");
    }
    // Looks the name up among the game's task variables and returns null if there is no such
    // variable or its slot does not hold a task.
    Task* task(const std::string& name) {
        Variable* v = h.rt.findVariable(h.game(), PrefixTask, atoms().intern(name));
        return v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
    }
    // Copies sit in the base's copies list in element order; a task without copies or an index
    // past the end gives null.
    Task* copy(int i) {
        Task* t = task("t");
        return t && t->copies && i < t->copies->count() ? objectOfKind<Task>(t->copies->at(i), KindTask) : nullptr;
    }
};

TEST(ScriptTaskStates, CopiesAreMadePerElementAndShareTheDeclaration) {
    CopiesFixture f;
    Task* t = f.task("t");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->copies, nullptr);
    ASSERT_EQ(t->copies->count(), 3);
    for (int i = 0; i < 3; ++i) {
        Task* c = f.copy(i);
        ASSERT_NE(c, nullptr);
        // A copy's name joins the base name and the element name with $: t and key_1 give t$key_1.
        EXPECT_EQ(c->name->view(), "t$key_" + std::to_string(i + 1));
        EXPECT_EQ(c->base, t);
        EXPECT_EQ(c->declaration, t->declaration);
        EXPECT_NE(c->handler, nullptr);
        EXPECT_EQ(c->state, TaskDisabled);
    }
    // sub_tasks[2].parent_task reaches the base. Indexing the base with an element gives that
    // element's copy, while indexing it with a text reads the property of that name.
    f.h.exec("set #parent @t.sub_tasks[2].parent_task\nset #count @t.sub_tasks.count\n"
             "set #e $key_3\nset #byElement @t.#e\nset #n \"state\"\nset #byName @t.#n");
    EXPECT_EQ(f.h.text("parent"), "@game:t");
    EXPECT_EQ(f.h.number("count"), 3);
    EXPECT_EQ(f.h.text("byElement"), "@game:t$key_3");
    EXPECT_EQ(f.h.text("byName"), "Disabled");
}

// The base task's state after the copies were set, one after another.
struct CopySequence {
    const char* name;
    std::vector<int32_t> states;  // for copies 1, 2, 3 in this order
    // The state the base is expected to hold after the last copy in states is set.
    int32_t base;
};

class CopyPropagation : public testing::TestWithParam<CopySequence> {};

TEST_P(CopyPropagation, BaseFollowsItsCopies) {
    CopiesFixture f;
    Task* t = f.task("t");
    // The base starts enabled, which also sets every copy to Enabled; the sequences then show what
    // moves the base away from Enabled.
    setTaskState(f.h.rt, t, TaskEnabled);
    const CopySequence& c = GetParam();
    // Copies are set one at a time in index order. A copy beyond the listed states keeps the
    // Enabled it got from the base.
    for (size_t i = 0; i < c.states.size(); ++i) setTaskState(f.h.rt, f.copy(static_cast<int>(i)), c.states[i]);
    EXPECT_EQ(t->state, c.base) << c.name;
}

// In these cases the base becomes Completed once every copy is completed or ignored and at least
// one is completed. It becomes Ignored when all copies are ignored, and Disabled when only
// disabled and ignored copies remain. A mix with any copy still unfinished leaves it Enabled.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CopyPropagation,
    testing::Values(CopySequence{"one completed keeps the base", {TaskCompleted}, TaskEnabled},
                    CopySequence{"two completed keep the base", {TaskCompleted, TaskCompleted}, TaskEnabled},
                    CopySequence{"all completed", {TaskCompleted, TaskCompleted, TaskCompleted}, TaskCompleted},
                    CopySequence{"ignored last", {TaskCompleted, TaskIgnored, TaskIgnored}, TaskCompleted},
                    CopySequence{"completed last", {TaskIgnored, TaskIgnored, TaskCompleted}, TaskCompleted},
                    CopySequence{"completed between", {TaskIgnored, TaskCompleted, TaskIgnored}, TaskCompleted},
                    CopySequence{"all ignored", {TaskIgnored, TaskIgnored, TaskIgnored}, TaskIgnored},
                    CopySequence{"all disabled", {TaskDisabled, TaskDisabled, TaskDisabled}, TaskDisabled},
                    CopySequence{"disabled with ignored", {TaskIgnored, TaskDisabled, TaskDisabled}, TaskDisabled},
                    CopySequence{"mixed unfinished", {TaskCompleted, TaskDisabled, TaskIgnored}, TaskEnabled}),
    [](const testing::TestParamInfo<CopySequence>& info) {
        // Test names may hold only letters, digits and underscores, so every other character in
        // the description becomes '_': "all ignored" becomes all_ignored.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ScriptTaskStates, EnablingACopyEnablesItsBaseAtOnce) {
    CopiesFixture f;
    // Enabling the second copy lifts the disabled base to Enabled at once, while the first copy
    // stays Disabled.
    f.h.exec("enable @t.sub_tasks[2]\nset #base @t.state\nset #other @t.sub_tasks[1].state");
    EXPECT_EQ(f.h.text("base"), "Enabled");
    EXPECT_EQ(f.h.text("other"), "Disabled");
    // The base's oldState keeps Disabled, the state it had before the propagation.
    EXPECT_EQ(f.task("t")->oldState, TaskDisabled);
    // One handler call, with the copy whose state was set.
    EXPECT_EQ(f.h.number("calls"), 1);
    EXPECT_EQ(f.h.text("last"), "t$key_2");
}

TEST(ScriptTaskStates, SettingTheBaseSetsEveryCopyWithOneHandlerCall) {
    CopiesFixture f;
    // #calls is reset after the base is enabled and copy 1 is completed, so only the handler calls
    // made by disable @t are counted.
    f.h.exec("enable @t\ncomplete @t.sub_tasks[1]\nset #calls 0\ndisable @t");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.copy(i)->state, TaskDisabled);
    // Each copy's oldState is its state just before the base's disable: copy 1 had been completed,
    // and copy 2 had been enabled through the base.
    EXPECT_EQ(f.copy(0)->oldState, TaskCompleted);
    EXPECT_EQ(f.copy(1)->oldState, TaskEnabled);
    // Setting the base calls on_task_state once, for the base itself, rather than once per copy.
    EXPECT_EQ(f.h.number("calls"), 1);
    EXPECT_EQ(f.h.text("last"), "t");
}

TEST(ScriptTaskStates, RunningACopyCompletesTheBaseWithTheLastOne) {
    CopiesFixture f;
    // call runs a copy's do block, whose complete finishes that copy. With two copies done the
    // base stays Enabled, and ignoring the third leaves no copy unfinished, so the base completes.
    f.h.exec("enable @t\ncall @t.sub_tasks[1]\ncall @t.sub_tasks[2]\nset #mid @t.state\n"
             "ignore @t.sub_tasks[3]\nset #end @t.state");
    EXPECT_EQ(f.h.text("mid"), "Enabled");
    EXPECT_EQ(f.h.text("end"), "Completed");
}

TEST(ScriptTaskStates, OldStateNeverRecordsExecuted) {
    ScriptHarness h;
    // Inside its run the action reads Executed with old_state Enabled. Afterwards it is Enabled
    // again, and old_state has still not been overwritten with Executed.
    h.load("action a {\n do {\n  set #during @a.state\n  set #old @a.old_state\n }\n}\n"
           "init {\n enable @a\n call @a\n set #after @a.state\n set #oldAfter @a.old_state\n}\n");
    EXPECT_EQ(h.text("during"), "Executed");
    EXPECT_EQ(h.text("old"), "Enabled");
    EXPECT_EQ(h.text("after"), "Enabled");
    EXPECT_EQ(h.text("oldAfter"), "Enabled");
}

TEST(ScriptTaskStates, StateNames) {
    registerScriptAtoms();  // the state names are built-in atoms
    // 4, 8 and -1 have no name and give an empty text, while 9 names the running state.
    const std::pair<int32_t, std::string> cases[] = {{0, "Disabled"}, {1, "Enabled"}, {2, "Completed"}, {3, "Ignored"},
                                                     {4, ""},         {8, ""},        {9, "Executed"},  {-1, ""}};
    for (const auto& [state, name] : cases) EXPECT_EQ(taskStateName(state)->view(), name) << state;
}

// The state commands: the current task without operand, the task operand,
// or every task of an array.
TEST(ScriptTaskCommands, OperandDecidesTheTarget) {
    ScriptHarness h;
    // runner enables b through its operand and ignores a and c through the array #list[]. Then
    // disable, with no operand, applies to runner itself. a ends Ignored because its own block,
    // which would complete it, never runs.
    h.load("task a {\n do {\n  complete\n }\n}\ntask b {\n do {\n }\n}\ntask c {\n do {\n }\n}\n"
           "action runner {\n do {\n  enable @b\n  set #list[1] @a\n  set #list[2] @c\n  ignore #list[]\n"
           "  disable\n }\n}\n");
    h.exec("call @runner\nset #r @runner.state\nset #a @a.state\nset #b @b.state\nset #c @c.state");
    EXPECT_EQ(h.text("r"), "Disabled");
    EXPECT_EQ(h.text("a"), "Ignored");
    EXPECT_EQ(h.text("b"), "Enabled");
    EXPECT_EQ(h.text("c"), "Ignored");
}

TEST(ScriptTaskCommands, AnEmptyOperandIsNotTheCurrentTask) {
    ScriptHarness h;
    // #nothing is empty and @typo names no task, and neither falls back to the running action, so
    // runner still reads Executed and ends Enabled.
    h.load("action runner {\n do {\n  complete #nothing\n  complete @typo\n  set #during @runner.state\n }\n}\n");
    h.exec("call @runner\nset #after @runner.state");
    EXPECT_EQ(h.text("during"), "Executed");
    EXPECT_EQ(h.text("after"), "Enabled");
}

TEST(ScriptTaskRun, ActionsFireAgainAndTasksComplete) {
    ScriptHarness h;
    // An action goes back to Enabled after each call and so can run again, while a task is left
    // Completed by its call.
    h.load("action a {\n do {\n  add #runs 1\n }\n}\ntask t {\n do {\n }\n}\n"
           "init {\n call @a\n call @a\n set #a @a.state\n call @t\n set #t @t.state\n}\n");
    EXPECT_EQ(h.number("runs"), 2);
    EXPECT_EQ(h.text("a"), "Enabled");
    EXPECT_EQ(h.text("t"), "Completed");
    EXPECT_EQ(h.errors("state of task t in script game is invalid!"), 1);
}

TEST(ScriptTaskRun, CallRunsADisabledTaskWithItsHandlersInOrder) {
    ScriptHarness h;
    // Each step appends a letter: x comes from on_task_executed before the do block, h from the
    // block, and s from on_task_state when complete changes the state. #seen shows the task is
    // already Executed when the first handler runs, even though it was Disabled before the call.
    h.load("fun on_task_executed %t {\n set #seen %t.state\n set_str #order #order \"x\"\n}\n"
           "fun on_task_state %t {\n set_str #order #order \"s\"\n}\n"
           "task t {\n do {\n  set_str #order #order \"h\"\n  complete\n }\n}\n"
           "init {\n set #order \"\"\n set #before @t.state\n call @t\n}\n");
    EXPECT_EQ(h.text("before"), "Disabled");
    EXPECT_EQ(h.text("seen"), "Executed");
    EXPECT_EQ(h.text("order"), "xhs");
}

TEST(ScriptTaskRun, TaskWithoutHandlerDoesNothing) {
    ScriptHarness h;
    // t has no do block, so call neither runs anything nor completes it, and it stays Enabled.
    h.load("task t {\n}\ninit {\n enable @t\n call @t\n set #s @t.state\n}\n");
    EXPECT_EQ(h.text("s"), "Enabled");
}

TEST(ScriptTaskRun, UseTaskRunsWithTheCarriedObjectAsCurrentItem) {
    ScriptHarness h;
    h.addElement(h.game(), "door");
    h.addElement(h.game(), "key");
    // The element $door comes first and the object $key second, which makes open a use task.
    h.load("action open \"\" $door $key {\n do {\n  set #item #^\n }\n}\n");
    // #Taken_object holds the carried object, and call makes it the current item #^ only while the
    // run lasts.
    h.exec("set #Taken_object $key");
    h.exec("call @open\nset #after #^");
    EXPECT_EQ(h.text("item"), "$game:key");
    // After the run, #^ and the used object and element of lastFired are all empty again.
    EXPECT_TRUE(h.get("after").isEmpty());
    EXPECT_TRUE(h.rt.lastFired.usedObject.isEmpty());
    EXPECT_TRUE(h.rt.lastFired.usedElement.isEmpty());
}

TEST(ScriptTaskRun, KindFollowsTheObject) {
    ScriptHarness h;
    h.addElement(h.game(), "door");
    h.load("task plain \"\" $door {\n}\ntask look \"\" $door +game {\n}\ntask use \"\" $door $door {\n}\n"
           "task follow \"\" $door #wanted {\n}\n");
    auto taskNamed = [&](const char* name) {
        return objectOfKind<Task>(*h.rt.findVariable(h.game(), PrefixTask, atoms().intern(name))->slot, KindTask);
    };
    // The operand after the element decides the kind: none gives click, a scene gives look, and an
    // element gives use.
    EXPECT_EQ(interactionOf(taskObject(h.rt, *taskNamed("plain"))), InteractionClick);
    EXPECT_EQ(interactionOf(taskObject(h.rt, *taskNamed("look"))), InteractionLook);
    EXPECT_EQ(interactionOf(taskObject(h.rt, *taskNamed("use"))), InteractionUse);
    // An empty object named by a variable follows the variable.
    Task* follow = taskNamed("follow");
    EXPECT_EQ(interactionOf(taskObject(h.rt, *follow)), InteractionClick);
    // Once #wanted holds a scene, the same task reads as look, and setting using_object to an
    // element then makes it use.
    h.exec("set #wanted +game");
    EXPECT_EQ(interactionOf(taskObject(h.rt, *follow)), InteractionLook);
    h.exec("set @follow.using_object $door");
    EXPECT_EQ(interactionOf(taskObject(h.rt, *follow)), InteractionUse);
}

TEST(ScriptTaskProperties, ReadsGiveTheRecord) {
    ScriptHarness h;
    h.addElement(h.game(), "door");
    h.load("task t \"hand\" $door {\n do {\n }\n}\naction a {\n}\n"
           "init {\n complete @t\n set @t.blocker @a\n set @t.Blocked_low_priority 2.5\n set @t.mine 7\n}\n");
    // ? is how an empty value prints. The value 2.5 reads back as 3. The unknown property mine
    // keeps what was written to it, while absent, which was never written, reads empty.
    const std::pair<const char*, const char*> cases[] = {
        {"scene", "+game"},     {"name", "t"},           {"element", "$game:door"},
        {"parent_task", "?"},         {"is_completed", "1"},   {"state", "Completed"},
        {"old_state", "Disabled"},   {"blocker", "@game:a"},  {"Blocked_low_priority", "3"},
        {"is_mandatory", "1"},       {"pointer", "hand"},     {"using_object", "?"},
        {"is_hintable", "0"},        {"is_hovered", "0"},     {"target_hint_task", "?"},
        {"mine", "7"},               {"absent", "?"},
    };
    for (const auto& [property, expected] : cases) {
        h.exec(std::string("set #v @t.") + property);
        EXPECT_EQ(h.text("v"), expected) << property;
    }
    // An action reads is_mandatory 0, and its is_completed stays 0 even after complete.
    h.exec("set #v @a.is_mandatory\nset #c @a.is_completed\ncomplete @a\nset #c2 @a.is_completed");
    EXPECT_EQ(h.number("v"), 0);
    EXPECT_EQ(h.number("c2"), 0);
}

TEST(ScriptTaskProperties, WritesOfReadOnlyPropertiesAreReported) {
    ScriptHarness h;
    h.load("task t {\n do {\n }\n}\n");
    const char* readOnly[] = {"scene",        "name",     "element",    "parent_task", "sub_tasks",
                              "is_completed", "state",    "old_state",  "is_mandatory", "is_hintable",
                              "is_hovered",   "target_hint_task"};
    // Each write must be reported once as an invalid property, with the property's name.
    for (const char* property : readOnly) {
        h.exec(std::string("set @t.") + property + " 1");
        EXPECT_EQ(h.errors(std::string("invalid property ") + property), 1) << property;
    }
    // pointer can be written and read back, but writing the number 5 to blocker leaves it empty.
    h.exec("set @t.pointer \"look\"\nset #p @t.pointer\nset @t.blocker 5\nset #b @t.blocker");
    EXPECT_EQ(h.text("p"), "look");
    EXPECT_TRUE(h.get("b").isEmpty());
}

// The task pass walks its list by index: tasks declared while it runs take
// part from the next pass.
TEST(ScriptTaskPass, TasksAddedDuringThePassWaitForTheNextOne) {
    ScriptHarness h;
    std::vector<std::string> order;
    bool loaded = false;
    // The host hook is called for each task in each pass, and its first call declares a new task
    // in the middle of the pass.
    h.rt.host.taskUpdate = [&](ScriptRuntime&, Task& t) {
        order.push_back(std::string(t.name->view()));
        if (!loaded) {
            loaded = true;
            h.load("task late {\n}\n");
        }
    };
    h.load("task first {\n}\n");
    h.tick(2);
    // Pass one sees only first. late, declared during that pass, is seen only in pass two, after
    // first.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(ScriptTaskPass, SignalsAddedDuringThePassWaitForTheNextOne) {
    ScriptHarness h;
    // The signal fires on the first tick, and its after block asks the host for a wait entry.
    h.load("on !first {\n add #first 1\n after 1 {\n }\n}\ninit {\n signal !first 0\n}\n");
    bool added = false;
    // On the first AFTER entry, declares a second signal handler and marks it as due at once,
    // while the first pass is still running.
    h.rt.host.addWaitEntry = [&](ScriptObject&, const char* what, const Instruction*) {
        if (added || std::string(what) != "AFTER") return;
        added = true;
        h.load("on !late {\n add #late 1\n}\n");
        Variable* v = h.rt.findVariable(h.game(), PrefixSignal, atoms().intern("late"));
        ASSERT_NE(v, nullptr);
        auto* late = objectOfKind<SignalRecord>(*v->slot, KindSignal);
        late->scheduled = true;
        late->dueTime = 0;
    };
    h.tick();
    EXPECT_EQ(h.number("first"), 1);
    // late is due but does not run in the tick that declared it; it runs only on the next tick.
    EXPECT_TRUE(h.get("late").isEmpty());
    h.tick();
    EXPECT_EQ(h.number("late"), 1);
}

}  // namespace

namespace {

TEST(ScriptTaskCopies, NewMakesOneCopyPerElementWithItsOwnHandler) {
    ScriptHarness h;
    h.addElement(h.game(), "key_1");
    h.addElement(h.game(), "key_2");
    ScriptObject* room = h.addScene("room");
    h.addElement(room, "far");
    // #$ is the copy's element and #@ the copy itself. A second new for key_2 returns the same
    // copy, so the count stays 1. An element of another scene is reported and gives empty, and so
    // does new without an element.
    h.load("task t \"\" $key_1 {\n do {\n  set #on #$\n  set #me #@\n  complete\n }\n}\n"
           "init {\n new #c @t $key_2\n new #again @t $key_2\n new #bad @t room::$far\n new #none @t\n"
           " set #parent #c.parent_task\n set #count @t.sub_tasks.count\n call #c\n}\n");
    EXPECT_EQ(h.text("c"), "@game:t$key_2");
    EXPECT_EQ(h.text("again"), "@game:t$key_2");
    EXPECT_EQ(h.text("parent"), "@game:t");
    EXPECT_EQ(h.number("count"), 1);
    EXPECT_EQ(h.text("on"), "$game:key_2");
    EXPECT_EQ(h.text("me"), "@game:t$key_2");
    EXPECT_TRUE(h.get("bad").isEmpty());
    EXPECT_TRUE(h.get("none").isEmpty());
    EXPECT_EQ(h.errors("invalid element in script game, task t - scene room, element far"), 1);
    auto* copy = objectOfKind<Task>(h.get("c"), KindTask);
    ASSERT_NE(copy, nullptr);
    // A copy made by new is flagged as a run-time copy, and the call ran its do block, which
    // completed it.
    EXPECT_TRUE(copy->runTimeCopy);
    EXPECT_EQ(copy->state, TaskCompleted);
}

}  // namespace
