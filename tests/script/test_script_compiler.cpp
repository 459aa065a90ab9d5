// The compiler: statements, layout, compile messages, compile-time commands
// and text expansion.
#include <gtest/gtest.h>

#include <string>

#include "core/files/resource.h"
#include "script/code.h"
#include "script/commands.h"
#include "script/compiler.h"
#include "script/names.h"
#include "script/script_harness.h"
#include "script/sources.h"
#include "script/tokens.h"

using namespace script_test;

namespace {

// A script that must compile with the given message logged exactly once.
struct MessageCase {
    const char* script;
    const char* message;
};

// Each script compiles in a fresh harness. The count must be exactly 1, so a message reported
// twice also fails. "set #a 1" at top level is outside any block and is refused. A global loop
// index and a global function parameter are refused too.
TEST(ScriptCompileMessages, EachMessageOnce) {
    const MessageCase cases[] = {
        {"1abc", "Invalid command - 1abc"},
        {"_x 1", "Invalid command - _x"},
        {"init {\n fun f {\n }\n}", "This command cannot be used here!"},
        {"set #a 1", "This command cannot be used here!"},
        {"fun f {\n break\n}", "Command break is not allowed here!"},
        {"fun f {\n for #i 1 2 {\n }\n}", "Loop index must be local variable"},
        {"fun f {\n for_each i #l[] {\n }\n}", "Loop index must be local variable"},
        {"fun f #a {\n}", "Formal function parameters must be local variables"},
        {"fun f {\n", "Expected }"},
        {"fun f {\n}\n}\nfun g {\n}", "Unexpected end of script"},
        {"include nothere", "script 'nothere' does not exist!"},
        {"def #y[] 5\ndef #y[] [1,2]", "Invalid syntax for const array - 'def #array[] [...]'"},
        {"ifdef 1 is 1 {\n}", "Invalid condition"},
        {"def %a 1", "using local variable outside root block!"},
        {"init {\n set #a [1,2]\n}", "Array constants are supported only inside 'def #array[] [...]'"},
        {"init {\n set #a \"abc\n}", "Invalid text constant"},
        {"init {\n set #a \"ab\"c\n}", "Invalid text constant"},
        {"init {\n set #a abc]\n}", "Invalid indexing - missing ["},
        {"init {\n set #a abc[1]\n}", "Invalid indexing - unknown array type"},
        {"init {\n set #a #o.#l[1]\n}", "Expressions of the form object.object[index] might have undesirable effect"},
        {"init {\n set #a game::x\n}", "Invalid variable prefix"},
        {"init {\n set #a ##s:x\n}", "##variable should not have specification of script - ##s:x"},
        {"init {\n set #a @@s:x\n}", "##variable should not have specification of script - @@s:x"},
        {"init {\n set #a $$x\n}", "$$variables are not supported - $$x"},
        {"init {\n set #a #?\n}", "Invalid variable name - #?"},
        {"init {\n set #a @?\n}", "Invalid variable name - @?"},
    };
    for (const auto& c : cases) {
        ScriptHarness h;
        h.compileOnly(c.script);
        EXPECT_EQ(h.errors(c.message), 1) << c.script << "\n" << h.logText();
    }
}

TEST(ScriptCompileMessages, NameTheScriptAndLine) {
    ScriptHarness h;
    h.compileOnly("fun f {\n\n  1abc\n}\n");
    EXPECT_TRUE(h.log.contains("Invalid command - 1abc (script test, line 3)")) << h.logText();
}

// *?, a bare ? and ?anything must compile without a single log line.
TEST(ScriptCompileMessages, EmptySoundAndDefaultsAreSilent) {
    ScriptHarness h;
    h.compileOnly("init {\n set #a *?\n set #b ?\n set #c ?anything\n}\n");
    EXPECT_EQ(h.log.lines().size(), 0u) << h.logText();
}

// One "Expected }" per block left open: the function plus two ifs give 3.
TEST(ScriptCompileMessages, ExpectedBracePerOpenBlock) {
    ScriptHarness h;
    h.compileOnly("fun f {\n if 1 {\n  if 1 {\n");
    EXPECT_EQ(h.errors("Expected }"), 3);
}

// The first instruction of the first `init` body of the interface scene.
const Instruction* firstInitInstruction(ScriptHarness& h) {
    // Follows the next links of the game's top-level list to the first OpInit, then returns the
    // head of that block's list. Returns null when there is no init.
    for (const Instruction* i = h.rt.code.at(h.game()->topLevel.head); i; i = h.rt.code.at(i->next))
        if (i->opcode == OpInit) return h.rt.code.at(valueObject<FrameBlock>(blockCellOf(i))->head);
    return nullptr;
}

// Everything after ';' is dropped. The set keeps two given and two operands, and nothing follows
// it in the init body.
TEST(ScriptCompileLayout, CommentEndsTheParameters) {
    ScriptHarness h;
    h.compileOnly("init {\n set #a 1 ;comment 5 6\n}\n");
    const Instruction* i = firstInitInstruction(h);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->opcode, 27);
    EXPECT_EQ(i->givenCount, 2);
    EXPECT_EQ(i->operandCount, 2);
    EXPECT_EQ(h.rt.code.at(i->next), nullptr);
}

