// The localization table: reading the language file, lookups, run-time
// changes and the argument substitution of localized texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/assets/config.h"
#include "core/text/localization.h"
#include "core/files/resource.h"
#include "support/test_support.h"

namespace {

using namespace mengine;
using testing_support::LogCapture;

using Entries = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

const char* const kPath = "data/_localization.txt";

// Keys with their texts, in file order.
Entries entriesOf(const LocalizationTable& table) {
    Entries out;
    for (Atom* key : table.keysInFileOrder) {
        Atom* text = table.text(key);
        out.emplace_back(std::string(key->view()), text ? std::string(text->view()) : "<none>");
    }
    return out;
}

// Only "[Localization]" lines are kept, so other log output made during a load cannot break the
// exact, ordered message comparisons.
Lines localizationLines(const LogCapture& log) {
    Lines out;
    for (const std::string& line : log.lines())
        if (line.find("[Localization]") != std::string::npos) out.push_back(line);
    return out;
}

std::string error(const std::string& message) { return "1 [Localization]: " + message + " (" + kPath + ")"; }

std::string textOf(const LocalizationTable& table, const char* key) {
    Atom* text = table.text(atoms().intern(key));
    return text ? std::string(text->view()) : "<none>";
}

// One loader input with its localizationVersion, the entries expected in file order, and the exact
// Localization log lines in order. An empty messages list means the file must load silently.
struct ParseCase {
    const char* label;
    std::string file;
    int version;
    Entries entries;
    Lines messages;
};

TEST(LocalizationParse, FileFormatCases) {
    const ParseCase cases[] = {
        {"two double quotes stand for one", "k\t\"say \"\"hi\"\" now\"\n", 0, {{"k", "say \"hi\" now"}}, {}},
        {"quoted text over three lines, next key's message on line 4",
         "a\t\"one\ntwo\nthree\"\nb c\t\"x\"\n",
         0,
         {{"a", "one\ntwo\nthree"}, {"b c", "x"}},
         {error("invalid text key character on line 4")}},
        {"key without TAB gets the empty text", "lonely\nnext\t\"v\"\n", 0, {{"lonely", ""}, {"next", "v"}}, {}},
        {"blank in key: one message, stored with the blank", "my key\t\"v\"\n", 0, {{"my key", "v"}},
         {error("invalid text key character on line 1")}},
        {"several bad characters: still one message", "a b-c.d\t\"v\"\n", 0, {{"a b-c.d", "v"}},
         {error("invalid text key character on line 1")}},
        {"non-ASCII key character", "caf\xC3\xA9\t\"v\"\n", 0, {{"caf\xC3\xA9", "v"}},
         {error("invalid text key character on line 1")}},
        {"every allowed key character", "a/Z_09:z\t\"v\"\n", 0, {{"a/Z_09:z", "v"}}, {}},
        {"upper case allowed before version 1", "Title\t\"v\"\n", 0, {{"Title", "v"}}, {}},
        {"ART: may hold upper case with version 1", "ART:Title\t\"a\"\nMixed\t\"b\"\nlower\t\"c\"\n", 1,
         {{"ART:Title", "a"}, {"Mixed", "b"}, {"lower", "c"}},
         {error("upper-case letter in localization key on line 2: Mixed")}},
        {"ART: prefix is case-sensitive", "art:Foo\t\"a\"\n", 2, {{"art:Foo", "a"}},
         {error("upper-case letter in localization key on line 1: art:Foo")}},
        {"bad character and upper case both reported", "My key\t\"a\"\n", 1, {{"My key", "a"}},
         {error("invalid text key character on line 1"),
          error("upper-case letter in localization key on line 1: My key")}},
        {"duplicate key keeps the first text", "k\t\"first\"\nother\t\"o\"\nk\t\"second\"\n", 0,
         {{"k", "first"}, {"other", "o"}},
         {error("duplicate localization key on line 3: k")}},
        {"missing quotes: unquoted text to the end of the line", "k\tplain text\nn\t\"v\"\n", 0,
         {{"k", "plain text"}, {"n", "v"}},
         {error("missing quotes on line 1")}},
        {"TAB with nothing after it", "k\t\nn\t\"v\"\n", 0, {{"k", ""}, {"n", "v"}},
         {error("missing quotes on line 1")}},
        {"doubled quotes in an unquoted text", "k\tsay \"\"hi\"\"\n", 0, {{"k", "say \"hi\""}},
         {error("missing quotes on line 1")}},
        {"single quote ends an unquoted text", "k\tab\"cd\nn\t\"v\"\n", 0, {{"k", "ab"}, {"n", "v"}},
         {error("missing quotes on line 1"), error("new localization key inside line 1")}},
        {"text after the closing quote of a one-line text is ignored", "k\t\"abc\" tail\tx\nn\t\"v\"\n", 0,
         {{"k", "abc"}, {"n", "v"}},
         {error("new localization key inside line 1")}},
        {"after a text over lines the rest of the line is the next key", "a\t\"x\ny\"b\t\"z\"\nc\t\"w\"\n", 0,
         {{"a", "x\ny"}, {"b", "z"}, {"c", "w"}},
         {error("new localization key inside line 2")}},
        {"a blank after a text over lines starts a bad key", "a\t\"x\ny\" b\t\"z\"\n", 0,
         {{"a", "x\ny"}, {" b", "z"}},
         {error("new localization key inside line 2"), error("invalid text key character on line 2")}},
        {"';' after a text over lines is not a comment", "a\t\"x\ny\";b\n", 0, {{"a", "x\ny"}, {";b", ""}},
         {error("new localization key inside line 2"), error("invalid text key character on line 2")}},
        {"comments and empty lines count as lines", ";note\n\n;k\t\"x\"\nbad key\t\"y\"\n", 0, {{"bad key", "y"}},
         {error("invalid text key character on line 4")}},
        {"TAB inside a quoted text is kept", "k\t\"a\tb\"\n", 0, {{"k", "a\tb"}}, {}},
        {"last line without line break", "a\t\"x\"\nb\t\"y\"", 0, {{"a", "x"}, {"b", "y"}}, {}},
        {"empty file", "", 0, {}, {}},
        {"only comments", ";a\n;b", 0, {}, {}},
        {"unterminated quote keeps the text to the end of the file", "k\t\"v\"\nb\t\"open\nmore\n", 0,
         {{"k", "v"}, {"b", "open\nmore\n"}},
         {error("unterminated quoted text starting on line 2")}},
        {"quote opened at the very end", "k\t\"", 0, {{"k", ""}},
         {error("unterminated quoted text starting on line 1")}},
        {"empty key is reported and not added", "\t\"x\"\nk\t\"v\"\n", 0, {{"k", "v"}},
         {error("empty localization key on line 1")}},
        {"text over lines ending in a TAB gives an empty key", "a\t\"x\ny\"\tz\n", 0, {{"a", "x\ny"}},
         {error("new localization key inside line 2"), error("missing quotes on line 2"),
          error("empty localization key on line 2")}},
        {"NUL ends the file", std::string("a\t\"x\"\nb\0c\t\"y\"\n", 14), 0, {{"a", "x"}, {"b", ""}},
         {error("NUL byte ends the localization file on line 2")}},
        {"printf directives are plain text", "k\t\"%s %n %d\"\n", 0, {{"k", "%s %n %d"}}, {}},
        {"LF CR is two line breaks", "k\t\"v\"\n\rbad key\n", 0, {{"k", "v"}, {"bad key", ""}},
         {error("invalid text key character on line 3")}},
    };
    // A fresh log capture and table for each case keep the entries and messages of one case out of
    // the next.
    for (const ParseCase& c : cases) {
        LogCapture log;
        LocalizationTable table;
        LocalizationSettings settings;
        // With version 1 or more, upper-case letters in a key are reported unless the key starts
        // with exactly "ART:". With version 0 they pass silently, and in every case the key is
        // stored as written.
        settings.localizationVersion = c.version;
        table.loadFromText(c.file, kPath, settings);
        EXPECT_EQ(entriesOf(table), c.entries) << c.label;
        EXPECT_EQ(localizationLines(log), c.messages) << c.label;
        // Keys that are refused, such as empty or duplicate keys, must be left out of both the map
        // and the order list. Keys that are reported but kept, such as those with bad characters,
        // must be in both.
        EXPECT_EQ(table.size(), table.keysInFileOrder.size()) << c.label;
    }
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes past the inserted text, so replacing "\n" by "\r\n" never finds the "\n"
    // it just wrote. For "a\nb", the match is at 1, the result is "a\r\nb", and the next search
    // starts at 3 and finds nothing.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(LocalizationParse, LineEndingsGiveIdenticalTables) {
    const std::string lf =
        "\xEF\xBB\xBF"  // a mark that loadFromText does not drop: part of the first key
        "first\t\"one\"\n"
        ";comment\n"
        "\n"
        "multi\t\"line one\nline two\n\nline four\"\n"
        "bad key\t\"x\"\n"
        "plain\tno quotes\n"
        "dup\t\"a\"\n"
        "dup\t\"b\"\n"
        "after\t\"q\" junk\n"
        "last\t\"end\"";
    LogCapture lfLog;
    LocalizationTable lfTable;
    lfTable.loadFromText(lf, kPath, {});
    const Entries expected = entriesOf(lfTable);
    const Lines expectedMessages = localizationLines(lfLog);
    // Seven entries: the comment line, the blank line and the second dup add nothing.
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(textOf(lfTable, "multi"), "line one\nline two\n\nline four");
    EXPECT_EQ(expectedMessages,
              (Lines{error("invalid text key character on line 1"), error("invalid text key character on line 8"),
                     error("missing quotes on line 9"), error("duplicate localization key on line 11: dup"),
                     error("new localization key inside line 12")}));

    // CR alone and CR LF must each count as one line break. Since expected holds the LF texts, the
    // breaks inside the quoted multi text must also come out as "\n".
    for (const char* ending : {"\r", "\r\n"}) {
        LogCapture log;
        LocalizationTable table;
        table.loadFromText(replaceAll(lf, "\n", ending), kPath, {});
        // ending[1] is '\n' only for "\r\n" and the terminating NUL for "\r", which picks the
        // failure label.
        EXPECT_EQ(entriesOf(table), expected) << (ending[1] ? "CR LF" : "CR");
        EXPECT_EQ(localizationLines(log), expectedMessages) << (ending[1] ? "CR LF" : "CR");
    }
}

// Keys are stored with at most 1023 bytes, and the cut backs off to a character start. In the last
// case, 1022 bytes plus a two-byte character make 1024. A cut at 1023 would split the character,
// so both its bytes go and 1022 remain.
TEST(LocalizationParse, LongKeyIsCutWithoutSplittingACharacter) {
    struct Case {
        const char* label;
        std::string key;
        std::string stored;
        bool reported;
    };
    const std::string a1023(1023, 'a');
    const std::string a1022(1022, 'a');
    const Case cases[] = {
        {"at the limit", a1023, a1023, false},
        {"one byte over", a1023 + "b", a1023, true},
        {"far over", std::string(5000, 'k'), std::string(1023, 'k'), true},
        {"two-byte character across the limit", a1022 + "\xC3\xA9", a1022, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        LocalizationTable table;
        // Every case uses the same TAB and quoted "v" after the key, so only the key length
        // varies.
        table.loadFromText(c.key + "\t\"v\"\n", kPath, {});
        ASSERT_EQ(table.keysInFileOrder.size(), 1u) << c.label;
        EXPECT_EQ(table.keysInFileOrder[0]->view(), c.stored) << c.label;
        EXPECT_EQ(log.contains("localization key longer than 1023 bytes cut on line 1 (data/_localization.txt)"),
                  c.reported)
            << c.label;
    }
}

TEST(LocalizationParse, FullTableStopsReading) {
    LogCapture log;
    LocalizationTable table;
    table.capacity = 2;
    table.loadFromText("a\t\"1\"\nb\t\"2\"\nc\t\"3\"\nd\t\"4\"\n", kPath, {});
    EXPECT_EQ(entriesOf(table), (Entries{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(localizationLines(log),
              (Lines{error("localization table full at 2 entries; the rest from line 3 is ignored")}));

    // A duplicate of a full table's key is still only a duplicate.
    LogCapture dupLog;
    table.loadFromText("a\t\"1\"\nb\t\"2\"\na\t\"3\"\n", kPath, {});
    EXPECT_EQ(localizationLines(dupLog), (Lines{error("duplicate localization key on line 3: a")}));
}

TEST(LocalizationParse, InputTextIsNotChanged) {
    // The input mixes a doubled quote, a line break inside quotes and a CR LF ending. The caller's
    // string is compared afterwards, so the loader may not rewrite it in place.
    const std::string text = "k\t\"a\"\"b\nc\"\r\nn\t\"v\"";
    std::string copy = text;
    LocalizationTable table;
    table.loadFromText(copy, kPath, {});
    EXPECT_EQ(copy, text);
    // The doubled quote is collapsed to one, and the quoted line break is kept as "\n".
    EXPECT_EQ(textOf(table, "k"), "a\"b\nc");
}

TEST(LocalizationTable, LookupsOverManyKeys) {
    std::string file;
    // 300 generated keys key_0 to key_299 check that the order list and every lookup stay correct
    // at a larger table size.
    for (int i = 0; i < 300; ++i) file += "key_" + std::to_string(i) + "\t\"text " + std::to_string(i) + "\"\n";
    LocalizationTable table;
    table.loadFromText(file, kPath, {});
    ASSERT_EQ(table.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(table.keysInFileOrder[i]->view(), "key_" + std::to_string(i));
        EXPECT_EQ(textOf(table, ("key_" + std::to_string(i)).c_str()), "text " + std::to_string(i));
    }
    // A null key is a plain miss that returns nullptr.
    EXPECT_EQ(table.text(nullptr), nullptr);
    // key_300 exists as an atom after intern but was never loaded, so a real Atom can still miss.
    EXPECT_EQ(table.text(atoms().intern("key_300")), nullptr);
    EXPECT_FALSE(table.has(atoms().intern("absent")));
    EXPECT_TRUE(table.has(atoms().intern("key_0")));
}

TEST(LocalizationTable, SetText) {
    LocalizationTable table;
    table.loadFromText("a\t\"1\"\nb\t\"2\"\n", kPath, {});
    LogCapture log;

    // setText returns false when it only replaces the text of an existing key, and true only when
    // it adds a key.
    EXPECT_FALSE(table.setText(atoms().intern("a"), atoms().intern("changed")));
    EXPECT_EQ(textOf(table, "a"), "changed");

    // New keys are appended to keysInFileOrder after the loaded ones, so new_0 sits at index 2.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(table.setText(atoms().intern("new_" + std::to_string(i)), atoms().intern(std::to_string(i))));
    EXPECT_FALSE(table.setText(atoms().intern("new_7"), nullptr));
    EXPECT_EQ(textOf(table, "new_7"), "");
    // 2 loaded keys plus 50 added keys make 52.
    ASSERT_EQ(table.keysInFileOrder.size(), 52u);
    EXPECT_EQ(table.keysInFileOrder[0]->view(), "a");
    EXPECT_EQ(table.keysInFileOrder[2]->view(), "new_0");
    EXPECT_EQ(table.keysInFileOrder[51]->view(), "new_49");
    for (int i = 0; i < 50; ++i) {
        if (i == 7) continue;
        EXPECT_EQ(textOf(table, ("new_" + std::to_string(i)).c_str()), std::to_string(i));
    }
    EXPECT_EQ(textOf(table, "b"), "2");
    // Run-time changes that are accepted write no Localization messages.
    EXPECT_TRUE(localizationLines(log).empty());

    // Loading again starts from nothing.
    table.loadFromText("z\t\"26\"\n", kPath, {});
    EXPECT_EQ(entriesOf(table), (Entries{{"z", "26"}}));
    // Key "a", changed by setText earlier, is gone after the reload.
    EXPECT_EQ(textOf(table, "a"), "<none>");
}

TEST(LocalizationTable, SetTextRefusals) {
    LocalizationTable table;
    // A capacity of 1 makes the table full as soon as the file's only key is loaded.
    table.capacity = 1;
    table.loadFromText("a\t\"1\"\n", kPath, {});
    LogCapture log;
    // A null key and the empty atom are both refused with the same message, which gives the two
    // identical lines below.
    EXPECT_FALSE(table.setText(nullptr, atoms().intern("x")));
    EXPECT_FALSE(table.setText(atoms().empty(), atoms().intern("x")));
    // A 1024-byte key is refused with "not set", unlike the loader, which cuts long keys to 1023
    // bytes.
    EXPECT_FALSE(table.setText(atoms().intern(std::string(1024, 'k')), atoms().intern("x")));
    // The new key "b" does not fit in the full table and is named in the message.
    EXPECT_FALSE(table.setText(atoms().intern("b"), atoms().intern("x")));
    // A full table still takes new texts for its keys.
    EXPECT_FALSE(table.setText(atoms().intern("a"), atoms().intern("2")));
    EXPECT_EQ(entriesOf(table), (Entries{{"a", "2"}}));
    EXPECT_EQ(localizationLines(log),
              (Lines{"1 [Localization]: localized text set without a key",
                     "1 [Localization]: localized text set without a key",
                     "1 [Localization]: localization key longer than 1023 bytes not set",
                     "1 [Localization]: localization table full at 1 entries; key not added: b"}));
}

TEST(LocalizationTable, MarksKeysAndTextsForTheCollector) {
    LocalizationTable table;
    table.loadFromText("mark_key_a\t\"mark text a\"\n", kPath, {});
    table.setText(atoms().intern("mark_key_b"), atoms().intern("mark text b"));
    AtomTable& all = atoms();
    // The generation is raised so that marked atoms can be told apart from ones already at the old
    // value. Every key and text, whether loaded or set, must reach it.
    const int32_t before = all.currentGeneration();
    all.setCurrentGeneration(before + 1);
    table.markAtoms(all);
    ASSERT_EQ(table.size(), 2u);
    for (const LocalizationEntry& entry : table.entries) {
        EXPECT_GE(entry.key->generation, before + 1);
        EXPECT_GE(entry.text->generation, before + 1);
    }
    // No sweep follows here, so the shared table's cycle is left as it was.
    all.setCurrentGeneration(before);
}

class LocalizationLoad : public ::testing::Test {
protected:
    // Unmounting after each test keeps the archives mounted here out of other tests.
    void TearDown() override { resources().unmountAll(); }
};

TEST_F(LocalizationLoad, MissingFileLeavesTheTableEmpty) {
    LocalizationTable table;
    table.loadFromText("stale\t\"old\"\n", kPath, {});
    LogCapture log;
    // The missing file clears the stale entry and logs one message with its own prefix and the
    // resolved path.
    table.load(localizationPath("_xx"), {});
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.keysInFileOrder.empty());
    EXPECT_EQ(textOf(table, "stale"), "<none>");
    EXPECT_EQ(localizationLines(log),
              (Lines{"3 [Localization]: localization table not found (data/_localization_xx.txt)"}));
}

TEST_F(LocalizationLoad, ReadsTheLanguageFileThroughTheArchives) {
    resources().mountArchive(makeMemoryArchive({
        {"data/_localization.txt", "\xEF\xBB\xBF" "greeting\t\"Hello\"\n"},
        {"data/_localization_de.txt", "\xEF\xBB\xBF" "greeting\t\"Hallo\"\nbad key\t\"x\"\n"},
    }));
    // localizationPath puts the suffix before ".txt": "" gives the base file, and "_de" gives
    // data/_localization_de.txt.
    EXPECT_EQ(localizationPath(""), "data/_localization.txt");
    EXPECT_EQ(localizationPath("_de"), "data/_localization_de.txt");

    LogCapture log;
    LocalizationTable table;
    table.load(localizationPath(""), {});
    // The UTF-8 mark is dropped, so the first key is clean.
    EXPECT_EQ(entriesOf(table), (Entries{{"greeting", "Hello"}}));
    EXPECT_TRUE(localizationLines(log).empty());

    // The second load replaces the first load's entries. sourcePath and the message path name the
    // file actually loaded, not kPath.
    table.load(localizationPath("_de"), {});
    EXPECT_EQ(entriesOf(table), (Entries{{"greeting", "Hallo"}, {"bad key", "x"}}));
    EXPECT_EQ(table.sourcePath, "data/_localization_de.txt");
    EXPECT_EQ(localizationLines(log),
              (Lines{"1 [Localization]: invalid text key character on line 2 (data/_localization_de.txt)"}));
}

TEST(LocalizationConfig, BuildKeys) {
    struct Case {
        const char* label;
        const char* cfg;
        std::string replaceChar;
        int version;
    };
    // The replacement character is the first whole UTF-8 character of the value, with surrounding
    // quotes removed. It is "%" when the value is absent or empty, and a broken sequence yields
    // its lead byte alone. The version falls back to 0 when the value is absent or not a number.
    const Case cases[] = {
        {"absent", "", "%", 0},
        {"plain character", "BuildLocalizationReplaceChar=#\nBuildLocalizationVersion=1\n", "#", 1},
        {"quoted character", "BuildLocalizationReplaceChar=\"#\"\n", "#", 0},
        {"empty", "BuildLocalizationReplaceChar=\n", "%", 0},
        {"empty quotes", "BuildLocalizationReplaceChar=\"\"\n", "%", 0},
        {"first character only", "BuildLocalizationReplaceChar=$x\nBuildLocalizationVersion=2\n", "$", 2},
        {"digit", "BuildLocalizationReplaceChar=7\n", "7", 0},
        {"whole UTF-8 character", "BuildLocalizationReplaceChar=\xC2\xA7x\n", "\xC2\xA7", 0},
        {"broken UTF-8 gives one byte", "BuildLocalizationReplaceChar=\xC2x\n", "\xC2", 0},
        {"version not a number", "BuildLocalizationVersion=new\n", "%", 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh configuration, so keys from one case cannot carry into the next.
        MConfigurationAsset config("data/game.cfg");
        config.loadFromText(c.cfg);
        EXPECT_EQ(localizationReplaceChar(config), c.replaceChar) << c.label;
        EXPECT_EQ(localizationSettings(config).localizationVersion, c.version) << c.label;
    }
}

TEST(LocalizationFormat, Substitution) {
    struct Case {
        const char* label;
        std::string text;
        std::string replaceChar;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Each occurrence of the replacement character takes the next argument in order. Occurrences
    // past the last argument are dropped, and arguments are inserted without further expansion.
    // For "Found # of #!" with {"3"}, the first # becomes "3" and the second # has no argument
    // left, which gives "Found 3 of !".
    const Case cases[] = {
        {"two '#' and one argument", "Found # of #!", "#", {"3"}, "Found 3 of !"},
        {"no replacement character: unchanged", "Plain text", "%", {"x"}, "Plain text"},
        {"arguments in order", "%/%/%", "%", {"a", "b", "c"}, "a/b/c"},
        {"extra arguments ignored", "only %", "%", {"one", "two"}, "only one"},
        {"no arguments: characters dropped", "%a%b%", "%", {}, "ab"},
        {"printf directives are not formats", "100%s %n %d", "%", {}, "100s n d"},
        {"arguments are not expanded again", "<%>", "%", {"%s%%"}, "<%s%%>"},
        {"empty argument", "[%]", "%", {""}, "[]"},
        {"replacement character at both ends", "#mid#", "#", {"L", "R"}, "LmidR"},
        {"UTF-8 replacement character", "a\xC2\xA7" "b\xC2\xA7", "\xC2\xA7", {"1", "2"}, "a1b2"},
        {"empty replacement replaces nothing", "a%b", "", {"x"}, "a%b"},
        {"empty text", "", "%", {"x"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatLocalText(c.text, c.replaceChar, c.arguments), c.expected) << c.label;
}

TEST(LocalizationFormat, ResultIsCutAtACharacter) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::string x2047(2047, 'x');
    const std::string euro = "\xE2\x82\xAC";
    const std::string grin = "\xF0\x9F\x98\x80";
    // The formatted result keeps at most 2047 bytes, and it never ends inside a character. For
    // 2045 x plus a three-byte character (2048 bytes), the character would cross the limit, so it
    // is dropped whole and 2045 bytes remain. Stray continuation bytes after 2047 ASCII bytes do
    // not move the cut. A lead byte at the limit followed by non-continuation bytes is kept.
    const Case cases[] = {
        {"exactly at the limit", x2047, {}, x2047},
        {"long text", std::string(3000, 'x'), {}, x2047},
        {"long argument", "ab%", {std::string(5000, 'y')}, "ab" + std::string(2045, 'y')},
        {"two-byte character across the cut", std::string(2046, 'x') + "\xC3\xA9", {}, std::string(2046, 'x')},
        {"two-byte character ending at the cut", std::string(2045, 'x') + "\xC3\xA9" + "z", {},
         std::string(2045, 'x') + "\xC3\xA9"},
        {"three-byte character across the cut", std::string(2045, 'x') + euro, {}, std::string(2045, 'x')},
        {"four-byte character across the cut", std::string(2044, 'x') + grin, {}, std::string(2044, 'x')},
        {"four-byte character from an argument", std::string(2045, 'x') + "%", {grin + "tail"},
         std::string(2045, 'x')},
        {"four-byte character ending at the cut", std::string(2043, 'x') + grin + "z", {},
         std::string(2043, 'x') + grin},
        {"stray continuation bytes do not move the cut", x2047 + "\x80\x80\x80", {}, x2047},
        {"broken sequence at the cut", std::string(2046, 'x') + "\xE2" + "ab", {}, std::string(2046, 'x') + "\xE2"},
    };
    for (const Case& c : cases) {
        std::string result = formatLocalText(c.text, "%", c.arguments);
        // The byte limit is checked in every case, apart from the exact expected text.
        EXPECT_LE(result.size(), kLocalizationMaxFormattedBytes) << c.label;
        EXPECT_EQ(result, c.expected) << c.label;
    }
}

}  // namespace
