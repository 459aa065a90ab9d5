// The order of one tick of play.
#include "game/game_flow.h"
#include "scene/animation.h"
#include "scene/scene_camera.h"
#include "scene/particles.h"
#include "scene/scene_update.h"
#include "script/passes.h"
#include "script/runtime.h"

namespace mengine {

namespace {

// A null scene is skipped, so empty slots need no check at the call site.
void placePointer(SceneRegistry& registry, Scene* scene, float x, float y) {
    if (scene) placeScenePointer(registry, *scene, x, y);
}

// Places the pointer in a fixed sequence from the interface scene to the pointers scene. Layer
// slot 0 comes before overHud; the other layer slots come after it. Requires flow.registry to be
// non-null.
void placePointerInScenes(GameFlow& flow, float x, float y) {
    SceneRegistry& registry = *flow.registry;
    placePointer(registry, registry.interfaceScene, x, y);
    if (Scene* play = flow.playScene) {
        placePointer(registry, play, x, y);
        if (OverlaySlot* zoom = zoomSlotOf(flow, *play)) placePointer(registry, zoom->current, x, y);
        if (OverlaySlot* item = playItemSlot(flow)) placePointer(registry, item->current, x, y);
    }
    placePointer(registry, registry.hud, x, y);
    placePointer(registry, registry.inventory, x, y);
    placePointer(registry, flow.layerSlots[0].current, x, y);
    placePointer(registry, registry.overHud, x, y);
    for (int i = 1; i < kLayerSlots; ++i) placePointer(registry, flow.layerSlots[i].current, x, y);
    placePointer(registry, registry.overlay, x, y);
    placePointer(registry, registry.console, x, y);
    placePointer(registry, registry.pointers, x, y);
}

}  // namespace

void runGameTick(GameFlow& flow, bool paused, bool stopping, float pointerX, float pointerY) {
    // Without a registry or runtime, the tick does nothing at all.
    if (!flow.registry || !flow.rt) return;
    SceneRegistry& registry = *flow.registry;
    ScriptRuntime& rt = *flow.rt;
    AnimationLayer& layer = animationLayer(registry);
    GameFlowHooks& hooks = flow.hooks;

    // Runs every tick, even while paused.
    pendingSaveStep(flow, paused);

    // Scenes advance once per tick: the first update of the tick moves
    // their clocks, later ones only evaluate again.
    if (!paused) {
        sceneUpdateOrder(flow, flow.updateOrder);
        for (Scene* scene : flow.updateOrder) scene->updateRequested = true;
        transitionStep(flow);
        stepOverlaySlots(flow);
    }
    // The pointer is placed and waits are updated even while paused.
    placePointerInScenes(flow, pointerX, pointerY);
    updateWaiting(flow, layer.waitList);
    // Input is skipped while the engine stops.
    if (hooks.services.input && !stopping) hooks.services.input();

    // The script order is rebuilt each tick, and scripts run even while paused.
    scriptUpdateOrder(flow, flow.scriptOrder);
    runScriptTick(rt, flow.scriptOrder.data(), flow.scriptOrder.size());
    // Cleared after the scripts, so only the scene updates below can set it again before
    // afterUpdates reads it.
    layer.overlayChanged = false;

    if (hooks.services.endOfTickClicks) hooks.services.endOfTickClicks();
    if (!paused) {
        // The update order is rebuilt, not reused, so it reflects this tick's script changes.
        sceneUpdateOrder(flow, flow.updateOrder);
        for (Scene* scene : flow.updateOrder) updateScene(registry, *scene, true);
        advanceFreeEmitters(registry);
    }
    // The pointers scene updates even while paused, but only once it is ready.
    if (Scene* pointers = registry.pointers; pointers && pointers->ready) {
        pointers->updateRequested = true;
        updateScene(registry, *pointers, true);
    }
    if (hooks.services.afterUpdates) hooks.services.afterUpdates(paused);

    // Only when stopping, hoverEnd runs for each non-null script object in this tick's script
    // order.
    if (stopping && rt.host.hoverEnd) {
        // Hovered tasks lose their mark before the engine goes.
        for (ScriptObject* so : flow.scriptOrder)
            if (so) rt.host.hoverEnd(rt, *so);
    }
}

}  // namespace mengine
