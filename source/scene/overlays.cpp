/*
 * Runs the open and close transitions of overlay slots, each of which holds a shown scene and a
 * pending one. openOverlay and closeOverlay set a slot's state, duration and elapsed ticks and add
 * a wait-list entry. stepOverlay is then called once per tick: it places the pointer, advances the
 * opening or closing state machine, and recomputes the camera geometry from slot.progress. The
 * open, close and closed steps emit the scene's signals and call the animation layer's overlay
 * hooks for media and for item and overlay closing. openPlayScene and applyLeaveZoom serve the
 * play scene itself, and overlayAlpha turns progress into drawing alphas.
 */
#include "scene/overlays.h"

#include <algorithm>

#include "core/base/numbers.h"
#include "scene/animation.h"
#include "scene/scene_camera.h"
#include "scene/scene_prepare.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// Ticks a transition lasts when the scene gives no time.
constexpr int32_t kDefaultTransitionTicks = 50;

// A number is converted by secondsToTicks. Any value that is not a number, such as a scene without
// an open time, gives 50 ticks.
int32_t transitionTicks(const Value& seconds) {
    return seconds.isNumber() ? secondsToTicks(seconds.number) : kDefaultTransitionTicks;
}

OverlayHooks& hooksOf(SceneRegistry& registry) { return animationLayer(registry).overlays; }

// Reads a variable with the variable prefix from the scene's script. A missing runtime, script,
// variable or slot yields an empty Value, which the numberOr callers replace with their default.
Value sceneVariable(const SceneRegistry& registry, const Scene& scene, Atom* name) {
    const ScriptRuntime* rt = registry.runtime;
    if (!rt || !scene.script) return Value();
    const Variable* v = rt->findVariable(scene.script, PrefixVariable, name);
    return v && v->slot ? *v->slot : Value();
}

void callSceneFunction(SceneRegistry& registry, Scene& scene, Atom* name) {
    if (registry.runtime) callHandler(*registry.runtime, scene.script, name);
}

void resetHighlights(Scene& scene) {
    for (HighlightLink* link : scene.highlightLinks)
        if (link) link->level = 0;
}

// Runs only on the first opening tick. The scene is marked opened before its `open` signal, so
// handlers already see it open. Highlight levels then drop to 0 and idle loops restart before
// loadMedia runs.
void openStep(SceneRegistry& registry, Scene& scene) {
    scene.isOpened = Value::makeNumber(1);
    emitSceneSignal(registry, scene, nm::open);
    resetHighlights(scene);
    restartIdleLoops(scene);
    if (const auto& load = hooksOf(registry).loadMedia) load(registry, scene);
}

void closeStep(SceneRegistry& registry, Scene& scene) {
    emitSceneSignal(registry, scene, nm::close);
}

// `closed` is emitted while isOpened is still 1. The hooks then run in this order: item closed,
// media release, overlay closed.
void closedStep(SceneRegistry& registry, Scene& scene) {
    emitSceneSignal(registry, scene, nm::closed);
    scene.isOpened = Value::makeNumber(0);
    OverlayHooks& hooks = hooksOf(registry);
    if (scene.item && hooks.itemClosed) hooks.itemClosed(scene);
    if (hooks.releaseMedia) hooks.releaseMedia(registry, scene);
    if (hooks.overlayClosed) hooks.overlayClosed(scene);
}

// One opening tick after the first: progress up to the end, then `opened`.
void advanceOpening(SceneRegistry& registry, OverlaySlot& slot) {
    // Elapsed stops at INT32_MAX instead of overflowing. Progress is elapsed over duration; for
    // example, duration 50 and elapsed 10 give 0.2. A duration of 0 or below completes on the
    // first tick. Because the state leaves opening at the end, `opened` is emitted once.
    if (slot.elapsed < INT32_MAX) ++slot.elapsed;
    if (slot.elapsed < slot.duration) {
        slot.progress = std::clamp(static_cast<float>(slot.elapsed) / slot.duration, 0.0f, 1.0f);
        return;
    }
    slot.progress = 1;
    slot.state = OverlayIdle;
    if (slot.current) emitSceneSignal(registry, *slot.current, nm::opened);
}

void stepOpening(SceneRegistry& registry, OverlaySlot& slot) {
    // A pending scene is promoted to current before anything else; with neither scene the slot
    // goes idle. openStep runs while elapsed is still 0, and that same tick already counts as
    // elapsed 1.
    if (slot.next) {
        slot.current = slot.next;
        slot.next = nullptr;
    }
    if (!slot.current) {
        slot.state = OverlayIdle;
        return;
    }
    if (slot.elapsed == 0) openStep(registry, *slot.current);
    advanceOpening(registry, slot);
}

