/*
 * Writes, reads and appends files through POSIX calls. A path that passes through a link below the
 * per-user folder is refused and reported under category "File". writeFileAtomically writes
 * path.tmp, syncs it, renames it over path and then syncs the parent folder. Reads and appends
 * below the user folder open non-blocking and without following links, and only touch regular
 * files. createFolders builds a path one prefix at a time, and moveAsideAsBad renames a file to
 * path.bad.
 */
#include "platform/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/user_folder.h"

namespace mengine {
namespace {

// write may store fewer bytes than asked, so the loop resumes where it stopped and retries after
// EINTR. Any other error returns false with errno set.
bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Refuses, with a report, a path that goes through a link below the
// per-user folder.
bool refuseLink(const std::string& path, const char* doing) {
    // Returning false means the path may be used; the report is made only on refusal.
    if (!hasLinkBelowUserFolder(path)) return false;
    report(LogError, "File", "refused to %s '%s': a link in the per-user folder", doing, path.c_str());
    return true;
}

void syncFolder(const std::string& folder) {
    // An empty folder means the path had no slash, so the current folder is synced. A failure to
    // open or sync is ignored because the rename has already happened.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// For example, "a/b/c" gives "a/b", "/c" gives "/" and "c" gives "".
std::string parentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool createFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t start = 0;
    // Each prefix up to a slash is checked, then the whole path. For "/a/b" the prefixes are "",
    // "/a" and "/a/b", and the empty one is skipped. The loop ends once start passes the end of
    // the path.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && refuseLink(partial, "create the folder")) return false;
        if (!partial.empty()) {
            struct stat st {};
            if (::stat(partial.c_str(), &st) != 0) {
                // EEXIST covers a folder created by someone else between stat and mkdir.
                if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
            } else if (!S_ISDIR(st.st_mode)) {
                return false;
            }
        }
        start = slash + 1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeFileAtomically(const std::string& path, std::string_view content) {
    std::string temp = path + ".tmp";
    if (refuseLink(path, "write")) return false;
    // A stale temporary file goes first: unlinking a link removes the link,
    // never its target, and the new file is made afresh without following
    // one planted meanwhile.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        report(LogError, "File", "cannot remove the stale '%s': %s", temp.c_str(), strerror(errno));
        return false;
    }
    // O_EXCL fails if a file of that name appeared after the unlink, and O_NOFOLLOW refuses a link
    // there.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        report(LogError, "File", "cannot write '%s': %s", temp.c_str(), strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    // errno is saved before close, which may overwrite it.
    int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        report(LogError, "File", "cannot write '%s': %s", path.c_str(), strerror(savedErrno));
        return false;
    }
    // rename replaces path in one step, so path holds either the old content or the new.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        report(LogError, "File", "cannot replace '%s': %s", path.c_str(), strerror(savedErrno));
        return false;
    }
    syncFolder(parentFolder(path));
    return true;
}

FileReadResult readFileSystemFileCapped(const std::string& path, size_t maxBytes, std::string& out) {
    out.clear();
    // Below the per-user folder only plain files are read, never through a
    // link; a fifo must not block the open.
    const bool belowUserFolder = isBelowFolder(adoptedUserFolder(), path);
    int flags = O_RDONLY | O_CLOEXEC;
    if (belowUserFolder) {
        if (refuseLink(path, "read")) return FileReadFailed;
        flags |= O_NOFOLLOW | O_NONBLOCK;
    }
    int fd = ::open(path.c_str(), flags);
    // Only ENOENT maps to FileMissing. Any other open failure, including a link refused by
    // O_NOFOLLOW, is FileReadFailed.
    if (fd < 0) return errno == ENOENT ? FileMissing : FileReadFailed;
    struct stat st {};
    // The regular-file check happens after open, on the descriptor, so a fifo or device below the
    // user folder is never read.
    if (::fstat(fd, &st) != 0 || (belowUserFolder && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return FileReadFailed;
    }
    char buffer[65536];
    FileReadResult result = FileReadOk;
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = FileReadFailed;
            break;
        }
        if (n == 0) break;
        // The cap is checked before appending. With maxBytes 100, a 150-byte file gives
        // FileTooLarge after its first read, while a file of exactly 100 bytes reads fully.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            result = FileTooLarge;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Partial content is never returned alongside a failure.
    if (result != FileReadOk) out.clear();
    return result;
}

bool readFileSystemFile(const std::string& path, std::string& out) {
    // With SIZE_MAX the cap is never reached; missing, failed and too-large files all become
    // false.
    return readFileSystemFileCapped(path, SIZE_MAX, out) == FileReadOk;
}

bool appendToFile(const std::string& path, std::string_view content) {
    if (refuseLink(path, "append to")) return false;
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    // Non-blocking keeps a fifo from blocking the open.
    if (isBelowFolder(adoptedUserFolder(), path)) flags |= O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return false;
    struct stat st {};
    // Content is written only when the opened file is regular.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, content);
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool moveAsideAsBad(const std::string& path) {
    std::string bad = path + ".bad";
    // rename replaces an existing .bad file of the same name.
    if (::rename(path.c_str(), bad.c_str()) != 0) {
        report(LogError, "File", "cannot move unreadable '%s' aside: %s", path.c_str(),
               strerror(errno));
        return false;
    }
    report(LogWarning, "File", "unreadable '%s' moved aside as '%s'", path.c_str(), bad.c_str());
    return true;
}

}  // namespace mengine
