#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include <sys/types.h>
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
    const char* noColor = getenv("NO_COLOR");  // read once, like the terminal check
    // Folding repeats: the text of the last line written ("[category]:
    // message"), its level and how many times it came again since.
    std::string lastText;
    std::string lastCategory;
    int lastLevel = LogInfo;
    long long repeats = 0;
    // log.txt: its size, and where its kept start ends once it is full
    // (0 before).
    size_t fileBytes = 0;
    size_t headEnd = 0;
};

LogState& state() {
    static LogState* s = new LogState();  // lives until exit; never destroyed
    return *s;
}

// "[category]: message", cut to the line limit.
std::string lineText(const char* category, const char* message) {
    std::string text = "[";
    text += category;
    text += "]: ";
    text += message;
    if (text.size() > kLineTextLimit) text.resize(kLineTextLimit);
    return text;
}

std::string timestamped(const std::string& text) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d: ", local.tm_hour, local.tm_min,
             local.tm_sec);
    return stamp + text + "\n";
}

// Once log.txt is past its kept start, the newest lines grow a tail; a full
// tail is cut back to its newer half (from a line start), after a line that
// tells where lines were left out. The file never holds more than the start,
// that line and one full tail.
void cutFileTail(LogState& s) {
    const size_t keep = s.settings.fileTailBytes / 2;
    const size_t tail = s.fileBytes - s.headEnd;
    if (tail <= s.settings.fileTailBytes) return;
    fflush(s.file);
    const int fd = fileno(s.file);
    std::string kept(std::min(keep, tail), '\0');
    const off_t from = static_cast<off_t>(s.fileBytes - kept.size());
    const ssize_t got = pread(fd, kept.data(), kept.size(), from);
    kept.resize(got > 0 ? static_cast<size_t>(got) : 0);
    const size_t lineStart = kept.find('\n');
    kept.erase(0, lineStart == std::string::npos ? kept.size() : lineStart + 1);
    const std::string marker = timestamped("[Log]: ... older lines left out here ...");
    if (ftruncate(fd, static_cast<off_t>(s.headEnd)) != 0 || fseeko(s.file, static_cast<off_t>(s.headEnd), SEEK_SET) != 0)
        return;
    fputs(marker.c_str(), s.file);
    fwrite(kept.data(), 1, kept.size(), s.file);
    fflush(s.file);
    s.fileBytes = s.headEnd + marker.size() + kept.size();
}

// A line for stderr, where on a terminal faults stand out (the line itself
// is the same).
void writeStderr(const LogState& s, const std::string& line, int level) {
    const char* colour = stderrLineColour(level, s.stderrIsTerminal, s.noColor);
    if (!*colour) {
        fputs(line.c_str(), stderr);
        return;
    }
    fputs(colour, stderr);
    fwrite(line.data(), 1, line.size() - 1, stderr);
    fputs(kColourReset, stderr);
    fputs("\n", stderr);
}

// A line for log.txt (kept until the file is open) and stderr.
void writeOut(LogState& s, const std::string& line, int level) {
    if (s.settings.mirrorToStderr) writeStderr(s, line, level);
    if (s.file) {
        fputs(line.c_str(), s.file);
        fflush(s.file);
        s.fileBytes += line.size();
        if (s.headEnd == 0 && s.fileBytes > s.settings.fileHeadBytes) s.headEnd = s.fileBytes;
        if (s.headEnd != 0) cutFileTail(s);
    } else if (!s.fileEverOpened && s.pendingFileLines.size() + line.size() <= kPendingFileLimit) {
        s.pendingFileLines += line;
    }
}

// Writes how often the last line came again, if it did.
void writeRepeats(LogState& s) {
    if (s.repeats == 0) return;
    char count[64];
    snprintf(count, sizeof count, "]: ... repeated %lld times", s.repeats);
    s.repeats = 0;
    writeOut(s, timestamped("[" + s.lastCategory + count), s.lastLevel);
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

    const std::string text = lineText(category, message);
    std::string line = timestamped(text);
    LogState& s = state();
    LogFatalHandler fatal;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        s.counts[level]++;
        size_t room = kMemoryLogCapacity - s.memory.size();
        if (room > 0) s.memory.append(line, 0, std::min(room, line.size()));

        if (level != LogFatal && text == s.lastText) {
            ++s.repeats;
        } else {
            writeRepeats(s);
            writeOut(s, line, level);
            s.lastText = text;
            s.lastCategory = category;
            s.lastLevel = level;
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
    s.fileBytes = 0;
    s.headEnd = 0;
    std::string pending;
    pending.swap(s.pendingFileLines);
    const bool mirror = s.settings.mirrorToStderr;
    s.settings.mirrorToStderr = false;  // those lines were on stderr already
    writeOut(s, pending, LogInfo);
    s.settings.mirrorToStderr = mirror;
    s.pendingFileLines.shrink_to_fit();
    return true;
}

void logCloseFile() {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    writeRepeats(s);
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
    s.lastText.clear();
    s.lastCategory.clear();
    s.repeats = 0;
    for (int& c : s.counts) c = 0;
}

}  // namespace mengine
