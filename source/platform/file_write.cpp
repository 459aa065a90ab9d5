#include "platform/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"

namespace mengine {
namespace {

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

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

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
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty()) {
            struct stat st {};
            if (::stat(partial.c_str(), &st) != 0) {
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
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        report(LogError, "File", "cannot write '%s': %s", temp.c_str(), strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        report(LogError, "File", "cannot write '%s': %s", path.c_str(), strerror(savedErrno));
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        report(LogError, "File", "cannot replace '%s': %s", path.c_str(), strerror(savedErrno));
        return false;
    }
    syncFolder(parentFolder(path));
    return true;
}

bool readFileSystemFile(const std::string& path, std::string& out) {
    out.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool moveAsideAsBad(const std::string& path) {
    std::string bad = path + ".bad";
    if (::rename(path.c_str(), bad.c_str()) != 0) {
        report(LogError, "File", "cannot move unreadable '%s' aside: %s", path.c_str(),
               strerror(errno));
        return false;
    }
    report(LogWarning, "File", "unreadable '%s' moved aside as '%s'", path.c_str(), bad.c_str());
    return true;
}

}  // namespace mengine
