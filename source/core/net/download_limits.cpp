// The download limits a game may tune in its configuration.
#include <algorithm>

#include "core/assets/config.h"
#include "core/net/downloads.h"

namespace mengine {

DownloadLimits readDownloadLimits(const MConfigurationAsset* config) {
    DownloadLimits limits;
    if (!config) return limits;
    const int32_t megabytes = config->getInt("download_file_max_mb", 1024);
    if (megabytes > 0) limits.fileBytes = int64_t{std::min(megabytes, 1 << 20)} << 20;
    const int32_t seconds = config->getInt("download_file_timeout", 3600);
    if (seconds > 0) limits.fileSeconds = seconds;
    return limits;
}

}  // namespace mengine
