// Variables, arrays, indexing, members, qualified names and the build
// configuration.
#include <gtest/gtest.h>

#include <string>

#include "core/assets/config.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/script_harness.h"

using namespace script_test;

namespace {

// One read expression spliced into the script below, paired with the text the harness should
// report for it.
struct IndexCase {
    const char* read;
    const char* expected;  // printed; "" for empty
};

TEST(ScriptIndexing, ReadsOfArraysAndTexts) {
    // Array reads are 1-based and negative indexes count from the end: -1 gives 40, -4 gives 10,
    // and 0 or 5 print "?". On a text, [from,to] is an inclusive slice clipped to its ends, a
    // reversed range is empty, and one index gives a character code, 0 past the end.
    const IndexCase cases[] = {
        {"#a[1]", "10"},        {"#a[-1]", "40"},       {"#a[-4]", "10"},      {"#a[0]", "?"},
        {"#a[5]", "?"},         {"#a[-5]", "?"},        {"#a[1.5]", "20"},     {"#a[\"key\"]", "kv"},
        {"#t[2,4]", "bcd"},     {"#t[5,2]", ""},        {"#t[-3,-1]", "def"},  {"#t[0,2]", "ab"},
        {"#t[4,99]", "def"},    {"#t[7,9]", ""},        {"#t[1]", "97"},       {"#t[-1]", "102"},
        {"#t[9]", "0"},         {"%s[2,3]", "bc"},      {"#word.len", "6"},         {"#m[2,3]", "23"},      {"#a[#i]", "30"},      {"#nested[1][2]", "b"},
        {"#a[].count", "4"},    {"#a[].name", "a[]"},
    };
    for (const auto& c : cases) {
        ScriptHarness h;
        // A text is indexed through a variable named with "[]" or a local.
        h.load(std::string("def #a[] [10,20,30,40]\ndef #t[] \"abcdef\"\ndef #word \"abcdef\"\ndef #i 3\n"
                           "def #inner[] [a,b]\ninit {\n set %s #word\n set #a[\"key\"] kv\n set #m[23] 23\n set #nested[1] #inner[]\n"
                           " set #r ") + c.read + "\n set_str #p #r\n get_type #k #r\n if #k = #nothing {\n  set #p \"?\"\n }\n}\n");
        // Texts compare as raw characters; other results go through set_str into #p, which becomes
        // "?" when the read yielded nothing.
        std::string got = h.get("r").isText() ? std::string(h.get("r").atom->view()) : h.text("p");
        EXPECT_EQ(got, c.expected) << c.read;
    }
}

TEST(ScriptIndexing, WritesGrowAndMatrixAddressing) {
    ScriptHarness h;
    // #a[2,3] lands in flat element 23, as #m[23] did in the read test; matrix_size then sets the
    // columns to 5 and setting count shrinks the array to 2.
    h.exec("set #a[3] 3\nset #n #a[].count\nset #a[2,3] 23\nset #m #a[].count\nset #a[0] 9\nset #a[-1] 99\n"
           "set #a[].matrix_size 5\nset #a[1,2] 7\nset #t \"abc\"\nset #t[1] 65\nset #a[].count 2");
    EXPECT_EQ(h.number("n"), 3);
    EXPECT_EQ(h.number("m"), 23);
    Value a = h.get("a[]");
    ASSERT_EQ(a.kind(), KindArray);
    auto* array = valueObject<ArrayRecord>(a);
    EXPECT_EQ(array->count(), 2);  // resized by count
    EXPECT_EQ(h.text("t"), "abc");  // texts are read-only through indexing
    EXPECT_EQ(array->columns, 5);
}

TEST(ScriptIndexing, GrowthIsCapped) {
    ScriptHarness h;
    // An index past 65535 reports one error and grows nothing; 65535 itself grows the array to
    // exactly that size.
    h.exec("set #a[70000] 1\nset #n #a[].count\nset #a[65535] 1\nset #m #a[].count");
    EXPECT_EQ(h.number("n"), 0);
    EXPECT_EQ(h.number("m"), 65535);
    EXPECT_EQ(h.errors("cannot grow beyond 65535 elements"), 1);
}

TEST(ScriptVariables, NumberedNamesAreArrayElements) {
    ScriptHarness h;
    // #key_2 and #key[2] are one slot, and writing #key[3] makes the array count 3.
    h.exec("set #key_2 5\nset #viaIndex #key[2]\nset #key[3] 7\nset #viaName #key_3\nset #count #key[].count\n"
           "set #zero_0 1\nset #plain key_2");
    EXPECT_EQ(h.number("viaIndex"), 5);
    EXPECT_EQ(h.number("viaName"), 7);
    EXPECT_EQ(h.number("count"), 3);
    EXPECT_EQ(h.number("zero_0"), 1);  // _0 is no array index
}

TEST(ScriptVariables, NewArrayNamesAreArraysAndAliasesTakeTheirTableKind) {
    ScriptHarness h;
    // The task door_1 is element 1 of @door[]; an unseen [] name is typed as an array, and & and !
    // names as function and signal even if never defined.
    h.load("task door_1 {\n do {\n  complete\n }\n}\ninit {\n get_type #k1 #fresh[]\n get_type #k2 @door[1]\n"
           " get_type #k3 &helper_2\n get_type #k4 !ping_3\n set #n @door[].count\n}\n");
    EXPECT_EQ(h.text("k1"), "array");
    EXPECT_EQ(h.text("k2"), "task");
    EXPECT_EQ(h.text("k3"), "function");
    EXPECT_EQ(h.text("k4"), "signal");
    EXPECT_EQ(h.number("n"), 1);
}

TEST(ScriptVariables, PlainAndArrayNamesDiffer) {
    ScriptHarness h;
    h.exec("set #list 1\nset #list[1] 2\nget_type #k #list");
    EXPECT_EQ(h.text("k"), "number");
}

TEST(ScriptVariables, TablesAsArrays) {
    ScriptHarness h;
    // #ALL& treats the function table as an array: -1 is a reference to its last entry, g here.
    h.load("fun f {\n}\nfun g {\n}\ninit {\n set #first #ALL&[-1]\n set #firstName #first.name\n"
           " set #n #ALL&.count\n set #ALL&[1] 5\n}\n");
    EXPECT_EQ(h.get("first").kind(), KindVariableRef);
    EXPECT_EQ(h.text("firstName"), "g");
    EXPECT_GT(h.number("n"), 100);  // every built-in command is a function too
}

TEST(ScriptVariables, ScenesAndQualifiedNames) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    h.load("init {\n set #visited 1\n}\n", room);
    // room::#name reads or writes another scene's variable, and reading a missing one does not
    // create it; +room is a scene whose members are its variables, and the scene may come from a
    // text variable.
    h.exec("set #v room::#visited\nset #missing room::#nothing_here\nset #s +room\nset #viaScene #s.visited\n"
           "set room::#written 5\nset #other $nowhere:door\nset #through \"room\"\nset #dyn #through::#visited");
    EXPECT_EQ(h.number("v"), 1);
    EXPECT_TRUE(h.get("missing").isEmpty());
    EXPECT_EQ(h.rt.findVariable(room, PrefixVariable, atoms().intern("nothing_here")), nullptr);
    EXPECT_EQ(h.number("viaScene"), 1);
    EXPECT_EQ(h.number("written", room), 5);
    EXPECT_TRUE(h.get("other").isEmpty());
    EXPECT_EQ(h.number("dyn"), 1);
    // The triple colon creates the variable in the scene even though the statement only reads it.
    h.exec("set #created room:::#made_here");
    EXPECT_NE(h.rt.findVariable(room, PrefixVariable, atoms().intern("made_here")), nullptr);
}

