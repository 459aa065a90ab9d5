// The built-in commands of the language core: math, texts, arrays, objects
// and console messages.
#include <gtest/gtest.h>

#include <string>

#include "script/commands.h"
#include "script/registry.h"
#include "script/script_harness.h"

using namespace script_test;

namespace {

// Pairs a script snippet with the number that #r must hold once the snippet has run.
struct MathCase {
    const char* statements;  // leave the result in #r
    double expected;
};

// Cases fix edge behaviour. Dividing by 0.00005 counts as dividing by zero and gives 0, as do idiv
// and imod by 0. imod keeps the sign of the dividend (-7 imod 3 = -1). round goes half away from
// zero (-2.5 gives -3). set_number reads a leading number out of a text ("-12.5abc" gives -12.5).
// in_array gives the 1-based index of an exact match, so 1.9999 never matches 2.
TEST(ScriptMath, Results) {
    const MathCase cases[] = {
        {"set #r 7\ndiv #r 0.00005", 0},
        {"set #r 7\ndiv #r 2", 3.5},
        {"set #r 7\nimod #r 3", 1},
        {"set #r -7\nimod #r 3", -1},
        {"set #r 7.9\nidiv #r 2", 3},
        {"set #r 7\nidiv #r 0", 0},
        {"set #r 7\nimod #r 0", 0},
        {"abs #r -3", 3},
        {"abs #r \"x\"", 0},
        {"set #r \"x\"\nadd #r 2", 2},
        {"set #r 5\nsub #r 7", -2},
        {"set #r 5\nmul #r 0.5", 2.5},
        {"sqrt #r 16", 4},
        {"sqrt #r \"x\"", 0},
        {"sqrt #r -4", 0},
        {"pow #r 2 10", 1024},
        {"pow #r -8 0.5", 0},
        {"round #r 2.5", 3},
        {"round #r -2.5", -3},
        {"round #r 2.4999", 2},
        {"set_number #r \"-12.5abc\"", -12.5},
        {"set_number #r \"abc\"", 0},
        {"set_number #r 4", 4},
        {"set_number #r &set", 0},
        {"get_distance #r 3 4", 5},
        {"get_distance #r 1 1 4 5", 5},
        {"get_distance #r 1 2 3", 0},
        {"get_angle #r 1 0", 0},
        {"get_angle #r 0 1", -90},
        {"get_angle #r 0 0 0 -1", 90},
        {"str_cmp #r \"b\" \"a\"", 1},
        {"str_cmp #r \"a\" \"b\"", -1},
        {"str_cmp #r \"ab\" \"ab\"", 0},
        {"str_cmp #r \"a\" \"ab\"", -1},
        {"str_cmp #r 5 \"\"", 0},
        {"set #l[] []\nnew #l[] []\nset #l[1] 1.9999\nin_array #r 2 #l[]", 0},
        {"new #l[] []\nset #l[1] a\nset #l[2] 2\nin_array #r 2 #l[]", 2},
        {"in_array #r 2 #notarray", 0},
    };
    for (const auto& c : cases) {
        // A fresh harness per case, so no variable set by one case leaks into the next.
        ScriptHarness h;
        h.exec(c.statements);
        // The streamed statements name the failing case in the test output.
        EXPECT_NEAR(h.number("r"), c.expected, 1e-9) << c.statements;
    }
}

// add, sub and mul run in place on numbers; every case must give what the
// commands themselves give (texts, locals, other variables, array entries,
// overflow), and a layer that replaces `add` gets every add.
mengine::NativeFunction originalArithmetic[3];

// Forwards to the saved implementation I (0 add, 1 sub, 2 mul). Registering it as the command
// makes every operation run through the command function instead of the in-place path.
template <int I>
uint32_t throughCommand(mengine::ScriptRuntime& rt, mengine::Value* args, int given) {
    return originalArithmetic[I](rt, args, given);
}

// Each script runs twice, once on the in-place path and once through throughCommand. Both runs
// must leave #r the same as a number and as a text, including the overflow case where 1e9 is
// squared twelve times.
TEST(ScriptMath, ArithmeticInPlaceAgreesWithTheCommands) {
    const char* cases[] = {
        "set #r 1\nset #x 2.5\nadd #r #x",
        "set #r 1\nset #x \"y\"\nadd #r #x",
        "set #r \"q\"\nmul #r 3",
        "set #r 1000000000\nfor %i 1 12 {\n mul #r #r\n}",
        "set #r 2\nfor %i 1 3 {\n mul #r 2\n set %k 1\n add %k %i\n add #r %k\n sub %k 0.5\n sub #r %k\n}",
        "set #r 10\nsub #r #missing",
        "set #r 4\nnew #l[] []\nset #l[2] 3\nsub #r #l[2]\nadd #l[2] 1\nadd #r #l[2]",
        "set #r 7\nadd #r",
    };
    for (const char* statements : cases) {
        ScriptHarness inPlace;
        inPlace.exec(statements);
        ScriptHarness commands;
        // Saved before the registerCommand calls below overwrite the entries. OpAdd+0..2 are taken
        // as add, sub, mul, matching the template indices.
        for (int i = 0; i < 3; ++i) originalArithmetic[i] = commands.rt.commands[mengine::OpAdd + i].implementation.plain;
        registerCommand(commands.rt, mengine::OpAdd, "add", throughCommand<0>, 2, 0);
        registerCommand(commands.rt, mengine::OpSub, "sub", throughCommand<1>, 2, 0);
        registerCommand(commands.rt, mengine::OpMul, "mul", throughCommand<2>, 2, 0);
        commands.exec(statements);
        EXPECT_EQ(inPlace.number("r"), commands.number("r")) << statements;
        EXPECT_EQ(inPlace.text("r"), commands.text("r")) << statements;
    }
    // A replacement that always writes -1 must also be reached by a plain numeric add. So "add #r
    // 1" on 5 gives -1, not 6.
    ScriptHarness h;
    registerCommand(h.rt, mengine::OpAdd, "add", [](mengine::ScriptRuntime&, mengine::Value* args, int) -> uint32_t {
        args[0] = mengine::Value::makeNumber(-1);
        return 1;
    }, 2, 0);
    h.exec("set #r 5\nadd #r 1");
    EXPECT_EQ(h.number("r"), -1);
}

// Angles are in degrees and come from tables, hence the 1e-4 tolerance. -90 gives -1, and 450
// wraps to the value at 90.
TEST(ScriptMath, SineAndCosineTables) {
    ScriptHarness h;
    h.exec("sin #s90 90\ncos #c0 0\ncos #cn \"x\"\nsin #sn \"x\"\nsin #sneg -90\nsin #big 450");
    EXPECT_NEAR(h.number("s90"), 1, 1e-4);
    EXPECT_NEAR(h.number("c0"), 1, 1e-6);
    EXPECT_NEAR(h.number("cn"), 0.99985, 1e-4);  // a non-number uses 1 degree
    EXPECT_NEAR(h.number("sn"), 0, 1e-6);
    EXPECT_NEAR(h.number("sneg"), -1, 1e-4);
    EXPECT_NEAR(h.number("big"), 1, 1e-4);
}

// Two state arrays seeded with the same 42 must produce the same 20 rolls, each in 1..6, since
// #bad is only set for a roll out of range. set_random with equal bounds 3 3 gives 3.
TEST(ScriptMath, RandomWithStateArrays) {
    ScriptHarness h;
    h.exec("new #s1[] []\nnew #s2[] []\nset #s1[1] 42\nset #s2[1] 42\n"
           "for %i 1 20 {\n get_random %a 1 6 #s1[]\n get_random %b 1 6 #s2[]\n set_str #x #x %a\n set_str #y #y %b\n"
           " if %a < 1 or %a > 6 {\n  set #bad 1\n }\n}\nset_random #z 3 3");
    EXPECT_EQ(h.text("x"), h.text("y"));
    EXPECT_EQ(h.text("x").size(), 20u);
    EXPECT_TRUE(h.get("bad").isEmpty());
    EXPECT_EQ(h.number("z"), 3);
    // The state moved on: elements 1..4 hold 16-bit parts.
    Value s = h.get("s1[]");
    auto* array = valueObject<ArrayRecord>(s);
    ASSERT_EQ(array->count(), 4);
    // Each of the four state entries must be a number no larger than 65535.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(array->at(i).isNumber());
        EXPECT_LE(array->at(i).number, 65535);
    }
}

