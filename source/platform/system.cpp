/*
 * Implements process-wide services on Linux. One System, made on the first call to systemServices,
 * holds the start time read at construction, the executable's folder and the user name. It also
 * holds a message queue that postMessage fills and dispatchMessages drains by offering each
 * message to the registered listeners. Free functions start detached worker threads, copy files,
 * find the documents folder and hand web addresses to xdg-open, rate-limited and reaped on a
 * worker.
 */
#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/file_write.h"
#include "platform/log.h"

extern char** environ;

namespace mengine {
namespace {

uint64_t steadyNanoseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept free for it; on failure "." stands in
    // as the folder.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    buffer[n] = 0;
    return parentFolder(buffer);
}

}  // namespace

System::System() {
    startNanoseconds_ = steadyNanoseconds();
    osName_ = "Linux";
    programFolder_ = executableFolder();
    // getpwuid returns null for an unknown uid, and userName_ then stays empty.
    if (const passwd* pw = getpwuid(getuid())) userName_ = pw->pw_name ? pw->pw_name : "";
}

uint64_t System::milliseconds() const {
    // Counts from this System's construction on the steady clock, so changes to the wall clock
    // cannot make it jump.
    return (steadyNanoseconds() - startNanoseconds_) / 1000000u;
}

void System::postMessage(SystemMessage message) { messages_.push_back(std::move(message)); }

void System::dispatchMessages() {
    // Listeners may post new messages while we walk; those wait for the next
    // frame.
    size_t count = messages_.size();
    std::vector<SystemMessage> current(std::make_move_iterator(messages_.begin()),
                                       std::make_move_iterator(messages_.begin() + static_cast<long>(count)));
    messages_.erase(messages_.begin(), messages_.begin() + static_cast<long>(count));
    std::vector<SystemMessage> kept;
    for (SystemMessage& message : current) {
        bool consumed = false;
        // The list is copied for each message so a listener may add or remove listeners inside
        // onSystemMessage; the find below skips any removed meanwhile.
        std::vector<MEventListener*> listeners = listeners_;
        for (MEventListener* listener : listeners) {
            if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
            if (listener->onSystemMessage(message)) {
                consumed = true;
                break;
            }
        }
        if (!consumed) kept.push_back(std::move(message));
    }
    // Unconsumed messages go back in front of those posted during dispatch, which keeps the
    // original order.
    messages_.insert(messages_.begin(), std::make_move_iterator(kept.begin()),
                     std::make_move_iterator(kept.end()));
}

void System::addListener(MEventListener* listener) {
    // Duplicates are ignored, so a listener is offered each message at most once.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void System::removeListener(MEventListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

System& systemServices() {
    // Made on the first call and never destroyed.
    static System* instance = new System();
    return *instance;
}

bool startWorker(std::function<void()> callback, WorkerPriority priority) {
    (void)priority;  // Linux threads of one process share a priority
    // std::thread throws std::system_error when no thread can be started, and the catch turns that
    // into false.
    try {
        std::thread worker([cb = std::move(callback)]() {
            pthread_setname_np(pthread_self(), "[Thread]");
            cb();
        });
        worker.detach();
        return true;
    } catch (const std::system_error& e) {
        report(LogError, "Engine", "cannot start a worker thread: %s", e.what());
        return false;
    }
}

bool copyFile(const std::string& source, const std::string& destination) {
    std::string content;
    if (!readFileSystemFile(source, content)) {
        report(LogError, "File", "cannot read '%s' to copy it", source.c_str());
        return false;
    }
    return writeFileAtomically(destination, content);
}

std::string documentsFolder() {
    std::string folder;
    // Only absolute values are taken: XDG_DOCUMENTS_DIR first, then HOME plus "/Documents"; a
    // missing or relative value falls through.
    if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg == '/') {
        folder = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        folder = std::string(home) + "/Documents";
    }
    if (folder.empty() || !createFolders(folder)) return systemServices().programFolder();
    return folder;
}

bool isOpenableAddress(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        size_t n = strlen(prefix);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    // Any control byte, DEL included, rejects the address.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool openAddress(const std::string& url) {
    if (!isOpenableAddress(url)) {
        report(LogWarning, "Engine", "refused to open address '%s': only http and https are opened",
               url.c_str());
        return false;
    }
    // A script calling this in a loop must not start a browser per call: at
    // most one address a second, the rest dropped with one report a burst.
    static std::mutex paceLock;
    static bool openedBefore = false;
    static uint64_t lastOpened = 0;
    static bool dropReported = false;
    {
        std::lock_guard<std::mutex> guard(paceLock);
        const uint64_t now = systemServices().milliseconds();
        // The first call always opens. Example: after an open at 5000 ms, a call at 5400 is
        // dropped with a report, one at 5700 is dropped silently, and one at 6000 opens and
        // re-arms the report.
        if (openedBefore && now - lastOpened < kAddressOpenIntervalMilliseconds) {
            if (!dropReported)
                report(LogWarning, "Engine",
                       "too many addresses to open: at most one a second; '%.80s' and later ones are dropped",
                       url.c_str());
            dropReported = true;
            return false;
        }
        openedBefore = true;
        lastOpened = now;
        dropReported = false;
    }
    std::string program = "xdg-open";
    // posix_spawnp wants non-const argument strings; the URL travels as a single argv entry, so no
    // shell parses it.
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno.
        report(LogWarning, "Engine", "cannot start xdg-open: %s", strerror(rc));
        return false;
    }
    // Reap it in the background so it never stays a zombie.
    startWorker([pid]() { int status; waitpid(pid, &status, 0); }, WorkerLow);
    return true;
}

}  // namespace mengine
