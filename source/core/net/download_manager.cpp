// The queue of downloads, the eight places they run in, and the bounded
// wait when the run ends.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "core/net/download_internal.h"

namespace mengine {

namespace {

// libcurl's global set-up is not thread-safe: done once, on the main
// thread, before the first worker starts, and never undone while workers
// may still run.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

DownloadManager::DownloadManager() : shared_(std::make_shared<DownloadShared>()) { initialiseCurlOnce(); }

DownloadManager::~DownloadManager() { shutdown(); }

uint64_t DownloadManager::start(DownloadRequest request) {
    if (closed_ || queue_.size() >= kMaxQueuedDownloads) return 0;
    const uint64_t id = nextId_++;
    queue_.emplace_back(id, std::move(request));
    startWaiting();
    return id;
}

void DownloadManager::joinEnded() {
    std::vector<size_t> ended;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        for (size_t i = 0; i < workers_.size(); ++i)
            if (!shared_->running.count(workers_[i]->job->id)) ended.push_back(i);
    }
    // A worker out of the running set has handed everything over and only
    // returns; joining it waits for nothing else.
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
        workers_[*it]->thread.join();
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

void DownloadManager::startWaiting() {
    joinEnded();
    while (!closed_ && workers_.size() < kMaxRunningDownloads && !queue_.empty()) {
        auto worker = std::make_unique<DownloadWorker>();
        auto job = std::make_shared<DownloadJob>();
        job->id = queue_.front().first;
        job->request = std::move(queue_.front().second);
        job->limits = limits_;
        job->shared = shared_;
        queue_.pop_front();
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->running.insert(job->id);
            if (job->request.wantProgress) {
                shared_->progress.push_back(DownloadProgress{job->id, 0, 0});
                shared_->progressChanged.push_back(false);
            }
        }
        worker->job = job;
        worker->thread = std::thread(runDownload, job);
        workers_.push_back(std::move(worker));
    }
}

void DownloadManager::poll(std::vector<DownloadProgress>& progress, std::vector<DownloadResult>& finished) {
    progress.clear();
    finished.clear();
    startWaiting();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    finished.swap(shared_->finished);
    size_t kept = 0;
    for (size_t i = 0; i < shared_->progress.size(); ++i) {
        const DownloadProgress p = shared_->progress[i];
        const bool ended = !shared_->running.count(p.id);
        // Progress is told only while the download runs and has not got
        // everything.
        if (shared_->progressChanged[i] && !ended && p.received != p.total) progress.push_back(p);
        if (ended) continue;
        shared_->progress[kept] = p;
        shared_->progressChanged[kept] = false;
        ++kept;
    }
    shared_->progress.resize(kept);
    shared_->progressChanged.resize(kept);
}

void DownloadManager::cancelAll() {
    closed_ = true;
    queue_.clear();
    for (auto& worker : workers_) worker->job->cancelled = true;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->closed = true;
    shared_->finished.clear();
    shared_->progress.clear();
    shared_->progressChanged.clear();
}

bool DownloadManager::shutdown(std::chrono::milliseconds wait) {
    cancelAll();
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->ended.wait_for(lock, wait, [this] { return shared_->running.empty(); });
    }
    joinEnded();
    const bool allEnded = workers_.empty();
    // A worker stuck past the wait (a resolver that does not return) is left
    // to end alone; it holds its own record and the handover, nothing else.
    for (auto& worker : workers_) worker->thread.detach();
    workers_.clear();
    return allEnded;
}

}  // namespace mengine
