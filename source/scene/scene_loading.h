// Scene content in an engine run: the system scenes made at start, the
// loading phases that prepare every scene and make it ready, the loading
// screen, and the first play scene shown once loading ends.
#pragma once

#include <cstddef>
#include <functional>

#include "scene/scene_draw.h"
#include "scene/scene_registry.h"

namespace mengine {


// What the engine run keeps about scene content.
struct SceneContent {
    SceneDrawer drawer;
    size_t cursor = 0;              // the paced phases' next scene
    Scene* playScene = nullptr;     // the scene shown once loading ends
};

// The images scene's "black" and "white", the loading scene (prepared, made
// ready and its pictures loaded at once) and the pointers scene (prepared,
// every element hidden).
void prepareSystemScenes(SceneRegistry& registry);

// Prepares (or makes ready) scenes from cursor on; countOne is called after
// each and returns true when this frame's share is done. True when every
// scene is done.
bool prepareScenesStep(SceneRegistry& registry, size_t& cursor, const std::function<bool()>& countOne);
bool readyScenesStep(SceneRegistry& registry, size_t& cursor, const std::function<bool()>& countOne);

// Loads the pictures of a scene's elements (every element of a system scene,
// else the shown ones) and marks the scene current; deactivation releases
// them.
void activateScene(SceneRegistry& registry, Scene& scene, bool immediate);
void deactivateScene(SceneRegistry& registry, Scene& scene);

// The loading screen's bar, glow and continue elements for the progress
// (0..1) of the given loading phase.
void placeLoadingScreen(SceneRegistry& registry, Scene& loading, int phase, double progress, bool clickAfterLoading);

// The loaded-state snapshot of an element (13 flag bits from 0x10000:
// visible, active, tint, animating, image source, size override, scale,
// offset, typing count, typing speed, hotspot, alpha not 1024, crop
// element), against which saving finds what changed; and of every element
// of every scene.
uint32_t loadedStateBits(const Element& e);
void snapshotLoadedState(SceneRegistry& registry);

// The scene play starts in: "startup" when it is a play scene.
Scene* startScene(SceneRegistry& registry);

}  // namespace mengine
