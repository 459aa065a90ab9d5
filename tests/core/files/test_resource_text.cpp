// Game-path normalization, text decoding and the archive password settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files/resource.h"
#include "support/test_support.h"

namespace {

using namespace mengine;
using testing_support::LogCapture;

// Each case gives the input path, whether it is accepted, and the exact output expected, including
// an empty output for every refused path.
TEST(GamePath, Normalize) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    };
    // The cases set the rules: backslashes become slashes, leading slashes and a leading colon are
    // dropped, "." and empty segments vanish, and ".." removes the segment before it. It is
    // refused only when nothing is left to remove. Trace of "data/x/..\\..\\a.png": push data,
    // push x, pop x, pop data, push a.png, giving "a.png". A bare "..", or any ".." that climbs
    // above the start, fails. Letter case is kept, and "..." is an ordinary name.
    const Case cases[] = {
        {"data/a.png", true, "data/a.png"},
        {"data\\ch1\\park.scene", true, "data/ch1/park.scene"},
        {"/data/a.png", true, "data/a.png"},
        {"\\data/a.png", true, "data/a.png"},
        {":data/a.png", true, "data/a.png"},
        {"//data/a.png", true, "data/a.png"},
        {"./data/./a.png", true, "data/a.png"},
        {"data//a.png/", true, "data/a.png"},
        {"data/x/../a.png", true, "data/a.png"},
        {"data/x/..\\..\\a.png", true, "a.png"},
        {"", true, ""},
        {".", true, ""},
        {"/", true, ""},
        {"..", false, ""},
        {"../a.png", false, ""},
        {"data/../../a.png", false, ""},
        {"\\..\\a.png", false, ""},
        {"Data/A.PNG", true, "Data/A.PNG"},  // case is kept
        {"data/...", true, "data/..."},
    };
    for (const Case& c : cases) {
        // The output starts as "junk", so each check also shows that every call replaces it, and
        // that a refused path leaves it empty.
        std::string out = "junk";
        EXPECT_EQ(normalizeGamePath(c.in, out), c.ok) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string out;
    // The string is built with an explicit length of 8 so the NUL byte stays inside it; a path
    // with an embedded NUL is refused.
    EXPECT_FALSE(normalizeGamePath(std::string("data/a\0b", 8), out));
}

// Copies each char into a byte, the input form decodeTextFile takes.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(TextDecode, ByteOrderMarksAndEncodings) {
    struct Case {
        const char* label;
        std::string in;
        std::string out;
        bool warns;
    };
    // Used as the expected output of the UTF-16 cases too, so UTF-16 input must come out as UTF-8.
    const std::string hello = "h\xC3\xA9llo";  // "héllo"
    // A UTF-8 mark is dropped with no report, and unmarked bytes pass through unchanged even when
    // they are not valid UTF-8. Either UTF-16 mark gives exactly one report naming the file. A
    // trailing odd byte is ignored and decoding stops at a zero unit. An unpaired surrogate
    // becomes the three bytes shown, and decoding goes on with the next unit. In "two high
    // surrogates" the first one is replaced and the second still pairs with the low one that
    // follows.
    const Case cases[] = {
        {"plain UTF-8", hello, hello, false},
        {"ANSI bytes stay", "caf\xE9", "caf\xE9", false},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF" + hello, hello, false},
        {"UTF-8 mark only", "\xEF\xBB\xBF", "", false},
        {"empty", "", "", false},
        {"one byte", "x", "x", false},
        {"two bytes not a mark", "ab", "ab", false},
        {"UTF-16 LE", std::string("\xFF\xFEh\0\xE9\0l\0l\0o\0", 12), hello, true},
        {"UTF-16 BE", std::string("\xFE\xFF\0h\0\xE9\0l\0l\0o", 12), hello, true},
        {"UTF-16 LE mark only", "\xFF\xFE", "", true},
        {"UTF-16 BE mark only", "\xFE\xFF", "", true},
        {"UTF-16 LE odd last byte ignored", std::string("\xFF\xFEh\0i\0!", 7), "hi", true},
        {"UTF-16 LE stops at NUL", std::string("\xFF\xFEh\0\0\0i\0", 8), "h", true},
        {"UTF-16 LE three-byte char", std::string("\xFF\xFE\xAC\x20", 4), "\xE2\x82\xAC", true},
        {"UTF-16 LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", true},
        {"UTF-16 BE surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80", true},
        {"lone high surrogate", std::string("\xFF\xFE\x3D\xD8" "a\0", 6), "\xEF\xBF\xBD" "a", true},
        {"high surrogate at end", std::string("\xFF\xFE" "a\0\x3D\xD8", 6), "a\xEF\xBF\xBD", true},
        {"lone low surrogate", std::string("\xFF\xFE\x00\xDE" "a\0", 6), "\xEF\xBF\xBD" "a", true},
        {"two high surrogates", std::string("\xFF\xFE\x3D\xD8\x3D\xD8\x00\xDE", 8), "\xEF\xBF\xBD\xF0\x9F\x98\x80",
         true},
        {"CRLF kept", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), "a\r\n", true},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so log counts do not carry over from one case to the next.
        LogCapture log;
        EXPECT_EQ(decodeTextFile(bytesOf(c.in), "data/t.txt"), c.out) << c.label;
        EXPECT_EQ(log.count("2 [File]: all text files should be in ANSI or UTF8 format: data/t.txt"), c.warns ? 1 : 0)
            << c.label << "\n" << log.all();
        // Together with the count above, this shows the report is the only line logged, and that
        // nothing is logged for input without a UTF-16 mark.
        EXPECT_EQ(static_cast<int>(log.lines().size()), c.warns ? 1 : 0) << c.label;
    }
}

