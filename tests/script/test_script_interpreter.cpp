// Running code: loops, calls and their limit, timers, deferred calls,
// signals, classes, tasks and the per-tick passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/interpreter.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/script_harness.h"

using namespace script_test;

namespace {

TEST(ScriptLoops, ForRunsInclusiveRanges) {
    ScriptHarness h;
    // Bounds are inclusive: 1 to 3 appends "123", and step -1 counts 3 down to 1. Step 0, and a
    // start past the end with the default step, run the body zero times. The fractional bounds 0.5
    // and 2.4 give "12", two whole values with no fractions.
    h.exec("for %i 1 3 {\n set_str #up #up %i\n}\nfor %i 3 1 -1 {\n set_str #down #down %i\n}\n"
           "for %i 1 3 0 {\n set #zero 1\n}\nfor %i 1 0 {\n set #none 1\n}\nfor %i 0.5 2.4 {\n set_str #r #r %i\n}");
    EXPECT_EQ(h.text("up"), "123");
    EXPECT_EQ(h.text("down"), "321");
    EXPECT_TRUE(h.get("zero").isEmpty());
    EXPECT_TRUE(h.get("none").isEmpty());
    EXPECT_EQ(h.text("r"), "12");
}

TEST(ScriptLoops, BreakEndsTheInnermostLoop) {
    ScriptHarness h;
    // The inner loop breaks at j=2, so each of the three outer passes adds 1 to #inner (for j=1)
    // and 1 to #outer, giving 3 and 3.
    h.exec("for %i 1 3 {\n for %j 1 10 {\n  if %j = 2 {\n   break\n  }\n  add #inner 1\n }\n add #outer 1\n}");
    EXPECT_EQ(h.number("inner"), 3);
    EXPECT_EQ(h.number("outer"), 3);
}

TEST(ScriptLoops, ForEachKinds) {
    ScriptHarness h;
    // After [1,2,3], setting #l[5] leaves index 4 unset, and for_each visits only the present
    // items, giving "1235". A single text is visited once and an undefined name not at all. The
    // break at 2 leaves #beforeBreak at 1.
    h.load("def #l[] [1,2,3]\ninit {\n set #l[5] 5\n for_each %v #l[] {\n  set_str #seen #seen %v\n }\n"
           " for_each %v \"one\" {\n  set #single %v\n }\n for_each %v #nothing {\n  set #never 1\n }\n"
           " for_each %r #ALL& {\n  if %r.name = \"l[]\" {\n   set #found 1\n  }\n }\n"
           " for_each %v #l[] {\n  if %v = 2 {\n   break\n  }\n  add #beforeBreak 1\n }\n}\n");
    EXPECT_EQ(h.text("seen"), "1235");
    EXPECT_EQ(h.text("single"), "one");
    EXPECT_TRUE(h.get("never").isEmpty());
    EXPECT_EQ(h.number("beforeBreak"), 1);
}

TEST(ScriptLoops, ForEachSurvivesTheBodyChangingTheArray) {
    ScriptHarness h;
    // The first loop clears its own array on its first pass and stops after that pass (n=1). The
    // second grows #g[] while looping over it, but only while the count is below 100. m>1 shows
    // that items added during the loop are visited, and the cap keeps the loop finite.
    h.load("def #l[] [1,2,3]\ninit {\n for_each %v #l[] {\n  clear #l[]\n  add #n 1\n }\n"
           " set #g[] []\n new #g[] []\n set #g[1] 1\n for_each %v #g[] {\n  if #g[].count < 100 {\n   set #g[-1] 1\n"
           "   set #g[#g[].count,1] 1\n  }\n  add #m 1\n }\n}\n");
    EXPECT_EQ(h.number("n"), 1);
    EXPECT_GT(h.number("m"), 1);
}

TEST(ScriptCalls, ArgumentsAndLocals) {
    ScriptHarness h;
    // %a is local to add3: setting it to 100 leaves the caller's #x at 1, while #sum gets 1+2+3=6.
    h.load("fun add3 %a %b %c {\n set #sum %a\n add #sum %b\n add #sum %c\n set %a 100\n}\n"
           "init {\n set #x 1\n add3 #x 2 3\n}\n");
    EXPECT_EQ(h.number("sum"), 6);
    EXPECT_EQ(h.number("x"), 1);  // script functions never write back
}

TEST(ScriptCalls, UndefinedFunctionDoesNothing) {
    ScriptHarness h;
    // At run time an unknown bare name is skipped without a log line, and the next line still
    // runs.
    h.exec("never_defined 1 2\nset #after 1");
    EXPECT_EQ(h.number("after"), 1);
    EXPECT_EQ(h.log.lines().size(), 0u) << h.logText();
}

TEST(ScriptCalls, NativeWriteBackThroughCall) {
    ScriptHarness h;
    // Through call, the native set writes into #a and #b; "set 5 6", with a constant target, does
    // not stop the script.
    h.exec("call set #a 5\nset 5 6\ncall &set #b 7");
    EXPECT_EQ(h.number("a"), 5);
    EXPECT_EQ(h.number("b"), 7);
}

TEST(ScriptCalls, RecursionStopsAtTheLimitWithOneReport) {
    ScriptHarness h;
    // #depth reaching 65 means r ran 65 times before the next call was refused. The overflow gives
    // one report followed by 16 "called from" lines, not the whole chain. callDepth and stackTop
    // both return to 0, and init goes on to set #after.
    h.load("fun r {\n add #depth 1\n r\n}\ninit {\n r\n set #after 1\n}\n");
    EXPECT_EQ(h.number("depth"), 65);
    EXPECT_EQ(h.number("after"), 1);
    EXPECT_EQ(h.errors("[Callstack]: stack overflow"), 1);
    EXPECT_EQ(h.errors("[Callstack]:    called from game:r"), 16);
    EXPECT_EQ(h.rt.callDepth, 0);
    EXPECT_EQ(h.rt.stackTop, 0u);
}

TEST(ScriptCalls, ScriptsCannotBreakTheLimitThroughCallStack) {
    ScriptHarness h;
    // Clearing or overwriting #Call_stack[] from a script does not reset the depth count: still
    // 65, with one report.
    h.load("fun r {\n clear #Call_stack[]\n set #Call_stack[] 0\n add #depth 1\n r\n}\ninit {\n r\n}\n");
    EXPECT_EQ(h.number("depth"), 65);
    EXPECT_EQ(h.errors("stack overflow"), 1);
}

TEST(ScriptCalls, CallStackArrayMirrorsCalls) {
    ScriptHarness h;
    // Inside inner the array holds outer and inner (count 2), innermost last as &game:inner; once
    // both return it is empty.
    h.load("fun inner {\n set #n #Call_stack[].count\n set #top #Call_stack[-1]\n}\nfun outer {\n inner\n}\n"
           "init {\n outer\n set #after #Call_stack[].count\n}\n");
    EXPECT_EQ(h.number("n"), 2);
    EXPECT_EQ(h.text("top"), "&game:inner");
    EXPECT_EQ(h.number("after"), 0);
}

TEST(ScriptCalls, ValueStackIsBounded) {
    ScriptHarness h;
    std::string locals;
    // With 256 locals in each frame the value stack fills before the depth limit of 65. The call
    // is skipped with a report, and stackTop back at 0 shows every frame's slots were released.
    for (int i = 0; i < 256; ++i) locals += " set %l" + std::to_string(i) + " 1\n";
    h.load("fun deep {\n" + locals + " add #depth 1\n deep\n}\ninit {\n deep\n set #after 1\n}\n");
    EXPECT_EQ(h.number("after"), 1);
    EXPECT_LT(h.number("depth"), 65);
    EXPECT_GE(h.errors("script value stack is full - call skipped"), 1);
    EXPECT_EQ(h.rt.stackTop, 0u);
}

TEST(ScriptTimers, AfterDelays) {
    ScriptHarness h;
    std::vector<std::string> waits;
    // The addWaitEntry hook is called each time a timer is made to wait; its labels are collected
    // here.
    h.rt.host.addWaitEntry = [&](ScriptObject&, const char* what, const Instruction*) { waits.push_back(what); };
    // Delays 0 and 0.004 run the block at once, so only two waits ("AFTER") are recorded. Delay
    // 0.005 runs on the first tick, and 0.03 by the third. After a tick the last label recorded is
    // "AFTERING".
    h.exec("after 0 {\n set #now 1\n}\nafter 0.004 {\n set #rounded 1\n}\nafter 0.005 {\n set #later 1\n}\n"
           "after 0.03 {\n set #third 1\n}");
    EXPECT_EQ(h.number("now"), 1);
    EXPECT_EQ(h.number("rounded"), 1);
    EXPECT_TRUE(h.get("later").isEmpty());
    EXPECT_EQ(waits, (std::vector<std::string>{"AFTER", "AFTER"}));
    h.tick();
    EXPECT_EQ(h.number("later"), 1);
    EXPECT_TRUE(h.get("third").isEmpty());
    EXPECT_EQ(waits.back(), "AFTERING");
    h.tick(2);
    EXPECT_EQ(h.number("third"), 1);
}

TEST(ScriptTimers, AfterKeepsLocalsAndContext) {
    ScriptHarness h;
    // The after block keeps the method's local %x and its this. Run two ticks later, it sees 7 and
    // the instance. Afterwards the runtime's instance context is empty again.
    h.load("class k {\n fun later %x {\n  after 0.02 {\n   set #got %x\n   set #self this\n  }\n }\n}\n"
           "init {\n new #obj -k\n call #obj.later 7\n}\n");
    h.tick();
    EXPECT_TRUE(h.get("got").isEmpty());
    h.tick();
    EXPECT_EQ(h.number("got"), 7);
    EXPECT_EQ(h.text("self"), "<game:k>");
    EXPECT_TRUE(h.rt.context.instance.isEmpty());
}

TEST(ScriptTimers, TimersMadeWhileRunningWaitForTheirTurn) {
    ScriptHarness h;
    // Each run schedules the next one with after 0.01. A timer made during the tick pass waits for
    // a later pass, so runs grows by exactly one per tick: 1, 2, then 5 after three more ticks.
    h.load("fun again {\n add #runs 1\n after 0.01 {\n  again\n }\n}\ninit {\n again\n}\n");
    EXPECT_EQ(h.number("runs"), 1);
    h.tick();
    EXPECT_EQ(h.number("runs"), 2);
    h.tick(3);
    EXPECT_EQ(h.number("runs"), 5);
}

TEST(ScriptTimers, CallFxAndAbort) {
    ScriptHarness h;
    // call_fx 0 runs at once ("1"), and the 0.01 call runs on the first tick ("12"). abort &f
    // cancels both pending 0.02 calls, so the log stays "12".
    h.load("fun f %v {\n set_str #log #log %v\n}\ninit {\n call_fx 0 f 1\n call_fx 0.01 f 2\n call_fx 0.02 &f 3\n"
           " call_fx 0.02 &f 4\n}\n");
    EXPECT_EQ(h.text("log"), "1");
    h.tick();
    EXPECT_EQ(h.text("log"), "12");
    h.exec("abort &f");
    h.tick(3);
    EXPECT_EQ(h.text("log"), "12");
}

TEST(ScriptTimers, PostedCallsRunOnTheNextTick) {
    ScriptHarness h;
    h.load("fun done %tag %code %text {\n set #tag %tag\n set #code %code\n set #text %text\n}\n");
    // The posted call targets the function record in the variable's slot. textSlot 2 marks the
    // third argument to take call.text, which the handler then reads as "payload".
    Variable* f = h.rt.findVariable(h.game(), PrefixFunction, atoms().intern("done"));
    ASSERT_NE(f, nullptr);
    PostedCall call;
    call.callee = *f->slot;
    call.args = {Value::makeNumber(9), Value::makeNumber(0), Value()};
    call.hasText = true;
    call.textSlot = 2;
    call.text = "payload";
    h.rt.postCall(std::move(call));
    h.tick();
    EXPECT_EQ(h.number("tag"), 9);
    EXPECT_EQ(h.number("code"), 0);
    EXPECT_EQ(h.text("text"), "payload");
}

TEST(ScriptSignals, HandlersInOrderWithConditions) {
    ScriptHarness h;
    // Handlers run in declaration order. The conditional one is skipped while #flag is unset, so
    // the first call gives "ac" and the second "abc".
    h.load("on !s {\n set_str #log #log \"a\"\n}\non !s if #flag = 1 {\n set_str #log #log \"b\"\n}\n"
           "on !s {\n set_str #log #log \"c\"\n}\ninit {\n call !s\n set #flag 1\n call !s\n}\n");
    EXPECT_EQ(h.text("log"), "acabc");
}

TEST(ScriptSignals, ScheduledSignalsFireInTheTickPass) {
    ScriptHarness h;
    // A signal delayed by 0.02 fires in the second tick's pass, once only; five more ticks do not
    // repeat it.
    h.load("on !s {\n add #n 1\n}\ninit {\n signal !s 0.02\n}\n");
    h.tick();
    EXPECT_TRUE(h.get("n").isEmpty());
    h.tick();
    EXPECT_EQ(h.number("n"), 1);
    h.tick(5);
    EXPECT_EQ(h.number("n"), 1);
    // Paused signals wait; aborted ones never fire.
    h.exec("signal !s 0\nset !s.paused 1");
    h.tick();
    EXPECT_EQ(h.number("n"), 1);
    h.exec("set !s.paused 0");
    h.tick();
    EXPECT_EQ(h.number("n"), 2);
    h.exec("signal !s 0.01\nabort !s");
    h.tick(3);
    EXPECT_EQ(h.number("n"), 2);
}

TEST(ScriptSignals, ScheduledAtTimeZeroStillFires) {
    ScriptHarness h;
    h.load("on !s {\n add #n 1\n}\ninit {\n signal !s 0\n}\n");
    // With the clock still at 0, a signal due at 0 counts as due, so a direct run of the pass
    // fires it.
    ASSERT_EQ(h.clock, 0);
    runScheduledSignals(h.rt, *h.game());
    EXPECT_EQ(h.number("n"), 1);
}

TEST(ScriptSignals, HandlerRaisingItsOwnSignalMeetsTheLimit) {
    ScriptHarness h;
    // A handler raising its own signal recurses like a function call and meets the same limit of
    // 65, with one report.
    h.load("on !r {\n add #n 1\n call !r\n}\ninit {\n call !r\n set #after 1\n}\n");
    EXPECT_EQ(h.number("n"), 65);
    EXPECT_EQ(h.number("after"), 1);
    EXPECT_EQ(h.errors("stack overflow"), 1);
}

TEST(ScriptSignals, ContextIsRestoredAfterEmission) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    // #+ names the current scene. Inside room's handler it reads +room. After call room::!s
    // returns, the game script's context is back and it reads +game.
    h.load("on !s {\n set #inside #+\n}\n", room);
    h.load("init {\n call room::!s\n set #outside #+\n}\n");
    EXPECT_EQ(h.text("inside", room), "+room");
    EXPECT_EQ(h.text("outside"), "+game");
}

