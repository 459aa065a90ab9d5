// Compile, declaration and link messages that other test files do not
// reach: each is produced, with its exact words, where it belongs.
#include <gtest/gtest.h>

#include <string>

#include "script/declarations.h"
#include "script/script_harness.h"

using namespace script_test;

namespace {

struct MessageCase {
    const char* script;
    const char* message;
};

// Declarations whose name already holds another kind of value, or is no
// name at all.
TEST(ScriptMessages, DeclarationsOfNamesHoldingOtherValues) {
    const MessageCase cases[] = {
        {"def @t 5\ntask t {\n}", "invalid task t, already defined as 5"},
        {"def @t 5\naction t {\n}", "invalid task t, already defined as 5"},
        {"task 5 {\n}", "invalid task declaration"},
        {"def -k 5\nclass k {\n}", "invalid class k, already defined as 5"},
        {"class 5 {\n}", "invalid Class declaration"},
        {"def &f 5\nfun f {\n}", "invalid function f, already defined as 5"},
    };
    for (const auto& c : cases) {
        ScriptHarness h;
        h.load(c.script);
        EXPECT_EQ(h.errors(c.message), 1) << c.script << "\n" << h.logText();
    }
}

// The pointer operand of a task must be a text when elements follow it; an
// empty operand or a text pointer is silent.
TEST(ScriptMessages, TaskPointerMustBeAText) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.addElement(room, "door");
    h.load("task t 5 $door {\n}\ntask u \"hand\" $door {\n}\ntask v 5 {\n}\n", room);
    EXPECT_EQ(h.errors("invalid task pointer in script room, task t"), 1) << h.logText();
    EXPECT_EQ(h.errors("invalid task pointer"), 1) << h.logText();
}

// A task's element and a time event's element must belong to the scene
// whose script declares them.
TEST(ScriptMessages, ElementsOfAnotherScene) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    ScriptObject* hall = h.addScene("hall");
    h.addElement(hall, "lamp");
    h.load("task t ? $hall:lamp {\n}\nwhen $hall:lamp 1 {\n}\n", room);
    EXPECT_EQ(h.errors("invalid element in script room, task t - scene hall, element lamp"), 1) << h.logText();
    EXPECT_EQ(h.errors("invalid element scene!"), 1) << h.logText();
}

// A bare word that no script defines compiles to `call`, and the interface
// scene's link check names it.
TEST(ScriptMessages, UndefinedBareFunctionIsReportedByTheLink) {
    ScriptHarness h;
    h.load("init {\n nowhere 1 2\n}\n");
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined: game:nowhere (script test, line 2)"), 1) << h.logText();
    // Reported once: the entry is emptied.
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined: game:nowhere"), 1) << h.logText();
}

// A bare name always belongs to the interface scene; the report points to
// the script of the scene that first used it.
TEST(ScriptMessages, UndefinedBareFunctionNamesItsFirstUse) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.load("fun helper {\n}\n");
    h.load("init {\n helper\n\n typo_function\n typo_function\n}\n", room, "room_script");
    link(h.rt, room);
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined: game:typo_function (script room_script, line 4)"), 1) << h.logText();
    EXPECT_EQ(h.errors("function not defined"), 1) << h.logText();
}

// on_close is looked up by the engine without being required.
TEST(ScriptMessages, OnCloseIsNeverReported) {
    ScriptHarness h;
    h.load("init {\n call &on_close\n}\n");
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined"), 0) << h.logText();
}

// Two slots claiming one array index.
TEST(ScriptMessages, DuplicateVariableInArray) {
    ScriptHarness h;
    Value a, b;
    h.rt.bindVariable(h.game(), PrefixVariable, atoms().intern("key_2"), &a);
    EXPECT_EQ(h.errors("duplicate variable in array"), 0);
    h.rt.bindVariable(h.game(), PrefixVariable, atoms().intern("key_2"), &b);
    EXPECT_EQ(h.errors("duplicate variable in array #game:key[] at index 2"), 1) << h.logText();
}

// Inside a disabled `ifdef` block nothing is emitted but the messages are
// still reported, also "Invalid condition" of a nested one.
TEST(ScriptMessages, DisabledBlocksStillReport) {
    ScriptHarness h;
    h.compileOnly("ifdef 0 {\n ifdef 1 is 1 {\n }\n ifndef 1 is 1 {\n }\n fun f %a 5 {\n }\n}\n");
    EXPECT_EQ(h.errors("Invalid condition"), 2) << h.logText();
    EXPECT_EQ(h.errors("Formal function parameters must be local variables"), 1) << h.logText();
}

// A function declared inside a task is reported and left out; the rest of
// the task is declared as usual.
TEST(ScriptMessages, FunctionInsideATaskIsReportedAndSkipped) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.addElement(room, "a");
    h.load("task t ? $a {\n fun g %x {\n  set #got %x\n }\n}\n"
           "fun after_task {\n set #after 1\n}\n", room);
    EXPECT_EQ(h.errors("functions inside tasks are not supported"), 1) << h.logText();
    h.exec("call &g 7\ncall &after_task", room);
    EXPECT_TRUE(h.get("got", room).isEmpty()) << h.logText();
    EXPECT_EQ(h.number("after", room), 1) << h.logText();
}

// Registered names without a command are calls of an undefined
// global function, which the link check names.
TEST(ScriptMessages, RegisteredNamesAreNoCommands) {
    ScriptHarness h;
    h.load("init {\n atan #a 1\n str_len #b \"x\"\n}\n");
    EXPECT_EQ(h.errors("Invalid command"), 0) << h.logText();
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined: game:atan"), 1) << h.logText();
    EXPECT_EQ(h.errors("function not defined: game:str_len"), 1) << h.logText();
}

}  // namespace
