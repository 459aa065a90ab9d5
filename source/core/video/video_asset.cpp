/*
 * Makes a scene video an asset. The file name's tags set the loop and alpha flags at construction;
 * load opens a VideoResource with those flags and resets the play state, and freePayload closes
 * it.
 */
#include "core/video/video_asset.h"

namespace mengine {

namespace {

// A tag counts only when followed by '_' or '.': "intro_loop.ogv" matches "_loop", but
// "intro_looped.ogv" does not.
bool nameHasTag(std::string_view name, std::string_view tag) {
    return name.find(std::string(tag) + "_") != std::string_view::npos ||
           name.find(std::string(tag) + ".") != std::string_view::npos;
}

}  // namespace

VideoNameFlags videoFlagsOfName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return VideoNameFlags{nameHasTag(path, "_loop"), nameHasTag(path, "_va"), nameHasTag(path, "_ga")};
}

// Reads path_, because path has already been moved into the base, which is built first.
MVideoAsset::MVideoAsset(std::string path) : MAsset(AssetVideo, std::move(path)), flags(videoFlagsOfName(path_)) {}

bool MVideoAsset::load() {
    // Any earlier player is closed first, so a reload never holds two.
    freePayload();
    auto video = std::make_unique<VideoResource>();
    if (!openVideo(*video, path(), preload, flags.loop, flags.stackedAlpha, flags.greyAlpha)) {
        closeVideo(*video);
        return false;
    }
    resource = std::move(video);
    started = flags.loop;
    paused = !flags.loop;
    ended = false;
    pausedByEngine = false;
    clockTick = -1;
    return true;
}

void MVideoAsset::freePayload() {
    if (!resource) return;
    closeVideo(*resource);
    resource.reset();
}

}  // namespace mengine
