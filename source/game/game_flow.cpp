/*
 * Moves the game between play scenes and manages what is stacked over them. gotoScene records a
 * target and starts a fade-out. transitionStep counts that fade tick by tick, calls switchScene at
 * its end to leave the old scene, carry out pending profile work and open the new one, then fades
 * in. Overlays sit in per-scene zoom slots, in district item slots of the play scene and in
 * kLayerSlots layer slots; the overlay hooks set by installGameFlow choose among these.
 * activeScene, flowDrawList and the two update orders read the same slots, and updateWaiting turns
 * the wait list into WAITING and into the stalling of fade-outs.
 */
#include "game/game_flow.h"

#include <algorithm>
#include <cmath>

#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "platform/log.h"
#include "scene/animation.h"
#include "scene/element_commands.h"
#include "scene/element_properties.h"
#include "scene/overlays.h"
#include "scene/scene_camera.h"
#include "scene/scene_draw.h"
#include "scene/scene_loading.h"
#include "scene/scene_update.h"
#include "scene/wait_list.h"
#include "script/commands.h"
#include "script/names.h"
#include "script/passes.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// Ticks the new play scene fades in over when it gives no time.
constexpr int32_t kDefaultFadeInTicks = 50;

// A null scene, or one without a script, gives an empty Value for the bound script variable.
Value sceneValue(Scene* scene) { return scene && scene->script ? scene->script->scene : Value(); }

// Missing or non-finite times give the fallback. Other times are clamped to 0..1e6 seconds, so the
// result is never negative.
int32_t timeTicks(const Value& seconds, int32_t fallback) {
    if (!seconds.isNumber() || !std::isfinite(seconds.number)) return fallback;
    return std::max(0, secondsToTicks(std::clamp(seconds.number, 0.0, 1.0e6)));
}

// A non-number or non-finite flag counts as not passive.
bool isPassive(const Scene* scene) { return scene && sceneNumber(scene->isPassiveScene, 0) > 0.5; }

// The scene's District_index as a slot number; out-of-range values are
// reported and clamped, never used as an index.
int districtSlot(GameFlow& flow, Scene& scene) {
    int index = scene.districtIndex;
    // A numeric District_index variable in the scene's script overrides the scene's own field, and
    // a non-finite value becomes 0.
    if (flow.rt && scene.script) {
        const Variable* v = flow.rt->findVariable(scene.script, PrefixVariable, nm::District_index);
        if (v && v->slot && v->slot->isNumber()) {
            const double d = v->slot->number;
            index = std::isfinite(d) ? roundToInt(std::clamp(d, -1.0e6, 1.0e6)) : 0;
        }
    }
    // For example, −3 is reported and slot 0 is used.
    if (index < 0 || index >= kItemSceneSlots) {
        report(LogWarning, "Scene", "District_index %d of scene %s is outside 0..%d; %d used", index,
               scene.name ? scene.name->text : "?", kItemSceneSlots - 1, std::clamp(index, 0, kItemSceneSlots - 1));
        index = std::clamp(index, 0, kItemSceneSlots - 1);
    }
    return index;
}

int layerSlot(Scene& scene) {
    // A layer that is not a finite number goes to slot 0 without a warning. Other out-of-range
    // layers are reported and clamped.
    if (!scene.layer.isNumber() || !std::isfinite(scene.layer.number)) return 0;
    const int layer = roundToInt(std::clamp(scene.layer.number, -1.0e6, 1.0e6));
    if (layer < 0 || layer >= kLayerSlots) {
        const int used = std::clamp(layer, 0, kLayerSlots - 1);
        report(LogWarning, "Scene", "Layer %d of scene %s is outside 0..%d; %d used", layer,
               scene.name ? scene.name->text : "?", kLayerSlots - 1, used);
        return used;
    }
    return layer;
}

Scene* topAncestor(Scene* scene) {
    // Parents are registered before their children, so the chain is finite;
    // the bound guards against a hand-made cycle all the same.
    for (int steps = 0; scene && scene->parent && steps < 4096; ++steps) scene = scene->parent;
    return scene;
}