// In a scene, an unknown word compiles to OpCall. Given count 3 is the callee plus two arguments.
// The callee is a function-prefixed variable owned by the game, not the room.
TEST(ScriptCompileLayout, BareWordBecomesCallOfGlobalFunction) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.compileOnly("init {\n helper 1 2\n}\n", room);
    const Instruction* i = h.rt.code.at(valueObject<FrameBlock>(blockCellOf(h.rt.code.at(room->topLevel.head)))->head);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->opcode, OpCall);
    EXPECT_EQ(i->givenCount, 3);
    const Value& callee = operandsOf(i)[0];
    ASSERT_EQ(callee.kind(), OperandVariable);
    EXPECT_EQ(valueObject<Variable>(callee)->owner, h.game());
    EXPECT_EQ(valueObject<Variable>(callee)->prefix, PrefixFunction);
}

// Only one parameter is given, but the command's declared count gives four operands; the missing
// ones are empty values.
TEST(ScriptCompileLayout, DeclaredCountFillsEmptyOperands) {
    ScriptHarness h;
    h.compileOnly("init {\n get_random #r\n}\n");
    const Instruction* i = firstInitInstruction(h);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->givenCount, 1);
    EXPECT_EQ(i->operandCount, 4);
    EXPECT_TRUE(operandsOf(i)[3].isEmpty());
}

TEST(ScriptCompileLayout, QuotedTextKeepsSpaces) {
    ScriptHarness h;
    h.exec("set #a \"two words\"\nset #b \"tab\there\"");
    EXPECT_EQ(h.text("a"), "two words");
    EXPECT_EQ(h.text("b"), "tab\there");
}

// set_str with 31 parameters is one too many. It keeps #s and 30 words and drops the last,
// reporting once.
TEST(ScriptCompileLayout, ThirtyTwoParametersKeepThirtyOne) {
    ScriptHarness h;
    std::string line = "set_str #s";
    for (int i = 0; i < 31; ++i) line += " a";
    h.exec(line);
    EXPECT_EQ(h.text("s"), std::string(30, 'a'));
    EXPECT_EQ(h.errors("Too many command parameters"), 1);
}

// 256 locals, %l0 to %l255, fit and %l255 still reads back 255. A 257th local is reported once.
TEST(ScriptCompileLayout, LocalsUpToTwoHundredFiftySix) {
    ScriptHarness ok;
    std::string body;
    for (int i = 0; i < 256; ++i) body += " set %l" + std::to_string(i) + " " + std::to_string(i) + "\n";
    ok.load("fun f {\n" + body + " set #last %l255\n}\ninit {\n f\n}\n");
    EXPECT_EQ(ok.number("last"), 255);
    EXPECT_EQ(ok.errors("too much local variables!"), 0);

    ScriptHarness tooMany;
    tooMany.compileOnly("fun f {\n" + body + " set %extra 1\n}\n");
    EXPECT_EQ(tooMany.errors("too much local variables!"), 1);
}

