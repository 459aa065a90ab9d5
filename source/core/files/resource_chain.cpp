// The lookup chain: mounted archives, newest first, then the plain game
// folder. Also game-path normalization and the archive passwords.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/files/resource.h"
#include "core/files/resource_internal.h"
#include "platform/log.h"

namespace mengine {

// Only A to Z change, so bytes of non-ASCII UTF-8 compare exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Picks the size cap from the extension, ignoring case; a dot that comes before the last slash
// belongs to a folder, so "a.b/readme" has no extension and gets kMaxWholeFileSize, while
// "x/Intro.TXT" gets kMaxTextEntrySize.
int64_t entrySizeCap(std::string_view name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return kMaxWholeFileSize;
    const std::string extension = lowerAscii(name.substr(dot + 1));
    struct Kind {
        const char* extension;
        int64_t cap;
    };
    static constexpr Kind kKinds[] = {
        {"cfg", kMaxSettingsEntrySize}, {"ini", kMaxSettingsEntrySize},  {"script", kMaxScriptEntrySize},
        {"scene", kMaxScriptEntrySize}, {"mscene", kMaxScriptEntrySize}, {"json", kMaxScriptEntrySize},
        {"txt", kMaxTextEntrySize},     {"srt", kMaxTextEntrySize},      {"csv", kMaxTextEntrySize},
        {"xml", kMaxTextEntrySize},
    };
    for (const Kind& kind : kKinds)
        if (extension == kind.extension) return kind.cap;
    return kMaxWholeFileSize;
}

// Expects a path that is already normalized; empty parts are dropped, so "a//b/" gives "a" and
// "b". Looping while start <= size also takes the last part, which has no slash after it.
std::vector<std::string_view> splitPath(std::string_view normalized) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= normalized.size()) {
        size_t slash = normalized.find('/', start);
        if (slash == std::string_view::npos) slash = normalized.size();
        if (slash > start) parts.push_back(normalized.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Example: "\data\.\ch1\..\x.scene" drops its leading '\', skips ".", lets ".." remove "ch1", and
// gives "data/x.scene".
bool normalizeGamePath(const std::string& gamePath, std::string& out) {
    out.clear();
    // Refuses any path with an embedded NUL, because C file functions would cut the name at that
    // byte.
    if (gamePath.find('\0') != std::string::npos) return false;
    std::string_view path = gamePath;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\' || path[0] == ':')) path.remove_prefix(1);
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with no part left to remove would climb above the game folder, so the whole
            // path is refused rather than clamped.
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return true;
}

std::string dataPakPassword() {
    const char* value = std::getenv("MENGINE_DATA_PAK_PASSWORD");
    return value ? value : "qf-data1";
}

std::string buildPakPassword() {
    const char* value = std::getenv("MENGINE_BUILD_PAK_PASSWORD");
    return value ? value : "qf-build1";
}

// Names starting with '.' are skipped, which also covers "." and "..". stat follows symbolic
// links, so a link to a regular file is listed. Sorting gives the same order whatever order
// readdir returns.
std::vector<std::string> listFolder(const std::string& fileSystemFolder) {
    std::vector<std::string> names;
    DIR* dir = opendir(fileSystemFolder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        std::string path = fileSystemFolder + "/" + entry->d_name;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

struct ResourceChain::Impl {
    std::string gameFolder;
    // Newest first.
    std::vector<std::unique_ptr<MResourceArchive>> archives;
    // Until setGameFolder runs, the root is empty, which the folder archive treats as the current
    // directory.
    std::unique_ptr<MResourceArchive> folder = makeFolderArchive("");

    // The name archives are searched with; a path that starts with the game
    // folder loses that prefix first.
    bool archiveName(const std::string& gamePath, std::string& name) const {
        // With game folder "/games/x", "/games/x/data/a.png" becomes "data/a.png". Checking the
        // next character keeps "/games/xy/..." from matching, and the size test makes sure that
        // character exists.
        if (!gameFolder.empty() && gamePath.size() > gameFolder.size() &&
            gamePath.compare(0, gameFolder.size(), gameFolder) == 0) {
            char next = gamePath[gameFolder.size()];
            if (next == '/' || next == '\\' || next == ':')
                return normalizeGamePath(gamePath.substr(gameFolder.size() + 1), name);
        }
        return normalizeGamePath(gamePath, name);
    }

    // The first link that knows the name answers for it, also when reading
    // it then fails: a damaged patch must not silently reveal an older copy.
    MResourceArchive* owner(const std::string& name, ResourceFileInfo& info) const {
        // Archives are searched newest first, so a later mount shadows every older copy; the plain
        // folder is asked only after all of them.
        for (const auto& archive : archives)
            if (archive->stat(name, info)) return archive.get();
        if (folder->stat(name, info)) return folder.get();
        return nullptr;
    }
};

ResourceChain::ResourceChain() : impl_(std::make_unique<Impl>()) {}
ResourceChain::~ResourceChain() = default;

void ResourceChain::setGameFolder(const std::string& fileSystemFolder) {
    impl_->gameFolder = fileSystemFolder;
    while (impl_->gameFolder.size() > 1 && impl_->gameFolder.back() == '/') impl_->gameFolder.pop_back();
    impl_->folder = makeFolderArchive(impl_->gameFolder);
}

const std::string& ResourceChain::gameFolder() const { return impl_->gameFolder; }

int ResourceChain::mount(const std::string& fileSystemPath, bool quiet, const std::string& password) {
    // Zip is tried first; when its open fails, that object is discarded and tar is tried on a
    // fresh one.
    for (auto make : {makeZipArchive, makeTarArchive}) {
        std::unique_ptr<MResourceArchive> archive = make();
        if (archive->open(fileSystemPath, 0, password) == ResourceOk) {
            mountArchive(std::move(archive));
            return ResourceOk;
        }
    }
    // quiet hides only the note that the archive is absent. A regular file that neither format
    // opens is always reported as an error, so a damaged archive is not taken for a missing one.
    if (!quiet) report(LogInfo, "Resource", "missing archive '%s'", fileSystemPath.c_str());
    struct stat st;
    if (::stat(fileSystemPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        report(LogError, "Resource", "archive '%s' is neither a zip nor a tar archive",
               fileSystemPath.c_str());
    return ResourceArchiveMissing;
}

void ResourceChain::mountArchive(std::unique_ptr<MResourceArchive> archive) {
    // Inserting at the front keeps the newest-first order; a null archive is ignored.
    if (archive) impl_->archives.insert(impl_->archives.begin(), std::move(archive));
}

void ResourceChain::unmountAll() {
    // Front first, as they were stacked.
    while (!impl_->archives.empty()) impl_->archives.erase(impl_->archives.begin());
}

size_t ResourceChain::mountedCount() const { return impl_->archives.size(); }

std::vector<std::string> ResourceChain::mountedPaths() const {
    std::vector<std::string> paths;
    // An archive mounted through mountArchive may give an empty path here.
    for (const auto& archive : impl_->archives) paths.push_back(archive->sourcePath());
    return paths;
}

bool ResourceChain::isMounted(const std::string& fileSystemPath) const {
    for (const auto& archive : impl_->archives)
        if (archive->sourcePath() == fileSystemPath) return true;
    return false;
}

bool ResourceChain::stat(const std::string& gamePath, ResourceFileInfo& info) {
    std::string name;
    if (!impl_->archiveName(gamePath, name)) return false;
    return impl_->owner(name, info) != nullptr;
}

bool ResourceChain::exists(const std::string& gamePath) {
    ResourceFileInfo info;
    return stat(gamePath, info);
}

std::unique_ptr<MResourceFile> ResourceChain::open(const std::string& gamePath) {
    std::string name;
    ResourceFileInfo info;
    if (!impl_->archiveName(gamePath, name)) return nullptr;
    MResourceArchive* archive = impl_->owner(name, info);
    // Directories cannot be opened as files. The owner's answer is final, even when a lower link
    // holds a file of that name.
    if (!archive || info.isDirectory) return nullptr;
    return archive->openFile(name);
}

bool ResourceChain::readBytes(const std::string& gamePath, std::vector<uint8_t>& out) {
    out.clear();
    std::string name;
    ResourceFileInfo info;
    if (!impl_->archiveName(gamePath, name)) return false;
    MResourceArchive* archive = impl_->owner(name, info);
    if (!archive || info.isDirectory) return false;
    if (archive->readWhole(name, out)) return true;
    // Cleared again so that partial data from a failed archive read never reaches the caller.
    out.clear();
    return false;
}

bool ResourceChain::readText(const std::string& gamePath, std::string& out) {
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readBytes(gamePath, bytes)) return false;
    out = decodeTextFile(bytes, gamePath);
    return true;
}

bool ResourceChain::enumerate(const std::string& gameFolderPath,
                              const ResourceEnumerateCallback& callback) {
    std::string name;
    // A folder path that cannot be normalized lists nothing but still counts as a walk that
    // completed.
    if (!impl_->archiveName(gameFolderPath, name)) return true;
    std::set<std::string> seen;
    // The first link to report a name wins, together with its directory flag; later duplicates are
    // skipped and do not stop the walk.
    auto once = [&](const std::string& entry, bool isDirectory) {
        if (!seen.insert(entry).second) return true;
        return callback(entry, isDirectory);
    };
    for (const auto& archive : impl_->archives)
        if (!archive->enumerate(name, once)) return false;
    return impl_->folder->enumerate(name, once);
}

ResourceChain& resources() {
    // A function-local static is built on first use, and C++ makes its initialization thread-safe.
    static ResourceChain chain;
    return chain;
}

}  // namespace mengine