// A goto's first operand: a scene, a scene name, or an element whose
// goto_scene property holds one (the element is then the zoom origin).
uint32_t cmdGoto(GameFlow& flow, ScriptRuntime& rt, Value* args, int count) {
    // Nothing happens without a registry or an operand.
    if (!flow.registry || count < 1) return 0;
    SceneRegistry& registry = *flow.registry;
    Element* origin = nullptr;
    Value target = args[0];
    if (Element* e = elementOf(target)) {
        origin = e;
        // The target is emptied first, so an element without goto_scene ends in the silent return
        // below.
        target = Value();
        readElementProperty(registry, *e, nm::goto_scene, target);
    }
    Scene* scene = nullptr;
    if (target.kind() == KindScene) scene = valueObject<Scene>(target);
    else if (target.isText()) scene = registry.find(target.atom);
    if (!scene) {
        // Only a non-empty operand given directly is reported. An element whose property names no
        // scene is ignored quietly.
        if (!origin && !target.isEmpty())
            report(LogWarning, "Script", "goto: %s is no scene", target.isText() ? target.atom->text : "the operand");
        return 0;
    }
    // The second operand is the fade level, clamped to 0..1, with 0 for a missing or non-finite
    // value.
    const double level = argNumber(args, count, 1, 0.0);
    gotoScene(flow, scene, origin, static_cast<float>(std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0));
    return 0;
}

void saveProfileNow(GameFlow& flow) {
    // Without a save hook the request is reported and lost, not kept for later.
    if (flow.hooks.saves.saveProfile) flow.hooks.saves.saveProfile();
    else report(LogWarning, "Engine", "profile saving is not available; the save request is dropped");
}

uint32_t cmdSaveProfileState(GameFlow& flow, ScriptRuntime&, Value*, int) {
    // pendingSave 1 asks for a conditional save and 2 for one without conditions. max keeps a
    // pending 2 from being lowered to 1.
    flow.pendingSave = std::max(flow.pendingSave, 1);
    return 0;
}

uint32_t cmdSaveNewProfile(GameFlow& flow, ScriptRuntime&, Value*, int) {
    // Overrides a pending 1, so the save runs without the checks.
    flow.pendingSave = 2;
    return 0;
}

uint32_t cmdLoadProfileState(GameFlow& flow, ScriptRuntime&, Value*, int) {
    // Only sets a flag: the load runs in switchScene, before the next play scene opens.
    flow.pendingLoad = true;
    return 0;
}

void addOwnEntry(GameFlow& flow, WaitList& list, Scene* scene, const char* kind, Atom* name) {
    // ownEntries counts the flow's own wait entries, so updateWaiting can tell whether anything
    // else is waiting.
    list.add(scene, kind, name, nullptr, nullptr);
    ++flow.ownEntries;
}

}  // namespace

double sceneNumber(const Value& v, double fallback) {
    return v.isNumber() && std::isfinite(v.number) ? v.number : fallback;
}

// Returns 0 without a play scene. Callers read values under 0.5 as the HUD shown, and under 1.5 as
// over-HUD shown.
double noHudLevel(const GameFlow& flow) { return flow.playScene ? sceneNumber(flow.playScene->noHud, 0) : 0; }

OverlaySlot* zoomSlotOf(GameFlow& flow, const Scene& scene) {
    // There is one zoom slot per registry index, sized in installGameFlow. A negative or larger
    // index has none.
    const auto i = static_cast<size_t>(scene.registryIndex);
    if (scene.registryIndex < 0 || i >= flow.zoomSlots.size()) return nullptr;
    return &flow.zoomSlots[i];
}

OverlaySlot* playItemSlot(GameFlow& flow) {
    // Only a gameplay play scene has an item slot, picked by its District_index.
    if (!flow.playScene || !flow.playScene->gameplay) return nullptr;
    return &flow.itemSlots[districtSlot(flow, *flow.playScene)];
}

