// Overlay slots: a scene shown over the play scene (zoom, item view,
// puzzle) opens and closes with a zoom from an element, optionally driven by
// the scene's own `animate_transition`. The game flow owns the slots and
// picks the one each `open` and `close` uses (AnimationLayer::overlays).
#pragma once

#include <cstdint>

#include "scene/scene_registry.h"

namespace mengine {

enum OverlayState : int {
    OverlayIdle = 0,
    OverlayOpening = 1,
    OverlayClosing = 2,
};

struct OverlaySlot {
    Scene* current = nullptr;
    Scene* next = nullptr;
    int state = OverlayIdle;
    int32_t elapsed = 0;   // ticks
    int32_t duration = 0;  // ticks
    float progress = 0;    // 0..1
};

// Asks the slot to show scene: a shown scene closes first. Adds "OPEN" and
// sets the layer's overlay-changed flag.
void openOverlay(SceneRegistry& registry, OverlaySlot& slot, Scene* scene);
// Closes the slot's scene over ticks (above 0), at once (below 0) or over its
// `Close_time` (0). Calls its `on_close` and adds "CLOSE". An empty slot
// stays as it is.
void closeOverlay(SceneRegistry& registry, OverlaySlot& slot, int32_t ticks);
// One tick of the slot's transition and its camera geometry.
void stepOverlay(SceneRegistry& registry, OverlaySlot& slot);
// Scene alpha and blackness of the slot's scene for drawing (when progress
// is above 0): the caller passes them to the drawing.
void overlayAlpha(const OverlaySlot& slot, float& sceneAlpha, float& blacknessAlpha);

// A scene becomes the play scene: anchors placed again, signal `open`,
// highlights reset, idle loops restarted.
void openPlayScene(SceneRegistry& registry, Scene& scene);
// The leaving play scene's camera while the change runs with progress s
// (1 down to 0) through element through (may be none), zooming to zoom
// (game.cfg transition_camera_zoom) at the end.
void applyLeaveZoom(SceneRegistry& registry, Scene& playScene, const Element* through, float s, float zoom);

// Emits the scene script's signal of that name when it has one.
void emitSceneSignal(SceneRegistry& registry, Scene& scene, Atom* name);

}  // namespace mengine
