// The front door the layers above use to call into scripts: arguments,
// the context a call runs in and what it leaves behind, stopping every
// script, alert answers and argument reading.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script/script_api.h"
#include "script/script_harness.h"

namespace {

using namespace script_test;

Atom* atom(const char* text) { return atoms().intern(text); }

Task* taskNamed(ScriptHarness& h, const char* name) {
    Variable* v = h.rt.findVariable(h.game(), PrefixTask, atom(name));
    return v ? objectOfKind<Task>(*v->slot, KindTask) : nullptr;
}

bool sameObject(const Value& a, const Value& b) { return a.kind() == b.kind() && a.pointer == b.pointer; }

TEST(ScriptApi, ACallGetsItsArgumentsAndLeavesTheCallerAsItWas) {
    ScriptHarness h;
    h.load("fun f %a %b {\n set #a %a\n set #b %b\n set #task #@\n}\n");
    h.rt.context.task = Value::makeNumber(7);
    const uint32_t top = h.rt.stackTop;
    EXPECT_TRUE(callHandler(h.rt, h.game(), atom("f"), {Value::makeNumber(3), Value::makeText(atom("x"))}));
    EXPECT_EQ(h.number("a"), 3);
    EXPECT_EQ(h.text("b"), "x");
    EXPECT_EQ(h.number("task"), 7);  // a function of no task keeps the caller's task
    EXPECT_EQ(h.rt.stackTop, top);
    EXPECT_EQ(h.rt.context.task.number, 7);
    EXPECT_FALSE(callHandler(h.rt, h.game(), atom("not_defined")));
    EXPECT_FALSE(callScript(h.rt, {}, Value()));
}

// Which task is current (`#@`) inside a call from the engine: a task's
// sub-function always runs with its own task current, whatever the caller
// makes current; a function of no task sees the task the caller gives.
TEST(ScriptApi, TheCurrentTaskOfAnEngineCall) {
    struct Case {
        const char* what;
        const char* callee;       // "sub": @t's .probe, "free": &probe
        const char* contextTask;  // task made current by the caller, or nullptr
        const char* expected;     // task seen as `#@`, or nullptr for none
    };
    const Case cases[] = {
        {"sub-function, no task given", "sub", nullptr, "t"},
        {"sub-function, the same task given", "sub", "t", "t"},
        {"sub-function, another task given", "sub", "u", "t"},
        {"free function, no task given", "free", nullptr, nullptr},
        {"free function, a task given", "free", "u", "u"},
    };
    for (const Case& c : cases) {
        ScriptHarness h;
        h.load("fun probe {\n set #seen #@\n}\n"
               "task t {\n fun .probe {\n  set #seen #@\n }\n do {\n  complete\n }\n}\n"
               "task u {\n do {\n  complete\n }\n}\n");
        Task* t = taskNamed(h, "t");
        ASSERT_NE(t, nullptr);
        ScriptCallContext context;
        if (c.contextTask) context.task = makeObjectValue(KindTask, taskNamed(h, c.contextTask));
        if (std::string(c.callee) == "sub") {
            EXPECT_TRUE(callTaskFunction(h.rt, context, *t, atom("probe"))) << c.what;
        } else {
            Variable* probe = h.rt.findVariable(h.game(), PrefixFunction, atom("probe"));
            ASSERT_NE(probe, nullptr);
            EXPECT_TRUE(callScript(h.rt, context, *probe->slot)) << c.what;
        }
        const Value seen = h.get("seen");
        if (c.expected) {
            EXPECT_TRUE(sameObject(seen, makeObjectValue(KindTask, taskNamed(h, c.expected)))) << c.what;
        } else {
            EXPECT_TRUE(seen.isEmpty()) << c.what;
        }
    }
}

TEST(ScriptApi, ACallerGivenItemIsCurrentForTheCallOnly) {
    ScriptHarness h;
    h.load("fun probe {\n set #item #^\n}\n");
    Variable* probe = h.rt.findVariable(h.game(), PrefixFunction, atom("probe"));
    ASSERT_NE(probe, nullptr);
    callScript(h.rt, ScriptCallContext{.item = Value::makeNumber(5)}, *probe->slot);
    EXPECT_EQ(h.number("item"), 5);
    EXPECT_TRUE(h.rt.context.item.isEmpty());
}

TEST(ScriptApi, StoppedScriptsRunNothingMore) {
    ScriptHarness h;
    h.load("fun f {\n set #ran 1\n}\n");
    EXPECT_FALSE(scriptsStopped(h.rt));
    stopAllScripts(h.rt);
    EXPECT_TRUE(scriptsStopped(h.rt));
    callHandler(h.rt, h.game(), atom("f"));
    EXPECT_TRUE(h.get("ran").isEmpty());
}

TEST(ScriptApi, AnAlertAnswerTakesTheAlertOutOfTheQueue) {
    ScriptHarness h;
    h.load("fun on_ok {\n set #ok 1\n}\n");
    h.exec("show_alert \"T\" \"M\" \"OK\" &on_ok \"Later\"\nshow_alert \"T2\" \"M2\" \"Fine\"");
    struct Case {
        int number, button;
        bool waiting;
        bool hasCallback;
        size_t left;
    };
    const Case cases[] = {
        {1, 0, true, true, 1},    // the first button has a callback
        {1, 0, false, false, 1},  // answered already
        {2, 5, true, false, 0},   // no such button: no callback
        {9, 0, false, false, 0},  // never queued
    };
    for (const Case& c : cases) {
        Value callback = Value::makeNumber(1);
        EXPECT_EQ(takeAlertAnswer(h.rt, c.number, c.button, callback), c.waiting) << c.number;
        if (c.waiting) {
            EXPECT_EQ(!callback.isEmpty(), c.hasCallback) << c.number;
        }
        EXPECT_EQ(h.rt.library.alerts.size(), c.left) << c.number;
    }
}

TEST(ScriptApi, ArgumentsAreReadOnlyWhenGivenAndOfTheKindAsked) {
    Task task;
    Value args[3] = {Value::makeNumber(2.5), Value::makeText(atom("word")), makeObjectValue(KindTask, &task)};
    EXPECT_EQ(argNumber(args, 3, 0), 2.5);
    EXPECT_EQ(argNumber(args, 3, 1, -1), -1);  // a text is no number
    EXPECT_EQ(argNumber(args, 0, 0, -1), -1);  // not given
    EXPECT_EQ(argText(args, 3, 1), atom("word"));
    EXPECT_EQ(argText(args, 3, 0), nullptr);
    EXPECT_EQ(argText(args, 1, 1), nullptr);
    EXPECT_EQ(argObject<Task>(args, 3, 2, KindTask), &task);
    EXPECT_EQ(argObject<Task>(args, 3, 2, KindSignal), nullptr);
    EXPECT_EQ(argObject<Task>(args, 2, 2, KindTask), nullptr);
}

// The option natives change what the engine run linked, and nothing
// without a link.
TEST(ScriptApi, OptionNativesChangeTheLinkedSlots) {
    ScriptHarness h;
    Value fullscreen, changed, aspect, cursor, music;
    int reapplied = 0, loaded = 0, saved = 0;
    EngineLink link;
    link.hasGame = true;
    link.fullscreenOption = &fullscreen;
    link.fullScreenChanged = &changed;
    link.aspectRatioOption = &aspect;
    link.hardwareCursorOption = &cursor;
    link.musicVolumeOption = &music;
    link.forcedAspectRatio = 2;
    link.reapplyDisplayMode = [&] { ++reapplied; };
    link.loadOptions = [&] { ++loaded; };
    link.saveOptions = [&] { ++saved; };
    installEngineVariables(h.rt, link);
    h.exec("set_option_fullscreen_mode 5\nset_option_aspect_ratio 1\nset_option_hardware_cursor 0.7\n"
           "set_option_music_volume 0.25\nset_option_voice_volume 1\nload_options\nsave_options\n"
           "check_fullscreen_mode\nset #shown #Option_music_volume");
    EXPECT_EQ(fullscreen.number, 2);  // clamped
    EXPECT_EQ(changed.number, 1);
    EXPECT_EQ(aspect.number, 2);      // the build's forced ratio wins
    EXPECT_EQ(cursor.number, 1);
    EXPECT_EQ(music.number, 0.25);
    EXPECT_EQ(h.number("shown"), 0.25);  // the variable is the slot
    EXPECT_EQ(reapplied, 3);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(saved, 1);

    ScriptHarness unlinked;
    unlinked.exec("set_option_music_volume 0.5\nload_options\ncheck_fullscreen_mode");
    EXPECT_EQ(unlinked.errors(""), 0) << unlinked.logText();
}

}  // namespace
