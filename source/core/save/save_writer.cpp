/*
 * Writes save files on one thread that starts with the first submit. submit keeps only the newest
 * bytes for each path in pending_ and wakes the thread. The thread takes the first pending path in
 * key order, writes it with the lock released, then counts any failure and notifies idle_. drop,
 * waitIdle and busy read the same map and writing flag under the one mutex.
 */
#include "core/save/save_writer.h"

#include "platform/file_write.h"
#include "platform/log.h"

namespace mengine {

SaveWriter::SaveWriter(SaveFileWriter write) : write_(std::move(write)) {
    if (!write_) write_ = [](const std::string& path, std::string_view bytes) { return writeFileAtomically(path, bytes); };
}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SaveWriter::submit(std::string path, std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[path] = std::move(bytes);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void SaveWriter::drop(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.erase(path);
    idle_.wait(lock, [&] { return !(writing_ && writingPath_ == path); });
}

void SaveWriter::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return pending_.empty() && !writing_; });
}

bool SaveWriter::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !pending_.empty() || writing_;
}

int SaveWriter::takeFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = failures_;
    failures_ = 0;
    return n;
}

void SaveWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // When stopping is set, the thread still empties pending_ before it returns, so the
        // destructor's join waits for every queued job.
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            if (stopping_) return;
            continue;
        }
        auto job = pending_.extract(pending_.begin());
        writingPath_ = job.key();
        writing_ = true;
        // The lock is released during the write so submit can queue more work. A new job for the
        // path being written waits in pending_ and is written on a later round.
        lock.unlock();
        bool ok = write_(job.key(), job.mapped());
        if (!ok) report(LogError, "Save", "The background save of %s failed; the old file stays", job.key().c_str());
        lock.lock();
        if (!ok) ++failures_;
        writing_ = false;
        writingPath_.clear();
        idle_.notify_all();
    }
}

}  // namespace mengine
