/*
 * Checks SaveStream, one type that both writes and reads save data. Each test builds bytes with
 * forWriting, hands them to forReading through takeBytes or bytes, and repeats the same calls in
 * the same order. The cases cover signed integers in 7-bit groups, length-limited texts,
 * fixed-width numbers and per-offset byte scrambling. They also cover checksum markers, doubled
 * check values, packed version words, bounded counts, numbering and nesting limits. Any bad input
 * sets a failure that stays set.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/save/save_stream.h"

using namespace mengine;

namespace {

// The plain bytes of a written stream from an offset on.
std::string plainBytes(const std::string& stored, size_t from, size_t count) {
    std::string out;
    // Each stored byte is unscrambled with its absolute offset i in the stream, so a slice
    // starting past 0 still uses the real offsets, not ones counted from the slice.
    for (size_t i = from; i < from + count; ++i) out.push_back(static_cast<char>(unscrambleSaveByte(static_cast<uint8_t>(stored[i]), i)));
    return out;
}

}  // namespace

TEST(SaveStream, IntegersTakeTheFewestGroupsAndReadBack) {
    struct Case {
        int32_t value;
        size_t bytes;
    };
    // Sizes follow signed 7-bit groups: one group holds -64..63, so 64 and -65 need two; two
    // groups hold -8192..8191, so 8192 and -8193 need three; the 32-bit extremes need five.
    const Case cases[] = {{0, 1},       {-64, 1},      {63, 1},          {-65, 2},         {64, 2},
                          {8191, 2},    {8192, 3},     {-8192, 2},       {-8193, 3},       {INT32_MAX, 5},
                          {INT32_MIN, 5}, {1000000, 3}, {-1000000, 3}};
    for (const Case& c : cases) {
        SaveStream w = SaveStream::forWriting();
        int32_t v = c.value;
        w.integer(v);
        ASSERT_FALSE(w.failed());
        EXPECT_EQ(w.bytes().size(), c.bytes) << c.value;
        std::string plain = plainBytes(w.bytes(), 0, w.bytes().size());
        // Only the last stored group has its 0x80 bit set; every earlier group must have it clear.
        for (size_t i = 0; i + 1 < plain.size(); ++i) EXPECT_EQ(plain[i] & 0x80, 0) << c.value;
        EXPECT_NE(plain.back() & 0x80, 0) << c.value;
        SaveStream r = SaveStream::forReading(w.takeBytes());
        // Preset to a value no case uses, so a read that leaves it untouched fails the check.
        int32_t back = 12345;
        r.integer(back);
        EXPECT_FALSE(r.failed());
        EXPECT_EQ(back, c.value);
        // The reader must have consumed exactly the bytes written.
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(SaveStream, IntegerReaderRefusesSixBytesAndValuesPast32Bits) {
    // Bytes are given plain and scrambled here as the writer would.
    auto scrambled = [](std::initializer_list<uint8_t> plain) {
        std::string s;
        size_t i = 0;
        for (uint8_t b : plain) s.push_back(static_cast<char>(scrambleSaveByte(b, i++)));
        return s;
    };
    struct Case {
        std::string bytes;
        bool ok;
        int32_t value;
    };
    // Five groups carry 35 bits, so the reader must also check that the value fits 32 bits; a
    // terminating bit first seen in a sixth byte is refused outright.
    const Case cases[] = {
        {scrambled({0x7F, 0x7F, 0x7F, 0x7F, 0x87}), true, INT32_MAX},
        {scrambled({0x00, 0x00, 0x00, 0x00, 0xF8}), true, INT32_MIN},
        {scrambled({0x7F, 0x7F, 0x7F, 0x7F, 0x88}), false, 0},  // 2^31
        {scrambled({0x00, 0x00, 0x00, 0x00, 0xF7}), false, 0},  // below -2^31
        {scrambled({0x00, 0x00, 0x00, 0x00, 0x00, 0x80}), false, 0},
        {scrambled({0x01, 0x01}), false, 0},  // ends early
    };
    for (const Case& c : cases) {
        SaveStream r = SaveStream::forReading(c.bytes);
        int32_t v = 7;
        r.integer(v);
        // On every failing case the value comes back 0, overwriting the preset 7.
        EXPECT_EQ(!r.failed(), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

TEST(SaveStream, TextsOfEveryLengthClass) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{200}, size_t{65535}}) {
        SaveStream w = SaveStream::forWriting();
        std::string t(length, 'x');
        // A leading NUL checks that texts keep zero bytes rather than stopping at them.
        if (length) t[0] = '\0';
        w.text(t);
        ASSERT_FALSE(w.failed());
        SaveStream r = SaveStream::forReading(w.takeBytes());
        std::string back = "junk";
        r.text(back);
        EXPECT_FALSE(r.failed());
        EXPECT_EQ(back, t);
    }
    SaveStream w = SaveStream::forWriting();
    // 65536 is one past the largest length a text may have.
    std::string tooLong(65536, 'x');
    w.text(tooLong);
    EXPECT_TRUE(w.failed());

    // none reads as empty; a stated length past the data or past 65535 is damage
    SaveStream none = SaveStream::forWriting();
    std::string empty;
    // The true flag writes the none form, which the first read below turns into an empty string;
    // the integer 70000 written next is then read as a text length above 65535.
    none.text(empty, true);
    int32_t huge = 70000, past = 10;
    none.integer(huge);
    SaveStream r = SaveStream::forReading(none.bytes());
    std::string back = "x";
    r.text(back);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(back, "");
    r.text(back);
    EXPECT_TRUE(r.failed());

    SaveStream w2 = SaveStream::forWriting();
    // A stated length of 10 with no bytes after it claims more data than there is.
    w2.integer(past);
    SaveStream r2 = SaveStream::forReading(w2.takeBytes());
    r2.text(back);
    EXPECT_TRUE(r2.failed());
}

TEST(SaveStream, FixedSizesAndNumbersReadBackBitExact) {
    SaveStream w = SaveStream::forWriting();
    uint8_t b = 0xA5;
    int16_t s = -12345;
    int32_t i = INT32_MIN;
    float f = -0.0f;
    double d = 1.0 / 3.0, nan = std::nan(""), inf = -INFINITY;
    w.byte(b);
    w.int16(s);
    w.int32(i);
    w.floating(f);
    w.number(d);
    w.number(nan);
    w.number(inf);
    // 1 byte, 2 for int16, 4 each for int32 and float, 8 for each of the three doubles: fixed
    // widths, unlike integer().
    EXPECT_EQ(w.bytes().size(), 1u + 2 + 4 + 4 + 24);
    SaveStream r = SaveStream::forReading(w.takeBytes());
    uint8_t b2 = 0;
    int16_t s2 = 0;
    int32_t i2 = 0;
    float f2 = 1;
    double d2 = 0, nan2 = 0, inf2 = 0;
    r.byte(b2);
    r.int16(s2);
    r.int32(i2);
    r.floating(f2);
    r.number(d2);
    r.number(nan2);
    r.number(inf2);
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(b2, b);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(i2, i);
    // -0.0 compares equal to 0, so only the sign bit shows the float came back bit exact; NaN
    // never equals itself and is checked with isnan.
    EXPECT_TRUE(std::signbit(f2));
    EXPECT_EQ(d2, d);
    EXPECT_TRUE(std::isnan(nan2));
    EXPECT_EQ(inf2, inf);
}

TEST(SaveStream, ScramblingHidesPlainBytesAndUndoesExactly) {
    int differing = 0;
    // Step 17 visits 16 byte values at each of 4096 offsets; every one must unscramble back to
    // itself.
    for (size_t offset = 0; offset < 4096; ++offset)
        for (int b = 0; b < 256; b += 17) {
            uint8_t stored = scrambleSaveByte(static_cast<uint8_t>(b), offset);
            EXPECT_EQ(unscrambleSaveByte(stored, offset), b);
            differing += stored != b;
        }
    // More than 55296 (4096 * 15 * 9 / 10) of the 65536 scrambled bytes must differ from their
    // plain value.
    EXPECT_GT(differing, 4096 * 15 * 9 / 10);
}

TEST(SaveStream, MarkersCatchAnyChangedByteAndRestartTheChecksum) {
    SaveStream w = SaveStream::forWriting();
    int32_t a = 5, c = 300;
    w.integer(a);
    w.marker();
    w.integer(c);
    w.marker();
    std::string good = w.takeBytes();
    // the marker itself is stored plain
    ASSERT_EQ(good.size(), 1u + 4 + 2 + 4);
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // Flipping one bit at each offset in turn, marker bytes included, must make the read fail.
        bad[at] = static_cast<char>(bad[at] ^ 0x04);
        SaveStream r = SaveStream::forReading(bad);
        int32_t x, y;
        r.integer(x);
        r.marker();
        r.integer(y);
        r.marker();
        EXPECT_TRUE(r.failed()) << at;
    }
    SaveStream r = SaveStream::forReading(good);
    int32_t x, y;
    r.integer(x);
    r.marker();
    r.integer(y);
    r.marker();
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(y, 300);
}

TEST(SaveStream, PatchedOffsetGetsItsOwnMarker) {
    SaveStream w = SaveStream::forWriting();
    int32_t placeholder = 0, later = 77;
    // position() before the write is the offset where the int32 placeholder starts, which
    // patchInt32 later overwrites.
    size_t at = w.position();
    w.int32(placeholder);
    w.marker();
    w.integer(later);
    w.marker();
    // Patched after both markers were written; the read below must still pass them and see the new
    // value.
    w.patchInt32(at, 0x12345678);
    ASSERT_FALSE(w.failed());
    SaveStream r = SaveStream::forReading(w.takeBytes());
    int32_t offset = 0, value = 0;
    r.int32(offset);
    r.marker();
    r.integer(value);
    r.marker();
    EXPECT_FALSE(r.failed()) << r.failReason();
    EXPECT_EQ(offset, 0x12345678);
    EXPECT_EQ(value, 77);
}

TEST(SaveStream, CheckValuesAndVersionWords) {
    SaveStream w = SaveStream::forWriting();
    uint32_t check = 0x0ABCDEF;
    int data = 118, format = 118;
    w.checkValue(check);
    w.versionWord(data, format);
    w.marker();
    // checkValue stores the value twice (8 bytes), then 4 for the version word and 4 for the
    // marker.
    EXPECT_EQ(w.bytes().size(), 16u);
    SaveStream r = SaveStream::forReading(w.bytes());
    uint32_t check2 = 0;
    int data2 = 0, format2 = 0;
    r.checkValue(check2);
    r.versionWord(data2, format2);
    r.marker();
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(check2, check);
    EXPECT_EQ(data2, 118);
    EXPECT_EQ(format2, 118);

    // unequal copies
    SaveStream w2 = SaveStream::forWriting();
    int32_t one = 1, two = 2;
    w2.int32(one);
    w2.int32(two);
    SaveStream r2 = SaveStream::forReading(w2.takeBytes());
    r2.checkValue(check2);
    // Two differing int32s are read by checkValue as its two copies and refused.
    EXPECT_TRUE(r2.failed());

    // a small word is both versions; the sign bit stays with the format
    struct Case {
        int32_t word;
        int data, format;
    };
    // Larger words split into data in the high 16 bits and format in the low 16: (97 << 16) + 110
    // gives 97 and 110. For 0xFFFF0076 the data is 0xFFFF and the format is 0x76 with the sign bit
    // set, 0x80000076.
    const Case cases[] = {{100, 100, 100}, {(118 << 16) + 118, 118, 118}, {(97 << 16) + 110, 97, 110},
                          {static_cast<int32_t>(0xFFFF0076u), 0xFFFF, static_cast<int>(0x80000076u)}};
    for (const Case& c : cases) {
        SaveStream wv = SaveStream::forWriting();
        int32_t word = c.word;
        wv.int32(word);
        SaveStream rv = SaveStream::forReading(wv.takeBytes());
        int d = 0, f = 0;
        rv.versionWord(d, f);
        EXPECT_EQ(d, c.data) << c.word;
        EXPECT_EQ(f, c.format) << c.word;
    }
}

TEST(SaveStream, FailureIsStickyAndYieldsZeros) {
    // Three bytes cannot hold an int32, so the first read fails; later reads then hand back 0 and
    // empty text, and bytesLeft reports 0.
    SaveStream r = SaveStream::forReading(std::string(3, '\0'));
    int32_t v = 9;
    r.int32(v);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.failReason(), "the data ends early");
    uint8_t b = 9;
    r.byte(b);
    std::string t = "x";
    r.text(t);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(t, "");
    EXPECT_EQ(r.bytesLeft(), 0u);
}

TEST(SaveStream, CountsAreBoundedByLimitAndBytesLeft) {
    struct Case {
        int32_t written;
        int32_t limit;
        size_t padding;
        bool ok;
    };
    // With the third argument 2, the cases agree with a count of 0..limit whose count × 2 stays
    // within the bytes left: 3 × 2 = 6 fits six padding bytes, 4 × 2 = 8 does not, 3 exceeds limit
    // 2, and -1 is refused.
    const Case cases[] = {{3, 10, 6, true}, {3, 2, 6, false}, {-1, 10, 6, false}, {4, 10, 6, false}, {0, 10, 0, true}};
    for (const Case& c : cases) {
        SaveStream w = SaveStream::forWriting();
        int32_t n = c.written;
        w.integer(n);
        for (size_t i = 0; i < c.padding; ++i) {
            uint8_t z = 0;
            w.byte(z);
        }
        SaveStream r = SaveStream::forReading(w.takeBytes());
        int32_t back = 0;
        r.count(back, c.limit, 2);
        EXPECT_EQ(!r.failed(), c.ok) << c.written;
    }
}

TEST(SaveStream, NumberingAcceptsOnlyTheNextNewNumber) {
    SaveStream s = SaveStream::forReading("");
    // Numbers are tracked per key: the first 1 of a key is new, and repeating a number already
    // seen returns false without failing.
    EXPECT_TRUE(s.firstOccurrence("a", 1));
    EXPECT_FALSE(s.firstOccurrence("a", 1));
    EXPECT_TRUE(s.firstOccurrence("b", 1));
    EXPECT_TRUE(s.firstOccurrence("a", 2));
    EXPECT_FALSE(s.failed());
    // Skipping ahead (4 when 3 is next) fails the stream.
    EXPECT_FALSE(s.firstOccurrence("a", 4));
    EXPECT_TRUE(s.failed());
    SaveStream t = SaveStream::forReading("");
    t.firstOccurrence("a", 1);
    // restartNumbering forgets every key's numbers, so 1 is new again.
    t.restartNumbering();
    EXPECT_TRUE(t.firstOccurrence("a", 1));
}

TEST(SaveStream, NestingIsCapped) {
    SaveStream s = SaveStream::forReading("");
    // kMaxSavedNesting levels are allowed; one more is refused and fails the stream.
    for (int i = 0; i < kMaxSavedNesting; ++i) ASSERT_TRUE(s.enterNesting());
    EXPECT_FALSE(s.enterNesting());
    EXPECT_TRUE(s.failed());
}
