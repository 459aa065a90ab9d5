// Files held in memory: the open-file kind that zip entries use, and an
// archive of in-memory files for tests and generated data.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "core/files/resource.h"
#include "core/files/resource_internal.h"

namespace mengine {

// Intersects the request [position, position + count) with the file [0, fileSize) and describes
// the overlap in span. Example: position -2, count 5, fileSize 10 gives start -2, end 3 and copy
// range 0..3, so fileOffset 0, bufferOffset 2, count 3. The result is false because the request
// starts before the file.
bool spanForRead(int64_t position, int64_t fileSize, void* buffer, size_t count, FileSpan& span) {
    // Reset first so that a request with no overlap leaves count 0 and the caller copies nothing.
    span = FileSpan{};
    if (count == 0) return true;
    // The whole buffer is zeroed up front and only the overlap is overwritten later, so bytes
    // before the start and past the end stay zero.
    std::memset(buffer, 0, count);
    // Work in a wide type: position + count may pass INT64_MAX.
    const __int128 start = position;
    const __int128 end = start + static_cast<__int128>(count);
    const __int128 copyStart = std::max<__int128>(start, 0);
    const __int128 copyEnd = std::min<__int128>(end, fileSize);
    // With no overlap (a request wholly before 0, or at or past the end), the span stays empty.
    // The narrowing casts below are in range because the overlap lies inside [0, fileSize).
    if (copyEnd > copyStart) {
        span.fileOffset = static_cast<int64_t>(copyStart);
        span.bufferOffset = static_cast<size_t>(copyStart - start);
        span.count = static_cast<size_t>(copyEnd - copyStart);
    }
    return start >= 0 && end <= fileSize;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. The target is
// not clamped: negative positions and positions past the end are accepted, and later reads there
// zero-fill and fail.
bool seekTarget(int origin, int64_t offset, int64_t current, int64_t size, int64_t& target) {
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = current; break;
        case 2: base = size; break;
        default: return false;
    }
    return !__builtin_add_overflow(base, offset, &target);
}

namespace {

class MResourceFileMemory final : public MResourceFile {
public:
    explicit MResourceFileMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int seek(int origin, int64_t offset) override {
        int64_t target;
        if (!seekTarget(origin, offset, position_, static_cast<int64_t>(bytes_.size()), target))
            return ResourceIoFailure;
        position_ = target;
        return ResourceOk;
    }

    int tell(int64_t& position) override {
        position = position_;
        return ResourceOk;
    }

    // The position moves by the full count even when part of the request lies outside the bytes,
    // so a failed read still advances like a good one.
    int read(void* buffer, size_t count) override {
        if (count == 0) return ResourceOk;
        FileSpan span;
        bool whole = spanForRead(position_, static_cast<int64_t>(bytes_.size()), buffer, count, span);
        if (span.count)
            std::memcpy(static_cast<uint8_t*>(buffer) + span.bufferOffset,
                        bytes_.data() + span.fileOffset, span.count);
        advance(count);
        return whole ? ResourceOk : ResourceIoFailure;
    }

private:
    // Saturates at INT64_MAX instead of wrapping: position INT64_MAX - 1 plus 5 gives INT64_MAX,
    // and so does any count above INT64_MAX.
    void advance(size_t count) {
        int64_t next;
        if (count > static_cast<size_t>(INT64_MAX) ||
            __builtin_add_overflow(position_, static_cast<int64_t>(count), &next))
            next = INT64_MAX;
        position_ = next;
    }

    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// Names are normalized game paths, compared exactly; folders are implied by
// the names of the files inside them.
class MResourceArchiveMemory final : public MResourceArchive {
public:
    // Names that fail normalization or normalize to empty are dropped, and a later duplicate
    // replaces the earlier content. Each slash records a parent folder, so "a/b/c.txt" adds "a"
    // and "a/b".
    explicit MResourceArchiveMemory(std::vector<std::pair<std::string, std::string>> files) {
        for (auto& [name, content] : files) {
            std::string normalized;
            if (!normalizeGamePath(name, normalized) || normalized.empty()) continue;
            files_[normalized] = std::move(content);
            for (size_t slash = normalized.find('/'); slash != std::string::npos;
                 slash = normalized.find('/', slash + 1))
                folders_.insert(normalized.substr(0, slash));
        }
    }

    // Contents come only from the constructor; there is no path to open.
    int open(const std::string&, int, const std::string&) override { return ResourceNotAvailable; }

    // Calls back once for each direct child of folder, folders before files, each group in sorted
    // order. The folder name is used as given, not normalized, and an empty name means the root. A
    // false from the callback stops the walk and is returned.
    bool enumerate(const std::string& folder, const ResourceEnumerateCallback& callback) override {
        std::string prefix = folder.empty() ? std::string() : folder + "/";
        std::set<std::string> seen;
        auto visit = [&](const std::string& name, bool isDirectory) {
            if (name.compare(0, prefix.size(), prefix) != 0) return true;
            std::string rest = name.substr(prefix.size());
            // With prefix "a/", the name "a/b/c" leaves "b/c" and is skipped as deeper, while the
            // folder "a/b" yields "b". A name equal to the folder itself leaves nothing and is
            // skipped.
            if (rest.empty() || rest.find('/') != std::string::npos) return true;
            // A name that is both a folder and a file is reported once, as a folder, because
            // folders are visited first.
            if (!seen.insert(rest).second) return true;
            return callback(rest, isDirectory);
        };
        for (const auto& name : folders_)
            if (!visit(name, true)) return false;
        for (const auto& [name, content] : files_)
            if (!visit(name, false)) return false;
        return true;
    }

    // A file wins over a folder of the same name, and the empty name is the root folder. Folders
    // report size 0.
    bool stat(const std::string& name, ResourceFileInfo& info) override {
        info = ResourceFileInfo{};
        info.inArchive = true;
        if (auto it = files_.find(name); it != files_.end()) {
            info.size = static_cast<int64_t>(it->second.size());
            return true;
        }
        if (name.empty() || folders_.count(name)) {
            info.isDirectory = true;
            return true;
        }
        return false;
    }

    // Each opened file gets its own copy of the bytes and its own position.
    std::unique_ptr<MResourceFile> openFile(const std::string& name) override {
        std::vector<uint8_t> bytes;
        if (!readWhole(name, bytes)) return nullptr;
        return makeMemoryFile(std::move(bytes));
    }

    // No size cap applies here, unlike the tar archive's readWhole.
    bool readWhole(const std::string& name, std::vector<uint8_t>& out) override {
        auto it = files_.find(name);
        if (it == files_.end()) return false;
        out.assign(it->second.begin(), it->second.end());
        return true;
    }

    std::string sourcePath() const override { return "(memory)"; }

private:
    std::map<std::string, std::string> files_;
    std::set<std::string> folders_;
};

}  // namespace

std::unique_ptr<MResourceFile> makeMemoryFile(std::vector<uint8_t> bytes) {
    return std::make_unique<MResourceFileMemory>(std::move(bytes));
}

std::unique_ptr<MResourceArchive> makeMemoryArchive(
    std::vector<std::pair<std::string, std::string>> files) {
    return std::make_unique<MResourceArchiveMemory>(std::move(files));
}

}  // namespace mengine
