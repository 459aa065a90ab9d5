// The plain game folder: the last link of the chain. Games are authored on
// Windows, so a name that does not exist exactly is matched part by part
// ignoring ASCII case.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/files/resource.h"
#include "core/files/resource_internal.h"
#include "platform/log.h"

namespace mengine {

// SDL_RWsize is negative when the size is unknown or an error occurs; every negative value becomes
// -1.
int64_t streamSize(SDL_RWops* stream) {
    Sint64 size = SDL_RWsize(stream);
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

// SDL_RWread may deliver fewer bytes than asked, so this loops until the first read of 0 (end or
// error); a result below count means a short read.
size_t readFully(SDL_RWops* stream, void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        size_t got = SDL_RWread(stream, static_cast<uint8_t*>(buffer) + done, 1, count - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

namespace {

// Owns the SDL stream and closes it on destruction; copying is deleted so the stream is never
// closed twice.
class MResourceFileDirect final : public MResourceFile {
public:
    explicit MResourceFileDirect(SDL_RWops* stream) : stream_(stream) {}
    ~MResourceFileDirect() override { SDL_RWclose(stream_); }
    MResourceFileDirect(const MResourceFileDirect&) = delete;
    MResourceFileDirect& operator=(const MResourceFileDirect&) = delete;

    // Maps the chain's origins 0, 1 and 2 to SDL's whence values; any other origin fails without
    // moving the position.
    int seek(int origin, int64_t offset) override {
        int whence;
        switch (origin) {
            case 0: whence = RW_SEEK_SET; break;
            case 1: whence = RW_SEEK_CUR; break;
            case 2: whence = RW_SEEK_END; break;
            default: return ResourceIoFailure;
        }
        return SDL_RWseek(stream_, offset, whence) < 0 ? ResourceIoFailure : ResourceOk;
    }

    int tell(int64_t& position) override {
        Sint64 at = SDL_RWtell(stream_);
        if (at < 0) return ResourceIoFailure;
        position = at;
        return ResourceOk;
    }

    int read(void* buffer, size_t count) override {
        if (count == 0) return ResourceOk;
        size_t got = readFully(stream_, buffer, count);
        // The unread tail is zero-filled so the caller never sees stale bytes after a short read,
        // which is still reported as a failure.
        if (got < count) std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
        return got == count ? ResourceOk : ResourceIoFailure;
    }

private:
    SDL_RWops* stream_;
};

class MResourceArchiveDirect final : public MResourceArchive {
public:
    // An empty root means the current directory; trailing slashes are trimmed, but "/" stays.
    explicit MResourceArchiveDirect(std::string root) : root_(root.empty() ? "." : std::move(root)) {
        while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    }

    // A plain folder is never opened like an archive, so this always answers ResourceNotAvailable.
    int open(const std::string&, int, const std::string&) override { return ResourceNotAvailable; }

    bool enumerate(const std::string& folder, const ResourceEnumerateCallback& callback) override {
        std::string path;
        struct stat st;
        // A missing folder, or a name that is a file, gives an empty walk that still reports
        // completion, so the chain can go on to its other links.
        if (!resolve(folder, path, st) || !S_ISDIR(st.st_mode)) return true;
        DIR* dir = opendir(path.c_str());
        if (!dir) return true;
        std::vector<std::pair<std::string, bool>> names;
        while (dirent* entry = readdir(dir)) {
            // Unlike listFolder, hidden names are kept here; entries whose stat fails, such as
            // broken links, are skipped.
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            struct stat child;
            if (::stat((path + "/" + entry->d_name).c_str(), &child) != 0) continue;
            names.emplace_back(entry->d_name, S_ISDIR(child.st_mode));
        }
        closedir(dir);
        // Names are sorted by their bytes so the order is stable; a callback answering false stops
        // the walk and makes it return false.
        std::sort(names.begin(), names.end());
        for (const auto& [name, isDirectory] : names)
            if (!callback(name, isDirectory)) return false;
        return true;
    }

    bool stat(const std::string& name, ResourceFileInfo& info) override {
        std::string path;
        struct stat st;
        if (!resolve(name, path, st)) return false;
        // Reset first so that no field from an earlier call survives.
        info = ResourceFileInfo{};
        info.isDirectory = S_ISDIR(st.st_mode);
        info.inArchive = false;
        info.modificationTime = st.st_mtime;
        info.size = st.st_size;
        return true;
    }

    std::unique_ptr<MResourceFile> openFile(const std::string& name) override {
        std::string path;
        struct stat st;
        if (!resolve(name, path, st) || !S_ISREG(st.st_mode)) return nullptr;
        SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
        if (!stream) return nullptr;
        return makeStreamFile(stream);
    }

    bool readWhole(const std::string& name, std::vector<uint8_t>& out) override {
        std::string path;
        struct stat st;
        if (!resolve(name, path, st) || !S_ISREG(st.st_mode)) return false;
        // The size is checked before opening, and again per chunk while reading, because the file
        // may grow in between.
        if (st.st_size > kMaxWholeFileSize) {
            report(LogError, "Resource", "file '%s' is too large to read whole", path.c_str());
            return false;
        }
        SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
        if (!stream) return false;
        // Read to the end rather than trusting the size seen before opening.
        out.clear();
        out.reserve(static_cast<size_t>(st.st_size));
        bool ok = true;
        uint8_t chunk[65536];
        for (;;) {
            size_t got = SDL_RWread(stream, chunk, 1, sizeof chunk);
            if (got == 0) break;
            if (out.size() + got > static_cast<size_t>(kMaxWholeFileSize)) {
                report(LogError, "Resource", "file '%s' is too large to read whole", path.c_str());
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + got);
        }
        SDL_RWclose(stream);
        if (!ok) out.clear();
        return ok;
    }

private:
    // Finds the file-system path of a game name under the root: each part
    // exactly when it exists, otherwise the first entry (in byte order) that
    // matches ignoring ASCII case.
    bool resolve(const std::string& name, std::string& path, struct stat& st) const {
        std::string normalized;
        // The name is normalized again here, so the folder link refuses ".." paths even when it is
        // called directly.
        if (!normalizeGamePath(name, normalized)) return false;
        path = root_;
        if (::stat(path.c_str(), &st) != 0) return false;
        // An empty name resolves to the root itself, which is how the top folder is listed.
        if (normalized.empty()) return true;
        for (std::string_view part : splitPath(normalized)) {
            if (!S_ISDIR(st.st_mode)) return false;
            std::string exact = path + "/" + std::string(part);
            // An exact match costs one stat call; the directory is scanned only when that fails.
            if (::stat(exact.c_str(), &st) == 0) {
                path = std::move(exact);
                continue;
            }
            std::string match;
            if (!findIgnoringCase(path, part, match)) return false;
            path += "/" + match;
            // This stat also updates st, which the next part's directory check reads.
            if (::stat(path.c_str(), &st) != 0) return false;
        }
        return true;
    }

    static bool findIgnoringCase(const std::string& folder, std::string_view part, std::string& match) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) return false;
        bool found = false;
        while (dirent* entry = readdir(dir)) {
            std::string_view candidate = entry->d_name;
            if (candidate == "." || candidate == "..") continue;
            if (!equalsIgnoreCase(candidate, part)) continue;
            // Keeps the smallest match in byte order, so "Data" (0x44) wins over "data" (0x64)
            // whatever order readdir gives.
            if (!found || candidate < match) match = std::string(candidate);
            found = true;
        }
        closedir(dir);
        return found;
    }

    std::string root_;
};

}  // namespace

// The returned file takes ownership of the stream and closes it when destroyed.
std::unique_ptr<MResourceFile> makeStreamFile(SDL_RWops* stream) {
    return std::make_unique<MResourceFileDirect>(stream);
}

std::unique_ptr<MResourceArchive> makeFolderArchive(const std::string& fileSystemFolder) {
    return std::make_unique<MResourceArchiveDirect>(fileSystemFolder);
}

}  // namespace mengine