void stepClosing(SceneRegistry& registry, OverlaySlot& slot) {
    Scene* scene = slot.current;
    // With nothing shown, a pending scene starts opening within this same tick.
    if (!scene) {
        slot.state = slot.next ? OverlayOpening : OverlayIdle;
        slot.elapsed = 0;
        if (slot.next) stepOpening(registry, slot);
        return;
    }
    // `close` fires on the first closing tick. Progress then falls from 1; for example, duration
    // 50 and elapsed 10 give 0.8.
    if (slot.elapsed == 0) closeStep(registry, *scene);
    if (slot.elapsed < INT32_MAX) ++slot.elapsed;
    if (slot.elapsed < slot.duration) {
        slot.progress = 1.0f - static_cast<float>(slot.elapsed) / slot.duration;
        return;
    }
    // At the end the closed steps run and the slot is cleared. A pending scene starts opening on
    // this same tick with its own openTime, so no idle tick falls between two overlays.
    closedStep(registry, *scene);
    slot.current = nullptr;
    slot.progress = 0;
    slot.state = OverlayIdle;
    if (!slot.next) return;
    // A pending scene follows at once.
    slot.current = slot.next;
    slot.next = nullptr;
    slot.state = OverlayOpening;
    slot.elapsed = 0;
    slot.duration = transitionTicks(slot.current->openTime);
    openStep(registry, *slot.current);
    advanceOpening(registry, slot);
}

void updatePointer(SceneRegistry& registry, Scene& scene) {
    // The pointer hook writes screen coordinates, which are placed into the scene before the
    // transition step.
    if (!registry.updateHooks.pointer) return;
    float x = 0, y = 0;
    registry.updateHooks.pointer(x, y);
    placeScenePointer(registry, scene, x, y);
}

// The transition's camera for the slot's scene and the play scene under it.
void applyGeometry(SceneRegistry& registry, OverlaySlot& slot, Scene& scene) {
    // The base point is the screen centre, or the `zoom_element` position converted to the screen
    // through its own scene's camera.
    const float w = registry.screenWidth, h = registry.screenHeight;
    const float progress = slot.progress;
    float bx = w / 2, by = h / 2;
    const Element* zoomElement = elementOf(sceneVariable(registry, scene, nm::zoom_element));
    if (zoomElement) {
        bx = zoomElement->absX;
        by = zoomElement->absY;
        if (zoomElement->scene) cameraToScreen(zoomElement->scene->sceneCamera, w, h, bx, by);
    }
    const OverlayHooks& hooks = hooksOf(registry);
    Scene* play = hooks.playScene ? hooks.playScene() : nullptr;
    // The play scene zooms to progress*k+1; for example, k 0.5 at progress 0.4 gives 1.2. Its
    // centre moves away from the base point by progress*o. A scale or offset that rounds to 0 in
    // hundredths leaves that part of the play camera untouched.
    if (play && zoomElement) {
        const double k = numberOr(scene.zoomCameraScale, 0);
        if (roundToInt(k * 100) != 0) {
            play->sceneCamera.zoomFactorX = play->sceneCamera.zoomFactorY = static_cast<float>(progress * k + 1);
        }
        const double o = numberOr(scene.zoomCameraOffset, 0);
        if (roundToInt(o * 100) != 0) {
            play->sceneCamera.centreX = static_cast<float>(w / 2 - (bx - w / 2) * progress * o);
            play->sceneCamera.centreY = static_cast<float>(h / 2 - (by - h / 2) * progress * o);
        }
    }
    ScriptRuntime* rt = registry.runtime;
    // `animate_transition` is called only while progress is below 1. It receives progress and the
    // base point, and its transition_* variables then set the overlay camera, defaulting to scale
    // 1 and the screen centre.
    FunctionRecord* transition =
        rt && scene.script && progress < 1 ? findHandler(*rt, scene.script, nm::animate_transition) : nullptr;
    SceneCamera& camera = scene.sceneCamera;
    if (transition) {
        callScript(*rt, ScriptCallContext{.scriptObject = scene.script}, transition,
                   {Value::makeNumber(progress), Value::makeNumber(bx), Value::makeNumber(by)});
        camera.zoomFactorX = static_cast<float>(numberOr(sceneVariable(registry, scene, nm::transition_scale_x), 1));
        camera.zoomFactorY = static_cast<float>(numberOr(sceneVariable(registry, scene, nm::transition_scale_y), 1));
        camera.centreX = static_cast<float>(numberOr(sceneVariable(registry, scene, nm::transition_center_x), w / 2));
        camera.centreY = static_cast<float>(numberOr(sceneVariable(registry, scene, nm::transition_center_y), h / 2));
        return;
    }
    // Without a handler, zoom runs linearly from zx*z at progress 0 to 1 at progress 1; for
    // example, z 1 and zx 0.2 at progress 0.5 give 0.6. The centre moves from the base point to
    // the screen centre. A missing zoom scale makes z 0, so the factor equals progress.
    const double z = numberOr(scene.zoomScale, 0);
    const double zx = numberOr(scene.zoomScaleX, 0), zy = numberOr(scene.zoomScaleY, 0);
    camera.zoomFactorX = static_cast<float>((1 - zx * z) * progress + zx * z);
    camera.zoomFactorY = static_cast<float>((1 - zy * z) * progress + zy * z);
    camera.centreX = (w / 2 - bx) * progress + bx;
    camera.centreY = (h / 2 - by) * progress + by;
}

}  // namespace

