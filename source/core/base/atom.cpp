#include "core/base/atom.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/log.h"

namespace mengine {

namespace {

constexpr size_t kAtomsPerBlock = 1000;
constexpr size_t kTextGranule = 16;
// Texts up to this stored size are carved from shared chunks and recycled
// through per-size free lists; longer ones get their own allocation.
constexpr size_t kLargestPooledText = 1024;
constexpr size_t kTextChunkSize = 64 * 1024;
// Longer names are cut so lengths stay representable as int32.
constexpr size_t kLongestName = 1u << 30;

inline uint32_t get16bits(const char* d) {
    const auto* p = reinterpret_cast<const uint8_t*>(d);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

size_t storedSizeFor(size_t length) {
    return (length + 1 + kTextGranule - 1) / kTextGranule * kTextGranule;
}

// Reads the "_<digits>" ending of a name. Returns the index (> 0) and the
// length of the part before the underscore, or 0 when the name has none.
int32_t arraySuffix(std::string_view name, size_t& prefixLength) {
    size_t end = name.size();
    size_t pos = end;
    while (pos > 0 && name[pos - 1] >= '0' && name[pos - 1] <= '9') --pos;
    if (pos == end || pos == 0 || name[pos - 1] != '_') return 0;
    int64_t value = 0;
    for (size_t i = pos; i < end; ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > INT32_MAX) return 0;  // not a usable array index
    }
    if (value <= 0) return 0;
    prefixLength = pos - 1;
    return static_cast<int32_t>(value);
}

}  // namespace

uint32_t superFastHash(const char* data, int32_t length) {
    if (length <= 0 || data == nullptr) return 0;
    uint32_t hash = static_cast<uint32_t>(length);
    int32_t rem = length & 3;
    int32_t blocks = length >> 2;

    for (; blocks > 0; --blocks) {
        hash += get16bits(data);
        uint32_t tmp = (get16bits(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ tmp;
        data += 4;
        hash += hash >> 11;
    }

    // Tail bytes are signed chars, so bytes above 127 add negative amounts.
    switch (rem) {
        case 3:
            hash += get16bits(data);
            hash ^= hash << 16;
            hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(data[2])))
                    << 18;
            hash += hash >> 11;
            break;
        case 2:
            hash += get16bits(data);
            hash ^= hash << 11;
            hash += hash >> 17;
            break;
        case 1:
            hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(data[0])));
            hash ^= hash << 10;
            hash += hash >> 1;
            break;
        default:
            break;
    }

    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

struct AtomTable::Storage {
    std::vector<std::unique_ptr<Atom[]>> atomBlocks;
    size_t usedInLastBlock = kAtomsPerBlock;
    Atom* freeAtoms = nullptr;  // linked through next

    std::vector<std::unique_ptr<char[]>> textChunks;
    char* chunkCursor = nullptr;
    size_t chunkLeft = 0;
    // Heads of the free lists, one per stored size (index size / 16); a free
    // block holds the pointer to the next one.
    char* freeTexts[kLargestPooledText / kTextGranule + 1] = {};
    std::unordered_set<char*> largeTexts;

    // How many atoms name an element of each array base. A base stays while
    // any of them lives, so arrayBase never dangles.
    std::unordered_map<const Atom*, int32_t> baseUsers;

    Atom* empty = nullptr;
};

namespace {

// Primes, each about twice the one before, for the bucket counts.
constexpr uint32_t kBucketCounts[] = {12289,    24593,     49157,     98317,     196613,    393241,
                                      786433,   1572869,   3145739,   6291469,   12582917,  25165843,
                                      50331653, 100663319, 201326611, 402653189, 805306457, 1610612741};

}  // namespace

AtomTable::AtomTable() : buckets_(new Atom*[kBucketCount]()), storage_(new Storage) {
    storage_->empty = internPermanent({});
}

AtomTable::~AtomTable() {
    for (char* text : storage_->largeTexts) delete[] text;
    delete storage_;
}

