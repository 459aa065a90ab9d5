/*
 * Hooks movie playback into the scene layer. installVideo wraps the registry's media attach and
 * element-step callbacks so that the movie work runs first and any callback installed earlier
 * still runs after it. It also fills the restart, playing and duration slots, and the draw and
 * frame-size slots when a drawer exists. Attaching a movie element reads its .srt file from the
 * scene folder and queues the times in the control, and storePendingSubtitles hands them to the
 * linked scripts. Pause and resume do nothing until installVideo has set the registry.
 */
#include "game/video_control.h"

#include <string>

#include "core/assets/config.h"
#include "core/video/video_resource.h"
#include "scene/element.h"
#include "scene/scene_draw.h"
#include "scene/scene_registry.h"
#include "scene/scene_videos.h"
#include "script/runtime.h"

namespace mengine {

namespace {

// Readiness: the video, then its subtitles ("%s/%s.srt" beside it).
void attachMovie(VideoControl& c, SceneRegistry& registry, Scene& scene, Element& e, bool preload,
                 const LocalizationTable* localization) {
    // Only a named element whose definition carries the movie kind bit gets a player and
    // subtitles. Any other element falls through to the previously installed attach hook.
    if (!e.definition || !(e.definition->kindBits & kKindMovie) || !e.name) return;
    attachMovieVideo(registry, scene, e, preload);
    const std::string elementName(e.name->view());
    SubtitleSource source;
    source.sceneName = scene.name ? std::string(scene.name->view()) : std::string();
    source.elementName = elementName;
    // The first six characters are dropped, so "Movie_Intro" (11 characters) gives "Intro". A name
    // of six characters or fewer gives an empty movie name.
    source.movieName = elementName.size() > 6 ? elementName.substr(6) : std::string();
    source.localization = localization;
    // True when the registry has no language suffix.
    source.baseLanguage = registry.languageSuffix.empty();
    SubtitleTimes times;
    times.scene = &scene;
    times.movieName = source.movieName;
    // Times are queued only when readSubtitleFile succeeds. Otherwise the movie simply has no
    // subtitles.
    if (readSubtitleFile(scene.folderText() + "/" + elementName + ".srt", source, times.titles))
        c.pendingSubtitles.push_back(std::move(times));
}

}  // namespace

void installVideo(VideoControl& c, SceneRegistry& registry, const MConfigurationAsset* config,
                  const LocalizationTable* localization, bool waitForFrames) {
    c.registry = &registry;
    setVideoWaitForFrames(waitForFrames);
    const bool preload = config ? config->getBool("BuildVideoPlaybackPreload", true) : true;
    SceneMediaHooks& media = registry.updateHooks.media;
    auto attachBefore = media.attach;
    // c is captured by reference, so the VideoControl must outlive the registry's hooks. The
    // previous hook is captured by value and called after the movie work.
    media.attach = [&c, attachBefore, preload, localization](SceneRegistry& r, Scene& s, Element& e) {
        attachMovie(c, r, s, e, preload, localization);
        if (attachBefore) attachBefore(r, s, e);
    };
    auto stepBefore = media.elementStep;
    media.elementStep = [&c, stepBefore](SceneRegistry& r, Scene& s, Element& e, bool advancing) {
        // c.tick is read at call time, so every element stepped before videoTickDone sees the same
        // tick value.
        stepMovieVideo(e, advancing, c.tick);
        if (stepBefore) stepBefore(r, s, e, advancing);
    };
    media.restartVideo = [](Element& e) { restartMovieVideo(e); };
    media.videoPlaying = [](const Element& e) { return movieVideoPlaying(e); };
    media.videoDuration = [](const Element& e) { return movieVideoDuration(e); };
    // Without a drawer the draw and frame-size slots are left as they were.
    if (registry.drawer) {
        registry.drawer->media.drawVideo = [](Renderer& r, Element& e, const float quad[8], SDL_Color colour,
                                              int blend) { drawMovieVideo(r, e, quad, colour, blend); };
        registry.drawer->media.videoFrameSize = [](const Element& e, float& w, float& h) {
            return movieVideoFrameSize(e, w, h);
        };
    }
}

void videoTickDone(VideoControl& c) { ++c.tick; }

void storePendingSubtitles(VideoControl& c, ScriptRuntime& rt) {
    for (const SubtitleTimes& times : c.pendingSubtitles) storeSubtitleTimes(rt, times);
    // Clearing the queue keeps a later call from storing the same times twice.
    c.pendingSubtitles.clear();
}

void pauseVideos(VideoControl& c) {
    if (c.registry) pauseLoadedVideos(*c.registry);
}

void resumeVideos(VideoControl& c) {
    if (c.registry) resumeLoadedVideos(*c.registry);
}

}  // namespace mengine
