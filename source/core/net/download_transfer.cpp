// One transfer on its worker thread. It never reports and never touches
// engine state: everything it learns goes into its result, handed over at
// the end.
#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/net/download_internal.h"

namespace mengine {

namespace {

struct Sink {
    DownloadJob* job = nullptr;
    std::string body;
    int fd = -1;
    int64_t written = 0;
    int64_t cap = 0;        // 0: none (texts stop at their own size)
    bool textFull = false;  // a text reached 64 KiB: the transfer ends there, not failed
    bool overCap = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->job->cancelled) return 0;
    if (sink->job->request.kind == DownloadKind::Text) {
        const size_t room = kTextDownloadBytes - sink->body.size();
        if (n <= room) {
            sink->body.append(data, n);
            return n;
        }
        // Enough: the rest is not wanted, and ending here keeps a server
        // that never stops from holding the worker.
        sink->body.append(data, room);
        sink->textFull = true;
        return 0;
    }
    if (sink->cap > 0 && sink->written + static_cast<int64_t>(n) > sink->cap) {
        sink->overCap = true;
        return 0;
    }
    sink->written += static_cast<int64_t>(n);
    if (sink->fd < 0) {
        sink->body.append(data, n);
        return n;
    }
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        done += static_cast<size_t>(w);
    }
    return n;
}

// Called often while data flows and about once a second while it does not:
// where a cancel is seen.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* job = static_cast<DownloadJob*>(user);
    if (job->cancelled) return 1;
    if (!job->request.wantProgress) return 0;
    DownloadShared& shared = *job->shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (size_t i = 0; i < shared.progress.size(); ++i) {
        DownloadProgress& p = shared.progress[i];
        if (p.id != job->id) continue;
        if (p.received != now || p.total != total) {
            p.received = now;
            p.total = total;
            shared.progressChanged[i] = true;
        }
        break;
    }
    return 0;
}

void setSafetyOptions(CURL* curl, DownloadJob& job, Sink& sink) {
    const DownloadLimits& limits = job.limits;
    curl_easy_setopt(curl, CURLOPT_URL, job.request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    const bool file = job.request.kind == DownloadKind::File;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, file ? limits.fileSeconds : limits.textSeconds);
    if (sink.cap > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.cap));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "mengine");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
}

// The result code: the transfer's own, else the status other than 200.
int resultCode(CURL* curl, CURLcode code, const Sink& sink) {
    if (sink.overCap || code == CURLE_FILESIZE_EXCEEDED) return kDownloadTooLarge;
    if (code == CURLE_WRITE_ERROR && sink.textFull) code = CURLE_OK;
    if (code != CURLE_OK) return static_cast<int>(code);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status != 0 && status != 200 ? static_cast<int>(status) : kDownloadOk;
}

void syncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A file is kept only when everything went well: synced, then renamed over
// the target. Otherwise the temporary file goes and the old one stays.
int finishFile(Sink& sink, const std::string& temporary, const std::string& target, int code) {
    bool keep = code == kDownloadOk && !sink.job->cancelled;
    if (keep && ::fsync(sink.fd) != 0) code = CURLE_WRITE_ERROR, keep = false;
    ::close(sink.fd);
    sink.fd = -1;
    if (keep && ::rename(temporary.c_str(), target.c_str()) != 0) code = CURLE_WRITE_ERROR, keep = false;
    if (!keep) ::unlink(temporary.c_str());
    else syncFolderOf(target);
    return code;
}

}  // namespace

void runDownload(std::shared_ptr<DownloadJob> job) {
    DownloadResult result;
    result.id = job->id;
    Sink sink;
    sink.job = job.get();
    const DownloadRequest& request = job->request;
    if (request.kind == DownloadKind::Image) sink.cap = kImageDownloadBytes;
    if (request.kind == DownloadKind::File) sink.cap = job->limits.fileBytes;

    std::string temporary;
    if (request.kind == DownloadKind::File) {
        // A unique name beside the target; O_EXCL, so no link is followed.
        temporary = request.targetPath + ".download-XXXXXX";
        sink.fd = ::mkstemp(temporary.data());
    }
    CURL* curl = curl_easy_init();
    if (!curl || (request.kind == DownloadKind::File && sink.fd < 0)) {
        result.code = curl ? CURLE_WRITE_ERROR : CURLE_FAILED_INIT;
    } else {
        setSafetyOptions(curl, *job, sink);
        const CURLcode code = curl_easy_perform(curl);
        result.code = resultCode(curl, code, sink);
        const char* type = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) result.contentType = type;
        const char* effective = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            result.effectiveUrl = effective;
        if (sink.fd >= 0) result.code = finishFile(sink, temporary, request.targetPath, result.code);
        if (result.code == kDownloadOk) result.body = std::move(sink.body);
    }
    if (sink.fd >= 0) {
        ::close(sink.fd);
        ::unlink(temporary.c_str());
    }
    if (curl) curl_easy_cleanup(curl);

    DownloadShared& shared = *job->shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.closed) shared.finished.push_back(std::move(result));
    shared.running.erase(job->id);
    shared.ended.notify_all();
}

}  // namespace mengine