Scene* activeScene(GameFlow& flow) {
    // The top-most occupied layer slot wins, even while it closes; then come the play scene's item
    // slot, its zoom slot, and finally the play scene itself.
    for (int i = kLayerSlots - 1; i >= 0; --i)
        if (flow.layerSlots[i].current) return flow.layerSlots[i].current;
    if (Scene* play = flow.playScene) {
        if (OverlaySlot* item = playItemSlot(flow); item && item->current) return item->current;
        if (OverlaySlot* zoom = zoomSlotOf(flow, *play); zoom && zoom->current) return zoom->current;
    }
    return flow.playScene;
}

void recomputeActiveScene(GameFlow& flow) { flow.activeSceneValue = sceneValue(activeScene(flow)); }

OverlaySlot* slotForOpen(GameFlow& flow, Scene& scene) {
    // Zoom zones use their parent's zoom slot, or none without a parent. Item scenes use the play
    // scene's district slot, not their own. Every other scene uses the slot of its Layer.
    if (scene.zoomZone) return scene.parent ? zoomSlotOf(flow, *scene.parent) : nullptr;
    if (scene.item) return playItemSlot(flow);
    return &flow.layerSlots[layerSlot(scene)];
}

OverlaySlot* slotForClose(GameFlow& flow) {
    for (int i = kLayerSlots - 1; i >= 0; --i) {
        OverlaySlot& slot = flow.layerSlots[i];
        // Closing layer slots are passed over, so a second close reaches the next open slot below.
        if (slot.current && slot.state != OverlayClosing) return &slot;
    }
    if (OverlaySlot* item = playItemSlot(flow); item && item->current) return item;
    if (flow.playScene)
        if (OverlaySlot* zoom = zoomSlotOf(flow, *flow.playScene); zoom && zoom->current) return zoom;
    return nullptr;
}

// Why a conditional save may not happen now, or nullptr; waiting and the
// transition are the caller's.
const char* conditionalSaveRefusal(GameFlow& flow) {
    // The checks run in this order, and the first that fails gives the reason. Both the play scene
    // and the active scene must be gameplay scenes.
    const Scene* active = activeScene(flow);
    if (!flow.playScene || !flow.playScene->gameplay || !active || !active->gameplay) return "the scene is no gameplay scene";
    if (noHudLevel(flow) >= 0.5) return "the HUD is hidden";
    if (flow.hooks.services.pointerBusy && flow.hooks.services.pointerBusy()) return "the pointer is busy";
    if (!flow.ingameSaves) return "BuildSupportIngameSaves is off";
    return nullptr;
}

void pendingSaveStep(GameFlow& flow, bool paused) {
    // While paused or without a play scene, the request is kept for a later tick.
    if (!flow.pendingSave || paused || !flow.playScene) return;
    // A new-profile save ignores waiting, transitions and the checks.
    if (flow.pendingSave == 2) {
        flow.pendingSave = 0;
        saveProfileNow(flow);
        return;
    }
    // A conditional save waits for the wait list and any transition to clear, then is tried once:
    // if refused, it is dropped and not retried.
    if (flow.waiting || flow.transitionState != TransitionNone) return;
    flow.pendingSave = 0;
    if (const char* why = conditionalSaveRefusal(flow)) {
        report(LogInfo, "Engine", "the requested profile save is dropped: %s", why);
        return;
    }
    saveProfileNow(flow);
}

void pendingSaveAtStop(GameFlow& flow) {
    const int mode = flow.pendingSave;
    flow.pendingSave = 0;
    if (!mode) return;
    // The game stops: waiting and a running transition no longer matter.
    if (mode == 1) {
        // Only the conditional mode is still checked.
        if (const char* why = conditionalSaveRefusal(flow)) {
            report(LogInfo, "Engine", "the requested profile save is dropped at the end: %s", why);
            return;
        }
    }
    saveProfileNow(flow);
}

void closeIdleLayerSlots(GameFlow& flow) {
    if (!flow.registry) return;
    // A closing scene's handlers may open or close others: scan again from
    // the top after each close.
    for (int guard = 0; guard < 4 * kLayerSlots; ++guard) {
        bool closed = false;
        for (int i = kLayerSlots - 1; i >= 0; --i) {
            OverlaySlot& slot = flow.layerSlots[i];
            if (slot.current && slot.state == OverlayIdle) {
                closeOverlay(*flow.registry, slot, -1);
                closed = true;
                break;
            }
        }
        if (!closed) return;
    }
}

