// The registry: built-in names, the command table, built-in function
// records and the link checks that use them.
#include <gtest/gtest.h>

#include "script/commands.h"
#include "script/declarations.h"
#include "script/names.h"
#include "script/script_harness.h"

using namespace script_test;

namespace {

TEST(ScriptRegistry, NamesArePermanentAtoms) {
    ScriptHarness h;
    // Every registry name exists as an atom with kPermanentGeneration. An array-style name keeps
    // its index: hud_pre_picking_factor_5 has arrayIndex 5, and the text "Call_stack[]" finds
    // Call_stack_array.
    for (Atom* a : {nm::click, nm::Call_stack_array, nm::empty, nm::op_le, nm::ps_option_z, nm::hud_pre_picking_factor_5,
                    nm::PARAM9, nm::q_custom_plus_indication, nm::and_})
        ASSERT_NE(a, nullptr);
    EXPECT_EQ(nm::click->generation, kPermanentGeneration);
    EXPECT_EQ(nm::empty, atoms().empty());
    EXPECT_EQ(atoms().find("Call_stack[]"), nm::Call_stack_array);
    EXPECT_EQ(nm::hud_pre_picking_factor_5->arrayIndex, 5);
    EXPECT_EQ(atoms().find("?custom_plus_indication"), nm::q_custom_plus_indication);
}

TEST(ScriptRegistry, CommandTableEntries) {
    ScriptHarness h;
    // Commands are indexed by opcode; each entry holds a name, a block flag, a level and a
    // declared operand count. if has a block at level 0 with three declared operands, while def is
    // at level 1.
    const CommandEntry& ifEntry = h.rt.commands[OpIf];
    EXPECT_EQ(ifEntry.name, nm::if_);
    EXPECT_TRUE(ifEntry.hasBlock);
    EXPECT_EQ(ifEntry.level, 0);
    EXPECT_EQ(ifEntry.declaredCount, 3);
    EXPECT_EQ(h.rt.commands[OpDef].level, 1);
    EXPECT_TRUE(h.rt.commands[OpDef].hasBlock);
    EXPECT_FALSE(h.rt.commands[OpIfdef].hasBlock);
    EXPECT_EQ(h.rt.commands[41].implementation, h.rt.commands[42].implementation);  // set_random, get_random
    EXPECT_EQ(h.rt.commands[20].name, nullptr);
    EXPECT_EQ(h.rt.commands[21].name, nullptr);
    int filled = 0;
    // Counts the implemented opcodes from 1 to 255; opcode 0 is not counted.
    for (int op = 1; op < 256; ++op)
        if (h.rt.commands[op].implementation) ++filled;
    EXPECT_EQ(filled, 118);  // opcodes 1..120 less the two free ones
    EXPECT_EQ(h.log.lines().size(), 0u) << h.logText();
}

TEST(ScriptRegistry, EveryBuiltinIsAGlobalFunction) {
    ScriptHarness h;
    // Each built-in command is registered as a global function of the game script, a
    // FunctionRecord with kindByte FunctionNative.
    for (const char* name : {"set", "if", "flog", "url_get", "zor_show_ads", "rave_get_username"}) {
        Variable* v = h.rt.findVariable(h.game(), PrefixFunction, atoms().intern(name));
        ASSERT_NE(v, nullptr) << name;
        auto* f = objectOfKind<FunctionRecord>(*v->slot, KindFunction);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->kindByte, FunctionNative) << name;
    }
    // atan has an atom in nm but no function entry.
    Variable* atan = h.rt.findVariable(h.game(), PrefixFunction, nm::atan);
    EXPECT_EQ(atan, nullptr);  // a registered name is not a command
}

TEST(ScriptRegistry, RegisteredNameUsedAsCommandIsAnUndefinedFunction) {
    ScriptHarness h;
    h.load("init {\n atan #a 1\n}\n");
    // The second link finds the emptied entry and reports nothing new.
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined: game:atan"), 1);
    link(h.rt, h.game());
    EXPECT_EQ(h.errors("function not defined: game:atan"), 1);  // reported once
}

TEST(ScriptRegistry, NativeNamesAsScriptFunctions) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    // A scene's own flog leaves the global native record alone. Defining flog in the game script
    // turns that global record into FunctionScript, so the bare "flog 4" runs the script.
    h.load("fun flog %x {\n set #mine %x\n}\ninit {\n call &flog 3\n}\n", room);
    EXPECT_EQ(h.number("mine", room), 3);
    auto* global = objectOfKind<FunctionRecord>(
        *h.rt.findVariable(h.game(), PrefixFunction, atoms().intern("flog"))->slot, KindFunction);
    EXPECT_EQ(global->kindByte, FunctionNative);
    h.load("fun flog %x {\n set #global %x\n}\ninit {\n flog 4\n}\n");
    EXPECT_EQ(global->kindByte, FunctionScript);
    EXPECT_EQ(h.number("global"), 4);
}

