// Downloads over http and https, each on its own worker thread through
// libcurl. The worker only moves bytes: into memory for texts and pictures,
// into a temporary file beside the target for files. What it has to say
// reaches the main thread through one small locked handover, which the main
// thread reads once a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mengine {

class MConfigurationAsset;

enum class DownloadKind : uint8_t { Text, Image, File };

// Result codes besides the transfer's own (libcurl's error numbers) and the
// server's status other than 200.
constexpr int kDownloadOk = 0;
// The engine refused the download or could not use its answer: a file name
// that is not allowed, a picture that is no picture, no room in the queue.
constexpr int kDownloadRefused = -1;
// A body over its size cap (libcurl's own number for a file too large).
constexpr int kDownloadTooLarge = 63;

constexpr size_t kTextDownloadBytes = 65536;
constexpr int64_t kImageDownloadBytes = 16 << 20;
constexpr int kMaxRunningDownloads = 8;
// Scripts that start downloads in a loop cannot grow the queue without end.
constexpr size_t kMaxQueuedDownloads = 256;

struct DownloadLimits {
    long connectSeconds = 10;
    // A transfer slower than this many bytes a second for that long ends.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 30;
    // Overall time-outs: texts and pictures, and files (patch archives are
    // large, so theirs is long).
    long textSeconds = 120;
    long fileSeconds = 3600;
    int64_t fileBytes = int64_t{1} << 30;
    // Tests only: a certificate authority file that TLS verification trusts
    // instead of the system's. Verification itself is never switched off.
    std::string caFile;
};

// The limits a game may tune in game.cfg: download_file_max_mb and
// download_file_timeout (seconds).
DownloadLimits readDownloadLimits(const MConfigurationAsset* config);

struct DownloadRequest {
    DownloadKind kind = DownloadKind::Text;
    std::string url;         // already encoded
    std::string targetPath;  // files: the file-system path to replace on success
    bool wantProgress = false;
};

struct DownloadProgress {
    uint64_t id = 0;
    int64_t received = 0;
    int64_t total = 0;
};

struct DownloadResult {
    uint64_t id = 0;
    int code = kDownloadOk;
    std::string body;  // texts (at most 64 KiB) and pictures
    std::string contentType;
    std::string effectiveUrl;
};

struct DownloadShared;
struct DownloadWorker;

class DownloadManager {
public:
    DownloadManager();
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    void setLimits(const DownloadLimits& limits) { limits_ = limits; }
    const DownloadLimits& limits() const { return limits_; }

    // Queues a download (it starts at once when fewer than eight run) and
    // returns its number, or 0 when the queue is full or the manager has
    // shut down.
    uint64_t start(DownloadRequest request);

    // Main thread, once a frame: starts waiting downloads in free places and
    // collects what changed since the last call: progress of the downloads
    // that asked for it, and finished downloads in the order they ended.
    void poll(std::vector<DownloadProgress>& progress, std::vector<DownloadResult>& finished);

    // Cancels every download and drops every result still to come; queued
    // downloads never start. Does not wait.
    void cancelAll();
    // cancelAll, then waits at most `wait` for the workers to end. A worker
    // that has not ended by then is left to finish alone (it touches nothing
    // but its own record). True when every worker ended in time.
    bool shutdown(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

    size_t runningCount() const { return workers_.size(); }
    size_t queuedCount() const { return queue_.size(); }

private:
    void startWaiting();
    void joinEnded();

    DownloadLimits limits_;
    std::shared_ptr<DownloadShared> shared_;
    std::vector<std::unique_ptr<DownloadWorker>> workers_;
    std::deque<std::pair<uint64_t, DownloadRequest>> queue_;
    uint64_t nextId_ = 1;
    bool closed_ = false;
};

// ---- addresses and file names (main thread, no network) --------------------

// The address as it goes on the wire: every byte except letters, digits,
// "-_." and the reserved characters ":/?#[]@!$&'()*+,;=~%" becomes "%XX".
std::string encodeDownloadAddress(std::string_view url);

// The name a file download is saved under: the last part of the address
// after '/' or '\', cut at its first '?' or '#'. Empty, with the reason in
// `why`, when the name is not allowed: empty, "." or "..", a leading dot,
// control bytes, ':', a device name, over 255 bytes, or a file the engine
// keeps in the per-user folder itself (options, log, profile list, game
// values and saves: any name with one of the save extensions given, and
// their companions).
std::string downloadFileName(std::string_view url, const std::vector<std::string>& saveExtensions, std::string& why);

}  // namespace mengine