// A fun inside init is dropped together with its whole block, so set #a never runs. The block's
// closing brace does not end init early: set #b still runs, and fun g compiles without "Unexpected
// end of script".
TEST(ScriptCompileLayout, DroppedStatementConsumesItsBlock) {
    ScriptHarness h;
    h.load("init {\n fun f {\n  set #a 1\n }\n set #b 2\n}\nfun g {\n}\n");
    EXPECT_EQ(h.errors("This command cannot be used here!"), 1);
    EXPECT_EQ(h.errors("Unexpected end of script"), 0);
    EXPECT_TRUE(h.get("a").isEmpty());
    EXPECT_EQ(h.number("b"), 2);
}

TEST(ScriptCompileLayout, BlockOnOneLine) {
    ScriptHarness h;
    h.exec("if 1 { set #a 1 }\nset #b 2");
    EXPECT_EQ(h.number("a"), 1);
    EXPECT_EQ(h.number("b"), 2);
}

// 200 nested ifs pass the nesting limit, reported once. The closing braces still pair up, so no
// "Unexpected end of script" follows.
TEST(ScriptCompileLayout, DeepNestingIsBounded) {
    ScriptHarness h;
    std::string text = "fun f {\n";
    for (int i = 0; i < 200; ++i) text += "if 1 {\n";
    for (int i = 0; i < 200; ++i) text += "}\n";
    text += "}\nfun g {\n}\n";
    h.compileOnly(text);
    EXPECT_EQ(h.errors("blocks nested too deeply"), 1);
    EXPECT_EQ(h.errors("Unexpected end of script"), 0);
}

// Inside an array constant, a quoted "c,d" is one element, #x is replaced by its value 4, and the
// bare a counts as an element, so the count is 5. An empty [] gives count 0.
TEST(ScriptCompileTime, DefAndArrayConstants) {
    ScriptHarness h;
    h.load("def #x 4\ndef #name \"door\"\ndef #arr[] [1,\"two\",#x,a,\"c,d\"]\ndef #empty[] []\n"
           "init {\n set #n #arr[].count\n set #third #arr[3]\n set #fifth #arr[5]\n set #en #empty[].count\n}\n");
    EXPECT_EQ(h.number("x"), 4);
    EXPECT_EQ(h.number("n"), 5);
    EXPECT_EQ(h.number("third"), 4);
    EXPECT_EQ(h.text("fifth"), "c,d");
    EXPECT_EQ(h.number("en"), 0);
}

// A def block runs while compiling, so the sum 1+…+10 = 55 is already there after compileOnly.
TEST(ScriptCompileTime, DefBlockRunsOnceWhileCompiling) {
    ScriptHarness h;
    h.compileOnly("def #sum 0 {\n for %i 1 10 {\n  add #sum %i\n }\n}\n");
    EXPECT_EQ(h.number("sum"), 55);
}

// The compile-time step limit stops the loop well before 2000000000, reports once, and compiling
// goes on to fun f.
TEST(ScriptCompileTime, EndlessDefBlockIsStopped) {
    ScriptHarness h;
    h.compileOnly("def #x 0 {\n for %i 1 2000000000 {\n  add #x 1\n }\n}\nfun f {\n}\n");
    EXPECT_EQ(h.errors("script runs too long while compiling - stopped"), 1);
    EXPECT_LT(h.number("x"), 2000000000);
}

// ifdef with a bare name tests that it is defined; with a comparison it tests the value, so #on =
// 1 holds and #on > 5 does not. ifndef is the reverse.
TEST(ScriptCompileTime, IfdefAndIfndef) {
    ScriptHarness h;
    h.compileOnly("def #on 1\nifdef #on {\n def #a 1\n}\nifdef #off {\n def #b 1\n}\n"
                  "ifndef #off {\n def #c 1\n}\nifdef #on = 1 {\n def #d 1\n}\nifdef #on > 5 {\n def #e 1\n}\n"
                  "ifdef 0 {\n 1abc\n}\n");
    EXPECT_EQ(h.number("a"), 1);
    EXPECT_TRUE(h.get("b").isEmpty());
    EXPECT_EQ(h.number("c"), 1);
    EXPECT_EQ(h.number("d"), 1);
    EXPECT_TRUE(h.get("e").isEmpty());
    // A skipped block still reports its errors.
    EXPECT_EQ(h.errors("Invalid command - 1abc"), 1);
}

