// Process-wide services: program and user folders, the timer, the system
// message queue with its listeners, workers and a few platform calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mengine {

enum SystemMessageKind : int {
    MessageCharacter = 1,  // code: a typed character, or minus a key-table index
    MessageScroll = 2,     // code: the wheel amount
    MessageFocusGained = 3,
    MessageFocusLost = 4,
    MessagePause = 12,
    MessageResume = 13,
};

struct SystemMessage {
    int kind = 0;
    std::string texts[4];
    int code = 0;  // the number a character or scroll message carries
    int value = 0; // a second number (the button index of an answered alert)
};

class MEventListener {
public:
    virtual ~MEventListener() = default;
    // True when the listener consumed the message.
    virtual bool onSystemMessage(SystemMessage& message) = 0;
};

class System {
public:
    System();

    // Folder of the running executable (no trailing '/').
    const std::string& programFolder() const { return programFolder_; }
    const std::string& osName() const { return osName_; }
    const std::string& userName() const { return userName_; }

    // Milliseconds since the process started (monotonic).
    uint64_t milliseconds() const;

    void postMessage(SystemMessage message);
    // Offers each queued message, in order, to the listeners in registration
    // order; the first that answers true consumes it. Others stay queued.
    void dispatchMessages();
    size_t queuedMessageCount() const { return messages_.size(); }
    void clearMessages() { messages_.clear(); }
    void addListener(MEventListener* listener);
    void removeListener(MEventListener* listener);

private:
    std::string programFolder_;
    std::string osName_;
    std::string userName_;
    uint64_t startNanoseconds_ = 0;
    std::vector<SystemMessage> messages_;
    std::vector<MEventListener*> listeners_;
};

System& systemServices();

enum WorkerPriority { WorkerLow = 0, WorkerNormal = 1, WorkerHigh = 2 };
// Runs callback once on a new detached thread named "[Thread]".
bool startWorker(std::function<void()> callback, WorkerPriority priority);

// Copies a file of the file system through a temporary file; false (with a
// report) on failure.
bool copyFile(const std::string& source, const std::string& destination);

// The player's documents folder (XDG), created when missing; the program
// folder when none can be found.
std::string documentsFolder();

// Opens an http or https address in the user's browser with xdg-open, given
// as one argument (never through a shell). Other schemes are refused. At
// most one address is opened per interval; the others are dropped (one
// report per burst). Every started process is reaped.
constexpr uint64_t kAddressOpenIntervalMilliseconds = 1000;
bool openAddress(const std::string& url);
// True for the addresses openAddress accepts.
bool isOpenableAddress(const std::string& url);

}  // namespace mengine
