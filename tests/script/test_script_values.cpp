// Number tokens, printing and conditions.
#include <gtest/gtest.h>

#include <cmath>

#include "script/names.h"
#include "script/script_harness.h"
#include "script/tokens.h"

using namespace script_test;

namespace {

struct NumberCase {
    const char* token;
    double value;
};

TEST(ScriptNumbers, TokensReadByteByByte) {
    // A trailing f divides by 10 and a trailing t by 100. A trailing - negates the number.
    // Repeated dots and underscores are skipped, reading stops at the first other letter, and 0x
    // reads hexadecimal in either case.
    const NumberCase cases[] = {
        {"5", 5},       {"-5", -5},      {"5-", -5},     {"1.5", 1.5},     {"1.5f", 0.15}, {"2t", 0.02},
        {"0x10", 16},   {"0x1F", 31},    {"0x1f", 31},   {"12abc", 12},    {"007", 7},     {"-0.25", -0.25},
        {"3.", 3},      {"1..5", 1.5},   {"10f", 1},     {"0", 0},         {"-0x10", -16}, {"1_000", 1000},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(isNumberToken(c.token)) << c.token;
        EXPECT_NEAR(parseNumberToken(c.token), c.value, 1e-12) << c.token;
    }
    // A token must start with a digit, or with - followed by a digit; "+5" and ".5" are not
    // numbers.
    for (const char* notNumber : {"", "-", "-x", "x5", ".5", "+5", "a1"}) EXPECT_FALSE(isNumberToken(notNumber)) << notNumber;
}

TEST(ScriptNumbers, HugeTokenStaysUsable) {
    ScriptHarness h;
    std::string digits(400, '9');
    // 400 nines overflow any integer. Converting #a to text prints the largest signed 64-bit
    // value, and round still gives a number.
    h.exec("set #a " + digits + "\nset_str #s #a\nround #r #a");
    EXPECT_EQ(h.text("s"), "9223372036854775807");
    EXPECT_TRUE(h.get("r").isNumber());
}

struct PrintCase {
    double value;
    const char* printed;
};

TEST(ScriptPrinting, Numbers) {
    // Decimals are printed as two rounded digits. Some values print as whole numbers: 3.004 gives
    // 3, while 2.996 gives 3.00. Values that come to zero, such as -0.004 or NaN, print 0.
    const PrintCase cases[] = {
        {2.5, "2.50"},  {3.004, "3"},   {2.996, "3.00"}, {0, "0"},       {-2.5, "-2.50"},
        {7, "7"},       {-7, "-7"},     {0.005, "0.01"}, {0.004, "0"},   {1e15, "1000000000000000"},
        {-0.004, "0"},  {12.345, "12.35"}, {NAN, "0"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendNumber(c.value, out);
        EXPECT_EQ(out, c.printed) << c.value;
    }
}

TEST(ScriptPrinting, ObjectsAndEmpty) {
    ScriptHarness h;
    // Each kind prints with its own prefix (& function, @ task, ! signal, - class), and an
    // instance prints in angle brackets; names carry their owning scene, game. set_str joins all
    // its operands, and an empty operand adds nothing.
    h.load("fun f {\n}\ntask t {\n do {\n }\n}\nclass k {\n fun m {\n }\n}\non !s {\n}\n"
           "init {\n set_str #pf &f\n set_str #pt @t\n set_str #ps !s\n set_str #pk -k\n"
           " new #i -k\n set_str #pi #i\n set_str #pm #i.m\n set_str #pe \"a\" #nothing \"b\"\n"
           " set_str #pa #list[]\n set_str #pscene #+\n}\n");
    EXPECT_EQ(h.text("pf"), "&game:f");
    EXPECT_EQ(h.text("pt"), "@game:t");
    EXPECT_EQ(h.text("ps"), "!game:s");
    EXPECT_EQ(h.text("pk"), "-k");
    EXPECT_EQ(h.text("pi"), "<game:k>");
    EXPECT_EQ(h.text("pm"), "<game:k>.m");
    EXPECT_EQ(h.text("pe"), "ab");
    EXPECT_EQ(h.text("pa"), "#game:list[]");
    EXPECT_EQ(h.text("pscene"), "+game");
    // An empty value prints as ?, the same mark that task properties read as when empty.
    EXPECT_EQ(printValue(h.rt, Value()), "?");
}

struct ConditionCase {
    const char* condition;
    bool expected;
};

TEST(ScriptConditions, Table) {
    // #zero = 0, #neg = -1, #half = 0.5, #tiny = 0.0004, #a = "a", #b = "b", #e = ""
    const ConditionCase cases[] = {
        {"#zero = 0.0001", true},        // both keys are 0 at 1/2048
        {"#zero = 0.001", false},        // 0.001 * 2048 = 2
        {"#neg", false},
        {"#half", true},
        {"#tiny", false},                // below 1/2048
        {"#unset", false},
        {"#e", false},
        {"#a", true},
        {"#b > #a", true},
        {"#a < #b", true},
        {"#a >= #a", true},
        {"#a = \"a\"", true},
        {"#a <> #b", true},
        {"1 = 1 and 2 = 2", true},
        {"1 = 1 and 2 = 3", false},
        {"1 = 2 or 2 = 2", true},
        {"1 = 2 or 2 = 3", false},
        {"0 or 1", true},
        {"1 and 0", false},
        {"1 is 1", false},               // unknown comparison word
        {"#a = 0", false},               // a text never equals a number
        {"#a <> 0", true},
        {"#a > 100000", true},           // texts sort after numbers, not by address
        {"#unset = 0", true},            // empty compares as 0
        {"2 >= 1.9999", true},
        {"2 = 1.9999", false},
        {"1 = 1 and 2 = 2 or 3 = 3", false},  // mixing is reported and false
    };
    // Each condition runs in a fresh harness with the variables listed above, and it sets #r to 1
    // only when it is true.
    for (const auto& c : cases) {
        ScriptHarness h;
        h.exec(std::string("set #zero 0\nset #neg -1\nset #half 0.5\nset #tiny 0.0004\nset #a \"a\"\nset #b \"b\"\n"
                           "set #e \"\"\nset #r 0\nif ") +
               c.condition + " {\n set #r 1\n}");
        EXPECT_EQ(h.number("r"), c.expected ? 1 : 0) << c.condition;
    }
}

TEST(ScriptConditions, MixingLogicIsReported) {
    ScriptHarness h;
    // Mixing and with or is reported, and the whole condition then counts as false, so the branch
    // never runs.
    h.exec("if 1 and 1 or 1 {\n set #r 1\n}");
    EXPECT_EQ(h.errors("mixing different logic operators is not supported!"), 1);
    EXPECT_TRUE(h.get("r").isEmpty());
}

TEST(ScriptConditions, ElseRunsOnlyWhenFalse) {
    ScriptHarness h;
    // else runs only when the condition is false, and an if without else simply falls through to
    // the next statement.
    h.exec("if 1 {\n set #a 1\n} else {\n set #a 2\n}\nif 0 {\n set #b 1\n} else {\n set #b 2\n}\n"
           "if 0 {\n set #c 1\n}\nset #d 3");
    EXPECT_EQ(h.number("a"), 1);
    EXPECT_EQ(h.number("b"), 2);
    EXPECT_TRUE(h.get("c").isEmpty());
    EXPECT_EQ(h.number("d"), 3);
}

// The statement after an if/else runs exactly once whichever branch ran,
// also when the branches hold if/else of their own, end a list, or break
// out of a loop.
TEST(ScriptConditions, StatementsAfterElseRunOnce) {
    ScriptHarness h;
    h.exec("set #n 0\n"
           "for %i 1 4 {\n"
           " if %i = 1 {\n  add #n 1\n } else {\n  if %i = 2 {\n   add #n 10\n  } else {\n   add #n 100\n  }\n  add #n 1000\n }\n"
           " add #n 10000\n"
           " if %i = 3 {\n  break\n } else {\n  add #n 100000\n }\n"
           "}\n"
           "set #after 1\n"
           "if 0 {\n} else {\n}");
    // i=1: 1 + 10000 + 100000; i=2: 10 + 1000 + 10000 + 100000; i=3: 100 + 1000 + 10000, then break.
    EXPECT_EQ(h.number("n"), 1 + 10 + 100 + 2000 + 30000 + 200000) << h.logText();
    // #after shows that break leaves only the loop and execution continues after it, and the
    // closing if/else with empty branches runs without error.
    EXPECT_EQ(h.number("after"), 1);
}

TEST(ScriptValues, KindNames) {
    ScriptHarness h;
    // get_type names a value's kind. An empty value gives an empty result, and #ALL@ counts as an
    // array.
    h.load("fun f {\n}\ninit {\n get_type #t1 1\n get_type #t2 \"x\"\n get_type #t3 &f\n get_type #t4 #list[]\n"
           " get_type #t5 #none\n get_type #t6 #ALL@\n}\n");
    EXPECT_EQ(h.text("t1"), "number");
    EXPECT_EQ(h.text("t2"), "string");
    EXPECT_EQ(h.text("t3"), "function");
    EXPECT_EQ(h.text("t4"), "array");
    EXPECT_TRUE(h.get("t5").isEmpty());
    EXPECT_EQ(h.text("t6"), "array");
}

}  // namespace