// A false ifdef does not run def, include or def blocks, so the missing include is never looked
// up.
TEST(ScriptCompileTime, DisabledIfdefRunsNoDefOrInclude) {
    ScriptHarness h;
    h.compileOnly("ifdef 0 {\n def #x 1\n include missing_script\n def #y 0 {\n  set #z 1\n }\n}\n");
    EXPECT_TRUE(h.get("x").isEmpty());
    EXPECT_TRUE(h.get("z").isEmpty());
    EXPECT_EQ(h.errors("does not exist"), 0);
}

// The ifdef block's statements join the list around it, so fun f becomes a top-level function that
// init can call.
TEST(ScriptCompileTime, IfdefBlockAddsToTheCurrentList) {
    ScriptHarness h;
    h.load("ifdef 1 {\n fun f {\n  set #a 1\n }\n}\ninit {\n f\n}\n");
    EXPECT_EQ(h.number("a"), 1);
}

// <#name> in names and texts is replaced by the value. A lone "<", "a<b" and the <= in a condition
// are left alone. <SCENE_NAME> gives the scene name. An unset variable expands to nothing. Nested
// brackets expand inside out: slot_<#count> becomes slot_3, whose value is 1.
TEST(ScriptExpansion, VariablesAndPlainBrackets) {
    ScriptHarness h;
    h.load("def #count 3\ndef #slot_<#count> 1\ndef #label \"n<#count>m\"\n"
           "init {\n if 1 <= 2 {\n  set #le 1\n }\n set #lt \"<\"\n set #un \"a<b\"\n set #sn \"<SCENE_NAME>\"\n"
           " set #empty \"x<#nothing>y\"\n set #nested \"<#slot_<#count>>\"\n}\n");
    EXPECT_EQ(h.number("slot_3"), 1);
    EXPECT_EQ(h.text("label"), "n3m");
    EXPECT_EQ(h.number("le"), 1);
    EXPECT_EQ(h.text("lt"), "<");
    EXPECT_EQ(h.text("un"), "a<b");
    EXPECT_EQ(h.text("sn"), "game");
    EXPECT_EQ(h.text("empty"), "xy");
    EXPECT_EQ(h.text("nested"), "1");
}

// Two 1500-character expansions exceed the 2047-byte limit, so the parameter is cut with one
// report.
TEST(ScriptExpansion, LongResultIsCutNotOverflowed) {
    ScriptHarness h;
    h.set("long", Value::makeText(atoms().intern(std::string(1500, 'q'))));
    h.exec("set #big \"<#long><#long>\"");
    EXPECT_EQ(h.errors("parameter longer than 2047 bytes is cut"), 1);
    // The cut keeps the opening quote, so the text constant is invalid.
    EXPECT_LE(h.get("big").isText() ? h.get("big").atom->length : 0, 2047);
}

// inc_lib is found under the shared data/_interface/_scripts folder, and inc_local in the scene's
// own folder. Each is compiled where it stands, so lib_f exists by the time init runs.
TEST(ScriptIncludes, CompiledWhereTheyStand) {
    resources().mountArchive(makeMemoryArchive({
        {"data/_interface/_scripts/inc_lib.script", "fun lib_f {\n set #from_lib 1\n}\n"},
        {"data/room/inc_local.script", "def #local 2\n"},
    }));
    ScriptHarness h;
    h.load("include inc_lib\ninit {\n lib_f\n}\n");
    EXPECT_EQ(h.number("from_lib"), 1);
    ScriptObject* room = h.addScene("room");
    room->folder = "data/room";
    h.compileOnly("include inc_local\n", room);
    EXPECT_EQ(h.number("local", room), 2);
}

// cyc_b's include of cyc_a and its include of itself are each reported once. Both defs still run.
TEST(ScriptIncludes, CyclesAreReportedAndSkipped) {
    resources().mountArchive(makeMemoryArchive({
        {"data/_interface/_scripts/cyc_a.script", "def #a 1\ninclude cyc_b\n"},
        {"data/_interface/_scripts/cyc_b.script", "def #b 1\ninclude cyc_a\ninclude cyc_b\n"},
    }));
    ScriptHarness h;
    h.compileOnly("include cyc_a\n");
    EXPECT_EQ(h.number("a"), 1);
    EXPECT_EQ(h.number("b"), 1);
    EXPECT_EQ(h.errors("script 'cyc_a' includes itself - skipped"), 1);
    EXPECT_EQ(h.errors("script 'cyc_b' includes itself - skipped"), 1);
}

