#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/terminal_colour.h"

namespace mengine {
namespace {

constexpr size_t kMessageCapacity = 65536;
constexpr size_t kLineTextLimit = 2047;
constexpr size_t kMemoryLogCapacity = 8192;
constexpr size_t kQueueLimit = 99;
// Lines kept for log.txt until the per-user folder exists.
constexpr size_t kPendingFileLimit = 1 << 20;

struct LogState {
    std::recursive_mutex lock;
    LogSettings settings;
    std::string memory;
    std::vector<LogEntry> queue;
    bool delivering = false;
    FILE* file = nullptr;
    std::string pendingFileLines;
    bool fileEverOpened = false;
    std::thread::id mainThread = std::this_thread::get_id();
    LogFatalHandler fatalHandler;
    LogObserver observer;
    int counts[4] = {0, 0, 0, 0};
    bool stderrIsTerminal = isatty(STDERR_FILENO) != 0;
};

LogState& state() {
    static LogState* s = new LogState();  // lives until exit; never destroyed
    return *s;
}

std::string timestampedLine(const char* category, const char* message) {
    std::string text = "[";
    text += category;
    text += "]: ";
    text += message;
    if (text.size() > kLineTextLimit) text.resize(kLineTextLimit);

    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d: ", local.tm_hour, local.tm_min,
             local.tm_sec);
    return stamp + text + "\n";
}

void defaultFatal(const std::string&) {
    logCloseFile();
    fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void report(int level, const char* category, const char* format, ...) {
    thread_local std::vector<char> buffer(kMessageCapacity);
    va_list args;
    va_start(args, format);
    vsnprintf(buffer.data(), buffer.size(), format ? format : "", args);
    va_end(args);
    const char* message = buffer.data();
    if (!category) category = "";
    if (level < LogFatal) level = LogFatal;
    if (level > LogInfo) level = LogInfo;

    std::string line = timestampedLine(category, message);
    LogState& s = state();
    LogFatalHandler fatal;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        s.counts[level]++;
        size_t room = kMemoryLogCapacity - s.memory.size();
        if (room > 0) s.memory.append(line, 0, std::min(room, line.size()));

        if (s.settings.mirrorToStderr) {
            // On a terminal, faults stand out; the line itself is the same.
            const char* colour = stderrLineColour(level, s.stderrIsTerminal, getenv("NO_COLOR"));
            if (*colour) {
                fputs(colour, stderr);
                fwrite(line.data(), 1, line.size() - 1, stderr);
                fputs(kColourReset, stderr);
                fputs("\n", stderr);
            } else {
                fputs(line.c_str(), stderr);
            }
        }
        if (s.file) {
            fputs(line.c_str(), s.file);
            fflush(s.file);
        } else if (!s.fileEverOpened &&
                   s.pendingFileLines.size() + line.size() <= kPendingFileLimit) {
            s.pendingFileLines += line;
        }
        if (s.observer) s.observer(level, category, message);

        // A fatal report ends the process; scripts never see it.
        if (level != LogFatal && !s.delivering && s.queue.size() < kQueueLimit) {
            s.queue.push_back(LogEntry{level, category, message});
        }
        if (level == LogFatal) fatal = s.fatalHandler;
    }
    if (level == LogFatal) {
        if (fatal)
            fatal(line);
        else
            defaultFatal(line);
    }
}

void logConfigure(const LogSettings& settings) {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().settings = settings;
}

bool logOpenFile(const std::string& fileSystemPath) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.file) fclose(s.file);
    s.file = fopen(fileSystemPath.c_str(), "wb");
    if (!s.file) return false;
    s.fileEverOpened = true;
    fputs(s.pendingFileLines.c_str(), s.file);
    fflush(s.file);
    s.pendingFileLines.clear();
    s.pendingFileLines.shrink_to_fit();
    return true;
}

void logCloseFile() {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.file) {
        fflush(s.file);
        fclose(s.file);
        s.file = nullptr;
    }
}

void logSetMainThread() {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().mainThread = std::this_thread::get_id();
}

void logDeliver(const LogDeliveryHandler& handler) {
    LogState& s = state();
    if (!handler) return;
    std::unique_lock<std::recursive_mutex> guard(s.lock);
    if (std::this_thread::get_id() != s.mainThread || s.delivering) return;
    s.delivering = true;
    size_t delivered = 0;
    while (delivered < s.queue.size()) {
        // The handler may log; the lock is re-entrant and the entries it makes
        // are not queued while delivering.
        if (!handler(s.queue[delivered])) break;
        ++delivered;
    }
    s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<long>(delivered));
    s.delivering = false;
}

void logSetFatalHandler(LogFatalHandler handler) {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().fatalHandler = std::move(handler);
}

void logSetObserver(LogObserver observer) {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().observer = std::move(observer);
}

std::string logMemoryText() {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().memory;
}

std::vector<LogEntry> logQueuedEntries() {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().queue;
}

int logCount(int level) {
    if (level < 0 || level > 3) return 0;
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().counts[level];
}

void logReset() {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.memory.clear();
    s.queue.clear();
    s.pendingFileLines.clear();
    s.fileEverOpened = false;
    for (int& c : s.counts) c = 0;
}

}  // namespace mengine
