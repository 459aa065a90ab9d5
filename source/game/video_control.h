// Videos in the running game: the media slots of the scene layer filled
// with the movie elements' players, one clock step per tick, the engine's
// pause and resume, and the subtitle times handed to the scene scripts
// once they are linked.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/subtitles.h"

namespace mengine {

class MConfigurationAsset;
struct LocalizationTable;
class SceneRegistry;
class ScriptRuntime;

struct VideoControl {
    SceneRegistry* registry = nullptr;
    int64_t tick = 0;  // names the tick, so shared videos step once in it
    // Read at readiness, written into the arrays after linking.
    std::vector<SubtitleTimes> pendingSubtitles;
};

// Fills the video slots of the scene update, the drawer and reset.
// waitForFrames makes updates wait for due frames (headless runs).
void installVideo(VideoControl& control, SceneRegistry& registry, const MConfigurationAsset* config,
                  const LocalizationTable* localization, bool waitForFrames);
// After the tick's scene updates.
void videoTickDone(VideoControl& control);
// After the scene scripts are linked: the subtitle times into their arrays.
void storePendingSubtitles(VideoControl& control, ScriptRuntime& rt);

void pauseVideos(VideoControl& control);
void resumeVideos(VideoControl& control);

}  // namespace mengine