// Each element of the list compiles each_el with its names filled in. star_1 and star_2 both
// define #seen_star, with an empty base name and group star[]. big_moon gives base moon and group
// big_moon. Neither #seen_moon_h nor #seen_star_2 is made.
TEST(ScriptIncludes, ForEachElementWithNames) {
    resources().mountArchive(makeMemoryArchive({
        {"data/_interface/_scripts/each_el.script", "def #seen_<NAME> \"<BASE_NAME>|<GROUP_NAME>\"\n"},
    }));
    ScriptHarness h;
    h.addElement(h.game(), "star_1");
    h.addElement(h.game(), "star_2");
    h.addElement(h.game(), "big_moon");
    h.addElement(h.game(), "moon_h");
    h.compileOnly("def #list[] [$star_1,$star_2,$big_moon,$moon_h]\ninclude_for_each #list[] each_el\n");
    EXPECT_EQ(h.text("seen_star"), "|star[]");
    EXPECT_EQ(h.text("seen_big_moon"), "moon|big_moon");
    EXPECT_TRUE(h.get("seen_moon_h").isEmpty());
    EXPECT_TRUE(h.get("seen_star_2").isEmpty());
}

}  // namespace

namespace {

// common_all runs before the scene's own script and common_all_post after it, giving "a", then
// "ab", then "abc".
TEST(ScriptScenes, CommonScriptsAroundTheSceneScript) {
    resources().mountArchive(makeMemoryArchive({
        {"data/_interface/_scripts/common_all.script", "def #order \"a\"\n"},
        {"data/_interface/_scripts/common_all_post.script", "def #order \"<#order>c\"\n"},
        {"data/ch1/pier/pier.script", "def #order \"<#order>b\"\n"},
    }));
    ScriptHarness h;
    ScriptObject* scene = h.addScene("ch1.pier");
    scene->folder = "data/ch1/pier";
    compileScene(h.rt, scene, true);
    EXPECT_TRUE(scene->compiled);
    EXPECT_EQ(h.text("order", scene), "abc");
    // The source is shared by name; the own script of a scene without one is
    // not reported.
    ScriptObject* bare = h.addScene("bare");
    // A scene with no script of its own still gets both common scripts ("ac") and logs nothing.
    compileScene(h.rt, bare, true);
    EXPECT_EQ(h.text("order", bare), "ac");
    EXPECT_EQ(h.log.lines().size(), 0u) << h.logText();
}

// With false, compileScene adds no common scripts. Only the source added under the scene's name is
// compiled.
TEST(ScriptScenes, LoadingSceneGetsNoCommonScripts) {
    ScriptHarness h;
    ScriptObject* loading = h.addScene("loading_only");
    addSource(h.rt, atoms().intern("loading_only"), "def #x 1\n");
    compileScene(h.rt, loading, false);
    EXPECT_EQ(h.number("x", loading), 1);
    EXPECT_EQ(h.log.lines().size(), 0u);
}

}  // namespace

namespace {

TEST(ScriptTokens, LineEndsAndQuotes) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        ScriptHarness h;
        std::string text = std::string("init {") + eol + " set #a 1" + eol + eol + " 1bad" + eol + "}" + eol;
        h.load(text);
        EXPECT_EQ(h.number("a"), 1);
        EXPECT_TRUE(h.log.contains("Invalid command - 1bad (script test, line 4)")) << h.logText();
    }
    ScriptCursor cursor;
    cursor.text = "a\"b c\"d 'e f' \"open\tx\nnext";
    std::string_view tok;
    std::vector<std::string> tokens;
    // The tokenizer has these rules: quotes inside a word stay part of it, and single quotes group
    // "e f" into one token. An unclosed double quote stops at the line end. The line end comes
    // back as a non-word token, recorded as "".
    for (TokenKind kind; (kind = cursor.next(tok)) != TokenKind::EndOfText;)
        tokens.push_back(kind == TokenKind::Word ? std::string(tok) : std::string());
    EXPECT_EQ(tokens, (std::vector<std::string>{"a\"b c\"d", "'e f'", "\"open\tx", "", "next"}));
}

}  // namespace