// For set_char: position 4 on "abc" appends "d", position 5 is past the end and changes nothing,
// code 0 at position 2 cuts the text to "a", and 300 leaves the text unchanged. set_str joins its
// parameters: 2.5 is written as "2.50" and the unset #none adds nothing.
TEST(ScriptText, SetStrAndSetChar) {
    ScriptHarness h;
    h.exec("set #t \"abc\"\nset_char #t 4 100\nset #u \"abc\"\nset_char #u 5 100\nset #v \"abc\"\nset_char #v 2 0\n"
           "set #w \"abc\"\nset_char #w 1 90\nset #x \"abc\"\nset_char #x 1 300\nset_str #s 1 \" \" 2.5 #none \"z\"");
    EXPECT_EQ(h.text("t"), "abcd");
    EXPECT_EQ(h.text("u"), "abc");
    EXPECT_EQ(h.text("v"), "a");
    EXPECT_EQ(h.text("w"), "Zbc");
    EXPECT_EQ(h.text("x"), "abc");
    EXPECT_EQ(h.text("s"), "1 2.50z");
}

// Thirty doublings of 16 characters would reach 16·2^30. The text must stay within 1<<20 bytes and
// report at least one "text longer than" error.
TEST(ScriptText, DoublingIsCapped) {
    ScriptHarness h;
    h.exec("set #t \"0123456789abcdef\"\nfor %i 1 30 {\n set_str #t #t #t\n}");
    EXPECT_LE(h.get("t").atom->length, 1 << 20);
    EXPECT_GE(h.errors("text longer than"), 1);
}