void emitSceneSignal(SceneRegistry& registry, Scene& scene, Atom* name) {
    ScriptRuntime* rt = registry.runtime;
    if (!rt || !scene.script) return;
    // Only a slot holding a signal object is called, in the scene script's context; anything else
    // is skipped without a report.
    const Variable* v = rt->findVariable(scene.script, PrefixSignal, name);
    auto* signal = v && v->slot ? objectOfKind<SignalRecord>(*v->slot, KindSignal) : nullptr;
    if (!signal) return;
    callScript(*rt, ScriptCallContext{.scriptObject = scene.script}, makeObjectValue(KindSignal, signal));
}

void openOverlay(SceneRegistry& registry, OverlaySlot& slot, Scene* scene) {
    // Opening nothing, or the scene already shown, does nothing. A shown scene first closes over
    // its closeTime, then stepClosing opens the pending one. Otherwise opening starts over the new
    // scene's openTime. A second open while one is pending replaces next.
    if (!scene || scene == slot.current) return;
    slot.next = scene;
    slot.elapsed = 0;
    if (slot.current) {
        slot.state = OverlayClosing;
        slot.duration = transitionTicks(slot.current->closeTime);
    } else {
        slot.state = OverlayOpening;
        slot.duration = transitionTicks(scene->openTime);
    }
    AnimationLayer& layer = animationLayer(registry);
    layer.waitList.add(nullptr, "OPEN", scene->name, nullptr, nullptr);
    layer.overlayChanged = true;
}

void closeOverlay(SceneRegistry& registry, OverlaySlot& slot, int32_t ticks) {
    Scene* scene = slot.current;
    // Nothing shown, nothing to close.
    if (!scene) return;
    // `on_close` runs before any state change and may itself open or close this slot.
    callSceneFunction(registry, *scene, nm::on_close);
    if (slot.current != scene) return;  // on_close closed or replaced it already
    slot.elapsed = 0;
    slot.state = OverlayClosing;
    // For example, ticks -1 gives duration 1. The immediate stepOverlay then emits close, reaches
    // elapsed 1 and finishes, all within this call.
    slot.duration = ticks > 0 ? ticks : ticks < 0 ? 1 : transitionTicks(scene->closeTime);
    animationLayer(registry).waitList.add(nullptr, "CLOSE", scene->name, nullptr, nullptr);
    if (ticks < 0) stepOverlay(registry, slot);
}

void stepOverlay(SceneRegistry& registry, OverlaySlot& slot) {
    // The pointer is placed before the state step and the geometry after it, so the camera uses
    // this tick's progress. A scene that finished closing gets no geometry unless a pending one
    // replaced it.
    if (slot.current) updatePointer(registry, *slot.current);
    if (slot.state == OverlayOpening) stepOpening(registry, slot);
    else if (slot.state == OverlayClosing) stepClosing(registry, slot);
    if (slot.current) applyGeometry(registry, slot, *slot.current);
}

void overlayAlpha(const OverlaySlot& slot, float& sceneAlpha, float& blacknessAlpha) {
    sceneAlpha = 1;
    blacknessAlpha = 0;
    // Scene alpha runs from zoomAlpha to 1; for example, zoomAlpha 0.3 at progress 0.5 gives 0.65.
    // Blackness scales backgroundBlacknessAlpha by progress.
    if (!slot.current || slot.progress <= 0) return;
    const double zoomAlpha = numberOr(slot.current->zoomAlpha, 0);
    sceneAlpha = static_cast<float>((1 - zoomAlpha) * slot.progress + zoomAlpha);
    blacknessAlpha = static_cast<float>(slot.progress * numberOr(slot.current->backgroundBlacknessAlpha, 0));
}

void openPlayScene(SceneRegistry& registry, Scene& scene) {
    // Anchors are placed before the open steps. Unlike openStep, this neither sets isOpened nor
    // loads media.
    placeRootAnchors(registry, scene);
    emitSceneSignal(registry, scene, nm::open);
    resetHighlights(scene);
    restartIdleLoops(scene);
}

void applyLeaveZoom(SceneRegistry& registry, Scene& playScene, const Element* through, float s, float zoom) {
    const float w = registry.screenWidth, h = registry.screenHeight;
    const double u = zoom;
    // The point defaults to the screen centre; an element's position is converted through its own
    // scene's camera.
    float x = w / 2, y = h / 2;
    if (through) {
        x = through->absX;
        y = through->absY;
        if (through->scene) cameraToScreen(through->scene->sceneCamera, w, h, x, y);
    }
    SceneCamera& camera = playScene.sceneCamera;
    // The zoom goes from 1 at s 1 to zoom at s 0; for example, zoom 2 at s 0.5 gives 1.5.
    camera.zoomFactorX = camera.zoomFactorY = static_cast<float>(u + (1 - u) * s);
    // The point under the element stays in place while the scene zooms in.
    camera.centreX = static_cast<float>((w / 2 - (x - w / 2) * (u - 1)) * (1 - s) + w / 2 * s);
    camera.centreY = static_cast<float>((h / 2 - (y - h / 2) * (u - 1)) * (1 - s) + h / 2 * s);
}

}  // namespace mengine