void gotoScene(GameFlow& flow, Scene* target, Element* origin, float fadeLevel) {
    // A repeated goto to the scene already being faded to is ignored, so its fade does not
    // restart.
    if (flow.transitionState == TransitionFadingOut && flow.target == target) return;
    if (flow.hooks.services.untake) flow.hooks.services.untake(0);
    const int before = flow.transitionState;
    flow.target = target;
    flow.nextPlaySceneValue = sceneValue(target);
    flow.origin = origin;
    flow.fadeLevel = fadeLevel;
    // The fade-out lasts the old scene's Close time, 0 by default, in which case the switch
    // happens on the next transitionStep.
    const int32_t fadeOut = flow.playScene ? timeTicks(flow.playScene->closeTime, 0) : 0;

    // The ambience question is asked anew for every target.
    if (flow.firstStartPending || !target) flow.ambienceChangePending = true;
    else flow.ambienceChangePending = flow.hooks.sound.ambienceDiffers ? flow.hooks.sound.ambienceDiffers(*target) : false;

    // Every accepted goto sends close to the current play scene, including a change of target
    // mid-fade.
    if (flow.playScene && flow.registry) emitSceneSignal(*flow.registry, *flow.playScene, nm::close);

    if (before == TransitionFadingIn) {
        // The scene had started to show: leave it again from near the end.
        flow.duration = fadeOut;
        // The counter is set to fadeOut − 1 so the next step reaches the duration and switches:
        // fadeOut 30 gives 29, then 30.
        flow.counter = std::max(fadeOut - 1, 0);
    } else if (before == TransitionFadingOut) {
        // A new target while leaving keeps the fade where it is.
        flow.duration = fadeOut;
        flow.counter = std::min(flow.counter, fadeOut);
    } else {
        flow.duration = fadeOut;
        flow.counter = 0;
    }
    flow.transitionState = TransitionFadingOut;
    if (flow.registry) {
        AnimationLayer& layer = animationLayer(*flow.registry);
        // The GOTO entry marks the flow as waiting until updateWaiting clears the list.
        addOwnEntry(flow, layer.waitList, nullptr, "GOTO", target ? target->name : nullptr);
    }
}

void switchScene(GameFlow& flow) {
    SceneRegistry* registry = flow.registry;
    Scene* target = flow.target;
    const bool firstStart = flow.firstStartPending;
    // On the first start without a target, the registry's start scene is used.
    if (!target && firstStart && registry) target = startScene(*registry);
    flow.firstStartPending = false;

    GameFlowHooks& hooks = flow.hooks;
    if (hooks.hints.finishFlights) hooks.hints.finishFlights();
    if (hooks.sound.stopSounds) hooks.sound.stopSounds();
    if (hooks.services.hideTooltip) hooks.services.hideTooltip();
    closeIdleLayerSlots(flow);
    Scene* old = flow.playScene;
    if (old && hooks.sound.dropDelayedSounds) hooks.sound.dropDelayedSounds(*old);
    if (hooks.engine.endLoadingPhase) hooks.engine.endLoadingPhase();
    // Going to the same scene keeps it active instead of deactivating and reactivating it.
    if (old && old != target && registry) deactivateScene(*registry, *old);
    // Profile work still pending is done before the new scene starts.
    if (flow.pendingSave) {
        // Here either mode saves without the conditional checks.
        flow.pendingSave = 0;
        saveProfileNow(flow);
    }
    if (flow.pendingLoad) {
        // The load runs after the save, so a tick that requests both saves the old state first.
        flow.pendingLoad = false;
        if (hooks.saves.loadProfile) hooks.saves.loadProfile();
        else report(LogWarning, "Engine", "profile loading is not available; the load request is dropped");
    }

    flow.playScene = target;
    flow.playSceneValue = sceneValue(target);
    flow.mainSceneValue = sceneValue(topAncestor(target));
    flow.target = nullptr;
    flow.nextPlaySceneValue = Value();
    // Recomputed after playScene changes, so Active_scene names the new scene.
    recomputeActiveScene(flow);

    if (target) {
        // The scene is activated first, then opened as the play scene; sceneSwitched and the
        // ambience follow.
        if (registry) activateScene(*registry, *target, true);
        if (registry) openPlayScene(*registry, *target);
        if (hooks.services.sceneSwitched) hooks.services.sceneSwitched(*target);
        if (flow.ambienceChangePending && hooks.sound.startAmbience) hooks.sound.startAmbience(*target);
        report(LogInfo, "Engine", "play scene %s", target->name ? target->name->text : "?");
    } else if (firstStart) {
        report(LogWarning, "Scene", "there is no play scene named startup; nothing is played");
    }
    flow.ambienceChangePending = false;
    if (hooks.engine.resetFrameTimer) hooks.engine.resetFrameTimer();
}

