// The options file: reading with clamping and exact keys, the forced aspect
// ratio, and the seven lines written back.
#include <gtest/gtest.h>

#include <string>

#include "core/assets/options.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// Test fixture that owns seven Value slots. slots() hands out a pointer to each one in order, and
// the constructor fills them with the engine defaults, so every case starts from the same state.
// The indices used below follow the written file order: 0 fullscreen, 1 aspectratio, 2
// hardware_cursor, 3 music, 4 ambient, 5 sfx, 6 voice.
struct Options {
    Value values[7];
    OptionSlots slots() { return {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6]}; }
    Options() { setDefaultOptions(slots()); }
};

}  // namespace

TEST(OptionsFile, ValuesAreClampedAndOnlyExactKeysCount) {
    struct Case {
        const char* text;
        int slot;
        double expected;
    } cases[] = {
        {"fullscreen=5\n", 0, 2},
        {"fullscreen=-3\n", 0, 0},
        {"fullscreen=x\n", 0, 0},
        {"aspectratio=1junk\r\n", 1, 1},
        {"hardware_cursor=7\n", 2, 1},
        {"music=1.7\n", 3, 1.0},
        {"music=-1\n", 3, 0.0},
        {"ambient=0.25\n", 4, 0.25},
        {"Music=0.1\n", 3, static_cast<double>(0.7f)},   // keys are case-sensitive
        {" sfx=0.1\n", 5, static_cast<double>(0.7f)},    // no trimming
        {"voice=0.2\nvoice=0.4\n", 6, 0.4},               // a later line wins
        {"voice\n", 6, static_cast<double>(0.7f)},
    };
    for (const auto& c : cases) {
        Options o;
        // The last argument is the forced aspect ratio. Here -1 is passed because the file's own
        // values are what is checked.
        readOptionsText(c.text, o.slots(), -1);
        // A tolerance is used because values such as 0.25 and 0.7 pass through float.
        EXPECT_NEAR(o.values[c.slot].number, c.expected, 1e-6) << c.text;  // read in single precision
    }
}

// The file asks for aspectratio=2, but loading with a forced value of 1 gives 1 in both the logged
// summary and the saved file. The file's voice=0.25 survives, and every other slot keeps its
// default.
TEST(OptionsFile, ForcedAspectRatioWinsAndTheFileIsWrittenWhole) {
    testing_support::TempDir user;
    const std::string path = user / "options.cfg";
    testing_support::writeFile(path, "voice=0.25\naspectratio=2\n");
    Options o;
    testing_support::LogCapture log;
    loadOptionsFile(path, o.slots(), 1);
    EXPECT_NE(log.all().find("fullscreen=1, aspectratio=1, hardware_cursor=0, music=0.700, ambient=0.700, "
                             "sfx=0.700, voice=0.250"),
              std::string::npos)
        << log.all();
    // The saved file holds all seven keys in a fixed order, ends each line with CRLF and prints
    // volumes with three decimals.
    ASSERT_TRUE(saveOptionsFile(path, o.slots()));
    EXPECT_EQ(testing_support::readFile(path),
              "fullscreen=1\r\naspectratio=1\r\nhardware_cursor=0\r\nmusic=0.700\r\nambient=0.700\r\n"
              "sfx=0.700\r\nvoice=0.250\r\n");
    // A missing file keeps the defaults.
    Options fresh;
    // A missing file is not an error; fullscreen keeps its default of 1.
    loadOptionsFile(user / "none.cfg", fresh.slots(), -1);
    EXPECT_DOUBLE_EQ(fresh.values[0].number, 1);
    // A value that is not a number is written as 0.
    fresh.values[3] = Value();
    // optionsFileText builds the text without touching the disk, so only the formatting is
    // exercised here.
    EXPECT_NE(optionsFileText(fresh.slots()).find("music=0.000\r\n"), std::string::npos);
}

// A file with binary bytes, an embedded NUL, an excessive size, or a folder at the path is renamed
// to options.cfg.bad. Exactly one warning names the path, and the defaults stay. Unknown keys, bad
// values and UTF-16 text leave the file in place with no warning.
TEST(OptionsFile, ADamagedFileIsMovedAsideWithAWarning) {
    struct Case {
        const char* what;
        std::string content;  // empty: options.cfg is a folder
        bool damaged;
    };
    // The explicit lengths keep the embedded NUL bytes inside the std::string. The "too large"
    // case is a little over 70,000 bytes.
    const Case cases[] = {
        {"binary", std::string("music=0.5\n\x01\x02\0\xff", 14), true},
        {"a NUL byte", std::string("music=0.5\0\n", 11), true},
        {"too large", "music=0.5\n" + std::string(70000, 'x'), true},
        {"a folder", "", true},
        {"unknown keys and odd values", "colour=blue\nmusic=loud\n\tsfx=0.1\n", false},
        {"UTF-16 text", std::string("\xFF\xFEm\0u\0s\0i\0c\0=\0000\0.\0005\0", 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir user;
        const std::string path = user / "options.cfg";
        // Writing path/inner makes options.cfg a directory, not a file.
        if (c.content.empty())
            testing_support::writeFile(path + "/inner", "x");
        else
            testing_support::writeFile(path, c.content);
        Options o;
        testing_support::LogCapture log;
        loadOptionsFile(path, o.slots(), -1);
        // After loading, exactly one of options.cfg and options.cfg.bad exists.
        EXPECT_EQ(testing_support::fileExists(path + ".bad"), c.damaged) << log.all();
        EXPECT_EQ(testing_support::fileExists(path), !c.damaged);
        EXPECT_EQ(log.count("options file '" + path + "'"), c.damaged ? 1 : 0) << log.all();
        if (c.damaged) {
            // The default music volume is 0.7 stored as a float.
            EXPECT_DOUBLE_EQ(o.values[3].number, static_cast<double>(0.7f));
        }
        // The defaults are written back in the damaged file's place.
        ASSERT_TRUE(saveOptionsFile(path, o.slots()));
        // Saving must succeed even where a folder was moved aside. The first 13 characters cover
        // the whole first line up to its CR.
        EXPECT_EQ(testing_support::readFile(path).substr(0, 13), "fullscreen=1\r");
    }
}
