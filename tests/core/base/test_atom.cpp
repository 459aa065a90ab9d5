/*
 * Tests the engine's string hash and its atom table, which interns each distinct byte string once
 * and returns a stable Atom pointer for it. The hash is checked against fixed values and against a
 * separate byte-wise rewrite. The table tests cover lookup, array aliases for names ending in
 * "_N", static and permanent atoms, and generational collection. Raising the current generation
 * makes unmarked, non-permanent atoms collectable; mark() or a fresh intern keeps an atom alive;
 * sweep() removes garbage a budgeted run of buckets at a time. Most tests build their own table,
 * so their sweeps never touch the process-wide one.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/base/atom.h"

using namespace mengine;

namespace {

// A plain byte-by-byte rewrite of the published hash, kept apart from the
// engine's version so the two check each other.
uint32_t referenceHash(const std::string& text) {
    // The bytes are read as unsigned so the two-byte words in full blocks stay positive. Only tail
    // bytes go through signedByte.
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t n = static_cast<uint32_t>(text.size());
    // An empty text hashes to 0. Otherwise the seed is the length.
    if (n == 0) return 0;
    uint32_t h = n;
    size_t i = 0;
    // Each 4-byte block adds its low two bytes as a little-endian word. The high two bytes are
    // shifted left by 11 and mixed in by XOR.
    for (uint32_t block = 0; block < n / 4; ++block, i += 4) {
        h += b[i] | (b[i + 1] << 8);
        uint32_t tmp = (static_cast<uint32_t>(b[i + 2] | (b[i + 3] << 8)) << 11) ^ h;
        h = (h << 16) ^ tmp;
        h += h >> 11;
    }
    // Sign-extends a byte, so 0xE9 becomes 0xFFFFFFE9 before it is shifted or added.
    auto signedByte = [](unsigned char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); };
    // One to three leftover bytes are mixed with shifts that differ by count. A multiple of four
    // skips this step.
    switch (n % 4) {
        case 3:
            h += b[i] | (b[i + 1] << 8);
            h ^= h << 16;
            h ^= signedByte(b[i + 2]) << 18;
            h += h >> 11;
            break;
        case 2:
            h += b[i] | (b[i + 1] << 8);
            h ^= h << 11;
            h += h >> 17;
            break;
        case 1:
            h += signedByte(b[i]);
            h ^= h << 10;
            h += h >> 1;
            break;
    }
    // A final avalanche spreads every input bit across the whole word.
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    h += h >> 6;
    return h;
}

uint32_t engineHash(const std::string& text) {
    // The engine function takes a signed 32-bit length. A negative length gives 0, as a later test
    // shows.
    return superFastHash(text.data(), static_cast<int32_t>(text.size()));
}

// Visits every bucket at least once.
size_t sweepEverything(AtomTable& table) {
    // Adds up the removed counts from kBucketCount calls to sweep().
    size_t removed = 0;
    for (uint32_t i = 0; i < AtomTable::kBucketCount; ++i) removed += table.sweep();
    return removed;
}

// A heap-allocated table, separate from the one returned by atoms().
std::unique_ptr<AtomTable> newTable() { return std::make_unique<AtomTable>(); }

}  // namespace

TEST(SuperFastHash, MatchesKnownValues) {
    // Values from an independent implementation outside this code base.
    const struct {
        std::string text;
        uint32_t hash;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0x115EA782u},
        {"ab", 0x516B8B44u},
        {"abc", 0xD2BE198Au},
        {"abcd", 0xDAD8B8DBu},
        {"hello world", 0xA68C6882u},
        {"BuildScreenW", 0x4A1CDDCAu},
        // Tail bytes above 127 count as negative.
        {"\xff", 0x00000000u},
        {"ab\xe9", 0xB4DFD4B5u},
        {"\xc3\xa9t\xc3\xa9", 0x1B1E0F88u},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the non-ASCII bytes in any failure message. Both implementations
        // are checked, so a mismatch shows which side drifted.
        EXPECT_EQ(engineHash(c.text), c.hash) << ::testing::PrintToString(c.text);
        EXPECT_EQ(referenceHash(c.text), c.hash) << ::testing::PrintToString(c.text);
    }
}

// Grows one text to 300 bytes and compares the two hashes at every length. This covers all four
// remainders and many block counts; (i*37+11)&0xFF also yields bytes above 127.
TEST(SuperFastHash, AgreesWithTheReferenceOnManyTexts) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
        ASSERT_EQ(engineHash(text), referenceHash(text)) << "length " << text.size();
    }
    // A null pointer or a negative length returns 0 without reading.
    EXPECT_EQ(superFastHash(nullptr, 5), 0u);
    EXPECT_EQ(superFastHash("abc", -1), 0u);
}

// Interning matches bytes exactly: a change of case, a trailing space or an embedded NUL each
// makes a separate atom. The text is stored with a NUL after its length bytes.
TEST(AtomTable, OneAtomPerDistinctText) {
    auto table = newTable();
    Atom* a = table->intern("alpha");
    EXPECT_EQ(table->intern("alpha"), a);
    EXPECT_EQ(table->find("alpha"), a);
    EXPECT_NE(table->intern("Alpha"), a);  // case matters
    EXPECT_NE(table->intern("alpha "), a);
    EXPECT_EQ(a->view(), "alpha");
    EXPECT_EQ(a->length, 5);
    EXPECT_EQ(a->text[5], '\0');
    EXPECT_EQ(table->find("beta"), nullptr);

    Atom* withNul = table->intern(std::string_view("a\0b", 3));
    EXPECT_NE(withNul, table->intern("a"));
    EXPECT_EQ(withNul->length, 3);

    // The empty name is a single permanent atom, and interning "" returns that same atom.
    Atom* empty = table->empty();
    EXPECT_EQ(table->intern(""), empty);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->generation, kPermanentGeneration);
}

// 5000 short names plus one 5000-byte text. Every name must come back as the same distinct
// pointer. liveCount also counts the long text and the empty name.
TEST(AtomTable, ManyAtomsAcrossBlocksAndLongTexts) {
    auto table = newTable();
    std::vector<Atom*> made;
    for (int i = 0; i < 5000; ++i) made.push_back(table->intern("name" + std::to_string(i)));
    std::string longText(5000, 'x');
    Atom* longAtom = table->intern(longText);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(table->find("name" + std::to_string(i)), made[i]);
    EXPECT_EQ(std::set<Atom*>(made.begin(), made.end()).size(), made.size());
    EXPECT_EQ(table->find(longText), longAtom);
    EXPECT_EQ(longAtom->view(), longText);
    EXPECT_EQ(table->liveCount(), 5000u + 1u + 1u);  // plus the empty name
}

// A name ending in '_' and decimal digits gets an alias: arrayBase is the text before that last
// '_' plus "[]", and arrayIndex is the number. Leading zeros are allowed ("item_05" gives 5).
// There is no alias for a zero index in any spelling, for a missing or interrupted digit run, or
// for a value above INT32_MAX. Only the last underscore splits, so "x__2" gives base "x_[]".
TEST(AtomTable, ArraySuffixRule) {
    auto table = newTable();
    const struct {
        const char* name;
        const char* base;  // nullptr: no array alias
        int32_t index;
    } cases[] = {
        {"item_12", "item[]", 12},
        {"item_05", "item[]", 5},
        {"item_5", "item[]", 5},
        {"item_0", nullptr, 0},
        {"item_00", nullptr, 0},
        {"item_", nullptr, 0},
        {"item12", nullptr, 0},
        {"item", nullptr, 0},
        {"a_b_3", "a_b[]", 3},
        {"a_3b", nullptr, 0},
        {"_7", "[]", 7},
        {"x__2", "x_[]", 2},
        {"big_2147483647", "big[]", 2147483647},
        {"big_2147483648", nullptr, 0},
        {"big_99999999999999999999", nullptr, 0},
    };
    for (const auto& c : cases) {
        Atom* a = table->intern(c.name);
        if (c.base) {
            ASSERT_NE(a->arrayBase, nullptr) << c.name;
            EXPECT_EQ(a->arrayBase, table->find(c.base)) << c.name;
            EXPECT_EQ(a->arrayIndex, c.index) << c.name;
        } else {
            EXPECT_EQ(a->arrayBase, nullptr) << c.name;
            EXPECT_EQ(a->arrayIndex, 0) << c.name;
        }
    }
    // Two elements of one array share a single base atom.
    EXPECT_EQ(table->intern("item_05")->arrayBase, table->intern("item_12")->arrayBase);
}

// registerStatic adopts caller storage for a new name and makes it permanent. If the name already
// has an atom, that atom is returned instead and made permanent too. Registering an element name
// also creates its array base, and that base survives sweeps along with the element.
TEST(AtomTable, StaticAndPermanentAtoms) {
    auto table = newTable();
    // Function-static, so these atoms outlive the table that points at them.
    static Atom builtin;
    Atom* registered = table->registerStatic(builtin, "BuildScreenW");
    EXPECT_EQ(registered, &builtin);
    EXPECT_EQ(table->intern("BuildScreenW"), &builtin);
    EXPECT_EQ(builtin.generation, kPermanentGeneration);

    static Atom second;
    EXPECT_EQ(table->registerStatic(second, "BuildScreenW"), &builtin);

    // A name interned before it is registered keeps its atom, now permanent.
    Atom* early = table->intern("on_pause");
    static Atom late;
    EXPECT_EQ(table->registerStatic(late, "on_pause"), early);
    EXPECT_EQ(early->generation, kPermanentGeneration);

    static Atom element;
    EXPECT_EQ(table->registerStatic(element, "PARAM_3"), &element);
    EXPECT_EQ(element.arrayBase, table->find("PARAM[]"));
    EXPECT_EQ(element.arrayIndex, 3);

    Atom* kept = table->internPermanent("keyword");
    // Jumping five generations ahead makes every non-permanent atom old, so a full sweep shows
    // which ones are permanent.
    table->setCurrentGeneration(table->currentGeneration() + 5);
    sweepEverything(*table);
    EXPECT_EQ(table->find("BuildScreenW"), &builtin);
    EXPECT_EQ(table->find("on_pause"), early);
    EXPECT_EQ(table->find("keyword"), kept);
    EXPECT_EQ(table->find("PARAM[]"), element.arrayBase);  // its element name is permanent
}

TEST(AtomTable, SweepRemovesUnmarkedAndKeepsMarkedOrReinterned) {
    auto table = newTable();
    Atom* marked = table->intern("marked");
    table->intern("garbage");
    table->intern("reinterned");
    Atom* permanent = table->internPermanent("permanent");
    size_t liveBefore = table->liveCount();

    // Starts a new cycle. Every atom stamped with an earlier generation is now collectable unless
    // something refreshes it.
    table->setCurrentGeneration(table->currentGeneration() + 1);
    table->mark(marked);
    // Found again after marking but before the sweep: it is in use again.
    Atom* again = table->intern("reinterned");
    EXPECT_EQ(again->generation, table->currentGeneration());
    // An atom made during the cycle already carries the current generation and is kept.
    Atom* fresh = table->intern("fresh");  // made during the cycle

    // Only "garbage" meets the conditions for removal.
    EXPECT_EQ(sweepEverything(*table), 1u);
    EXPECT_EQ(table->find("garbage"), nullptr);
    EXPECT_EQ(table->find("marked"), marked);
    EXPECT_EQ(table->find("reinterned"), again);
    EXPECT_EQ(table->find("fresh"), fresh);
    EXPECT_EQ(table->find("permanent"), permanent);
    EXPECT_EQ(table->liveCount(), liveBefore);  // one removed, one made

    // A name swept away can be interned again.
    Atom* back = table->intern("garbage");
    EXPECT_EQ(back->view(), "garbage");
    EXPECT_EQ(table->find("garbage"), back);
}

TEST(AtomTable, SweptStorageIsReused) {
    // A swept atom and its text block are reused. "xyz" needs the same 4 bytes (3 characters plus
    // a terminator), so it gets back the same Atom and the same text pointer.
    auto table = newTable();
    Atom* old = table->intern("abc");  // 4 bytes stored in a 16-byte block
    const char* oldText = old->text;
    table->setCurrentGeneration(table->currentGeneration() + 1);
    sweepEverything(*table);
    ASSERT_EQ(table->find("abc"), nullptr);
    Atom* next = table->intern("xyz");
    EXPECT_EQ(next, old);
    EXPECT_EQ(next->text, oldText);
    EXPECT_EQ(next->view(), "xyz");

    std::string big(3000, 'q');
    table->intern(big);
    table->setCurrentGeneration(table->currentGeneration() + 1);
    // "xyz" is also unmarked in this cycle, so more than one atom may be removed here.
    EXPECT_GE(sweepEverything(*table), 1u);
    EXPECT_EQ(table->find(big), nullptr);
}

TEST(AtomTable, ArrayBaseLivesAsLongAsItsElementNames) {
    auto table = newTable();
    // Interning an element name creates its array base as a second atom.
    Atom* element = table->intern("row_3");
    Atom* base = element->arrayBase;
    ASSERT_NE(base, nullptr);

    table->setCurrentGeneration(table->currentGeneration() + 1);
    table->mark(element);  // only the element name is referenced
    sweepEverything(*table);
    EXPECT_EQ(table->find("row_3"), element);
    EXPECT_EQ(table->find("row[]"), base);
    EXPECT_EQ(element->arrayBase->view(), "row[]");

    // No marks in this cycle, so the element becomes garbage. The base, kept alive only through
    // it, is gone after two full sweeps.
    table->setCurrentGeneration(table->currentGeneration() + 1);
    sweepEverything(*table);
    sweepEverything(*table);
    EXPECT_EQ(table->find("row_3"), nullptr);
    EXPECT_EQ(table->find("row[]"), nullptr);
}

TEST(AtomTable, SweepStepFollowsTheBudget) {
    auto table = newTable();
    // Two unreferenced names in known buckets: one early, one later.
    std::string early, later;
    // Searches by brute force for one name hashing into buckets 100–199 and one into 1000–1099.
    // This fixes their order within a sweep.
    for (int i = 0; early.empty() || later.empty(); ++i) {
        std::string name = "n" + std::to_string(i);
        uint32_t bucket = superFastHash(name.data(), static_cast<int32_t>(name.size())) % AtomTable::kBucketCount;
        if (early.empty() && bucket >= 100 && bucket < 200) early = name;
        if (later.empty() && bucket >= 1000 && bucket < 1100) later = name;
    }
    table->intern(early);
    table->intern(later);
    table->setCurrentGeneration(table->currentGeneration() + 1);
    // A budget of 1 to start with.
    ASSERT_EQ(table->sweepBudget(), 1u);

    // The first step stops after the bucket where the budget of one is met.
    EXPECT_EQ(table->sweep(), 1u);
    EXPECT_EQ(table->find(early), nullptr);
    EXPECT_NE(table->find(later), nullptr);
    // Next budget: 0.1 x live (2) + 0.9 x removed (1) = 1.1, rounded to 1.
    EXPECT_EQ(table->liveCount(), 2u);
    EXPECT_EQ(table->sweepBudget(), 1u);

    // The next step goes on after that bucket and finds the later name.
    EXPECT_EQ(table->sweep(), 1u);
    EXPECT_EQ(table->find(later), nullptr);
    EXPECT_EQ(table->sweepBudget(), 1u);  // 0.1 x 1 + 0.9 x 1 = 1.0

    // Nothing left to take: one step visits every bucket once and stops.
    EXPECT_EQ(table->sweep(), 0u);
    EXPECT_EQ(table->sweepBudget(), 0u);  // 0.1 x 1 rounds to 0
}

// 2000 unreferenced atoms and 1000 permanent ones. After each step the budget is round(0.1 × live
// + 0.9 × removed). For example, a step that removes 300 and leaves 2701 live gives 270.1 + 270 =
// 540.1, so the budget is 540.
TEST(AtomTable, BudgetGrowsWithTheTable) {
    auto table = newTable();
    for (int i = 0; i < 2000; ++i) table->intern("garbage" + std::to_string(i));
    for (int i = 0; i < 1000; ++i) table->internPermanent("kept" + std::to_string(i));
    table->setCurrentGeneration(table->currentGeneration() + 1);

    size_t total = 0;
    size_t steps = 0;
    // The cap of 100000 steps ends the loop even if sweeping stalls.
    while (total < 2000 && steps < 100000) {
        size_t removed = table->sweep();
        double expected = 0.1 * static_cast<double>(table->liveCount()) + 0.9 * static_cast<double>(removed);
        // Adding 0.5 and truncating rounds halves up for these non-negative values.
        EXPECT_EQ(table->sweepBudget(), static_cast<size_t>(expected + 0.5));
        total += removed;
        ++steps;
    }
    EXPECT_EQ(total, 2000u);
    // The 1000 permanent names plus the empty name.
    EXPECT_EQ(table->liveCount(), 1001u);
    EXPECT_LT(steps, 200u);  // the budget lets each step take a share
}

TEST(AtomTable, ProcessWideTable) {
    // atom() interns into the single process-wide table that atoms() returns.
    Atom* a = atom("process wide name");
    EXPECT_EQ(&atoms(), &atoms());
    EXPECT_EQ(atoms().find("process wide name"), a);
    EXPECT_EQ(atoms().empty()->length, 0);
}

TEST(AtomTable, GrowsSoChainsStayShortForAMillionNames) {
    // A localization table of a million keys: the table grows with them, so
    // every look-up walks a short chain (before, 12,289 fixed buckets meant
    // chains of 81 on average and quadratic loading).
    auto table = newTable();
    // A million names. The bucket count must grow to at least the live count, and the longest
    // chain must stay at 48 or less.
    constexpr int kNames = 1000000;
    char name[32];
    for (int i = 0; i < kNames; ++i) {
        // "%07d" gives fixed 16-character keys, which fit in the 32-byte buffer.
        std::snprintf(name, sizeof name, "TEXT.KEY.%07d", i);
        table->intern(name);
    }
    EXPECT_GE(table->liveCount(), static_cast<size_t>(kNames));
    EXPECT_GE(table->bucketCount(), table->liveCount());
    EXPECT_LE(table->longestChain(), 48u);
    // Every name is still found, and marked and swept as before.
    for (int i = 0; i < kNames; i += 9973) {
        std::snprintf(name, sizeof name, "TEXT.KEY.%07d", i);
        ASSERT_NE(table->find(name), nullptr) << name;
    }
    table->setCurrentGeneration(table->currentGeneration() + 1);
    // Re-interning refreshes just this name in the new cycle; every other key becomes garbage.
    Atom* kept = table->intern("TEXT.KEY.0000042");
    size_t removed = 0;
    // Stops once all the other million keys are removed, or after bucketCount() steps.
    for (uint32_t i = 0; i < table->bucketCount() && removed < static_cast<size_t>(kNames) - 1; ++i)
        removed += table->sweep();
    EXPECT_EQ(table->find("TEXT.KEY.0000042"), kept);
    EXPECT_EQ(table->find("TEXT.KEY.0000043"), nullptr);
}

