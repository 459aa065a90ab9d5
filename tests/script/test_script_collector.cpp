// The collector: what survives a cycle and what does not.
#include <gtest/gtest.h>

#include "core/assets/config.h"
#include "script/collector.h"
#include "script/script_harness.h"

using namespace script_test;

namespace {

// Sweeps until a whole pass over the table removes nothing more.
void sweepAllAtoms() {
    while (atoms().sweep() > 0) {
    }
}

TEST(ScriptCollector, UnreachedArraysAndInstancesAreFreed) {
    ScriptHarness h;
    // Each of the 50 loop passes makes a local array and a local instance. Only #kept and #inst
    // are global, and #kept is also reachable through the field #inst.f.
    h.load("class k {\n}\ninit {\n for %i 1 50 {\n  new %a []\n  new %o -k\n }\n new #kept []\n set #kept[1] \"x\"\n"
           " new #inst -k\n set #inst.f #kept[]\n}\n");
    size_t arraysBefore = h.rt.arrays.live();
    size_t instancesBefore = h.rt.instances.live();
    collectGarbage(h.rt);
    // Arrays must drop by more than 40, a looser bound than the exact drop of 50 required for
    // instances.
    EXPECT_LT(h.rt.arrays.live(), arraysBefore - 40);
    EXPECT_EQ(h.rt.instances.live(), instancesBefore - 50);
    // The array reached only through an instance field must still hold its contents.
    h.exec("set %v #inst.f\nset #w %v[1]");
    EXPECT_EQ(h.text("w"), "x");
}

TEST(ScriptCollector, TextsReachedFromEverywhereSurvive) {
    ScriptHarness h;
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText("gc_config_key=gc_config_text\n");
    h.rt.buildConfig = &config;
    // Each text is joined at run time from two parts, so no script literal holds the whole text.
    // It survives only through the global, the timer's captured local, the deferred call's
    // argument, the array key or the config.
    h.load("fun later %t {\n set #late %t\n}\ninit {\n set_str #global \"gc_\" \"global\"\n set_str %local \"gc_\" \"local\"\n"
           " after 0.5 {\n  set #fromTimer %local\n }\n set_str %arg \"gc_\" \"arg\"\n call_fx 0.5 later %arg\n"
           " new #arr[] []\n set_str #arr[\"gc_\" \"key\"] \"v\"\n}\n");
    // Interned but referenced from nowhere, so the sweeps must remove it.
    Atom* gone = atoms().intern(std::string("gc_") + "gone");
    (void)gone;
    for (int i = 0; i < 5; ++i) collectGarbage(h.rt);
    sweepAllAtoms();
    EXPECT_NE(atoms().find("gc_global"), nullptr);
    EXPECT_NE(atoms().find("gc_local"), nullptr);
    EXPECT_NE(atoms().find("gc_arg"), nullptr);
    EXPECT_NE(atoms().find("gc_config_key"), nullptr);
    EXPECT_NE(atoms().find("gc_config_text"), nullptr);
    EXPECT_EQ(atoms().find("gc_gone"), nullptr);
    // Both timers are due after 0.5 s, which is 50 ticks of 10 ms; 60 ticks run past them.
    h.tick(60);
    EXPECT_EQ(h.text("fromTimer"), "gc_local");
    EXPECT_EQ(h.text("late"), "gc_arg");
}

TEST(ScriptCollector, PostedCallsAreRoots) {
    ScriptHarness h;
    h.load("fun done %v {\n set #got %v\n}\n");
    Variable* f = h.rt.findVariable(h.game(), PrefixFunction, atoms().intern("done"));
    ASSERT_NE(f, nullptr);
    // The argument text is reachable only from the posted-call queue until the tick runs the call.
    PostedCall call;
    call.callee = *f->slot;
    call.args = {Value::makeText(atoms().intern(std::string("gc_") + "posted"))};
    h.rt.postCall(std::move(call));
    collectGarbage(h.rt);
    sweepAllAtoms();
    EXPECT_NE(atoms().find("gc_posted"), nullptr);
    h.tick();
    EXPECT_EQ(h.text("got"), "gc_posted");
}

TEST(ScriptCollector, InterningAgainKeepsAnUnsweptText) {
    ScriptHarness h;
    // The text is re-interned between marking and sweeping, and must then keep the same atom.
    atoms().intern("gc_revived");
    Collector first(h.rt);
    first.markAll();  // the text is not reached
    Atom* again = atoms().intern("gc_revived");
    first.sweep();
    sweepAllAtoms();
    EXPECT_EQ(atoms().find("gc_revived"), again);
}

TEST(ScriptCollector, RunsEveryTimeoutWhileEnabled) {
    ScriptHarness h;
    // A timeout of 0.05 s is 5 ticks of 10 ms. Four ticks leave the dropped #tmp array alive, and
    // the fifth collects it.
    h.exec("set #GC_ENABLED 1\nset #GC_TIMEOUT 0.05\nnew #tmp []\nset #tmp 0");
    size_t live = h.rt.arrays.live();
    h.tick(4);
    EXPECT_EQ(h.rt.arrays.live(), live);
    h.tick(1);
    EXPECT_LT(h.rt.arrays.live(), live);
}

TEST(ScriptCollector, ZeroOrEmptyTimeoutCollectsEveryTick) {
    // A zero, an empty or a negative timeout each collect on the very first tick.
    for (const char* timeout : {"0", "\"\"", "-3"}) {
        ScriptHarness h;
        h.exec(std::string("set #GC_ENABLED 1\nset #GC_TIMEOUT ") + timeout + "\nnew #tmp []\nset #tmp 0");
        size_t live = h.rt.arrays.live();
        h.tick(1);
        EXPECT_LT(h.rt.arrays.live(), live) << timeout;
    }
}

TEST(ScriptCollector, DisabledCollectsNothing) {
    ScriptHarness h;
    // The value 0.4 counts as disabled, so three ticks free nothing.
    h.exec("set #GC_ENABLED 0.4\nset #GC_TIMEOUT 0\nnew #tmp []\nset #tmp 0");
    size_t live = h.rt.arrays.live();
    h.tick(3);
    EXPECT_EQ(h.rt.arrays.live(), live);
}

}  // namespace