void applyTransitionCamera(GameFlow& flow) {
    Scene* play = flow.playScene;
    if (!play || !flow.registry) return;
    SceneCamera& camera = play->sceneCamera;
    // Reset at each step to no zoom at the screen centre. Only during a fade-out from an origin
    // element does the leave zoom apply, with progress running from 1 down to 0.
    camera.zoomFactorX = camera.zoomFactorY = 1;
    camera.centreX = flow.registry->screenWidth / 2;
    camera.centreY = flow.registry->screenHeight / 2;
    if (flow.transitionState == TransitionFadingOut && flow.origin)
        applyLeaveZoom(*flow.registry, *play, flow.origin, flow.progress, flow.transitionCameraZoom);
}

void transitionStep(GameFlow& flow) {
    SceneRegistry* registry = flow.registry;
    // The play scene is updated at every step, whatever the transition state.
    if (flow.playScene && registry) updateScene(*registry, *flow.playScene, true);

    // A fade-out stalls while something other than the flow's own entries is waiting.
    if (flow.transitionState == TransitionFadingOut && !flow.otherWaiting) {
        if (flow.counter < INT32_MAX) ++flow.counter;
        if (flow.counter < flow.duration) {
            // Example with duration 5: counters 1 to 4 give progress 0.75, 0.5, 0.25 and 0, and
            // counter 5 switches the scene.
            flow.progress = flow.duration > 1
                                ? 1.0f - static_cast<float>(flow.counter) / static_cast<float>(flow.duration - 1)
                                : 0.0f;
            flow.progress = std::clamp(flow.progress, 0.0f, 1.0f);
        } else {
            if (flow.hooks.services.untake) flow.hooks.services.untake(0);
            closeIdleLayerSlots(flow);
            Scene* old = flow.playScene;
            if (old && registry) emitSceneSignal(*registry, *old, nm::closed);
            // The fade is over: the old scene's zoom must not carry over.
            flow.origin = nullptr;
            switchScene(flow);
            flow.counter = 0;
            // The fade-in lasts the new scene's Open time, or 50 ticks when it gives none or when
            // there is no play scene.
            flow.duration = flow.playScene ? timeTicks(flow.playScene->openTime, kDefaultFadeInTicks)
                                           : kDefaultFadeInTicks;
            flow.transitionState = TransitionFadingIn;
            flow.progress = 0;
        }
    } else if (flow.transitionState == TransitionFadingIn) {
        // The fade-in does not wait for others.
        if (flow.counter < INT32_MAX) ++flow.counter;
        if (flow.counter < flow.duration) {
            // With duration 50, counter 1 gives 0 and counter 49 gives 48/49. Counter 50 ends the
            // transition at progress 1 and sends opened.
            flow.progress = flow.duration > 1
                                ? static_cast<float>(flow.counter - 1) / static_cast<float>(flow.duration - 1)
                                : 0.0f;
            flow.progress = std::clamp(flow.progress, 0.0f, 1.0f);
        } else {
            flow.nextPlaySceneValue = Value();
            flow.transitionState = TransitionNone;
            flow.fadeLevel = 0;
            flow.progress = 1;
            if (flow.playScene && registry) emitSceneSignal(*registry, *flow.playScene, nm::opened);
        }
    }
    applyTransitionCamera(flow);
}

