#include "scene/scene_camera.h"

#include <algorithm>

namespace mengine {

namespace {

float safeScale(float s) { return s == 0.0f ? 0.001f : s; }

}  // namespace

void cameraToScreen(const SceneCamera& c, float screenWidth, float screenHeight, float& x, float& y) {
    const float cx = screenWidth / 2, cy = screenHeight / 2;
    x = (x - cx + c.offsetX) * c.scaleX + cx + c.shiftX;
    y = (y - cy + c.offsetY) * c.scaleY + cy + c.shiftY;
}

void screenToCamera(const SceneCamera& c, float screenWidth, float screenHeight, float& x, float& y) {
    const float cx = screenWidth / 2, cy = screenHeight / 2;
    x = (x - cx - c.shiftX) / safeScale(c.scaleX) + cx - c.offsetX;
    y = (y - cy - c.shiftY) / safeScale(c.scaleY) + cy - c.offsetY;
}

void convertBetweenScenes(const SceneRegistry& registry, const Scene& from, const Scene& to, float& x, float& y) {
    if (&from == &to) return;
    cameraToScreen(from.sceneCamera, registry.screenWidth, registry.screenHeight, x, y);
    screenToCamera(to.sceneCamera, registry.screenWidth, registry.screenHeight, x, y);
}

CameraTransform cameraTransformOf(const SceneCamera& c) {
    CameraTransform t;
    t.offsetX = c.offsetX;
    t.offsetY = c.offsetY;
    t.zoomX = c.scaleX;
    t.zoomY = c.scaleY;
    t.panX = c.shiftX;
    t.panY = c.shiftY;
    return t;
}

void recomputeCamera(SceneRegistry& registry, Scene& scene, float pointerX, float pointerY) {
    // Placeholder until the camera elements are read: the identity camera.
    SceneCamera& c = scene.sceneCamera;
    c.offsetX = c.offsetY = 0;
    c.scaleX = c.scaleY = 1;
    c.shiftX = c.shiftY = 0;
    float px = pointerX, py = pointerY;
    screenToCamera(c, registry.screenWidth, registry.screenHeight, px, py);
    scene.pointerX = Value::makeNumber(px);
    scene.pointerY = Value::makeNumber(py);
}

}  // namespace mengine
