/*
 * Keeps the adopted per-user folder in one function-local string. Paths are checked against it by
 * their text alone with isBelowFolder, then with lstat for symbolic links along the way. Until
 * adoptUserFolder runs the root is empty, and the checks based on it answer false.
 */
#include "platform/user_folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"

namespace mengine {
namespace {

std::string& userFolderRoot() {
    static std::string root;
    return root;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string adoptUserFolder(const std::string& path) {
    std::string resolved = path;
    if (!path.empty()) {
        char buffer[PATH_MAX];
        // realpath needs the path to exist; otherwise the given text is kept unresolved.
        if (::realpath(path.c_str(), buffer)) resolved = buffer;
    }
    userFolderRoot() = resolved;
    return resolved;
}

const std::string& adoptedUserFolder() { return userFolderRoot(); }

bool isBelowFolder(const std::string& folder, const std::string& path) {
    // Example with folder "/u": "/u/a/b" passes, "/u/a/../b" fails on "..", "/u/a/" fails on its
    // empty last part, and "/u/" is too short.
    if (folder.empty() || path.size() <= folder.size() + 1) return false;
    if (path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/') return false;
    size_t start = folder.size() + 1;
    // The loop runs while start ≤ size, so an empty part after a trailing slash is still examined.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string_view part(path.data() + start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

bool checkStaysInside(const std::string& folder, const std::string& path, const char* what) {
    if (isBelowFolder(folder, path)) return true;
    report(LogError, "File", "refused to write %s: '%s' is not inside the per-user folder", what, path.c_str());
    return false;
}

bool hasLinkBelowUserFolder(const std::string& path) {
    const std::string& root = userFolderRoot();
    if (!isBelowFolder(root, path)) return false;
    size_t start = root.size() + 1;
    // Each prefix ending at a part is checked with lstat: for root "/u" and path "/u/a/b", first
    // "/u/a" and then "/u/a/b". Parts that do not exist fail lstat and count as no link.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (isLink(path.substr(0, slash))) return true;
        start = slash + 1;
    }
    return false;
}

void removePlantedLink(const std::string& path) {
    // unlink removes the link itself; its target is left alone.
    if (!isBelowFolder(userFolderRoot(), path) || !isLink(path)) return;
    if (::unlink(path.c_str()) == 0)
        report(LogWarning, "File", "removed the link '%s' from the per-user folder", path.c_str());
    else
        report(LogError, "File", "cannot remove the link '%s': %s", path.c_str(), std::strerror(errno));
}

}  // namespace mengine
