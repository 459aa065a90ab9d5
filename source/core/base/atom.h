// Interned names. One Atom exists per distinct byte string, so names compare
// and order by identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mengine {

constexpr int32_t kPermanentGeneration = INT32_MAX;

struct Atom {
    Atom* next = nullptr;          // next atom in the same hash bucket
    int32_t generation = 0;        // kPermanentGeneration for built-in names
    uint32_t hash = 0;             // superFastHash of the text: most look-ups fail on it alone
    const char* text = "";         // NUL-terminated, owned by the table
    int32_t length = 0;
    // "name_12" also names element 12 of the array "name[]".
    Atom* arrayBase = nullptr;
    int32_t arrayIndex = 0;

    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

// Paul Hsieh's SuperFastHash with the length as initial value; tail bytes are
// taken as signed chars. Returns 0 for an empty text.
uint32_t superFastHash(const char* data, int32_t length);

class AtomTable {
public:
    // Buckets a new table starts with; the table grows (about doubling) once
    // it holds more atoms than buckets, so chains stay short and interning a
    // million names takes near-linear time.
    static constexpr uint32_t kBucketCount = 12289;

    AtomTable();
    ~AtomTable();
    AtomTable(const AtomTable&) = delete;
    AtomTable& operator=(const AtomTable&) = delete;

    // The atom of a text, created when missing. An atom found here is marked
    // live for the current collection so a pending sweep keeps it.
    Atom* intern(std::string_view text);
    // The atom of a text, or nullptr.
    Atom* find(std::string_view text) const;
    // Interns a text as a permanent atom (never collected).
    Atom* internPermanent(std::string_view text);
    // Registers a statically allocated atom (built-in names). Its text must
    // outlive the table. Returns the atom that now names the text: the given
    // one, or an existing one when the text was already registered.
    Atom* registerStatic(Atom& atom, const char* text);

    // The empty name.
    Atom* empty();

    // Collection hooks. Atoms whose generation is below the current
    // generation are unreferenced once marking has finished.
    int32_t currentGeneration() const { return generation_; }
    void setCurrentGeneration(int32_t generation) { generation_ = generation; }
    void mark(Atom* atom) {
        if (atom && atom->generation < generation_) atom->generation = generation_;
    }
    // One incremental sweep step; returns the number of atoms removed.
    size_t sweep();
    size_t liveCount() const { return liveCount_; }
    size_t sweepBudget() const { return sweepBudget_; }
    uint32_t bucketCount() const { return bucketCount_; }
    // The most atoms in one bucket (diagnostics and tests; walks the table).
    size_t longestChain() const;

private:
    Atom* allocateAtom();
    const char* storeText(std::string_view text, size_t& storedSize);
    void releaseText(const char* text, int32_t length);
    void linkArraySuffix(Atom* atom);
    Atom* insert(std::string_view text, int32_t generation, uint32_t hash);
    static uint32_t hashOf(std::string_view text);
    Atom* findInBucket(std::string_view text, uint32_t hash) const;
    void linkIntoBucket(Atom* atom);
    void growIfFull();

    std::unique_ptr<Atom*[]> buckets_;
    uint32_t bucketCount_ = kBucketCount;
    int32_t generation_ = 1;
    size_t liveCount_ = 0;
    size_t sweepBudget_ = 1;
    uint32_t sweepCursor_ = 0;
    struct Storage;
    Storage* storage_ = nullptr;
};

// The process-wide table.
AtomTable& atoms();

// Shorthand for atoms().intern(text).
inline Atom* atom(std::string_view text) { return atoms().intern(text); }

}  // namespace mengine
