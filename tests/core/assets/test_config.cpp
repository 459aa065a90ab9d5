/*
 * Checks the configuration asset and its helpers with GoogleTest. It covers how value text becomes
 * a number or text, the rules for lines and keys, lookups and getters with fallbacks, list items,
 * overrides, and loading through a resource chain. It also covers the single-key reader and writer
 * on real files and the build-settings reader with its defaults. Most tests build an
 * MConfigurationAsset from literal text or a memory archive and compare what it reports with
 * tables of expected results. File tests run inside a TempDir and restore any permissions they
 * change before reading back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/assets/build_settings.h"
#include "core/assets/config.h"
#include "core/files/resource.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// Flattened copy of one entry so whole files can be compared with EXPECT_EQ. The defaulted ==
// compares all five fields, so number must stay 0.0 for text entries and text must stay empty for
// number entries.
struct EntryView {
    std::string key;
    uint32_t kind;
    double number;
    std::string text;
    std::string raw;
    bool operator==(const EntryView&) const = default;
};

// Prints an EntryView when an expectation fails. Keys, texts and raw go through PrintToString, so
// tabs, quotes and empty strings show up escaped in the message.
std::ostream& operator<<(std::ostream& out, const EntryView& e) {
    return out << "{" << ::testing::PrintToString(e.key) << " kind " << e.kind << " " << e.number << " "
               << ::testing::PrintToString(e.text) << " raw " << ::testing::PrintToString(e.raw) << "}";
}

// Walks entries in file order and fills number only for number values and text only for text
// values, matching the zero and empty placeholders in the expected tables. raw carries the value
// text exactly as stored by the asset.
std::vector<EntryView> entriesOf(const MConfigurationAsset& config) {
    std::vector<EntryView> out;
    for (const ConfigEntry* e : config.entriesInFileOrder()) {
        EntryView v{std::string(e->key->view()), e->value.kind(), 0.0, {}, e->raw};
        if (e->value.isNumber()) v.number = e->value.number;
        if (e->value.isText()) v.text = std::string(e->value.atom->view());
        out.push_back(v);
    }
    return out;
}

// Appends end after every line, the last one included. A later test cuts the final end off again
// to check an unterminated last line.
std::string withLineEnd(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// An effective user id of 0 is not bound by mode bits, so the permission test skips itself in that
// case.
bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace

TEST(ConfigValue, ParsesEachKindOfValueText) {
    // The table shows the rule. A number needs a leading digit, or '-' then a digit, and reading
    // stops at the first character that cannot continue it: "12abc" gives 12, "1e5" gives 1 and
    // "1.5.6" gives 1.5. "0.1" is compared with 0.1f widened, so numbers carry single precision. A
    // leading '"' is dropped, and so is a final one; inner quotes and backslashes stay.
    const struct {
        const char* value;  // text after "k="
        uint32_t kind;
        double number;
        const char* text;
    } cases[] = {
        {"5", ValueNumber, 5.0, ""},
        {"-3.25", ValueNumber, -3.25, ""},
        {"007", ValueNumber, 7.0, ""},
        {"0.1", ValueNumber, static_cast<double>(0.1f), ""},
        {"12abc", ValueNumber, 12.0, ""},
        {"1e5", ValueNumber, 1.0, ""},
        {"1.5.6", ValueNumber, 1.5, ""},
        {"-x", ValueText, 0, "-x"},
        {"-.5", ValueText, 0, "-.5"},
        {".5", ValueText, 0, ".5"},
        {"+5", ValueText, 0, "+5"},
        {"", ValueText, 0, ""},
        {" 5", ValueText, 0, " 5"},
        {"abc", ValueText, 0, "abc"},
        {"a=b", ValueText, 0, "a=b"},
        {"\"hello world\"", ValueText, 0, "hello world"},
        {"\"open", ValueText, 0, "open"},
        {"\"", ValueText, 0, ""},
        {"\"\"", ValueText, 0, ""},
        {"\"a\"b\"", ValueText, 0, "a\"b"},
        {"\"5\"", ValueText, 0, "5"},
        {"\"a\\n\"", ValueText, 0, "a\\n"},
        {"x\"", ValueText, 0, "x\""},
    };
    for (const auto& c : cases) {
        MConfigurationAsset config("test.cfg");
        config.loadFromText(std::string("k=") + c.value + "\n");
        const ConfigEntry* e = config.find("k");
        ASSERT_NE(e, nullptr) << c.value;
        EXPECT_EQ(e->raw, c.value);
        ASSERT_EQ(e->value.kind(), c.kind) << c.value;
        if (c.kind == ValueNumber) {
            EXPECT_EQ(e->value.number, c.number) << c.value;
        } else {
            EXPECT_EQ(e->value.atom->view(), c.text) << c.value;
        }

        // The free function gives the same result.
        Value direct = parseConfigValue(c.value);
        EXPECT_EQ(direct.kind(), c.kind) << c.value;
        if (c.kind == ValueText) {
            // Text values compare by atom pointer. parseConfigValue on the same text must give
            // back the very same interned atom the loaded entry holds.
            EXPECT_EQ(direct.atom, e->value.atom) << c.value;
        }
    }
}

// Keys and values are not trimmed. A line is a comment only when ';' is its very first character,
// so a space before ';' makes an ordinary key.
TEST(ConfigFile, KeysCommentsAndLinesWithoutEquals) {
    MConfigurationAsset config("test.cfg");
    config.loadFromText(
        "; a comment=1\n"
        " ; not a comment=2\n"
        "\n"
        "spaced = 3\n"
        "no equals sign here\n"
        "empty=\n"
        "tab\tkey=4\n");
    // "spaced " keeps its trailing space, and its value " 3" is text because of the leading space.
    // A line without '=' becomes an entry with an empty key and the whole line as text. The
    // comment line and the blank line give no entry, so 7 lines yield 5 entries.
    const std::vector<EntryView> expected = {
        {" ; not a comment", ValueNumber, 2, "", "2"},
        {"spaced ", ValueText, 0, " 3", " 3"},
        {"", ValueText, 0, "no equals sign here", "no equals sign here"},
        {"empty", ValueText, 0, "", ""},
        {"tab\tkey", ValueNumber, 4, "", "4"},
    };
    EXPECT_EQ(entriesOf(config), expected);
    EXPECT_EQ(config.find("; a comment"), nullptr);
    // The key exists with empty text, so getText returns the shared empty atom rather than the
    // null fallback.
    EXPECT_EQ(config.getText("empty", nullptr), atoms().empty());
    EXPECT_EQ(config.size(), 5u);
}

TEST(ConfigFile, EveryLineEndGivesTheSameEntries) {
    const std::vector<std::string> lines = {
        "BuildScreenW=1024", "title=\"My Game\"", "; comment", "", "ratio=-0.5", "list=a,b,c", "last=x",
    };
    MConfigurationAsset lf("lf.cfg");
    lf.loadFromText(withLineEnd(lines, "\n"));
    const std::vector<EntryView> reference = entriesOf(lf);
    // Seven lines minus one comment and one blank line leave 5 entries.
    ASSERT_EQ(reference.size(), 5u);

    // Each of these endings, the reversed "\n\r" included, must give exactly the LF entries. No
    // ending may leave a stray '\r' in a value or add an entry.
    for (const std::string end : {"\r\n", "\r", "\n\r"}) {
        MConfigurationAsset other("other.cfg");
        other.loadFromText(withLineEnd(lines, end));
        EXPECT_EQ(entriesOf(other), reference) << ::testing::PrintToString(end);
        // Without a final line end the last line still counts.
        std::string text = withLineEnd(lines, end);
        // Removes only the last line end, leaving "last=x" unterminated.
        text.resize(text.size() - end.size());
        other.loadFromText(text);
        EXPECT_EQ(entriesOf(other), reference) << ::testing::PrintToString(end);
    }
}

// Within one load the first copy of a key is kept. An override replaces values, a later override
// line beats an earlier one, and new keys are appended after the existing ones in file order.
TEST(ConfigFile, FirstKeyWinsAndOverrideWins) {
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText("a=1\nb=first\na=2\nb=second\n");
    EXPECT_EQ(config.getInt("a", 0), 1);
    EXPECT_EQ(config.getString("b", ""), "first");

    config.applyOverrideText("a=3\nc=new\nc=newer\nb=\n");
    EXPECT_EQ(config.getInt("a", 0), 3);
    EXPECT_EQ(config.find("a")->raw, "3");
    EXPECT_EQ(config.getString("c", ""), "newer");
    // "b=" in the override sets b to empty text rather than removing it, so the fallback is not
    // returned.
    EXPECT_EQ(config.getString("b", "fallback"), "");

    std::vector<std::string> order;
    for (const ConfigEntry* e : config.entriesInFileOrder()) order.emplace_back(e->key->view());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

    // Loading again starts from scratch.
    config.loadFromText("z=1\n");
    EXPECT_EQ(config.size(), 1u);
    // The old key "a" is gone after the reload, not merely shadowed.
    EXPECT_EQ(config.find("a"), nullptr);
}

// getInt rounds halves away from zero (2.5 to 3, -0.5 to -1) and clamps to the int32 range.
// getBool is true exactly when that rounded value is nonzero, so 0.4 and -0.4 read false. Each
// case passes the fallback opposite to the expected answer, so a silent fallback would fail.
TEST(ConfigFile, IntegerAndBooleanRounding) {
    const struct {
        const char* value;
        int32_t asInt;
        bool asBool;
    } cases[] = {
        {"0", 0, false},
        {"0.4", 0, false},
        {"0.5", 1, true},
        {"-0.4", 0, false},
        {"-0.5", -1, true},
        {"2.5", 3, true},
        {"-2.5", -3, true},
        {"7", 7, true},
        {"16777217", 16777216, true},  // digits are summed in single precision
        {"99999999999", INT32_MAX, true},
        {"-99999999999", INT32_MIN, true},
        {"999999999999999999999999999999999999999999999999999", INT32_MAX, true},
    };
    for (const auto& c : cases) {
        MConfigurationAsset config("test.cfg");
        // No line end follows the value, so the single line must count without one.
        config.loadFromText(std::string("v=") + c.value);
        EXPECT_EQ(config.getInt("v", 42), c.asInt) << c.value;
        EXPECT_EQ(config.getBool("v", !c.asBool), c.asBool) << c.value;
    }
}

// Number getters fall back on text values and on missing keys. getBool returns whichever fallback
// it is given for the text "yes". Text getters answer for number entries too.
TEST(ConfigFile, GettersFallBackOnMissingKeysAndWrongKinds) {
    MConfigurationAsset config("test.cfg");
    config.loadFromText("word=yes\nnumber=2.75\nversion=1.0.3\nnegative=-3\n");
    Atom* fallback = atoms().intern("fallback");

    EXPECT_EQ(config.getInt("word", 9), 9);
    EXPECT_EQ(config.getInt("missing", 9), 9);
    EXPECT_DOUBLE_EQ(config.getFloat("word", 1.5), 1.5);
    EXPECT_DOUBLE_EQ(config.getFloat("missing", 1.5), 1.5);
    EXPECT_DOUBLE_EQ(config.getFloat("number", 0), 2.75);
    EXPECT_TRUE(config.getBool("word", true));
    EXPECT_FALSE(config.getBool("word", false));

    EXPECT_EQ(config.getText("word", fallback)->view(), "yes");
    EXPECT_EQ(config.getText("missing", fallback), fallback);
    // A text setting that reads as a number is still its text.
    EXPECT_EQ(config.getText("version", fallback)->view(), "1.0.3");
    EXPECT_EQ(config.getString("number", "x"), "2.75");
    EXPECT_EQ(config.getString("negative", "x"), "-3");
    EXPECT_EQ(config.getString("missing", "x"), "x");

    // Lookups by atom and by text agree.
    EXPECT_EQ(config.find(atoms().intern("word")), config.find("word"));
    // The atom overload rounds the same way: 2.75 becomes 3.
    EXPECT_EQ(config.getInt(atoms().intern("number"), 0), 3);
    // A null atom key yields no entry.
    EXPECT_EQ(config.find(static_cast<const Atom*>(nullptr)), nullptr);
}

// A lookup by a string that was never interned must not add it to the atom table. The last check
// shows atoms() still does not know the name.
TEST(ConfigFile, TextLookupDoesNotCreateNames) {
    MConfigurationAsset config("test.cfg");
    config.loadFromText("a=1\n");
    const std::string name = "never interned name 8c41e7";
    EXPECT_EQ(config.find(name), nullptr);
    EXPECT_EQ(config.getInt(name, 5), 5);
    EXPECT_EQ(atoms().find(name), nullptr);
}

// Items are numbered from 1 and split at every comma. Empty items between commas and spaces around
// items are kept. Index 0, a negative index or one past the end gives the fallback, and so does a
// missing key.
TEST(ConfigFile, ListItems) {
    MConfigurationAsset config("test.cfg");
    // "3gp,ogg" parses as the number 3 under the value rules, yet its list items still come from
    // its text.
    config.loadFromText("list=a,b,,c\nspaced= x, y\nnumber=3gp,ogg\nsingle=only\nempty=\n");
    Atom* fallback = atoms().intern("fallback");
    const struct {
        const char* key;
        int index;
        const char* item;  // nullptr: the fallback
    } cases[] = {
        {"list", 1, "a"},   {"list", 2, "b"},     {"list", 3, ""},       {"list", 4, "c"},
        {"list", 5, nullptr}, {"list", 0, nullptr}, {"list", -1, nullptr}, {"spaced", 1, " x"},
        {"spaced", 2, " y"}, {"number", 1, "3gp"}, {"number", 2, "ogg"}, {"single", 1, "only"},
        {"single", 2, nullptr}, {"empty", 1, ""},  {"missing", 1, nullptr},
    };
    for (const auto& c : cases) {
        Atom* item = config.getListItem(c.key, c.index, fallback);
        if (c.item) {
            EXPECT_EQ(item->view(), c.item) << c.key << " " << c.index;
        } else {
            EXPECT_EQ(item, fallback) << c.key << " " << c.index;
        }
    }
}

// An item over the limit is cut to 1023 characters, and a log line names the asset path. The
// following item is still found as item 3, so the cut does not shift positions.
TEST(ConfigFile, OverlongListItemIsCutAndReported) {
    MConfigurationAsset config("long.cfg");
    const std::string longItem(2000, 'z');
    config.loadFromText("list=short," + longItem + ",end\n");
    // Capture starts after loading, so the expected report must come from getListItem.
    LogCapture log;
    Atom* item = config.getListItem("list", 2, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->view(), std::string(1023, 'z'));
    EXPECT_TRUE(log.contains("long.cfg")) << log.all();
    EXPECT_EQ(config.getListItem("list", 3, nullptr)->view(), "end");
}

TEST(ConfigFile, ManyKeysAreAllFound) {
    std::string text;
    for (int i = 0; i < 1234; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    MConfigurationAsset config("many.cfg");
    config.loadFromText(text);
    ASSERT_EQ(config.size(), 1234u);
    for (int i = 0; i < 1234; ++i) ASSERT_EQ(config.getInt("key" + std::to_string(i), -1), i);
    for (int i = 0; i < 1234; ++i)
        ASSERT_EQ(config.entriesInFileOrder()[i]->key->view(), "key" + std::to_string(i));

    std::string more;
    for (int i = 1000; i < 1500; ++i) more += "key" + std::to_string(i) + "=" + std::to_string(-i) + "\n";
    // The override covers keys 1000 to 1499. It rewrites the 234 existing keys 1000 to 1233 with
    // negated values and adds 266 new ones, giving 1500.
    config.applyOverrideText(more);
    ASSERT_EQ(config.size(), 1500u);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(config.getInt("key" + std::to_string(i), 0), i < 1000 ? i : -i);
}

TEST(ConfigFile, LoadsThroughTheResourceChain) {
    ResourceChain chain;
    chain.mountArchive(makeMemoryArchive({
        {"data/game.cfg", "\xEF\xBB\xBF" "BuildScreenW=800\r\nBuildScreenW=900\r\nname=\"base\"\r\n"},
        {"data_override/game.cfg", "name=over\nextra=1\n"},
    }));
    // The base file uses CRLF and repeats BuildScreenW; the override file uses LF. The first copy,
    // 800, must survive, while the override replaces name and adds extra.
    MConfigurationAsset config("data/game.cfg", &chain);
    LogCapture log;
    EXPECT_TRUE(config.load());
    config.applyOverride("data_override/game.cfg");
    EXPECT_EQ(config.getInt("BuildScreenW", 0), 800);  // no byte-order mark in the key
    EXPECT_EQ(config.getString("name", ""), "over");
    EXPECT_EQ(config.getInt("extra", 0), 1);

    // unload drops every entry, so getters fall back afterwards.
    config.unload();
    EXPECT_EQ(config.size(), 0u);
    EXPECT_EQ(config.getInt("BuildScreenW", 5), 5);

    MConfigurationAsset missing("data/none.cfg", &chain);
    // A missing base file makes load return false. Applying a missing override adds nothing, yet
    // the asset still reports its kind and path.
    EXPECT_FALSE(missing.load());
    missing.applyOverride("data_override/none.cfg");
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.getInt("BuildScreenW", 640), 640);
    EXPECT_EQ(missing.kind(), AssetConfiguration);
    EXPECT_EQ(missing.path(), "data/none.cfg");
}

// The reader returns the text after the first '=' of the last line whose key matches exactly and
// case-sensitively, quotes included, cut to the given length. "language=xx", "Language " without
// '=', and ";Language=yy" do not match. An empty path or key gives "".
TEST(SingleKeyRead, LastLineWinsAndRawTextIsKept) {
    ResourceChain chain;
    chain.mountArchive(makeMemoryArchive({
        {"data/language.txt", "Language=de\r\nOther=1\r\nLanguage=\"fr\"\r\n"},
        {"data/cr.txt", "Title=One\rTitle=Two=Three\r"},
        {"data/case.txt", "language=xx\nLanguage \n;Language=yy\n"},
        {"data/utf8.txt", "Title=\xc3\xa9\xc3\xa9\xc3\xa9\n"},
    }));
    EXPECT_EQ(readSingleKey("data/language.txt", "Language", 15, &chain), "\"fr\"");
    EXPECT_EQ(readSingleKey("data/language.txt", "Other", 15, &chain), "1");
    EXPECT_EQ(readSingleKey("data/cr.txt", "Title", 255, &chain), "Two=Three");
    EXPECT_EQ(readSingleKey("data/cr.txt", "Title", 3, &chain), "Two");
    EXPECT_EQ(readSingleKey("data/case.txt", "Language", 15, &chain), "");
    EXPECT_EQ(readSingleKey("data/missing.txt", "Language", 15, &chain), "");
    EXPECT_EQ(readSingleKey("", "Language", 15, &chain), "");
    EXPECT_EQ(readSingleKey("data/language.txt", "", 15, &chain), "");
    // A cut never splits a character.
    EXPECT_EQ(readSingleKey("data/utf8.txt", "Title", 5, &chain), "\xc3\xa9\xc3\xa9");
    // With a limit of 6 the whole 6-byte value fits.
    EXPECT_EQ(readSingleKey("data/utf8.txt", "Title", 6, &chain), "\xc3\xa9\xc3\xa9\xc3\xa9");
}

// Each case starts from a removed file or from given content, and checks the exact bytes after one
// write. Output uses CRLF and drops blank lines. A matching line is replaced in place, every
// matching line is replaced or, for an empty value, removed, and a missing key is appended.
// "Language =fr" and "LanguageX" do not match.
TEST(SingleKeyWrite, RewritesTheFileLineByLine) {
    TempDir dir;
    // The folders on this path do not exist before the first case, so the writer must create them.
    const std::string path = dir / "deep/er/keys.txt";
    const struct {
        const char* before;  // nullptr: no file yet
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {nullptr, "Language", "de", "Language=de\r\n"},
        {nullptr, "Language", "", ""},
        {"a=1\nLanguage=fr\nb=2", "Language", "de", "a=1\r\nLanguage=de\r\nb=2\r\n"},
        {"a=1\r\n\r\nb=2\r\n", "c", "3", "a=1\r\nb=2\r\nc=3\r\n"},
        {"a=1\rLanguage=fr\rLanguage=it\r", "Language", "", "a=1\r\n"},
        {"Language=fr\nx\nLanguage=it\n", "Language", "es", "Language=es\r\nx\r\nLanguage=es\r\n"},
        {"Language =fr\nLanguageX=1\n", "Language", "pl", "Language =fr\r\nLanguageX=1\r\nLanguage=pl\r\n"},
    };
    for (const auto& c : cases) {
        ::unlink(path.c_str());
        if (c.before) testing_support::writeFile(path, c.before);
        ASSERT_TRUE(writeSingleKey(path, c.key, c.value)) << c.key << "=" << c.value;
        EXPECT_EQ(testing_support::readFile(path), c.after) << (c.before ? c.before : "(no file)");
        // The temporary file used for the rewrite must be gone after a successful write.
        EXPECT_FALSE(testing_support::fileExists(path + ".tmp"));
    }
}

// Files written here are read back through the chain's game folder. Rewriting Title replaces it,
// and an empty value removes Language, so the reader then returns "".
TEST(SingleKeyWrite, RoundTripsThroughTheSingleKeyReader) {
    TempDir dir;
    ResourceChain chain;
    chain.setGameFolder(dir.path());
    const std::string path = dir / "data/settings.txt";
    ASSERT_TRUE(writeSingleKey(path, "Title", "A game: with = signs"));
    ASSERT_TRUE(writeSingleKey(path, "Language", "fr"));
    ASSERT_TRUE(writeSingleKey(path, "Title", "Second title"));
    EXPECT_EQ(readSingleKey("data/settings.txt", "Title", 255, &chain), "Second title");
    EXPECT_EQ(readSingleKey("data/settings.txt", "Language", 15, &chain), "fr");
    ASSERT_TRUE(writeSingleKey(path, "Language", ""));
    EXPECT_EQ(readSingleKey("data/settings.txt", "Language", 15, &chain), "");
}

// Refused inputs: CR, LF or NUL in the key or value, an empty key, and a key containing '='. Each
// gives false, exactly one log line matching "1 [File]", and an unchanged file.
TEST(SingleKeyWrite, RefusesLineBreaksAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "keys.txt";
    testing_support::writeFile(path, "a=1\r\n");
    const struct {
        std::string key;
        std::string value;
    } refused[] = {
        {"a", "x\ny"}, {"a", "x\ry"}, {"a\n", "1"}, {"a\rb", "1"}, {"", "1"}, {"a=b", "1"},
        {"a", std::string("x\0y", 3)},
    };
    for (const auto& c : refused) {
        LogCapture log;
        EXPECT_FALSE(writeSingleKey(path, c.key, c.value)) << ::testing::PrintToString(c.key);
        EXPECT_EQ(log.count("1 [File]"), 1) << log.all();
        EXPECT_EQ(testing_support::readFile(path), "a=1\r\n");
    }
}

// Covers three file-system failures: a folder at the target, a file where a folder is needed, and
// a folder holding the ".tmp" name. Each returns false, logs at least one "[File]" line and leaves
// existing data untouched.
TEST(SingleKeyWrite, FailuresLeaveTheOldFileAndAreReported) {
    TempDir dir;
    {
        // The target is a folder.
        const std::string target = dir / "folder.txt";
        ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        testing_support::writeFile(target + "/inside", "kept");
        LogCapture log;
        EXPECT_FALSE(writeSingleKey(target, "a", "1"));
        EXPECT_GE(log.count("[File]"), 1);
        EXPECT_EQ(testing_support::readFile(target + "/inside"), "kept");
    }
    {
        // A file stands where a folder of the path should be.
        testing_support::writeFile(dir / "blocker", "x");
        LogCapture log;
        EXPECT_FALSE(writeSingleKey(dir / "blocker/keys.txt", "a", "1"));
        EXPECT_GE(log.count("[File]"), 1);
        EXPECT_EQ(testing_support::readFile(dir / "blocker"), "x");
    }
    {
        // The temporary file cannot be made because a folder has its name.
        const std::string target = dir / "busy.txt";
        testing_support::writeFile(target, "a=1\r\n");
        // Occupying target + ".tmp" shows the rewrite goes through that name and that the target
        // is not touched when it cannot be made.
        ASSERT_EQ(::mkdir((target + ".tmp").c_str(), 0755), 0);
        LogCapture log;
        EXPECT_FALSE(writeSingleKey(target, "a", "2"));
        EXPECT_GE(log.count("[File]"), 1);
        EXPECT_EQ(testing_support::readFile(target), "a=1\r\n");
    }
}

TEST(SingleKeyWrite, PermissionFailuresLeaveTheOldFile) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    {
        // The folder is read-only: the temporary file cannot be made.
        const std::string folder = dir / "locked";
        const std::string target = folder + "/keys.txt";
        testing_support::writeFile(target, "a=1\r\n");
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        LogCapture log;
        EXPECT_FALSE(writeSingleKey(target, "a", "2"));
        EXPECT_GE(log.count("[File]"), 1);
        ::chmod(folder.c_str(), 0755);
        // Permissions were restored just above, so this read can open the file.
        EXPECT_EQ(testing_support::readFile(target), "a=1\r\n");
    }
    {
        // An unreadable file is not replaced by one without its lines.
        const std::string target = dir / "unreadable.txt";
        testing_support::writeFile(target, "a=1\r\nb=2\r\n");
        // Mode 0200 lets the owner write but not read. The writer must fail rather than rewrite
        // the file without its existing lines.
        ASSERT_EQ(::chmod(target.c_str(), 0200), 0);
        LogCapture log;
        EXPECT_FALSE(writeSingleKey(target, "a", "2"));
        EXPECT_GE(log.count("[File]"), 1);
        ::chmod(target.c_str(), 0644);
        EXPECT_EQ(testing_support::readFile(target), "a=1\r\nb=2\r\n");
    }
}

// With no keys, every field takes its default. The boolean defaults differ from field to field, so
// each one is checked.
TEST(BuildSettings, DefaultsWhenAbsent) {
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText("");
    BuildSettings s = readBuildSettings(config);
    EXPECT_EQ(s.screenWidth, 640);
    EXPECT_EQ(s.screenHeight, 480);
    EXPECT_EQ(s.titleName, "Title");
    EXPECT_EQ(s.gameName, "Game");
    EXPECT_EQ(s.developerName, "Quillfen");
    EXPECT_EQ(s.version, "Dev");
    EXPECT_EQ(s.gameRevision, 0);
    EXPECT_EQ(s.engineRevision, 0);
    EXPECT_EQ(s.baseGameVersion, 0);
    EXPECT_EQ(s.supportedLanguages, "");
    EXPECT_EQ(s.texturesExt, "dds");
    EXPECT_EQ(s.atlasTexturesExt, "dds");
    EXPECT_EQ(s.fontsTexturesExt, "dds");
    EXPECT_EQ(s.soundsExt, "ogg");
    EXPECT_EQ(s.musicExt, "ogg");
    EXPECT_EQ(s.profilesListExt, "sav");
    EXPECT_EQ(s.savegameExt, "profile");
    EXPECT_EQ(s.inventoryLocalizationPrefix, "item_");
    EXPECT_EQ(s.forceAspectRatio, -1);
    EXPECT_EQ(s.globalFontScaling, 1.0);
    EXPECT_FALSE(s.fontScaling);
    EXPECT_FALSE(s.supportOldStyleScenes);
    EXPECT_FALSE(s.supportMScene);
    EXPECT_TRUE(s.mergeTextKeyAndText);
    EXPECT_TRUE(s.reportNonSerializableVariables);
    EXPECT_FALSE(s.clickAfterLoading);
    EXPECT_TRUE(s.videoPlaybackPreload);
    EXPECT_FALSE(s.preloadSounds);
    EXPECT_FALSE(s.cropElementSavegameFix);
    EXPECT_FALSE(s.enableBackgroundResourceReleaser);
    EXPECT_FALSE(s.forPortals);
}

// Numbers go through getInt rounding: 7.6 gives engine revision 8 and 3.5 gives base version 4,
// while screenHeight keeps 767.5. Extension keys holding lists take their first item, even when
// quoted ("mp3,ogg" gives mp3). Booleans follow getBool: 0.5 and -1 are true, 0.4 is false.
TEST(BuildSettings, ReadsEveryKey) {
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText(
        "BuildScreenW=1366\n"
        "BuildScreenH=767.5\n"
        "BuildTitleName=\"Tales\"\n"
        "BuildGameName=Of Old\n"
        "BuildDeveloperName=Studio\n"
        "BuildVersion=1.0.3\n"
        "BuildGameRevision=12\n"
        "BuildEngineRevision=7.6\n"
        "GameVersion=3.5\n"
        "BuildSupportedLanguages=en,de,fr\n"
        "BuildTexturesExt=png\n"
        "BuildAtlasTexturesExtensions=png,dds\n"
        "BuildFontsTexturesExtensions=tga\n"
        "BuildSoundsExtensions=wav,ogg\n"
        "BuildMusicExtensions=\"mp3,ogg\"\n"
        "BuildProfilesListExt=dat\n"
        "BuildSavegameExt=save\n"
        "BuildInventoryLocalizationPrefix=inv_\n"
        "BuildForceAspectRatio=2\n"
        "BuildGlobalFontScaling=1.25\n"
        "BuildFontScaling=1\n"
        "BuildSupportOldStyleScenes=1\n"
        "BuildSupportMScene=0.5\n"
        "BuildMergeTextKeyAndText=0\n"
        "BuildReportNonSerializableVariables=0.4\n"
        "BuildClickAfterLoading=1\n"
        "BuildVideoPlaybackPreload=0\n"
        "BuildPreloadSounds=1\n"
        "BuildCropElementSavegameFix=1\n"
        "BuildEnableBackgroundResourceReleaser=1\n"
        "BuildForPortals=-1\n");
    BuildSettings s = readBuildSettings(config);
    EXPECT_EQ(s.screenWidth, 1366);
    EXPECT_EQ(s.screenHeight, 767.5);
    EXPECT_EQ(s.titleName, "Tales");
    EXPECT_EQ(s.gameName, "Of Old");
    EXPECT_EQ(s.developerName, "Studio");
    EXPECT_EQ(s.version, "1.0.3");
    EXPECT_EQ(s.gameRevision, 12);
    EXPECT_EQ(s.engineRevision, 8);
    EXPECT_EQ(s.baseGameVersion, 4);
    EXPECT_EQ(s.supportedLanguages, "en,de,fr");
    EXPECT_EQ(s.texturesExt, "png");
    EXPECT_EQ(s.atlasTexturesExt, "png");
    EXPECT_EQ(s.fontsTexturesExt, "tga");
    EXPECT_EQ(s.soundsExt, "wav");
    EXPECT_EQ(s.musicExt, "mp3");
    EXPECT_EQ(s.profilesListExt, "dat");
    EXPECT_EQ(s.savegameExt, "save");
    EXPECT_EQ(s.inventoryLocalizationPrefix, "inv_");
    EXPECT_EQ(s.forceAspectRatio, 2);
    EXPECT_EQ(s.globalFontScaling, 1.25);
    EXPECT_TRUE(s.fontScaling);
    EXPECT_TRUE(s.supportOldStyleScenes);
    EXPECT_TRUE(s.supportMScene);
    EXPECT_FALSE(s.mergeTextKeyAndText);
    EXPECT_FALSE(s.reportNonSerializableVariables);
    EXPECT_TRUE(s.clickAfterLoading);
    EXPECT_FALSE(s.videoPlaybackPreload);
    EXPECT_TRUE(s.preloadSounds);
    EXPECT_TRUE(s.cropElementSavegameFix);
    EXPECT_TRUE(s.enableBackgroundResourceReleaser);
    EXPECT_TRUE(s.forPortals);

    // A language must equal a whole item exactly, case included. "e" is only part of "en" and
    // fails, and an empty name fails too.
    EXPECT_TRUE(isSupportedLanguage(s, "de"));
    EXPECT_TRUE(isSupportedLanguage(s, "fr"));
    EXPECT_FALSE(isSupportedLanguage(s, "DE"));
    EXPECT_FALSE(isSupportedLanguage(s, "e"));
    EXPECT_FALSE(isSupportedLanguage(s, ""));
}

// Number and boolean fields ignore text values and keep their defaults ("wide", " 600" before the
// override, "yes", "no", "none", "v2"). Text fields take an empty value as given, not the default.
// The override turns BuildScreenH into the number 720.
TEST(BuildSettings, WrongKindsKeepDefaultsAndEmptyTextsStayEmpty) {
    MConfigurationAsset config("data/game.cfg");
    config.loadFromText(
        "BuildScreenW=wide\n"
        "BuildScreenH= 600\n"
        "BuildTitleName=\n"
        "BuildGameName=\"\"\n"
        "BuildFontScaling=yes\n"
        "BuildMergeTextKeyAndText=no\n"
        "BuildForceAspectRatio=none\n"
        "GameVersion=v2\n");
    config.applyOverrideText("BuildScreenH=720\n");
    BuildSettings s = readBuildSettings(config);
    EXPECT_EQ(s.screenWidth, 640);
    EXPECT_EQ(s.screenHeight, 720);
    EXPECT_EQ(s.titleName, "");
    EXPECT_EQ(s.gameName, "");
    EXPECT_FALSE(s.fontScaling);
    EXPECT_TRUE(s.mergeTextKeyAndText);
    EXPECT_EQ(s.forceAspectRatio, -1);
    EXPECT_EQ(s.baseGameVersion, 0);
}