TEST(ScriptVariables, ElementOfAnotherScene) {
    ScriptHarness h;
    ScriptObject* other = h.addScene("other");
    h.addElement(other, "door", 3, 4);
    // An element of another scene reads its position through x and prints as the same qualified
    // name.
    h.exec("set #d $other:door\nset #dx #d.x\nset_str #p #d");
    EXPECT_EQ(h.number("dx"), 3);
    EXPECT_EQ(h.text("p"), "$other:door");
}

TEST(ScriptVariables, GlobalPrefixes) {
    ScriptHarness h;
    ScriptObject* room = h.addScene("room");
    // Inside a scene, ## and && still target the game object while a single # stays in the scene.
    h.exec("set ##shared 1\nset &&gf 2\nset #plain 3", room);
    EXPECT_EQ(h.number("shared"), 1);
    EXPECT_EQ(h.number("plain", room), 3);
    EXPECT_NE(h.rt.findVariable(h.game(), PrefixFunction, atoms().intern("gf")), nullptr);
}

TEST(ScriptMembers, KindsAndReadOnlyReports) {
    ScriptHarness h;
    // Functions and signals keep extra members, but name is read-only, so both name writes report
    // an error, as does len on a text; arrays keep any member and unknown ones read empty.
    h.load("fun f {\n}\non !s {\n}\ninit {\n set #fn &f.name\n set &f.extra 5\n set #fx &f.extra\n set #sn !s.name\n"
           " set !s.note 2\n set #sx !s.note\n set &f.name x\n set #list[].name x\n set #t \"abc\"\n set #t.len 1\n"
           " set #l[].other 4\n set #lo #l[].other\n set #missing #l[].nope\n}\n");
    EXPECT_EQ(h.text("fn"), "f");
    EXPECT_EQ(h.number("fx"), 5);
    EXPECT_EQ(h.text("sn"), "s");
    EXPECT_EQ(h.number("sx"), 2);
    EXPECT_EQ(h.errors("invalid property name"), 2);
    EXPECT_EQ(h.errors("invalid property len"), 1);
    EXPECT_EQ(h.number("lo"), 4);
    EXPECT_TRUE(h.get("missing").isEmpty());
}

