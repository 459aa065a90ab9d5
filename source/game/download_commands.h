// The script commands url_get, url_get_image and url_get_file. They start
// downloads in the run's download manager and, once a frame, turn what the
// manager hands over into deferred calls of the interface scene: progress
// calls for files, and one done call per download. Pictures are decoded,
// registered and given to their element here, on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/net/downloads.h"
#include "core/base/value.h"
#include "script/command_body.h"

namespace mengine {

class SceneRegistry;
class ScriptRuntime;

struct PendingDownload {
    uint64_t id = 0;
    DownloadKind kind = DownloadKind::Text;
    std::string url;  // encoded
    // Kept alive by the collector until their call has run.
    Value done, progress, tag, element;
};

struct DownloadCommands : CommandContext {
    DownloadManager* manager = nullptr;  // the run's; none: every download is refused
    ScriptRuntime* rt = nullptr;
    std::string userFolder;                  // where files go
    std::vector<std::string> saveExtensions;  // names the engine keeps there
    std::vector<PendingDownload> pending;
    int imageCounter = 0;
    int64_t lastDeliveredFrame = -1;
    std::vector<DownloadProgress> progressScratch;
    std::vector<DownloadResult> finishedScratch;
};

// Puts the three commands into the command table and roots the pending
// downloads' callbacks, tags and elements in the collector.
void installDownloadCommands(DownloadCommands& state, ScriptRuntime& rt);

// Once a frame on the main thread (a second call with the same frame does
// nothing): progress and done calls for what the manager handed over.
void deliverDownloads(DownloadCommands& state, int64_t frame);

}  // namespace mengine
