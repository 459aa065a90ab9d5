// Path texts of the asset manager: each distinct text is copied once into
// 64 KiB blocks and stays where it is until the storage is destroyed, so
// registries and assets can keep plain pointers to it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mengine {

class PathStorage {
public:
    static constexpr size_t kBlockSize = 64 * 1024;

    PathStorage() = default;
    PathStorage(const PathStorage&) = delete;
    PathStorage& operator=(const PathStorage&) = delete;

    // The stored copy of the text (NUL-terminated); the same pointer for the
    // same text every time.
    std::string_view store(std::string_view text);

    size_t blockCount() const { return blocks_.size(); }

private:
    char* allocate(size_t size);

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t usedInSharedBlock_ = 0;
    // Texts longer than a block get a block of their own; the shared block
    // being filled stays the last shared one.
    char* sharedBlock_ = nullptr;
    std::unordered_set<std::string_view> stored_;
};

}  // namespace mengine