TEST(ScriptMembers, DynamicMemberNames) {
    ScriptHarness h;
    h.exec("set #which \"size\"\nset #o #obj[]\nset #o.#which 12\nset #read #o.size");
    EXPECT_EQ(h.number("read"), 12);
}

TEST(ScriptBuildConfig, ReadsAndWrites) {
    ScriptHarness h;
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText("BuildScreenW=800\nBuildTitleName=\"Lighthouse\"\n");
    h.rt.buildConfig = &config;
    // #! maps onto the build configuration: a missing key reads empty and is not added by a write,
    // an existing key is updated in the config object, and #!#key takes its name from a variable.
    h.exec("set #w #!BuildScreenW\nset #t #!BuildTitleName\nset #none #!Missing\nset #!BuildScreenW 1024\n"
           "set #!Missing 5\nset #key \"BuildScreenW\"\nset #w2 #!#key");
    EXPECT_EQ(h.number("w"), 800);
    EXPECT_EQ(h.text("t"), "Lighthouse");
    EXPECT_TRUE(h.get("none").isEmpty());
    EXPECT_EQ(h.number("w2"), 1024);
    EXPECT_EQ(config.getInt("BuildScreenW", 0), 1024);
    EXPECT_EQ(config.find("Missing"), nullptr);
}

TEST(ScriptEngineVariables, BoundBeforeOrAfterCompiling) {
    ScriptHarness h;
    Value early = Value::makeNumber(5);
    Value late = Value::makeNumber(7);
    // Bindings made before or after loading both resolve when read runs, and the script's write
    // goes straight into the bound Value.
    h.rt.bindVariable(h.game(), PrefixVariable, atoms().intern("Early"), &early);
    h.load("fun read {\n set #e #Early\n set #l #Late\n set #Late 8\n}\n");
    h.rt.bindVariable(h.game(), PrefixVariable, atoms().intern("Late"), &late);
    h.exec("read");
    EXPECT_EQ(h.number("e"), 5);
    EXPECT_EQ(h.number("l"), 7);
    EXPECT_EQ(late.number, 8);
}

TEST(ScriptEngineVariables, StartValuesAndContext) {
    ScriptHarness h;
    // #+ prints the current scene, here the game, and #@ is empty since no task is running.
    h.exec("set #win #WIN\nset #speed #engine_speed\nset #max #Max_profiles\nset #scene #+\nset #task #@\n"
           "set #gc #GC_ENABLED");
    EXPECT_EQ(h.number("win"), 1);
    EXPECT_EQ(h.number("speed"), 1);
    EXPECT_EQ(h.number("max"), 5);
    EXPECT_EQ(h.text("scene"), "+game");
    EXPECT_TRUE(h.get("task").isEmpty());
    EXPECT_TRUE(h.get("gc").isEmpty());
}

}  // namespace