void stepOverlaySlots(GameFlow& flow) {
    // The play scene's zoom and item slots step before the layer slots. Zoom slots of scenes that
    // are not playing are not stepped.
    recomputeActiveScene(flow);
    SceneRegistry* registry = flow.registry;
    if (!registry) return;
    if (Scene* play = flow.playScene) {
        if (OverlaySlot* zoom = zoomSlotOf(flow, *play)) stepOverlay(*registry, *zoom);
        if (OverlaySlot* item = playItemSlot(flow)) stepOverlay(*registry, *item);
    }
    for (OverlaySlot& slot : flow.layerSlots) stepOverlay(*registry, slot);
}

void updateWaiting(GameFlow& flow, WaitList& list) {
    // Reads what the last tick put in the list: WAITING is 1 while any entry is there, the flow's
    // own entries included.
    flow.waiting = !list.empty();
    flow.waitingValue = Value::makeNumber(flow.waiting ? 1 : 0);
    // Slot entries added below are not counted as the flow's own. An overlay still opening or
    // closing therefore counts as another waiter next tick and holds a fade-out.
    flow.otherWaiting = list.count() > flow.ownEntries || (flow.playScene && list.hasScene(flow.playScene));
    // The list is emptied and refilled with this tick's transition entries.
    list.clear();
    flow.ownEntries = 0;
    if (flow.transitionState != TransitionNone) addOwnEntry(flow, list, nullptr, "TRANSITION play scene", nullptr);
    auto inTransition = [](const OverlaySlot& slot) { return slot.state != OverlayIdle; };
    if (Scene* play = flow.playScene) {
        if (OverlaySlot* zoom = zoomSlotOf(flow, *play); zoom && inTransition(*zoom)) {
            Scene* shown = zoom->current ? zoom->current : zoom->next;
            list.add(shown, "TRANSITION opened zz", shown ? shown->name : nullptr, nullptr, nullptr);
        }
        if (OverlaySlot* item = playItemSlot(flow); item && inTransition(*item)) {
            Scene* shown = item->current ? item->current : item->next;
            list.add(shown, "TRANSITION opened item", shown ? shown->name : nullptr, nullptr, nullptr);
        }
    }
    for (const OverlaySlot& slot : flow.layerSlots) {
        if (!inTransition(slot)) continue;
        Scene* shown = slot.current ? slot.current : slot.next;
        list.add(shown, "TRANSITION opened zz", shown ? shown->name : nullptr, nullptr, nullptr);
    }
    recomputeActiveScene(flow);
}

void flowDrawList(GameFlow& flow, std::vector<FlowDrawEntry>& out) {
    out.clear();
    Scene* play = flow.playScene;
    SceneRegistry* registry = flow.registry;
    // Nothing is drawn without a play scene, or while progress is 0, which covers the end of a
    // fade-out and the first fade-in tick.
    if (!play || !registry || flow.progress <= 0) return;
    auto addSlot = [&](OverlaySlot* slot) {
        if (!slot || !slot->current || slot->progress <= 0) return;
        FlowDrawEntry entry{slot->current, 1, 0};
        overlayAlpha(*slot, entry.sceneAlpha, entry.blacknessAlpha);
        out.push_back(entry);
    };
    // Bottom to top: the play scene, its zoom and item overlays, the hud and the inventory bars (a
    // null scene) while No_hud is under 0.5, layer 0, overHud, the upper layers, then the overlay.
    // Slot entries take their alphas from overlayAlpha and are left out while their progress is 0.
    out.push_back({play, 1, 0});
    addSlot(zoomSlotOf(flow, *play));
    addSlot(playItemSlot(flow));
    if (noHudLevel(flow) < 0.5) {
        if (registry->hud) out.push_back({registry->hud, 1, 0});
        out.push_back({nullptr, 1, 0});  // the inventory's bars
    }
    addSlot(&flow.layerSlots[0]);
    if (registry->overHud) out.push_back({registry->overHud, 1, 0});
    for (int i = 1; i < kLayerSlots; ++i) addSlot(&flow.layerSlots[i]);
    if (registry->overlay) out.push_back({registry->overlay, 1, 0});
}