TEST(ScriptRegistry, PendingCommandsCompileAndDoNothing) {
    ScriptHarness h;
    // Commands that are recognised but not yet implemented compile and run without effect and log
    // nothing.
    h.exec("show $x\nmove $x 1 2\nmusic *m 1\nzor_get_zor_udid #id\nset #after 1");
    EXPECT_EQ(h.number("after"), 1);
    EXPECT_EQ(h.log.lines().size(), 0u) << h.logText();
}

TEST(ScriptLink, ReportsUndefinedRecords) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.load("init {\n call @ghost\n call !quiet\n new #o -nothing\n call !open\n set #l 1\n set #l[1] 1\n call @ghost\n}\n",
           room, "room_script");
    link(h.rt, room);
    // Each names the statement that first used the name.
    EXPECT_EQ(h.errors("task not defined: room:ghost (script room_script, line 2)"), 1) << h.logText();
    EXPECT_EQ(h.errors("signal not defined: room:quiet (script room_script, line 3)"), 1) << h.logText();
    EXPECT_EQ(h.errors("class not defined: room:nothing (script room_script, line 4)"), 1) << h.logText();
    EXPECT_EQ(h.errors("not defined"), 3) << h.logText();
    EXPECT_EQ(h.errors("signal not defined: room:open"), 0);
    EXPECT_EQ(h.errors("variable #l used both as normal and array variable"), 1);
}

struct DeclarationCase {
    const char* script;
    const char* message;
};

TEST(ScriptDeclarations, Messages) {
    const DeclarationCase cases[] = {
        {"fun f {\n}\nfun f {\n}", "duplicate function in script game -> f"},
        {"task t {\n fun g {\n }\n}", "functions inside tasks are not supported"},
        {"task t {\n task u {\n }\n}", "nested tasks are not supported!"},
        {"class k {\n task u {\n }\n}", "tasks inside classes are not supported!"},
        {"task t {\n}\ntask t {\n}", "duplicate task in script game -> t"},
        {"do {\n}", "command 'do' cannot be used outside task/action block!"},
        {"task t {\n do {\n }\n do {\n }\n}", "duplicate command 'do' inside task/action block!"},
        {"task t {\n do at click {\n }\n}", "invalid parameter - expected 'on'"},
        {"task t {\n do on {\n }\n}", "expected click type after 'on' (click, press, release)"},
        {"task t {\n do on hover {\n }\n}", "invalid click type (click, press, release, drag)"},
        {"def #x 1\non #x {\n}", "invalid signal, already defined as 1"},
        {"on !s when 1 {\n}", "missing 'if' after signal name"},
        {"when #x 1 {\n}", "invalid element!"},
        {"class k {\n init {\n }\n init {\n }\n}", "duplicate command 'init' inside class block!"},
        {"task t {\n always {\n }\n}", "command 'always' cannot be used inside task/action block!"},
        {"class k {\n class j {\n }\n}", "nested classes are not supported!"},
        {"task t {\n class j {\n }\n}", "classes inside tasks are not supported!"},
        {"class k {\n}\nclass k {\n}", "duplicate class in script game -> k)"},
        {"class k {\n fun a.b {\n }\n}", "sub-functions inside classes are not supported!"},
        {"task t {\n fun $x.b {\n }\n}", "sub-function inside task should be named .function-name"},
        {"fun 5 {\n}", "invalid function declaration"},
        {"fun #n.#m {\n}", "invalid sub-function name"},
        {"def #v 3\nfun #v.m {\n}", "invalid owner of sub-function"},
    };
    // Each script is loaded in a fresh harness, and its message must appear exactly once.
    for (const auto& c : cases) {
        ScriptHarness h;
        h.load(c.script);
        EXPECT_EQ(h.errors(c.message), 1) << c.script << "\n" << h.logText();
    }
}

TEST(ScriptDeclarations, TaskSubFunctionsAndHandlers) {
    ScriptHarness h;
    // .hint is a task sub-function called as @t.hint, and it runs with #@ naming the task. The do
    // on press block becomes the task's handler, referenced as &game:@t.handler, and call @t runs
    // it.
    h.load("task t {\n fun .hint %x {\n  set #hinted %x\n  set #ctx #@\n }\n do on press {\n  set #ran 1\n  complete\n }\n}\n"
           "init {\n call @t.hint 4\n call @t\n set #click @t.handler\n}\n");
    EXPECT_EQ(h.number("hinted"), 4);
    EXPECT_EQ(h.text("ctx"), "@game:t");
    EXPECT_EQ(h.number("ran"), 1);
    EXPECT_EQ(h.text("click"), "&game:@t.handler");
}

}  // namespace
