/*
 * Tests the in-place text readers and the engine's decimal parser. LineReader and TokenReader work
 * on a writable buffer: each returned line or token is cut off with a NUL and points into that
 * buffer. The cut byte is put back when the reader moves on or is destroyed, so callers must copy
 * a piece before the next call. readDecimal and startsNumber check the engine's own number syntax:
 * an optional '-', digits and an optional fraction, summed in single precision.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/line_reader.h"
#include "core/base/token_reader.h"

using namespace mengine;

namespace {

// text is taken by value so the reader has a writable buffer. Each line is copied before next()
// restores the cut byte.
std::vector<std::string> splitLines(std::string text) {
    std::vector<std::string> lines;
    LineReader reader(text.data());
    while (char* line = reader.next()) lines.emplace_back(line);
    return lines;
}

// As splitLines, but split on whitespace, so each token is copied before the next call.
std::vector<std::string> splitTokens(std::string text) {
    std::vector<std::string> tokens;
    TokenReader reader(text.data());
    while (char* token = reader.next()) tokens.emplace_back(token);
    return tokens;
}

using Lines = std::vector<std::string>;

}  // namespace

// LF, CR and CRLF each end a line, and LF followed by CR counts as two terminators. A final
// terminator does not start an extra empty line, and spaces and tabs inside a line are kept.
TEST(LineReader, SplitsAtEveryKindOfTerminator) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two terminators
        {"a\n\r", {"a", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"\r", {""}},
        {"one line\rtwo\nthree\r\nfour", {"one line", "two", "three", "four"}},
        {" x = 1 \t", {" x = 1 \t"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitLines(c.text), c.lines) << "text: " << ::testing::PrintToString(std::string(c.text));
    }
}

// lineNumber() is 0 before the first line and then counts from 1. length() is the current line's
// length. After the end, next() keeps returning nullptr, and by then the buffer is already whole
// again.
TEST(LineReader, CountsLinesFromOneAndRestoresTheBuffer) {
    const std::string original = "first\r\nsecond\n\nfourth\rlast";
    std::string text = original;
    {
        LineReader reader(text.data());
        EXPECT_EQ(reader.lineNumber(), 0);
        const struct {
            const char* line;
            int number;
        } expected[] = {{"first", 1}, {"second", 2}, {"", 3}, {"fourth", 4}, {"last", 5}};
        for (const auto& e : expected) {
            char* line = reader.next();
            ASSERT_NE(line, nullptr);
            EXPECT_STREQ(line, e.line);
            EXPECT_EQ(reader.length(), std::string(e.line).size());
            EXPECT_EQ(reader.lineNumber(), e.number);
        }
        EXPECT_EQ(reader.next(), nullptr);
        EXPECT_EQ(reader.next(), nullptr);
        EXPECT_EQ(text, original);
    }
    EXPECT_EQ(text, original);
}

TEST(LineReader, PutsTheTerminatorBackWhenStoppedEarly) {
    const std::string original = "a\r\nb\nc";
    std::string text = original;
    {
        LineReader reader(text.data());
        ASSERT_NE(reader.next(), nullptr);
        EXPECT_NE(text, original);  // the CR is cut while "a" is handed out
    }
    // The destructor puts back the CR that was cut while "a" was handed out.
    EXPECT_EQ(text, original);
}

TEST(LineReader, ExplicitLengthKeepsBytesAfterANul) {
    std::string text("ab\0c\nd", 6);
    // With an explicit length, the end is the given size, so an embedded NUL is only a byte.
    // length() is needed to read past it.
    LineReader reader(text.data(), text.size());
    char* line = reader.next();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line, reader.length()), std::string("ab\0c", 4));
    line = reader.next();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "d");
    EXPECT_EQ(reader.next(), nullptr);
}

// Whitespace separates tokens. A single or double quote starts a run in which spaces do not split,
// until the same quote closes it; the quotes stay in the token, and the other kind of quote is
// literal. An unclosed run goes to the end of the text. Control bytes separate and also end a
// quoted run, but 0x7F and bytes above 127 belong to words. "\x01" is written as its own literal
// so 'a' is not read as another hex digit.
TEST(TokenReader, SplitsWordsAndKeepsQuotedRuns) {
    struct Case {
        const char* text;
        Lines tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t\r\n", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\t a\r\nb ", {"a", "b"}},
        {"\"x y\" z", {"\"x y\"", "z"}},
        {"ab\"c d\"e f", {"ab\"c d\"e", "f"}},
        {"'a b' c", {"'a b'", "c"}},
        {"'it\"s' x", {"'it\"s'", "x"}},
        {"\"it's\" x", {"\"it's\"", "x"}},
        {"\"unterminated rest", {"\"unterminated rest"}},
        // A control byte ends a quoted run and the word with it.
        {"\"a\tb\" c", {"\"a", "b\" c"}},
        {"\x01" "a\x7f b", {"a\x7f", "b"}},
        {"\xc3\xa9t\xc3\xa9 x", {"\xc3\xa9t\xc3\xa9", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitTokens(c.text), c.tokens) << "text: " << ::testing::PrintToString(std::string(c.text));
    }
}

TEST(TokenReader, RestoresSeparators) {
    const std::string original = "one two\tthree";
    std::string text = original;
    {
        TokenReader reader(text.data());
        EXPECT_STREQ(reader.next(), "one");
        EXPECT_STREQ(reader.next(), "two");
        // While "two" is handed out, the tab after it is a NUL and the space after "one" is
        // already restored.
        EXPECT_EQ(text, std::string("one two\0three", 13));
    }
    EXPECT_EQ(text, original);
}

// nextInt reads leading digits ("3abc" gives 3), returns 0 for a word without digits ("abc", "-")
// and saturates out-of-range values. nextNumber reads "2e5" as 2 because exponents are not read,
// and reads "x" as 0. Both return the caller's default only once no token is left.
TEST(TokenReader, ReadsIntegersAndNumbersWithDefaults) {
    std::string text = "12 -7 3abc abc - 99999999999 -99999999999 1.5 -0.25 2e5 x";
    TokenReader reader(text.data());
    const int32_t ints[] = {12, -7, 3, 0, 0, INT32_MAX, INT32_MIN};
    for (int32_t expected : ints) EXPECT_EQ(reader.nextInt(42), expected);
    EXPECT_DOUBLE_EQ(reader.nextNumber(9), 1.5);
    EXPECT_DOUBLE_EQ(reader.nextNumber(9), -0.25);
    EXPECT_DOUBLE_EQ(reader.nextNumber(9), 2.0);
    EXPECT_DOUBLE_EQ(reader.nextNumber(9), 0.0);  // a word that is no number
    EXPECT_EQ(reader.nextInt(42), 42);
    EXPECT_DOUBLE_EQ(reader.nextNumber(9.5), 9.5);
}

TEST(Decimal, ReadsTheEngineNumberFormat) {
    struct Case {
        const char* text;
        double value;
        size_t consumed;
    };
    // end is set just past the last character used. A trailing '.' is consumed ("5." uses 2
    // characters), while '+', exponents and texts without a digit consume nothing. Digits are
    // summed in float, so 123456789 becomes 123456792, and huge values saturate at ±FLT_MAX.
    const Case cases[] = {
        {"5", 5.0, 1},
        {"007", 7.0, 3},
        {"-3.25", -3.25, 5},
        {"0.1", static_cast<double>(0.1f), 3},
        {"12abc", 12.0, 2},
        {"1e5", 1.0, 1},
        {"5.", 5.0, 2},
        {"5.x", 5.0, 2},
        {".5", 0.5, 2},
        {"-", 0.0, 0},
        {"-x", 0.0, 0},
        {"abc", 0.0, 0},
        {"+5", 0.0, 0},
        {"", 0.0, 0},
        // Single-precision sums: 123456789 is not a float.
        {"123456789", static_cast<double>(123456792.0f), 9},
        {"1.0000001", static_cast<double>(1.0f + 1.0f / 10000000.0f), 9},
        {"99999999999999999999999999999999999999999999", static_cast<double>(FLT_MAX), 44},
        {"-99999999999999999999999999999999999999999999", -static_cast<double>(FLT_MAX), 45},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(readDecimal(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
}

// True only for a leading digit, or for '-' followed by a digit. So ".5" is false even though
// readDecimal reads it as 0.5.
TEST(Decimal, TellsWhetherATextStartsANumber) {
    const struct {
        const char* text;
        bool starts;
    } cases[] = {
        {"0", true},   {"9x", true}, {"-1", true}, {"-", false}, {"-.5", false}, {".5", false},
        {"+1", false}, {"", false},  {" 1", false}, {"a1", false}, {"--1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(startsNumber(c.text), c.starts) << c.text;
}
