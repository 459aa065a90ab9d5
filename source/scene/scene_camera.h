// The scene camera: recomputed after every scene update from the "camera"
// and "root" elements and the camera variables; maps scene points to the
// screen and back, and between the cameras of two scenes.
#pragma once

#include <SDL_rect.h>

#include "core/display/viewport.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

// Scene point to screen point and back (a scale of 0 counts as 0.001 on the
// way back).
void cameraToScreen(const SceneCamera& camera, float screenWidth, float screenHeight, float& x, float& y);
void screenToCamera(const SceneCamera& camera, float screenWidth, float screenHeight, float& x, float& y);
// A point of scene `from` into the camera of scene `to`: from's mapping,
// then to's inverse.
void convertBetweenScenes(const SceneRegistry& registry, const Scene& from, const Scene& to, float& x, float& y);
// Pointer_x / Pointer_y of the scene: the screen point through its camera.
void placeScenePointer(SceneRegistry& registry, Scene& scene, float screenX, float screenY);

// The box on the screen that an element covers: its corners through the
// scene's camera.
struct ScreenBox {
    float left = 0, top = 0, right = 0, bottom = 0;
};
ScreenBox elementScreenBox(const SceneRegistry& registry, const Scene& scene, const Element& e);

// The box around an element in window pixels: its corners through the
// camera of the scene that draws it, then the viewport.
SDL_Rect elementWindowRect(const SceneRegistry& registry, const Scene& scene, const Element& e,
                           const Viewport& viewport);

// The renderer's view transform for a scene camera.
CameraTransform cameraTransformOf(const SceneCamera& camera);

// Recomputes the scene's camera from its "camera" and "root" elements and
// its camera variables, and the pointer position in its coordinates
// (pointerX/pointerY: the screen pointer).
void recomputeCamera(SceneRegistry& registry, Scene& scene, float pointerX, float pointerY);

// The script functions apply_camera(x, y, w, h) and unapply_camera: a
// rectangle from the camera of the scene whose script runs the call into
// the interface scene's camera, and back. A script object whose `&` table
// holds either name gets the native body (run after compiling, before the
// link check).
void attachCameraFunctions(SceneRegistry& registry, ScriptRuntime& rt, ScriptObject& so);

}  // namespace mengine