// UTF-16 text reads as the same characters as its UTF-8 form.
TEST(TextDecode, Utf16MatchesUtf8ForEveryPlane) {
    // Each stream starts with its mark, and all code points go into one stream, so a single decode
    // per byte order covers them all.
    std::string utf8, le = "\xFF\xFE", be = "\xFE\xFF";
    // The values sit at the edges of the one-, two-, three- and four-byte UTF-8 ranges, on both
    // sides of the surrogate block (0xD7FF, 0xE000), and at the largest code point 0x10FFFF.
    for (uint32_t code : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        std::vector<uint16_t> units;
        if (code >= 0x10000) {
            // The surrogate pair is built by hand. For 0x10FFFF: 0x10FFFF - 0x10000 = 0xFFFFF, so
            // the high unit is 0xD800 + 0x3FF = 0xDBFF and the low unit is 0xDC00 + 0x3FF =
            // 0xDFFF.
            units = {static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)),
                     static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
        } else {
            units = {static_cast<uint16_t>(code)};
        }
        // Little-endian writes the low byte first and big-endian the high byte first. For the unit
        // 0x20AC that gives AC 20 and 20 AC.
        for (uint16_t u : units) {
            le += static_cast<char>(u & 0xFF);
            le += static_cast<char>(u >> 8);
            be += static_cast<char>(u >> 8);
            be += static_cast<char>(u & 0xFF);
        }
        // The expected UTF-8 is encoded by hand, independently of the decoder. For 0x7FF: 0xC0 |
        // 0x1F = 0xDF, then 0x80 | 0x3F = 0xBF.
        if (code < 0x80) utf8 += static_cast<char>(code);
        else if (code < 0x800) utf8 += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
        else if (code < 0x10000)
            utf8 += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (code & 0x3F))};
        else
            utf8 += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    EXPECT_EQ(decodeTextFile(bytesOf(le), "x"), utf8);
    EXPECT_EQ(decodeTextFile(bytesOf(be), "x"), utf8);
    // The same text behind a UTF-8 mark must decode to the identical string.
    EXPECT_EQ(decodeTextFile(bytesOf("\xEF\xBB\xBF" + utf8), "x"), utf8);
}

TEST(ArchivePasswords, DefaultsAndEnvironment) {
    // Both variables are cleared first so the built-in defaults are what gets read.
    unsetenv("MENGINE_DATA_PAK_PASSWORD");
    unsetenv("MENGINE_BUILD_PAK_PASSWORD");
    // The defaults are checked only by length and by being different from each other.
    EXPECT_EQ(dataPakPassword().size(), 8u);
    EXPECT_EQ(buildPakPassword().size(), 9u);
    EXPECT_NE(dataPakPassword(), buildPakPassword());
    setenv("MENGINE_DATA_PAK_PASSWORD", "other-data", 1);
    // A variable that is set but empty is used as it is, so the environment wins whenever the
    // variable exists.
    setenv("MENGINE_BUILD_PAK_PASSWORD", "", 1);
    EXPECT_EQ(dataPakPassword(), "other-data");
    EXPECT_EQ(buildPakPassword(), "");
    // Cleared again so later tests in the same process see the defaults.
    unsetenv("MENGINE_DATA_PAK_PASSWORD");
    unsetenv("MENGINE_BUILD_PAK_PASSWORD");
}

}  // namespace
