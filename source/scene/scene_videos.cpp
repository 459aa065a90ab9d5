/*
 * Keeps the video of movie elements on their definition and drives its play state through the
 * flags of the shared MVideoAsset. attachMovieVideo registers the asset. stepMovieVideo runs each
 * update: it pauses, unpauses or ends the video and advances its clock once per tick.
 * drawMovieVideo updates the frame, then draws it into the element's quad. Elements hold and
 * release the video through heldVideo. The engine's pause and resume sweep every scene and mark
 * the videos they touch with pausedByEngine, so only those are resumed.
 */
#include "scene/scene_videos.h"

#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/display/renderer.h"
#include "core/video/video_asset.h"
#include "scene/element.h"
#include "scene/scene_prepare.h"
#include "scene/scene_registry.h"

namespace mengine {

namespace {

VideoResource* playerOf(const Element& e) {
    MVideoAsset* video = elementVideo(e);
    return video ? video->resource.get() : nullptr;
}

// Emission must be at least 0.5, so an element at 0.4 pauses its video.
bool plays(const Element& e) {
    return e.visible() && e.active() && e.values[ValueEmission] >= 0.5f;
}

template <typename Visit>
void forEachLoadedVideo(SceneRegistry& registry, Visit visit) {
    // A video shared by several elements is visited once per element; the flag checks in both
    // visitors make the repeats do nothing.
    for (size_t i = 0; i < registry.size(); ++i)
        for (Element* e : registry.at(i).elements)
            if (MVideoAsset* video = e ? elementVideo(*e) : nullptr; video && video->resource) visit(*video);
}

}  // namespace

MVideoAsset* elementVideo(const Element& e) {
    MAsset* asset = e.definition ? e.definition->video : nullptr;
    return asset && asset->kind() == AssetVideo ? static_cast<MVideoAsset*>(asset) : nullptr;
}

void attachMovieVideo(SceneRegistry& registry, Scene& scene, Element& e, bool preload) {
    AssetManager* assets = currentAssetManager();
    // Only definitions carrying the kKindMovie bit get a video.
    if (!assets || !e.definition || !(e.definition->kindBits & kKindMovie)) return;
    const std::string path = movieFilePath(registry, scene, e);
    MAsset* asset = assets->getOrCreate(AssetVideo, path,
                                        [](const std::string& p) { return std::make_unique<MVideoAsset>(p); });
    // A result of another kind leaves the definition's video unchanged.
    if (!asset || asset->kind() != AssetVideo) return;
    static_cast<MVideoAsset*>(asset)->preload = preload;
    e.definition->video = asset;
}

void stepMovieVideo(Element& e, bool advancing, int64_t tick) {
    MVideoAsset* video = elementVideo(e);
    VideoResource* player = video ? video->resource.get() : nullptr;
    // A video paused by the engine is left alone, so stepping cannot undo that pause before
    // resumeLoadedVideos.
    if (!player || video->pausedByEngine) return;
    // The video belongs to the definition, so any element showing it that does not play pauses it
    // for all of them.
    if (!plays(e)) {
        video->paused = true;
        return;
    }
    if (video->ended) return;
    video->paused = false;
    video->started = true;
    // clockTick stops copies sharing a video from advancing it twice: at tick 7 the first sets
    // clockTick to 7 and steps, and the second sees 7 and returns.
    if (!advancing || video->clockTick == tick) return;
    video->clockTick = tick;
    advanceVideoClock(*player);
    updateVideo(*player, false);
    // The rewind readies the next play, while ended makes later steps return early and drawing
    // stop updating, until restartMovieVideo.
    if (videoFinished(*player)) {
        rewindVideo(*player);
        video->ended = true;
    }
}

bool movieVideoPlaying(const Element& e) {
    const MVideoAsset* video = elementVideo(e);
    return video && video->resource && !video->paused && !video->ended;
}

double movieVideoDuration(const Element& e) {
    const VideoResource* player = playerOf(e);
    return player ? videoDuration(*player) : 0.0;
}

bool movieVideoFrameSize(const Element& e, float& width, float& height) {
    const VideoResource* player = playerOf(e);
    // Without a loaded player, width and height are left untouched.
    if (!player) return false;
    width = static_cast<float>(videoWidth(*player));
    height = static_cast<float>(videoHeight(*player));
    return true;
}

void drawMovieVideo(Renderer& renderer, Element& e, const float quad[8], SDL_Color colour, int blend) {
    MVideoAsset* video = elementVideo(e);
    VideoResource* player = video ? video->resource.get() : nullptr;
    if (!player) return;
    // A video played to its end keeps its last frame until it plays again.
    if (!video->ended) updateVideo(*player, true);
    // Nothing shows before the first frame came.
    if (player->shownFrame < 0 || !player->image.texture) return;
    const float u = videoTextureU(*player), v = videoTextureV(*player);
    // Corners follow the quad's order, and the coordinates stop at videoTextureU/V, so only that
    // part of the texture is sampled.
    const float uv[8] = {0, 0, u, 0, u, v, 0, v};
    rendererDrawQuad(renderer, player->image.texture, quad, uv, colour, blend);
}

void restartMovieVideo(Element& e) {
    MVideoAsset* video = elementVideo(e);
    if (!video || !video->resource) return;
    rewindVideo(*video->resource);
    video->ended = false;
    // Setting clockTick to -1 lets the next step advance even within the tick in which the video
    // last stepped.
    video->clockTick = -1;
}

void holdMovieVideo(Element& e) {
    MVideoAsset* video = elementVideo(e);
    AssetManager* assets = currentAssetManager();
    // One hold per element: heldVideo records the asset taken, and release gives back that asset
    // even if the definition's video changed since.
    if (e.heldVideo || !video || !assets) return;
    assets->acquire(video, true);
    e.heldVideo = video;
}

void releaseMovieVideo(Element& e) {
    if (!e.heldVideo) return;
    if (AssetManager* assets = currentAssetManager()) assets->release(e.heldVideo);
    e.heldVideo = nullptr;
}

void pauseLoadedVideos(SceneRegistry& registry) {
    forEachLoadedVideo(registry, [](MVideoAsset& video) {
        // Only videos currently playing are marked, so resume unpauses those and not videos that a
        // script or a hidden element paused.
        if (video.paused || video.ended || video.pausedByEngine) return;
        video.paused = true;
        video.pausedByEngine = true;
    });
}

void resumeLoadedVideos(SceneRegistry& registry) {
    forEachLoadedVideo(registry, [](MVideoAsset& video) {
        if (!video.pausedByEngine) return;
        video.pausedByEngine = false;
        video.paused = false;
    });
}

}  // namespace mengine