TEST(ScriptClasses, InstancesFieldsAndMethods) {
    ScriptHarness h;
    // scale multiplies both fields by 10, so sum goes from 2+3=5 to 20+30=50. #q is a separate
    // instance with its own x of 1. #p.sum, taken as a value, has the class as owner.
    h.load("class point {\n init %x %y {\n  set this.x %x\n  set this.y %y\n }\n fun sum {\n  set #s this.x\n"
           "  add #s this.y\n }\n fun scale %f {\n  mul this.x %f\n  mul this.y %f\n }\n}\n"
           "init {\n new #p -point 2 3\n call #p.sum\n set #s1 #s\n call #p.scale 10\n call #p.sum\n"
           " new #q -point 1 1\n set #qx #q.x\n get_type #tp #p\n set #cls #p.class\n set #m #p.sum\n"
           " set #owner #m.owner\n}\n");
    EXPECT_EQ(h.number("s1"), 5);
    EXPECT_EQ(h.number("s"), 50);
    EXPECT_EQ(h.number("qx"), 1);
    EXPECT_EQ(h.text("tp"), "instance");
    EXPECT_EQ(h.text("cls"), "-point");
    EXPECT_EQ(h.text("owner"), "<game:point>");
}

TEST(ScriptClasses, ThisIsRestoredAfterNestedMethods) {
    ScriptHarness h;
    h.load("class k {\n init %n {\n  set this.n %n\n }\n fun outer %other {\n  call %other.inner\n"
           "  set #afterInner this.n\n }\n fun inner {\n  set #innerN this.n\n }\n}\n"
           "init {\n new #a -k 1\n new #b -k 2\n call #a.outer #b\n}\n");
    EXPECT_EQ(h.number("innerN"), 2);
    EXPECT_EQ(h.number("afterInner"), 1);
}

