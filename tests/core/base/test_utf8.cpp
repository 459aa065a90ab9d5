// The shared UTF-8 reader and writer: whole 1 to 4 byte sequences, what the
// reader reports for malformed bytes, the strict check, and the counts and
// cuts built on them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/base/utf8.h"

using namespace mengine;

namespace {

using R = Utf8Read;

// Each row gives what decodeUtf8 reports for the first sequence only, and what isStrictUtf8 then
// says of that result. Every failing status carries code 0 and length 0. Worked example: E2 82 AC
// keeps 0010 from the lead and 000010 and 101100 from the two continuation bytes, which gives
// 0x20AC in 3 bytes. C0 80 is reassembled the same way to code 0 and reported Whole, but it is not
// strict, because 0 needs only one byte.
TEST(Utf8, DecodesTheFirstSequenceAndJudgesItStrictly) {
    const struct {
        std::string_view in;
        Utf8Read status;
        uint32_t code;
        size_t length;
        bool strict;
    } cases[] = {
        {"A", R::Whole, 0x41, 1, true},
        {std::string_view("\0", 1), R::Whole, 0, 1, true},
        {"\x7F", R::Whole, 0x7F, 1, true},
        {"\xC2\x80", R::Whole, 0x80, 2, true},
        {"\xC3\xA9rest", R::Whole, 0xE9, 2, true},
        {"\xDF\xBF", R::Whole, 0x7FF, 2, true},
        {"\xE0\xA0\x80", R::Whole, 0x800, 3, true},
        {"\xE2\x82\xAC", R::Whole, 0x20AC, 3, true},
        {"\xEF\xBF\xBF", R::Whole, 0xFFFF, 3, true},
        {"\xF0\x90\x80\x80", R::Whole, 0x10000, 4, true},
        {"\xF0\x9F\x98\x80", R::Whole, 0x1F600, 4, true},
        {"\xF4\x8F\xBF\xBF", R::Whole, 0x10FFFF, 4, true},
        // Whole but not strict: overlong forms, surrogates, beyond U+10FFFF.
        {"\xC0\x80", R::Whole, 0, 2, false},
        {"\xC1\xBF", R::Whole, 0x7F, 2, false},
        {"\xE0\x80\xAF", R::Whole, 0x2F, 3, false},
        {"\xF0\x8F\xBF\xBF", R::Whole, 0xFFFF, 4, false},
        {"\xED\xA0\x80", R::Whole, 0xD800, 3, false},
        {"\xED\xBF\xBF", R::Whole, 0xDFFF, 3, false},
        {"\xF4\x90\x80\x80", R::Whole, 0x110000, 4, false},
        {"\xF7\xBF\xBF\xBF", R::Whole, 0x1FFFFF, 4, false},
        // Bytes that cannot lead.
        {"\x80", R::BadLead, 0, 0, false},
        {"\xBF\x80", R::BadLead, 0, 0, false},
        {"\xF8\x88\x80\x80\x80", R::BadLead, 0, 0, false},
        {"\xFF", R::BadLead, 0, 0, false},
        // A byte that is not a continuation where one is due.
        {"\xC3" "A", R::BadContinuation, 0, 0, false},
        {"\xE2\x82" "A", R::BadContinuation, 0, 0, false},
        {"\xF0\x9F\x98\xC3", R::BadContinuation, 0, 0, false},
        // The text, or a NUL, ends the sequence early.
        {"", R::Truncated, 0, 0, false},
        {"\xC3", R::Truncated, 0, 0, false},
        {"\xE2\x82", R::Truncated, 0, 0, false},
        {"\xF0\x9F\x98", R::Truncated, 0, 0, false},
        {std::string_view("\xE2\0\xAC", 3), R::Truncated, 0, 0, false},
        {std::string_view("\xF0\x9F\0\x80", 4), R::Truncated, 0, 0, false},
    };
    for (const auto& c : cases) {
        const Utf8Decoded d = decodeUtf8(c.in);
        // Building a std::string from the view keeps embedded NULs, so rows such as E2 00 AC print
        // in full when they fail.
        const std::string label = testing::PrintToString(std::string(c.in));
        EXPECT_EQ(d.status, c.status) << label;
        EXPECT_EQ(d.code, c.code) << label;
        EXPECT_EQ(d.length, c.length) << label;
        EXPECT_EQ(isStrictUtf8(d), c.strict) << label;
    }
}

// Only the lead byte is judged. Continuation bytes (0x80–0xBF) and 0xF8–0xFF give 0. C0 and F7,
// which never begin strict text, still report 2 and 4, matching the Whole but not strict rows
// above.
TEST(Utf8, SequenceLengthFromTheLeadByte) {
    const struct {
        unsigned char lead;
        size_t length;
    } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
                 {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(utf8SequenceLength(c.lead), c.length) << int(c.lead);
}

// Each code is written and then decoded again, so both directions must agree on the bytes and the
// length. D800 shows that appendUtf8 does not refuse surrogates.
TEST(Utf8, EncodesEveryLengthAndReadsItBack) {
    const struct {
        uint32_t code;
        std::string_view bytes;
    } cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},  // written as it is
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // The leading "x" checks that appendUtf8 adds to the end instead of replacing the string;
        // substr(1) then isolates the new bytes.
        std::string out = "x";
        appendUtf8(out, c.code);
        EXPECT_EQ(out.substr(1), c.bytes) << std::hex << c.code;
        const Utf8Decoded d = decodeUtf8(std::string_view(out).substr(1));
        EXPECT_EQ(d.status, Utf8Read::Whole) << std::hex << c.code;
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.length, c.bytes.size());
    }
}

// These rows show that a whole sequence counts one and a failed sequence counts only its lead byte
// before moving on one byte. So E2 82 counts 1, because 82 is then a stray continuation worth
// nothing. utf8FirstCharacterLength is 1 whenever the first sequence is not whole, even for a
// stray 80, and 0 only for empty text.
TEST(Utf8, CountsAndFirstCharacterLengths) {
    const struct {
        std::string_view text;
        size_t count;
        size_t firstLength;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 1},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, 2},
        {"\xE2\x82\xAC!", 2, 3},
        {"\xF0\x9F\x98\x80", 1, 4},
        {"\x80\x80", 0, 1},          // stray continuation bytes count nothing
        {"\xFF" "a", 2, 1},           // a bad lead counts one
        {"\xE2\x82", 1, 1},           // cut short: one byte at a time
        {"\xC3" "A", 2, 1},
        {std::string_view("\xC3\0", 2), 2, 1},
    };
    for (const auto& c : cases) {
        const std::string label = testing::PrintToString(std::string(c.text));
        EXPECT_EQ(utf8CharacterCount(c.text), c.count) << label;
        EXPECT_EQ(utf8FirstCharacterLength(c.text), c.firstLength) << label;
    }
}

// cutAtUtf8Character keeps at most capacity bytes and backs up to a sequence start. For "a€" at 3,
// the cut would fall inside €'s 3 bytes at offset 1, so only "a" stays. For two emoji at 7, the
// second emoji's 3 bytes are dropped, leaving 4. Text within capacity is kept whole.
TEST(Utf8, CutsWithoutSplittingASequence) {
    const struct {
        std::string text;
        size_t capacity;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"a\xE2\x82\xAC", 3, "a"},
        {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
        {"ab\x80\x80\x80", 4, "ab\x80\x80"},  // stray continuation bytes are cut where they fall
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        cutAtUtf8Character(text, c.capacity);
        EXPECT_EQ(text, c.out) << testing::PrintToString(c.text) << " at " << c.capacity;
    }
}

}  // namespace
