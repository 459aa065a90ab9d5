// The localized-text commands over a table: presence, substitution with the
// replacement character, run-time changes and Localization_keys[].
#include <gtest/gtest.h>

#include "core/text/localization.h"
#include "script/localization_link.h"
#include "script_harness.h"

using namespace script_test;

namespace {

class ScriptLocalization : public testing::Test {
protected:
    // "menu_start" has two '#' marks, and linkLocalization is given "#" as the replacement
    // character.
    void SetUp() override {
        table.loadFromText("menu_start\t\"Start # now #\"\nmenu_quit\t\"Quit\"\n", "data/_localization.txt", {});
        linkLocalization(h.rt, &table, "#");
    }
    ScriptHarness h;
    LocalizationTable table;
};

TEST_F(ScriptLocalization, PresenceTextsAndSubstitution) {
    // Arguments fill the '#' marks left to right. A mark left without an argument is removed, and
    // the extra argument "c" is ignored. A missing key leaves the target #e unchanged.
    h.exec("has_local_text #a \"menu_quit\"\n has_local_text #b \"menu_gone\"\n"
           "get_local_text #c \"menu_quit\"\n get_local_text #d \"menu_start\" 3\n"
           "set #e \"kept\"\n get_local_text #e \"menu_gone\" 1\n"
           "get_local_text #f \"menu_start\" \"a\" \"b\" \"c\"\n");
    EXPECT_EQ(h.number("a"), 1);
    EXPECT_EQ(h.number("b"), 0);
    EXPECT_EQ(h.text("c"), "Quit");
    EXPECT_EQ(h.text("d"), "Start 3 now ");  // the second '#' has no argument
    EXPECT_EQ(h.text("e"), "kept");          // a missing key gives no result
    EXPECT_EQ(h.text("f"), "Start a now b");
}

TEST_F(ScriptLocalization, WithoutArgumentsEveryReplacementCharacterGoes) {
    // With no arguments every '#' is removed, so "a#b#c#" becomes "abc"; with one argument only
    // the first mark is replaced.
    h.exec("set_local_text \"marks\" \"a#b#c#\"\n get_local_text #none \"marks\"\n"
           "get_local_text #one \"marks\" 1\n get_local_text #plain \"menu_quit\"\n");
    EXPECT_EQ(h.text("none"), "abc");
    EXPECT_EQ(h.text("one"), "a1bc");
    EXPECT_EQ(h.text("plain"), "Quit");
}

TEST_F(ScriptLocalization, SetTextReplacesOrAddsAndTheKeyListFollows) {
    // The key list is read before the changes, in table order. Replacing menu_quit keeps the
    // count, and the new key brings it to 3. The number 42 is stored as the text "42".
    h.exec("for_each %k #Localization_keys[] {\n  set_str #keys #keys %k \",\"\n }\n"
           "set_local_text \"menu_quit\" \"Leave\"\n set_local_text \"menu_new\" 42\n"
           "get_local_text #q \"menu_quit\"\n get_local_text #n \"menu_new\"\n"
           "set #count #Localization_keys[].count\n");
    EXPECT_EQ(h.text("keys"), "menu_start,menu_quit,");
    EXPECT_EQ(h.text("q"), "Leave");
    EXPECT_EQ(h.text("n"), "42");
    EXPECT_EQ(h.number("count"), 3);
    EXPECT_EQ(h.errors("Script"), 0) << h.logText();
}

}  // namespace