TEST(ScriptTasks, RunningTasksSetsStates) {
    ScriptHarness h;
    // An empty task ends Completed but logs one invalid-state error. An empty action ends Enabled.
    // complete marks the third task Completed.
    h.load("task t {\n do {\n }\n}\naction a {\n do {\n }\n}\ntask done {\n do {\n  complete\n }\n}\n"
           "init {\n call @t\n set #ts @t.state\n call @a\n set #as @a.state\n call @done\n set #ds @done.state\n"
           " set #empty @t.Is_empty_task\n}\n");
    EXPECT_EQ(h.text("ts"), "Completed");
    EXPECT_EQ(h.errors("state of task t in script game is invalid!"), 1);
    EXPECT_EQ(h.text("as"), "Enabled");
    EXPECT_EQ(h.text("ds"), "Completed");
    EXPECT_EQ(h.number("empty"), 1);
}

TEST(ScriptTasks, InitInsideTaskRunsWithTheTask) {
    ScriptHarness h;
    // The task's init runs when the script loads, with #@ naming the task. Its enable leaves the
    // state Enabled, which shows the do block with disable has not run.
    h.load("task t {\n init {\n  set #ctx #@\n  enable\n }\n do {\n  disable\n }\n}\n");
    EXPECT_EQ(h.text("ctx"), "@game:t");
    h.exec("set #state @t.state");
    EXPECT_EQ(h.text("state"), "Enabled");
}

