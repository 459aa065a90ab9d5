/*
 * Implements MemberMap as a vector kept sorted by atom address: find and getOrCreate binary-search
 * with lower_bound, and getOrCreate inserts at the found position so the order holds.
 */
#include "script/script_object.h"

#include <algorithm>

namespace mengine {

namespace {
// Orders by pointer value, not by text.
bool atomBefore(const std::pair<Atom*, Value>& entry, const Atom* name) { return entry.first < name; }
}  // namespace

Value* MemberMap::find(const Atom* name) {
    auto it = std::lower_bound(entries.begin(), entries.end(), name, atomBefore);
    return it != entries.end() && it->first == name ? &it->second : nullptr;
}

const Value* MemberMap::find(const Atom* name) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), name, atomBefore);
    return it != entries.end() && it->first == name ? &it->second : nullptr;
}

Value& MemberMap::getOrCreate(Atom* name) {
    auto it = std::lower_bound(entries.begin(), entries.end(), name, atomBefore);
    if (it != entries.end() && it->first == name) return it->second;
    // Inserting shifts later entries, so pointers returned by find earlier may no longer be valid.
    return entries.insert(it, {name, Value()})->second;
}

// Keys stay; only the values become empty.
void MemberMap::clearValues() {
    for (auto& entry : entries) entry.second = Value();
}

}  // namespace mengine
