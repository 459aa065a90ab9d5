// The background writer of save files: the main thread hands it finished
// bytes; one thread writes them with the atomic file write, one file at a
// time, so two saves of one file never race for its ".tmp".
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace mengine {

// Writes a whole file; true on success. Tests pass a fake.
using SaveFileWriter = std::function<bool(const std::string& path, std::string_view bytes)>;

class SaveWriter {
public:
    // Without a writer function, files go through writeFileAtomically.
    explicit SaveWriter(SaveFileWriter write = {});
    // Writes every pending job, then stops the thread.
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Queues the bytes for a path; a job still pending for that path is
    // replaced (only the newest save of a file is written). The thread is
    // started on the first job.
    void submit(std::string path, std::string bytes);
    // Drops a pending job for the path (before its file is deleted); a write
    // already running is waited for.
    void drop(const std::string& path);
    // Returns when nothing is pending and nothing is being written.
    void waitIdle();
    bool busy();
    // Writes that failed since the last call (each was reported when it failed).
    int takeFailures();

private:
    void run();

    SaveFileWriter write_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::string, std::string> pending_;
    std::string writingPath_;
    bool writing_ = false;
    bool stopping_ = false;
    int failures_ = 0;
    std::thread thread_;
};

}  // namespace mengine