TEST(ScriptPasses, AlwaysBlocksAndTaskUpdatesInOrder) {
    ScriptHarness h;
    std::vector<std::string> order;
    // The taskUpdate hook records each task update. On every tick each task is updated in
    // declaration order, actions included, and the always block adds one per tick.
    h.rt.host.taskUpdate = [&](ScriptRuntime&, Task& t) { order.push_back(std::string(t.name->view())); };
    h.load("task first {\n}\nalways {\n add #ticks 1\n}\naction second {\n}\n");
    h.tick(3);
    EXPECT_EQ(h.number("ticks"), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first", "second", "first", "second"}));
}

TEST(ScriptPasses, QuitStopsEveryScript) {
    ScriptHarness h;
    bool restart = true;
    h.rt.host.quit = [&](ScriptRuntime&, bool r) { restart = r; };
    // quit passes false for restart to the host. The rest of init is skipped, and always blocks do
    // not run on later ticks.
    h.load("always {\n add #ticks 1\n}\ninit {\n set #a 1\n quit\n set #b 1\n}\n");
    EXPECT_FALSE(restart);
    EXPECT_EQ(h.number("a"), 1);
    EXPECT_TRUE(h.get("b").isEmpty());
    h.tick(2);
    EXPECT_TRUE(h.get("ticks").isEmpty());
}


// A run that uses up its instruction budget is stopped with one report naming
// the script and line; the next run (the next tick, another handler) starts
// with a full budget. Counted in instructions, so it is the same everywhere.
TEST(ScriptRunBudget, RunawayRunsAreStoppedAndTheGameGoesOn) {
    struct Case {
        const char* name;
        const char* text;
        const char* where;  // the place named in the report
    };
    const Case cases[] = {
        {"busy loop", "always {\n for %i 1 2000000000 {\n  add #n 1\n }\n}\nalways {\n add #ticks 1\n}\n",
         "(script test, line 2)"},
        {"empty loop body", "always {\n for %i 1 2000000000 {\n }\n add #n 1\n}\nalways {\n add #ticks 1\n}\n",
         "(script test, line 2)"},
        {"calls doubling", "fun f {\n add #n 1\n f\n f\n}\nalways {\n f\n}\nalways {\n add #ticks 1\n}\n",
         "(script test, line "},
    };
    // The budget is lowered to 10000 so the stop comes quickly. For "calls doubling" the stop may
    // fall on either line of f, so only the start of the place is matched.
    const char* kReport = "script runs more than 10000 instructions - run stopped";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHarness h;
        h.rt.runBudget = 10000;
        h.load(c.text);
        h.tick(3);
        EXPECT_EQ(h.errors(kReport), 3) << h.logText();  // once a run, each tick
        EXPECT_NE(h.logText().find(std::string(kReport) + " " + c.where), std::string::npos) << h.logText();
        EXPECT_EQ(h.number("ticks"), 3);  // the other handler still ran every tick
        EXPECT_LT(h.number("n"), 3 * 10000);
        // kFlagOutOfSteps is cleared again once the stopped run ends, and no run is counted at
        // more than one step past the budget.
        EXPECT_EQ(h.rt.flags & kFlagOutOfSteps, 0u);
        EXPECT_LE(h.rt.mostStepsInOneRun, 10001);
    }
}

TEST(ScriptRunBudget, OrdinaryRunsStayFarBelowIt) {
    ScriptHarness h;
    // The sum 1..1000 is 500500; the run takes more than 1000 steps, yet under a thousandth of
    // kRunInstructionBudget.
    h.load("init {\n for %i 1 1000 {\n  add #n %i\n }\n}\n");
    EXPECT_EQ(h.number("n"), 500500);
    EXPECT_GT(h.rt.mostStepsInOneRun, 1000);
    EXPECT_LT(h.rt.mostStepsInOneRun * 1000, kRunInstructionBudget);
    EXPECT_EQ(h.errors("run stopped"), 0);
}

}  // namespace
