/*
 * Builds the game's services on one scene registry and script runtime and joins them through hook
 * lambdas, so the flow, pointer, inventory, hints, flights, sound and profiles call each other
 * without holding each other's types. installGameServices runs first; createGameItems,
 * findServiceFunctions and loadServiceImages then fill in items, root functions and images at
 * later engine stages. Most hooks capture the GameServices or the registry by reference, so both
 * must outlive the scripts and flow that call them. During a tick the flow calls the input hook,
 * then the end-of-tick click hook, then afterSceneUpdates.
 */
#include "game/game_services.h"

#include "core/assets/image_asset.h"
#include "core/sound/mixer.h"
#include "game/save_profile_state.h"
#include "scene/animation.h"
#include "scene/overlays.h"
#include "scene/scene_description.h"
#include "scene/scene_skeletons.h"
#include "scene/script_module.h"
#include "scene/task_update.h"
#include "script/names.h"
#include "script/runtime.h"

namespace mengine {

namespace {

// True only if some layer slot holds a scene that is idle and whose progress has reached 1. A slot
// that is still opening or closing does not count.
bool anyLayerFullyOpen(const GameFlow& flow) {
    for (const OverlaySlot& slot : flow.layerSlots)
        if (slot.current && slot.state == OverlayIdle && slot.progress >= 1) return true;
    return false;
}

// A missing scene, script or variable, or a non-number value, counts as not blocked. Only a number
// above 0.001 blocks, so 0.0005 reads as unblocked.
bool sceneBlocked(ScriptRuntime& rt, const Scene* scene) {
    if (!scene || !scene->script) return false;
    const Variable* v = rt.findVariable(scene->script, PrefixVariable, nm::is_blocked);
    return v && v->slot && v->slot->isNumber() && v->slot->number > 0.001;
}

// Resets all four targets to a default PointerTarget in one chained assignment.
void clearTargets(PointerInput& input) {
    input.clickTarget = input.lookTarget = input.useTarget = input.invalidUseTarget = PointerTarget{};
}

// The services' work after the scene updates, in this order: the sound
// clock; the inventory's presence, plus markers, layout, hover particles and
// wobble; the sound control; then a main-menu request, which waits until
// the game neither pauses nor waits.
void afterSceneUpdates(GameServices& s, bool paused) {
    // The sound clock advances even while paused; the steps below stop while paused.
    advanceSoundClock();
    // All inventory steps wait for an inventory registry. They share one context built once, so
    // every step sees the same pointer and scene state.
    if (s.inventory.registry && !paused) {
        const InventoryContext ctx = inventoryContext(s);
        updateInventoryPresence(s.inventory, ctx);
        updateInventoryPlus(s.inventory, ctx);
        layoutInventory(s.inventory, ctx);
        advanceInventoryParticles(s.inventory);
        advanceInventoryWobble(s.inventory);
        // Flights sit inside the inventory branch, so they also halt while paused or when there is
        // no inventory registry.
        advanceFlights(s.flights, flightsMayRun(s.flow));
    }
    if (!paused) soundControlTick(s.sound);
    // Runs every tick, paused or not.
    videoTickDone(s.video);
    // The request stays set across ticks until one is unpaused and not waiting and has a runtime.
    // It is cleared before the call, so it fires once.
    if (paused || s.flow.waiting || !s.notifications.mainMenuRequested || !s.flow.rt) return;
    s.notifications.mainMenuRequested = false;
    callRootFunction(*s.flow.rt, nm::goto_main_menu);
}

}  // namespace

// Collects the flow, scene, overlay, pointer and click state the inventory reads this tick.
InventoryContext inventoryContext(GameServices& s) {
    GameFlow& flow = s.flow;
    InventoryContext ctx;
    ctx.play = flow.playScene;
    ctx.active = activeScene(flow);
    ctx.layerSlotFullyOpen = anyLayerFullyOpen(flow);
    if (OverlaySlot* item = playItemSlot(flow)) {
        ctx.playItemSlotScene = item->current;
        ctx.playItemSlotState = item->state;
    }
    if (flow.registry) ctx.overlayChanged = animationLayer(*flow.registry).overlayChanged;
    // Without a runtime, activeBlocked keeps its default.
    if (flow.rt) ctx.activeBlocked = sceneBlocked(*flow.rt, ctx.active);
    ctx.pointerX = s.input.pointerX;
    ctx.pointerY = s.input.pointerY;
    // Without a registry, width and height are 0, so no pointer counts as on screen. The bounds
    // are exclusive: on an 800x600 screen, x = 800 is off screen.
    const float w = flow.registry ? flow.registry->screenWidth : 0, h = flow.registry ? flow.registry->screenHeight : 0;
    ctx.pointerOnScreen = ctx.pointerX >= 0 && ctx.pointerX < w && ctx.pointerY >= 0 && ctx.pointerY < h;
    // Index 0 of clicked is the left button and index 1 the right.
    ctx.leftClick = s.pointer.input.clicked[0] != 0;
    ctx.rightClick = s.pointer.input.clicked[1] != 0;
    return ctx;
}

// Later calls receive objects that earlier calls set up: installSound takes the flow, and
// installFlights takes the inventory. The cross-service hooks are assigned after every install
// call.
void installGameServices(GameServices& s, SceneScripts& scripts, const MConfigurationAsset* config) {
    SceneRegistry& registry = scripts.registry;
    ScriptRuntime& rt = scripts.rt;
    installGameFlow(s.flow, registry, rt);
    installPointer(s.pointer, registry, rt, *scripts.taskUpdate, config);
    s.inventory.settings = readInventorySettings(config);
    installInventory(s.inventory, rt);
    installSound(s.sound, s.flow, registry, rt, config);
    installSkeletons(registry);
    installInventoryParticles(s.inventory);
    installHintSearch(s.hints, registry, rt, *scripts.taskUpdate);
    s.hints.flow = &s.flow;
    s.hints.inventory = &s.inventory;
    s.flights.settings = readFlightSettings(config);
    installFlights(s.flights, registry, rt, s.inventory);
    s.flights.flow = &s.flow;
    // These hooks let the flow and the inventory end flights without holding the flights
    // themselves.
    s.flow.hooks.hints.finishFlights = [&s] { finishAllFlights(s.flights); };
    s.inventory.hooks.later.finishFlights = [&s](InventoryItem& item) { finishItemFlights(s.flights, item); };
    installProfiles(s.profiles, rt, readProfileSettings(config, rt.engine.userFolder));
    // Resets every item slot to an empty OverlaySlot.
    s.profiles.emptyItemSceneSlots = [&s] {
        for (OverlaySlot& slot : s.flow.itemSlots) slot = OverlaySlot{};
    };
    // The load signal goes only to the registry's first scene, and to none when the registry is
    // empty.
    s.profiles.emitLoadSignal = [&registry] {
        if (registry.size() > 0) emitSceneSignal(registry, registry.at(0), nm::load);
    };
    installProfileState(s, scripts);
    installDownloadCommands(s.downloads, rt);

    FlowServiceHooks& flow = s.flow.hooks.services;
    flow.untake = [&s](int flag) { untakeObject(s.pointer, flag); };
    flow.hideTooltip = [&s] { hideTooltip(s.pointer); };
    flow.sceneSwitched = [&s](Scene& playScene) {
        resetInventoryVisibility(s.inventory);
        hintPlaySceneSwitched(s.hints, playScene);
    };
    // Busy while carrying, while an old taken object is still set, or while the left button is
    // held.
    flow.pointerBusy = [&s] {
        const PointerState& p = s.pointer;
        return carrying(p) || !p.take.oldTakenObject.isEmpty() || p.input.leftHeld;
    };
    // Preprocesses the raw buttons, then dispatches to the current scene set. It dereferences
    // flow.registry, which runGameTick guarantees by returning early without one.
    flow.input = [&s] {
        ServicesInput& in = s.input;
        preprocessPointerInput(s.pointer, in.pointerX, in.pointerY, in.buttonPressed, in.buttonReleased,
                               in.buttonHeld, in.escapePressed, in.engineSpeed);
        PointerScenes scenes;
        SceneRegistry& r = *s.flow.registry;
        scenes.console = r.console;
        scenes.overlay = r.overlay;
        scenes.active = activeScene(s.flow);
        scenes.play = s.flow.playScene;
        scenes.overHud = r.overHud;
        scenes.hud = r.hud;
        scenes.waiting = s.flow.waiting;
        dispatchPointerInput(s.pointer, scenes);
        finishPointerDispatch(s.pointer, s.flow.waiting);
    };
    flow.endOfTickClicks = [&s] {
        finishPointerTick(s.pointer, s.flow.waiting);
        updateTooltip(s.pointer, s.localization);
    };

    PointerHooks& pointer = s.pointer.hooks;
    // With no inventory registry, these hooks do nothing or return false, so the pointer handles
    // input alone.
    pointer.inventoryVisibility = [&s] {
        if (!s.inventory.registry) return;
        inventoryPreInput(s.inventory, inventoryContext(s));
    };
    pointer.inventoryInput = [&s] {
        if (!s.inventory.registry) return false;
        return inventoryInput(s.inventory, inventoryContext(s));
    };
    pointer.itemUntaken = [](const Value& item) {
        if (InventoryItem* it = itemOf(item)) restorePresence(*it);
    };
    // The hovered item wins over the pickable one. With neither, the default InventoryHover is
    // returned.
    pointer.hoveredItem = [&s] {
        InventoryHover hover;
        const InventoryItem* item = s.inventory.hovered ? s.inventory.hovered : s.inventory.pickable;
        if (item) {
            hover.hovered = true;
            hover.hasItemScene = item->itemScene != nullptr;
        }
        return hover;
    };
    // Writes name and returns true only when a pickable item's tooltip timer has run out and it
    // has a positive shown count.
    pointer.itemTooltip = [&s](std::string& name) {
        const InventoryItem* item = s.inventory.pickable;
        if (!item || item->tooltipTimer > 0 || item->shownCount() <= 0) return false;
        name = itemDisplayName(s.inventory, *item);
        return true;
    };
    // A value that is not an inventory item draws nothing.
    pointer.drawCarriedItem = [](Renderer& renderer, const Value& value, float x, float y, float scale) {
        if (const InventoryItem* item = itemOf(value))
            drawCarriedItemPicture(*item, x, y, scale, rendererInventorySink(renderer));
    };

    InventoryHooks& inventory = s.inventory.hooks;
    inventory.untake = [&s](int flag) { untakeObject(s.pointer, flag); };
    inventory.carried = [&s] { return s.pointer.take.takenObject; };
    inventory.processSceneInput = [&s](Scene& scene) { return processSceneInput(s.pointer, scene); };
    inventory.clearPointerTargets = [&s] { clearTargets(s.pointer.input); };
    // Null while the pointer has no task state.
    inventory.clickedElement = [&s]() -> Element* {
        return s.pointer.tasks ? s.pointer.tasks->input.clickedElement : nullptr;
    };
    // Clears only the left click.
    inventory.clearClick = [&s] { s.pointer.input.clicked[0] = 0; };
    // An item scene counts as open while it sits in the play item slot and is opening or idle, but
    // not while closing.
    inventory.itemSceneOpen = [&s](const Scene& scene) {
        OverlaySlot* slot = playItemSlot(s.flow);
        return slot && slot->current == &scene && slot->state != OverlayClosing;
    };
    OverlayHooks& overlays = animationLayer(registry).overlays;
    overlays.itemClosed = [&s](Scene& scene) {
        if (s.inventory.registry) itemSceneClosed(s.inventory, scene);
    };

    // The after-updates hook is set last, once all other hooks exist.
    flow.afterUpdates = [&s](bool paused) { afterSceneUpdates(s, paused); };
}

void createGameItems(GameServices& s, SceneScripts& scripts) {
    createInventory(s.inventory, scripts.registry, &scripts.rt);
    // Flight effects are looked up after the inventory is created.
    findFlightEffects(s.flights);
}

void findServiceFunctions(GameServices& s) {
    findPointerFunctions(s.pointer);
    findBarArrows(s.inventory);
    // Hintable tasks are marked only when the flow has a registry.
    if (s.flow.registry) markHintableTasks(*s.flow.registry);
}

void loadServiceImages(GameServices& s, SceneScripts& scripts, const FontTable* fonts) {
    loadPointerImages(s.pointer);
    SceneRegistry& registry = scripts.registry;
    // Without a gui images scene, both markers keep their previous values.
    if (Scene* gui = registry.guiImages) {
        s.inventory.activeMarker = findSceneElement(*gui, "hud_item_active");
        s.inventory.inactiveMarker = findSceneElement(*gui, "hud_item_inactive");
    }
    s.inventory.fonts = fonts;
}

}  // namespace mengine
