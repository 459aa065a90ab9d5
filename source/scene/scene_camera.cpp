/*
 * Maps points between scene coordinates and the screen through a per-scene camera, and rebuilds
 * that camera after each scene update. cameraToScreen and screenToCamera are exact inverses while
 * the scales are non-zero, and every other conversion here is built from them: element boxes,
 * window rectangles, scene-to-scene points and the apply_camera script functions. recomputeCamera
 * rewrites the whole SceneCamera from the "camera" and "root" elements and the scene's camera
 * variables, then calls placeScenePointer, so the scene's pointer values always follow the newest
 * camera.
 */
#include "scene/scene_camera.h"

#include <algorithm>
#include <cmath>

#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "scene/hit_test.h"
#include "script/names.h"
#include "script/script_api.h"

namespace mengine {

namespace {

// Only an exact zero is replaced; negative or tiny scales pass through to the division unchanged.
float safeScale(float s) { return s == 0.0f ? 0.001f : s; }

}  // namespace

void cameraToScreen(const SceneCamera& c, float screenWidth, float screenHeight, float& x, float& y) {
    const float cx = screenWidth / 2, cy = screenHeight / 2;
    // The point is moved relative to the screen centre, offset, scaled, then put back and shifted.
    // With an 800-wide screen, offsetX 10, scaleX 2 and shiftX 0, x = 500 gives (500 − 400 + 10) ·
    // 2 + 400 = 620.
    x = (x - cx + c.offsetX) * c.scaleX + cx + c.shiftX;
    y = (y - cy + c.offsetY) * c.scaleY + cy + c.shiftY;
}

void screenToCamera(const SceneCamera& c, float screenWidth, float screenHeight, float& x, float& y) {
    const float cx = screenWidth / 2, cy = screenHeight / 2;
    // Undoes cameraToScreen step by step in reverse order. The example's 620 gives (620 − 400 − 0)
    // / 2 + 400 − 10 = 500 again.
    x = (x - cx - c.shiftX) / safeScale(c.scaleX) + cx - c.offsetX;
    y = (y - cy - c.shiftY) / safeScale(c.scaleY) + cy - c.offsetY;
}

ScreenBox elementScreenBox(const SceneRegistry& registry, const Scene& scene, const Element& e) {
    float corners[8];
    elementQuad(e, corners);
    ScreenBox box;
    // The box starts from the first corner rather than from the zero defaults, which would
    // otherwise pull the origin into every box.
    for (int i = 0; i < 4; ++i) {
        float x = corners[2 * i], y = corners[2 * i + 1];
        cameraToScreen(scene.sceneCamera, registry.screenWidth, registry.screenHeight, x, y);
        box.left = i == 0 ? x : std::min(box.left, x);
        box.right = i == 0 ? x : std::max(box.right, x);
        box.top = i == 0 ? y : std::min(box.top, y);
        box.bottom = i == 0 ? y : std::max(box.bottom, y);
    }
    return box;
}

SDL_Rect elementWindowRect(const SceneRegistry& registry, const Scene& scene, const Element& e,
                           const Viewport& viewport) {
    // The viewport's scale is positive, so it keeps which corner is outermost.
    const ScreenBox box = elementScreenBox(registry, scene, e);
    const float left = static_cast<float>(viewport.x) + box.left * viewport.scaleX;
    const float right = static_cast<float>(viewport.x) + box.right * viewport.scaleX;
    const float top = static_cast<float>(viewport.y) + box.top * viewport.scaleY;
    const float bottom = static_cast<float>(viewport.y) + box.bottom * viewport.scaleY;
    // Left and right edges are rounded separately and the width is taken from the rounded values.
    // Two boxes that share an edge in floating point therefore share it in pixels.
    const int x0 = roundToInt(left), y0 = roundToInt(top);
    return SDL_Rect{x0, y0, roundToInt(right) - x0, roundToInt(bottom) - y0};
}

void convertBetweenScenes(const SceneRegistry& registry, const Scene& from, const Scene& to, float& x, float& y) {
    // The same scene is returned untouched. A round trip would add float error, and with a zero
    // scale it would not be the identity at all.
    if (&from == &to) return;
    cameraToScreen(from.sceneCamera, registry.screenWidth, registry.screenHeight, x, y);
    screenToCamera(to.sceneCamera, registry.screenWidth, registry.screenHeight, x, y);
}

// Copies the camera field by field: scale becomes the renderer's zoom and shift becomes its pan.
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

namespace {

// The scene variables camera_scale, camera_scale_x, camera_scale_y.
float cameraFactor(const Value& v) {
    // The negated comparison also sends NaN to the 0.001 floor, as it does non-numbers and
    // anything below 0.001.
    if (!v.isNumber() || !(v.number >= 0.001)) return 0.001f;
    return static_cast<float>(v.number);
}

float numberOrZero(const Value& v) { return v.isNumber() ? static_cast<float>(v.number) : 0.0f; }

bool isPortraitCode(int32_t code) { return code == 0 || code == 2; }

// Width and height change roles when exactly one of the running and the
// built orientation is a portrait code (0 or 2).
bool sidesExchanged(const SceneRegistry& registry) {
    // The running orientation falls back to 0 when the runtime, its global object or the variable
    // is missing or not a number. With neither source present, running counts as portrait and
    // built does not, so the sides are exchanged.
    int32_t running = 0;
    if (const ScriptRuntime* rt = registry.runtime; rt && rt->global())
        if (const Variable* v = rt->findVariable(rt->global(), PrefixVariable, nm::ORIENTATION))
            if (v->slot->isNumber()) running = roundToInt(v->slot->number);
    bool built = false;
    if (registry.config)
        if (const ConfigEntry* entry = registry.config->find(std::string_view("BuildDefaultOrientation")))
            built = entry->value.isNumber() && isPortraitCode(roundToInt(entry->value.number));
    return isPortraitCode(running) != built;
}

}  // namespace

void recomputeCamera(SceneRegistry& registry, Scene& scene, float pointerX, float pointerY) {
    const float screenW = registry.screenWidth, screenH = registry.screenHeight;
    SceneCamera& c = scene.sceneCamera;
    // Starting from identity keeps each recompute from compounding the previous frame's values.
    c.offsetX = c.offsetY = 0;
    c.scaleX = c.scaleY = 1;
    if (const Element* camera = scene.camera) {
        // Without a root element, the screen size and centre serve as the reference frame.
        float refW = screenW, refH = screenH, refX = screenW / 2, refY = screenH / 2;
        if (const Element* root = scene.root) {
            refW = root->absW;
            refH = root->absH;
            refX = root->absX;
            refY = root->absY;
        }
        // A root without size would divide by zero: the screen stands in.
        if (std::fabs(refW) < 0.001f) refW = screenW;
        if (std::fabs(refH) < 0.001f) refH = screenH;
        if (sidesExchanged(registry)) std::swap(refW, refH);
        // The scale is the reference size over the camera size. A root 800 wide and a camera 400
        // wide give 1 / 0.5 = 2. A zero-width camera hits the 0.001 floor and gives 1000.
        c.scaleX = 1.0f / std::max(0.001f, camera->absW / refW);
        c.scaleY = 1.0f / std::max(0.001f, camera->absH / refH);
        // The offset brings the camera element's position onto the reference point.
        c.offsetX = -(camera->absX - refX);
        c.offsetY = -(camera->absY - refY);
    }
    const float s = cameraFactor(scene.cameraScale);
    const float sx = cameraFactor(scene.cameraScaleX);
    const float sy = cameraFactor(scene.cameraScaleY);
    // The scale variables also scale the offset, so the framed point stays put while zooming.
    // camera_x and camera_y are then subtracted unscaled.
    c.offsetX = sx * s * c.offsetX - numberOrZero(scene.cameraX);
    c.offsetY = sy * s * c.offsetY - numberOrZero(scene.cameraY);
    // zoomFactor is floored at 0.001 so a zero factor cannot collapse the scale.
    c.scaleX = sx * s * c.scaleX * std::max(0.001f, c.zoomFactorX);
    c.scaleY = sy * s * c.scaleY * std::max(0.001f, c.zoomFactorY);
    // A centre never set by a transition is the screen centre.
    const bool centreSet = c.centreX != 0 || c.centreY != 0;
    c.shiftX = centreSet ? c.centreX - screenW / 2 : 0;
    c.shiftY = centreSet ? c.centreY - screenH / 2 : 0;
    // This must come after the camera fields are final, because the pointer is mapped through
    // them.
    placeScenePointer(registry, scene, pointerX, pointerY);
}

void placeScenePointer(SceneRegistry& registry, Scene& scene, float screenX, float screenY) {
    screenToCamera(scene.sceneCamera, registry.screenWidth, registry.screenHeight, screenX, screenY);
    scene.pointerX = Value::makeNumber(screenX);
    scene.pointerY = Value::makeNumber(screenY);
}

namespace {

// A rectangle from camera `from` into camera `to`.
void convertRectangle(const SceneRegistry& registry, const SceneCamera& from, const SceneCamera& to, Value* args) {
    // args[0..3] are x, y, w and h and are rewritten in place.
    float x = static_cast<float>(numberOr0(args[0])), y = static_cast<float>(numberOr0(args[1]));
    float w = static_cast<float>(numberOr0(args[2])), h = static_cast<float>(numberOr0(args[3]));
    cameraToScreen(from, registry.screenWidth, registry.screenHeight, x, y);
    screenToCamera(to, registry.screenWidth, registry.screenHeight, x, y);
    // Width and height only take the ratio of the two scales; offsets and shifts move positions,
    // not sizes. Going from scale 2 to scale 1, a width of 10 becomes 20.
    w = w * from.scaleX / safeScale(to.scaleX);
    h = h * from.scaleY / safeScale(to.scaleY);
    args[0] = Value::makeNumber(x);
    args[1] = Value::makeNumber(y);
    args[2] = Value::makeNumber(w);
    args[3] = Value::makeNumber(h);
}

// Returns 0 and leaves args unchanged when there is no interface scene, no current script object,
// or its scene value is not a Scene.
uint32_t cameraNative(SceneRegistry& registry, ScriptRuntime& rt, Value* args, bool apply) {
    ScriptObject* so = currentScriptObject(rt);
    if (!registry.interfaceScene || !so) return 0;
    const Scene* source = objectOfKind<Scene>(so->scene, KindScene);
    if (!source) return 0;
    const SceneCamera& s = source->sceneCamera;
    const SceneCamera& t = registry.interfaceScene->sceneCamera;
    // apply goes from the calling script's scene to the interface scene; unapply goes the other
    // way.
    convertRectangle(registry, apply ? s : t, apply ? t : s, args);
    return 0xF;
}

uint32_t cmdApplyCamera(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int) {
    return cameraNative(registry, rt, args, true);
}
uint32_t cmdUnapplyCamera(SceneRegistry& registry, ScriptRuntime& rt, Value* args, int) {
    return cameraNative(registry, rt, args, false);
}

// Only a function record the object itself owns is replaced; a missing or foreign one is left
// alone. The script body is dropped, and the declared count is set to the four rectangle
// arguments.
void attachNative(ScriptRuntime& rt, ScriptObject& so, Atom* name, CommandBody body) {
    Variable* v = rt.findVariable(&so, PrefixFunction, name);
    FunctionRecord* f = v ? objectOfKind<FunctionRecord>(*v->slot, KindFunction) : nullptr;
    if (!f || f->owner != &so) return;
    f->kindByte = FunctionNative;
    f->native = body;
    f->body = nullptr;
    f->declaredCount = 4;
}

}  // namespace

// Each command is bound to this registry, which the native body needs for its screen size and
// interface scene.
void attachCameraFunctions(SceneRegistry& registry, ScriptRuntime& rt, ScriptObject& so) {
    attachNative(rt, so, nm::apply_camera, bindState<cmdApplyCamera>(registry));
    attachNative(rt, so, nm::unapply_camera, bindState<cmdUnapplyCamera>(registry));
}

}  // namespace mengine