Atom* AtomTable::allocateAtom() {
    Storage& s = *storage_;
    Atom* atom;
    if (s.freeAtoms) {
        atom = s.freeAtoms;
        s.freeAtoms = atom->next;
    } else {
        if (s.usedInLastBlock == kAtomsPerBlock) {
            s.atomBlocks.emplace_back(new Atom[kAtomsPerBlock]);
            s.usedInLastBlock = 0;
        }
        atom = &s.atomBlocks.back()[s.usedInLastBlock++];
    }
    *atom = Atom{};
    return atom;
}

const char* AtomTable::storeText(std::string_view text, size_t& storedSize) {
    Storage& s = *storage_;
    storedSize = storedSizeFor(text.size());
    char* block;
    if (storedSize > kLargestPooledText) {
        block = new char[storedSize];
        s.largeTexts.insert(block);
    } else {
        char*& head = s.freeTexts[storedSize / kTextGranule];
        if (head) {
            block = head;
            std::memcpy(&head, block, sizeof(char*));
        } else {
            if (s.chunkLeft < storedSize) {
                // The unused end of the old chunk is too small for this size;
                // it is left as it is.
                s.textChunks.emplace_back(new char[kTextChunkSize]);
                s.chunkCursor = s.textChunks.back().get();
                s.chunkLeft = kTextChunkSize;
            }
            block = s.chunkCursor;
            s.chunkCursor += storedSize;
            s.chunkLeft -= storedSize;
        }
    }
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

void AtomTable::releaseText(const char* text, int32_t length) {
    Storage& s = *storage_;
    char* block = const_cast<char*>(text);
    size_t storedSize = storedSizeFor(static_cast<size_t>(length));
    if (storedSize > kLargestPooledText) {
        s.largeTexts.erase(block);
        delete[] block;
        return;
    }
    char*& head = s.freeTexts[storedSize / kTextGranule];
    std::memcpy(block, &head, sizeof(char*));
    head = block;
}

void AtomTable::linkArraySuffix(Atom* atom) {
    size_t prefixLength = 0;
    int32_t index = arraySuffix(atom->view(), prefixLength);
    if (index <= 0) return;
    std::string baseName(atom->text, prefixLength);
    baseName += "[]";
    Atom* base = intern(baseName);
    atom->arrayBase = base;
    atom->arrayIndex = index;
    ++storage_->baseUsers[base];
}

Atom* AtomTable::insert(std::string_view text, int32_t generation, uint32_t hash) {
    size_t storedSize = 0;
    Atom* atom = allocateAtom();
    atom->text = storeText(text, storedSize);
    atom->length = static_cast<int32_t>(text.size());
    atom->generation = generation;
    atom->hash = hash;
    linkIntoBucket(atom);
    ++liveCount_;
    growIfFull();
    linkArraySuffix(atom);
    return atom;
}

void AtomTable::linkIntoBucket(Atom* atom) {
    const uint32_t bucket = atom->hash % bucketCount_;
    atom->next = buckets_[bucket];
    buckets_[bucket] = atom;
}

// More atoms than buckets: move every chain into a table about twice as
// large. Each growth costs the atoms present, so n insertions cost O(n) in
// all. The incremental sweep starts its round again from the first bucket.
void AtomTable::growIfFull() {
    if (liveCount_ <= bucketCount_) return;
    uint32_t next = 0;
    for (uint32_t count : kBucketCounts)
        if (count > bucketCount_) {
            next = count;
            break;
        }
    if (next == 0) return;  // already the largest: chains just grow
    std::unique_ptr<Atom*[]> old = std::move(buckets_);
    const uint32_t oldCount = bucketCount_;
    buckets_.reset(new Atom*[next]());
    bucketCount_ = next;
    for (uint32_t i = 0; i < oldCount; ++i) {
        for (Atom* atom = old[i]; atom;) {
            Atom* following = atom->next;
            linkIntoBucket(atom);
            atom = following;
        }
    }
    sweepCursor_ = 0;
}

size_t AtomTable::longestChain() const {
    size_t longest = 0;
    for (uint32_t i = 0; i < bucketCount_; ++i) {
        size_t length = 0;
        for (const Atom* a = buckets_[i]; a; a = a->next) ++length;
        longest = std::max(longest, length);
    }
    return longest;
}

Atom* AtomTable::find(std::string_view text) const {
    if (text.size() > kLongestName) text = text.substr(0, kLongestName);
    return findInBucket(text, hashOf(text));
}

uint32_t AtomTable::hashOf(std::string_view text) {
    return superFastHash(text.data(), static_cast<int32_t>(text.size()));
}

Atom* AtomTable::findInBucket(std::string_view text, uint32_t hash) const {
    int32_t length = static_cast<int32_t>(text.size());
    for (Atom* a = buckets_[hash % bucketCount_]; a; a = a->next) {
        if (a->hash == hash && a->length == length &&
            (length == 0 || std::memcmp(a->text, text.data(), text.size()) == 0))
            return a;
    }
    return nullptr;
}

Atom* AtomTable::intern(std::string_view text) {
    if (text.size() > kLongestName) {
        report(LogError, "Engine", "name of %zu bytes cut to %zu", text.size(), kLongestName);
        text = text.substr(0, kLongestName);
    }
    // One hash serves both the look-up and the insertion.
    const uint32_t hash = hashOf(text);
    if (Atom* found = findInBucket(text, hash)) {
        // Found again before the sweep reached it: it is in use once more.
        mark(found);
        return found;
    }
    return insert(text, generation_, hash);
}

Atom* AtomTable::internPermanent(std::string_view text) {
    Atom* atom = intern(text);
    atom->generation = kPermanentGeneration;
    return atom;
}

Atom* AtomTable::registerStatic(Atom& atom, const char* text) {
    size_t length = std::strlen(text);
    if (length > kLongestName) length = kLongestName;
    std::string_view view(text, length);
    if (Atom* found = find(view)) {
        found->generation = kPermanentGeneration;
        return found;
    }
    atom = Atom{};
    atom.text = text;
    atom.length = static_cast<int32_t>(length);
    atom.generation = kPermanentGeneration;
    atom.hash = superFastHash(atom.text, atom.length);
    linkIntoBucket(&atom);
    ++liveCount_;
    growIfFull();
    linkArraySuffix(&atom);
    return &atom;
}

Atom* AtomTable::empty() { return storage_->empty; }

size_t AtomTable::sweep() {
    Storage& s = *storage_;
    size_t removed = 0;
    uint32_t visited = 0;
    do {
        uint32_t bucket = sweepCursor_;
        sweepCursor_ = (sweepCursor_ + 1) % bucketCount_;
        ++visited;
        Atom** link = &buckets_[bucket];
        while (Atom* atom = *link) {
            if (atom->generation >= generation_) {
                link = &atom->next;
                continue;
            }
            auto users = s.baseUsers.find(atom);
            if (users != s.baseUsers.end()) {
                // Still the base of a live element name; a later sweep takes it.
                link = &atom->next;
                continue;
            }
            *link = atom->next;
            if (atom->arrayBase) {
                auto baseUsers = s.baseUsers.find(atom->arrayBase);
                if (baseUsers != s.baseUsers.end() && --baseUsers->second <= 0)
                    s.baseUsers.erase(baseUsers);
            }
            releaseText(atom->text, atom->length);
            *atom = Atom{};
            atom->next = s.freeAtoms;
            s.freeAtoms = atom;
            --liveCount_;
            ++removed;
        }
    } while (removed < sweepBudget_ && visited < bucketCount_);

    double next = 0.1 * static_cast<double>(liveCount_) + 0.9 * static_cast<double>(removed);
    sweepBudget_ = static_cast<size_t>(next + 0.5);
    return removed;
}

AtomTable& atoms() {
    // Never destroyed: atoms may still be looked at while the process exits.
    static AtomTable* table = new AtomTable;
    return *table;
}

}  // namespace mengine