void scriptUpdateOrder(GameFlow& flow, std::vector<ScriptObject*>& out) {
    out.clear();
    SceneRegistry* registry = flow.registry;
    if (!registry) return;
    auto add = [&](Scene* scene) {
        // Each script is listed only once, even if it is reached twice.
        if (scene && scene->script && std::find(out.begin(), out.end(), scene->script) == out.end())
            out.push_back(scene->script);
    };
    add(registry->interfaceScene);
    Scene* play = flow.playScene;
    OverlaySlot* zoom = play ? zoomSlotOf(flow, *play) : nullptr;
    OverlaySlot* item = playItemSlot(flow);
    // The top-most scene that takes part, bottom to top.
    Scene* top = nullptr;
    // Among the play, zoom, item and layer scenes, only the top-most non-passive one runs its
    // script, while passive layer scenes always run. For example, a play scene under an active
    // layer-2 scene leaves only layer 2's script of these.
    auto consider = [&](Scene* scene) {
        if (scene && !isPassive(scene)) top = scene;
    };
    consider(play);
    if (zoom) consider(zoom->current);
    if (item) consider(item->current);
    bool layerShowsActive = false, upperLayerShowsActive = false;
    for (int i = 0; i < kLayerSlots; ++i) {
        Scene* shown = flow.layerSlots[i].current;
        consider(shown);
        if (shown && !isPassive(shown)) {
            layerShowsActive = true;
            if (i > 0) upperLayerShowsActive = true;
        }
    }
    if (play && play == top) add(play);
    if (zoom && zoom->current && zoom->current == top) add(zoom->current);
    if (item && item->current && item->current == top) add(item->current);
    const double noHud = noHudLevel(flow);
    // The hud and inventory scripts run only with the HUD shown and no layer showing an active
    // scene. overHud's script needs No_hud under 1.5 and no active scene above layer 0.
    if (noHud < 0.5 && !layerShowsActive) {
        add(registry->inventory);
        add(registry->hud);
    }
    auto addLayer = [&](int i) {
        Scene* shown = flow.layerSlots[i].current;
        if (shown && (shown == top || isPassive(shown))) add(shown);
    };
    addLayer(0);
    if (noHud < 1.5 && !upperLayerShowsActive) add(registry->overHud);
    for (int i = 1; i < kLayerSlots; ++i) addLayer(i);
    add(registry->overlay);
    add(registry->console);
    add(registry->pointers);
}

void sceneUpdateOrder(GameFlow& flow, std::vector<Scene*>& out) {
    out.clear();
    SceneRegistry* registry = flow.registry;
    if (!registry) return;
    auto add = [&](Scene* scene) {
        // Unlike the script order, every shown scene is updated, passive or not, and pointers are
        // not in this list.
        if (scene && std::find(out.begin(), out.end(), scene) == out.end()) out.push_back(scene);
    };
    add(registry->interfaceScene);
    Scene* play = flow.playScene;
    if (play) {
        add(play);
        if (OverlaySlot* zoom = zoomSlotOf(flow, *play)) add(zoom->current);
        if (OverlaySlot* item = playItemSlot(flow)) add(item->current);
    }
    const double noHud = noHudLevel(flow);
    if (noHud < 0.5) {
        add(registry->hud);
        // The items follow their slots in the bars; hit tests need them placed.
        add(registry->inventory);
    }
    add(flow.layerSlots[0].current);
    if (noHud < 1.5) add(registry->overHud);
    for (int i = 1; i < kLayerSlots; ++i) add(flow.layerSlots[i].current);
    add(registry->overlay);
    add(registry->console);
}

