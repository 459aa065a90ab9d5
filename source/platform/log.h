// The engine log: every subsystem reports problems through report() with a
// level and a short category word, and work goes on with a default.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mengine {

enum LogLevel : int {
    LogFatal = 0,    // ends the process with exit code 1
    LogError = 1,
    LogWarning = 2,
    LogInfo = 3,
};

// Formats and records one message. In log.txt and on stderr a message that
// repeats the one before is folded into one "... repeated N times" line
// (written when another message comes or the file closes); the in-memory
// log, the script queue and the observer get every message as written. Outside text (file names, script texts)
// must only ever be passed as an argument, never as the format.
void report(int level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// One queued message for the script handler.
struct LogEntry {
    int level = LogInfo;
    std::string category;
    std::string message;
};

// Called once per queued message on the main thread when the engine delivers
// the queue. Returns false when no handler exists yet (the entry then stays
// queued).
using LogDeliveryHandler = std::function<bool(const LogEntry&)>;

// Configuration of where lines go besides the in-memory log.
struct LogSettings {
    bool mirrorToStderr = true;
    // log.txt keeps its first fileHeadBytes and then at most fileTailBytes of
    // the newest lines (cut back to half of that at a line start when full),
    // so a runaway script cannot fill the disk.
    size_t fileHeadBytes = size_t{1} << 20;
    size_t fileTailBytes = size_t{4} << 20;
};

void logConfigure(const LogSettings& settings);

// Opens (truncating) the log file; lines reported before are written to it
// at once.
bool logOpenFile(const std::string& fileSystemPath);
void logCloseFile();

// Delivers queued messages through the handler. Only the main thread
// delivers; calls from other threads do nothing.
void logDeliver(const LogDeliveryHandler& handler);

// Marks the calling thread as the main thread (the one that may deliver).
void logSetMainThread();

// What happens on a level-0 report after it is written. The default flushes
// the log file and exits the process with code 1; tests replace it.
using LogFatalHandler = std::function<void(const std::string& line)>;
void logSetFatalHandler(LogFatalHandler handler);

// The in-memory log (at most 8192 bytes of timestamped lines).
std::string logMemoryText();
// Queued entries not yet delivered (for tests and diagnostics).
std::vector<LogEntry> logQueuedEntries();
// Counts of reports per level since start or the last reset.
int logCount(int level);

// Tests capture every formatted line "[category]: message" through this.
using LogObserver = std::function<void(int level, const std::string& category,
                                       const std::string& message)>;
void logSetObserver(LogObserver observer);

// Empties the in-memory log, the queue, the pending file lines and the
// counters (tests and a new process run).
void logReset();

}  // namespace mengine