// clear empties the indexed entries (count 0) but keeps the key "k". reset_object also drops keys.
// delete leaves the variable empty.
TEST(ScriptObjects, ClearResetAndDelete) {
    ScriptHarness h;
    h.exec("new #l[] []\nset #l[1] 1\nset #l[\"k\"] 5\nclear #l[]\nset #n #l[].count\nset #k #l[\"k\"]\n"
           "reset_object #l[]\nset #k2 #l[\"k\"]\nset #d 5\ndelete #d");
    EXPECT_EQ(h.number("n"), 0);
    EXPECT_EQ(h.number("k"), 5);
    EXPECT_TRUE(h.get("k2").isEmpty());
    EXPECT_TRUE(h.get("d").isEmpty());
}

// "new #a []" makes an anonymous array and stores its name in #a. #b gets a fresh empty array, not
// #a's. One counter numbers them across scenes: the game gets 1 and 2, the room 3.
TEST(ScriptObjects, AnonymousArraysAreFreshAndNamedOnce) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.exec("new #a []\nnew #b []\nset #a[1] 1\nset #bn #b[].count\nset_str #an #a");
    h.exec("new #c []\nset_str #cn #c", room);
    EXPECT_EQ(h.number("bn"), 0);
    EXPECT_EQ(h.text("an"), "#game:ARRAY000000001[]");
    EXPECT_EQ(h.text("cn", room), "#game:ARRAY000000003[]");  // one counter for the whole game
}

// A leading "[Category]" becomes "[Category]: " before the rest. Without one, the message goes
// under [Script] with its parameters joined. "[] z" keeps its own space, giving two. print and
// toggle_console add no log lines, hence exactly 4.
TEST(ScriptConsole, ErrorCategories) {
    ScriptHarness h;
    h.exec("error \"[Audio] missing file\"\nerror \"plain \" 5\nerror \"[X]y\"\nerror \"[] z\"\nprint 1 2\ntoggle_console");
    EXPECT_TRUE(h.log.contains("[Audio]: missing file")) << h.logText();
    EXPECT_TRUE(h.log.contains("[Script]: plain 5"));
    EXPECT_TRUE(h.log.contains("[X]: y"));
    EXPECT_TRUE(h.log.contains("[]:  z"));
    EXPECT_EQ(h.log.lines().size(), 4u);
}

}  // namespace