void installGameFlow(GameFlow& flow, SceneRegistry& registry, ScriptRuntime& rt) {
    flow.registry = &registry;
    flow.rt = &rt;
    // Zoom slots cover the scenes registered at this point; scenes added later get none from
    // zoomSlotOf.
    flow.zoomSlots.assign(registry.size(), OverlaySlot{});
    if (registry.config) {
        // Without a config, both fields keep their defaults.
        flow.ingameSaves = registry.config->getInt("BuildSupportIngameSaves", 0) != 0;
        const double zoom = registry.config->getFloat("transition_camera_zoom", 2.0);
        flow.transitionCameraZoom = std::isfinite(zoom) ? static_cast<float>(zoom) : 2.0f;
    }
    if (ScriptObject* g = rt.global()) {
        // The script variables and hooks refer to flow by address, so flow must stay in place for
        // as long as rt and the registry may use them.
        rt.bindVariable(g, PrefixVariable, nm::Play_scene, &flow.playSceneValue);
        rt.bindVariable(g, PrefixVariable, nm::Main_scene, &flow.mainSceneValue);
        rt.bindVariable(g, PrefixVariable, nm::Active_scene, &flow.activeSceneValue);
        rt.bindVariable(g, PrefixVariable, nm::Next_play_scene, &flow.nextPlaySceneValue);
        rt.bindVariable(g, PrefixVariable, nm::WAITING, &flow.waitingValue);
    }
    flow.waitingValue = Value::makeNumber(0);

    OverlayHooks& hooks = animationLayer(registry).overlays;
    hooks.slotForOpen = [&flow](Scene& scene) { return slotForOpen(flow, scene); };
    hooks.slotForClose = [&flow]() { return slotForClose(flow); };
    hooks.playScene = [&flow]() { return flow.playScene; };
    hooks.overlayClosed = [&flow](Scene&) { recomputeActiveScene(flow); };
    // A scene opened over the play scene that is not active yet (an item
    // scene, a gameplay layer) gets its pictures for as long as it shows.
    hooks.loadMedia = [&flow](SceneRegistry& r, Scene& scene) {
        // A scene that is already active is left alone and not recorded, so releaseMedia does not
        // deactivate it either.
        if (scene.current) return;
        activateScene(r, scene, true);
        flow.activatedOverlays.push_back(&scene);
    };
    hooks.releaseMedia = [&flow](SceneRegistry& r, Scene& scene) {
        auto it = std::find(flow.activatedOverlays.begin(), flow.activatedOverlays.end(), &scene);
        if (it == flow.activatedOverlays.end()) return;
        flow.activatedOverlays.erase(it);
        // The play scene stays active even when it was activated as an overlay.
        if (&scene != flow.playScene) deactivateScene(r, scene);
    };

    // While an overlay opens or closes, the play scene's scheduled signals
    // keep their times even when its script is not among this tick's.
    rt.host.overlaySignals = [&flow](ScriptRuntime& r) {
        // Runs only while some slot is opening or closing, and does so in the play scene's script
        // context.
        Scene* play = flow.playScene;
        if (!play || !play->script) return;
        auto moving = [](const OverlaySlot& slot) { return slot.state != OverlayIdle; };
        bool any = false;
        for (const OverlaySlot& slot : flow.layerSlots) any = any || moving(slot);
        if (OverlaySlot* zoom = zoomSlotOf(flow, *play)) any = any || moving(*zoom);
        if (OverlaySlot* item = playItemSlot(flow)) any = any || moving(*item);
        if (!any) return;
        ScriptContextScope scope(r, ScriptCallContext{.scriptObject = play->script});
        runScheduledSignals(r, *play->script);
    };
    // Timers and scheduled signals count a scene's own ticks: a scene that
    // is not updated does not move on.
    rt.host.sceneTime = [](ScriptObject& so) -> int64_t {
        // Script objects that belong to no scene get 0.
        Scene* scene = so.scene.kind() == KindScene ? valueObject<Scene>(so.scene) : nullptr;
        return scene ? scene->tickCounter : 0;
    };
    // goto replaces any existing command of that name; the profile commands only set flags.
    replaceCommand(rt, "goto", bindState<cmdGoto>(flow));
    registerNative(rt, "save_profile_state", bindState<cmdSaveProfileState>(flow), 0);
    registerNative(rt, "save_new_profile", bindState<cmdSaveNewProfile>(flow), 0);
    registerNative(rt, "load_profile_state", bindState<cmdLoadProfileState>(flow), 0);
}

}  // namespace mengine
