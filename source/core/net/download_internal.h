// What the download manager and its workers share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/net/downloads.h"

namespace mengine {

// The one handover between the workers and the main thread.
struct DownloadShared {
    std::mutex mutex;
    std::condition_variable ended;
    bool closed = false;            // results that come now are dropped
    std::set<uint64_t> running;     // a worker takes its number out when it ends
    std::vector<DownloadResult> finished;
    std::vector<DownloadProgress> progress;  // the latest of each download that asked
    std::vector<bool> progressChanged;       // parallel to progress
};

// One download's own record; its worker holds it, so a worker left behind
// after the bounded wait touches nothing else.
struct DownloadJob {
    uint64_t id = 0;
    DownloadRequest request;
    DownloadLimits limits;
    std::atomic<bool> cancelled{false};
    std::shared_ptr<DownloadShared> shared;
};

struct DownloadWorker {
    std::shared_ptr<DownloadJob> job;
    std::thread thread;
};

// The worker's body: runs the transfer and hands the result over.
void runDownload(std::shared_ptr<DownloadJob> job);

}  // namespace mengine
