// The videos of movie elements as the scene layer keeps them: the asset a
// definition plays, its play state per tick, its frame drawn into the
// element's quad, and its hold while the element shows.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace mengine {

class MVideoAsset;
class SceneRegistry;
struct Scene;
struct Element;
struct Renderer;

// The video of the element's own definition, or nullptr.
MVideoAsset* elementVideo(const Element& e);

// Readiness: registers the movie element's video with the running asset
// manager (loaded later, while the element shows). preload is
// BuildVideoPlaybackPreload.
void attachMovieVideo(SceneRegistry& registry, Scene& scene, Element& e, bool preload);

// Update step 12. A visible, active element with emission ≥ 0.5 plays its
// video: the clock takes one step per tick (tick names the tick, so copies
// sharing a video step it once), passed frames are dropped, and a video
// that ends is rewound and stays ended. Any other element pauses it.
void stepMovieVideo(Element& e, bool advancing, int64_t tick);

// video_playing: loaded, not paused and not ended.
bool movieVideoPlaying(const Element& e);
// loop_time: the estimated duration, 0 while not loaded.
double movieVideoDuration(const Element& e);
// The picture size of a loaded video.
bool movieVideoFrameSize(const Element& e, float& width, float& height);
// The due frame uploaded and drawn into quad.
void drawMovieVideo(Renderer& renderer, Element& e, const float quad[8], SDL_Color colour, int blend);
// reset: plays again from the first frame.
void restartMovieVideo(Element& e);

// Hold of the video while its element shows in a current scene (taken
// with the element's texture, released with it).
void holdMovieVideo(Element& e);
void releaseMovieVideo(Element& e);

// The engine's pause flags every playing video; its resume unpauses
// exactly those.
void pauseLoadedVideos(SceneRegistry& registry);
void resumeLoadedVideos(SceneRegistry& registry);

}  // namespace mengine
