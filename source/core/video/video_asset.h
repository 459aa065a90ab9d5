// A video of a scene as an asset: its player and the flags its file name
// gives (loop, stacked alpha, grey alpha), with the play state the element
// layer keeps on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/assets/asset.h"
#include "core/video/video_resource.h"

namespace mengine {

struct VideoNameFlags {
    bool loop = false;          // "_loop_" or "_loop."
    bool stackedAlpha = false;  // "_va_" or "_va.": alpha in the lower half
    bool greyAlpha = false;     // "_ga_" or "_ga.": brightness is alpha
};
// Only the part after the last '/' (or '\') is examined.
VideoNameFlags videoFlagsOfName(std::string_view path);

class MVideoAsset : public MAsset {
public:
    explicit MVideoAsset(std::string path);
    ~MVideoAsset() override { freePayload(); }

    // A failed open leaves the asset without a player.
    bool load() override;
    void freePayload() override;
    bool isLoaded() const override { return resource != nullptr; }

    std::unique_ptr<VideoResource> resource;
    VideoNameFlags flags;
    bool preload = true;  // BuildVideoPlaybackPreload

    // Play state of the element layer: a looping video starts at once, any
    // other starts paused and waits for a shown element.
    bool started = false;
    bool paused = false;
    bool ended = false;           // played to its end; show or reset plays it again
    bool pausedByEngine = false;  // paused by the engine's pause, resumed by its resume
    int64_t clockTick = -1;       // the tick whose clock step it took (copies share one)
};

}  // namespace mengine
