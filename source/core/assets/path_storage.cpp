/*
 * Each distinct text is copied once: store returns the kept view when the text was stored before;
 * otherwise it copies the text with a NUL into space from allocate and records that copy's view.
 */
#include "core/assets/path_storage.h"

#include <cstring>

namespace mengine {

char* PathStorage::allocate(size_t size) {
    if (size > kBlockSize) {
        blocks_.push_back(std::make_unique<char[]>(size));
        return blocks_.back().get();
    }
    // A text that does not fit in the rest of the shared block starts a fresh one, and the old
    // block's tail stays unused.
    if (sharedBlock_ == nullptr || kBlockSize - usedInSharedBlock_ < size) {
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        sharedBlock_ = blocks_.back().get();
        usedInSharedBlock_ = 0;
    }
    char* out = sharedBlock_ + usedInSharedBlock_;
    usedInSharedBlock_ += size;
    return out;
}

std::string_view PathStorage::store(std::string_view text) {
    auto found = stored_.find(text);
    if (found != stored_.end()) return *found;
    char* copy = allocate(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    std::string_view kept(copy, text.size());
    stored_.insert(kept);
    return kept;
}

}  // namespace mengine
