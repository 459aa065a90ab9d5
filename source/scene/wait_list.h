// The engine's waiting list: transitions and timers the game waits for add
// an entry every tick they run; the game flow consults it once per tick and
// empties it.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/atom.h"

namespace mengine {

struct Scene;

struct WaitEntry {
    Scene* scene = nullptr;       // or none
    const char* kind = "";        // "ANIMATE", "FADING", "OPEN", ...
    Atom* sceneName = nullptr;    // the others identify the waiter in diagnostics
    Atom* elementName = nullptr;
    const void* tag = nullptr;
};

// Most entries kept in one tick. Beyond it an entry is kept only when its
// scene has none yet, so count() and hasScene() stay right.
constexpr size_t kMaxWaitEntries = 4096;
constexpr size_t kWaitEntryCapacity = 2 * kMaxWaitEntries;

class WaitList {
public:
    WaitList() { entries_.reserve(kWaitEntryCapacity); }

    void add(Scene* scene, const char* kind, Atom* sceneName, Atom* elementName, const void* tag);
    void clear();

    bool empty() const { return count_ == 0; }
    // Entries added since the last clear, also those not kept.
    size_t count() const { return count_; }
    bool hasScene(const Scene* scene) const;
    const std::vector<WaitEntry>& entries() const { return entries_; }

private:
    std::vector<WaitEntry> entries_;
    size_t count_ = 0;
};

}  // namespace mengine
