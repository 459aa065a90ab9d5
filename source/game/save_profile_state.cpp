/*
 * Moves game state between the running game and the save records. Capture reads music, inventory
 * items and bars, serializable scenes and the overlay slots into a SavedGameState. Apply pushes
 * such a record back by name, skipping and reporting whatever no longer matches. saveFullProfile
 * joins the captured game state with the profile variables, encodes them and hands the bytes to
 * the profile writer. loadProfileState decodes and checks the whole file first, then applies
 * variables and game state only when the file is good and has a game-state section.
 */
#include "game/save_profile_state.h"

#include <algorithm>

#include "game/game_services.h"
#include "platform/log.h"
#include "scene/element_commands.h"
#include "scene/save_scene_state.h"
#include "scene/scene_loading.h"
#include "scene/scene_registry.h"
#include "scene/script_module.h"
#include "script/names.h"
#include "script/runtime.h"
#include "script/save_profile_variables.h"
#include "script/script_object.h"

namespace mengine {

namespace {

// A null atom or scene gives an empty text, which the records treat as none.
std::string textOf(const Atom* a) { return a ? std::string(a->view()) : std::string(); }

std::string sceneName(const Scene* s) { return s ? textOf(s->name) : std::string(); }

// A scene is saved unless isSerializable is a number at or below 0.5; any value that is not a
// number counts as serializable.
bool serializable(const Scene& scene) {
    const Value& v = scene.isSerializable;
    return !v.isNumber() || v.number > 0.5;
}

// An empty scene name means no music. Otherwise the sound is found by name among that scene's
// sounds, and the result is null when the scene or sound is gone.
SceneSound* findSound(SceneRegistry& registry, const SavedElementRef& ref) {
    Scene* scene = ref.scene.empty() ? nullptr : registry.find(std::string_view(ref.scene));
    if (!scene) return nullptr;
    for (SceneSound* s : scene->sounds)
        if (s && s->name && s->name->view() == ref.name) return s;
    return nullptr;
}

// A slot shows the scene fully, as if it had finished opening.
void showInSlot(GameFlow& flow, SceneRegistry& registry, OverlaySlot& slot, Scene& scene) {
    // Starting from an empty OverlaySlot drops whatever the slot held for an earlier scene. A
    // scene that is not yet current is activated and recorded in activatedOverlays.
    slot = OverlaySlot{};
    slot.current = &scene;
    slot.progress = 1;
    scene.isOpened = Value::makeNumber(1);
    if (!scene.current) {
        activateScene(registry, scene, true);
        flow.activatedOverlays.push_back(&scene);
    }
}

// skippedNames can hold fewer entries than skipped; the rest are reported as one count. With 25
// skips and 20 names kept, this gives 20 lines plus one line for 5 more.
void reportSkipped(const ValueApply& apply, const std::string& source) {
    for (const std::string& what : apply.skippedNames)
        report(LogWarning, "Save", "%s: %s no longer exists; its saved record is skipped", source.c_str(), what.c_str());
    if (apply.skipped > static_cast<int>(apply.skippedNames.size()))
        report(LogWarning, "Save", "%s: %d more saved record(s) skipped", source.c_str(),
               apply.skipped - static_cast<int>(apply.skippedNames.size()));
}

// Every task and per-element copy remembers how play found it.
void recordInitialTaskStates(ScriptObject& so) {
    auto record = [](Task& t) {
        t.initialState = t.state;
        t.initialBlocker = t.blocker;
    };
    // Only tasks owned by this script object are recorded, so a task variable pointing at another
    // object's task is left to that object. Each per-element copy of an owned task is recorded
    // too.
    for (Variable* v : so.tables[PrefixTask].order) {
        Task* task = v ? objectOfKind<Task>(v->value(), KindTask) : nullptr;
        if (!task || task->owner != &so) continue;
        record(*task);
        if (!task->copies) continue;
        for (int32_t c = 0; c < task->copies->count(); ++c)
            if (auto* copy = objectOfKind<Task>(task->copies->at(c), KindTask)) record(*copy);
    }
}

}  // namespace

// Task states are recorded for each scene that has a script, while every scene in the registry
// gets its save mark.
void markGameStarted(SceneScripts& scripts) {
    SceneRegistry& registry = scripts.registry;
    snapshotLoadedState(registry);
    for (size_t i = 0; i < registry.size(); ++i)
        if (ScriptObject* so = registry.at(i).script) recordInitialTaskStates(*so);
    markProfileVariablesSaved(scripts.rt);
    for (size_t i = 0; i < registry.size(); ++i) markSceneSaved(registry.at(i));
}

void captureGameState(GameServices& services, SceneScripts& scripts, SavedGameState& out) {
    SceneRegistry& registry = scripts.registry;
    GameFlow& flow = services.flow;
    ValueCapture capture(scripts.rt);
    // A requested music is the one that plays from now on.
    const SceneSound* music = services.sound.hasRequest ? services.sound.requested : services.sound.music;
    // Music is saved only while a non-system play scene shows and the music has a name. Otherwise
    // out.music stays empty, which apply reads as no music.
    if (flow.playScene && !flow.playScene->system && music && music->name)
        out.music = {sceneName(music->scene), textOf(music->name)};
    for (InventoryItem& item : services.inventory.items) {
        // An item without a name could not be matched on load, so it is not saved.
        if (!item.name) continue;
        SavedItem saved;
        saved.name = textOf(item.name);
        saved.count = item.count;
        saved.usedCount = item.usedCount;
        capture.properties(item.properties, saved.properties);
        out.items.push_back(std::move(saved));
    }
    // Bar contents are flattened across all bars in bar order; apply puts them back through
    // insertItem in that same order.
    for (const InventoryBar& bar : services.inventory.bars)
        for (const InventoryItem* item : bar.items)
            if (item && item->name) out.barItems.push_back(textOf(item->name));
    for (size_t i = 0; i < registry.size(); ++i) {
        Scene& scene = registry.at(i);
        if (!scene.name || !serializable(scene)) continue;
        SavedScene saved;
        captureScene(capture, scene, saved);
        if (OverlaySlot* zoom = zoomSlotOf(flow, scene)) saved.overlayScene = sceneName(zoom->current);
        out.scenes.push_back(std::move(saved));
    }
    // Only as many slots as both the running game and the record hold are copied; an empty slot
    // gives an empty name.
    for (int i = 0; i < kItemSceneSlots && i < kSavedItemSceneSlots; ++i)
        out.itemSceneSlots[static_cast<size_t>(i)] = sceneName(flow.itemSlots[i].current);
    if (capture.unsavable)
        report(LogWarning, "Save", "%d value(s) of kinds a save cannot hold are saved as empty", capture.unsavable);
}

// Every step looks records up by name and calls apply.skip for any that are not found. A save from
// a changed game therefore applies whatever still matches, and the skip count is returned.
int applyGameState(GameServices& services, SceneScripts& scripts, const SavedGameState& in, const std::string& source) {
    SceneRegistry& registry = scripts.registry;
    GameFlow& flow = services.flow;
    Inventory& inv = services.inventory;
    ValueApply apply(scripts.rt);
    SceneSound* music = findSound(registry, in.music);
    if (!in.music.scene.empty() && !music) apply.skip("music " + in.music.scene + ":" + in.music.name);
    // Music is always requested, even when none was saved or found: an empty value makes the
    // current music fade out over half a second.
    requestMusic(services.sound, music ? makeObjectValue(KindSound, music) : Value(), 0.5);

    for (const SavedItem& saved : in.items) {
        InventoryItem* item = findItem(inv, saved.name);
        if (!item) {
            apply.skip("item " + saved.name);
            continue;
        }
        // Counts are clamped to the item's total, used first, then count within what is left. For
        // example, total 5 with saved used 4 and count 3 gives used 4 and count 1.
        item->usedCount = std::clamp(saved.usedCount, 0, item->total);
        item->count = std::clamp(saved.count, 0, item->total - item->usedCount);
        apply.mergeProperties(item->properties, saved.properties);
    }
    // The bars are filled again in the saved order; each item goes to its own bar.
    std::vector<InventoryItem*> before;
    // Every bar is emptied and each of its items gets slot -1 before the refill. Afterwards, a
    // slot still below 0 marks an item that was on a bar but is not any more.
    for (InventoryBar& bar : inv.bars) {
        for (InventoryItem* item : bar.items) {
            if (!item) continue;
            item->slot = -1;
            before.push_back(item);
        }
        bar.items.clear();
    }
    for (const std::string& name : in.barItems) {
        InventoryItem* item = findItem(inv, name);
        if (item) insertItem(inv, *item, -1);
        else apply.skip("item " + name);
    }
    // Items that were on a bar and did not return have their elements hidden.
    for (InventoryItem* item : before)
        if (item->slot < 0 && item->element) showElement(registry, *item->element, false);

    for (const SavedScene& saved : in.scenes) {
        Scene* scene = registry.find(std::string_view(saved.name));
        // A saved scene that is gone or no longer serializable is skipped rather than applied.
        if (!scene || !serializable(*scene)) {
            apply.skip("scene " + saved.name);
            continue;
        }
        applyScene(apply, registry, *scene, saved);
        if (saved.overlayScene.empty()) continue;
        Scene* overlay = registry.find(std::string_view(saved.overlayScene));
        OverlaySlot* slot = zoomSlotOf(flow, *scene);
        // The overlay is shown only when the overlay scene exists and the scene has a zoom slot;
        // otherwise it is counted as skipped.
        if (overlay && slot) showInSlot(flow, registry, *slot, *overlay);
        else apply.skip("scene " + saved.overlayScene);
    }
    for (int i = 0; i < kItemSceneSlots && i < kSavedItemSceneSlots; ++i) {
        const std::string& name = in.itemSceneSlots[static_cast<size_t>(i)];
        if (name.empty()) continue;
        Scene* scene = registry.find(std::string_view(name));
        if (scene) showInSlot(flow, registry, flow.itemSlots[i], *scene);
        else apply.skip("scene " + name);
    }
    // Runs only after every zoom and item slot is set, so the active scene is computed once from
    // the final slot state.
    recomputeActiveScene(flow);
    reportSkipped(apply, source);
    return apply.skipped;
}

// Each save takes a fresh check value from newCheckValue. p.version changes only when
// writeSaveFile succeeds.
bool saveFullProfile(GameServices& services, SceneScripts& scripts, const std::string& path) {
    Profiles& p = services.profiles;
    SavedProfile profile;
    profile.checkValue = newCheckValue(p);
    profile.full = true;
    captureGameState(services, scripts, profile.game);
    captureProfileVariables(scripts.rt, profile.variables);
    std::string bytes, why;
    if (!encodeProfileSave(profile, bytes, why)) {
        report(LogError, "Save", "%s: the game could not be saved: %s", path.c_str(), why.c_str());
        return false;
    }
    if (!writeSaveFile(p, path, std::move(bytes), true)) return false;
    p.version = Value::makeNumber(kSaveVersion);
    return true;
}

bool saveProfileState(GameServices& services, SceneScripts& scripts) {
    std::string path = currentSavePath(services.profiles);
    // With no current profile there is no path, and the save is refused with a warning.
    if (path.empty()) {
        report(LogWarning, "Save", "the game is not saved: there is no current profile");
        return false;
    }
    return saveFullProfile(services, scripts, path);
}

int loadProfileState(GameServices& services, SceneScripts& scripts) {
    Profiles& p = services.profiles;
    // The version is cleared first and set again only on a good load, so after a failed load it
    // holds nothing.
    p.version = Value();
    std::string path = currentSavePath(p);
    SavedProfile profile;
    int result = path.empty() ? kLoadMissing : readSaveFile(p, path, profile, false);
    // A file that decoded cleanly but has no game-state section still counts as damaged for a full
    // load.
    if (result == kLoadOk && !profile.full) {
        report(LogError, "Save", "%s holds no game state", path.c_str());
        result = kLoadDamaged;
    }
    if (result == kLoadOk) {
        p.version = Value::makeNumber(profile.formatVersion);
        // The reset flag is looked up on the global script object; when there is none, the load
        // applies normally.
        Variable* reset = scripts.rt.global()
                              ? scripts.rt.findVariable(scripts.rt.global(), PrefixVariable, nm::q_reset_state)
                              : nullptr;
        bool readOnly = reset && reset->value().isNumber() && reset->value().number > 0.5;
        if (!readOnly) {
            applyProfileVariables(scripts.rt, profile.variables);
            applyGameState(services, scripts, profile.game, path);
        }
    }
    // finishLoad runs for every outcome, including a missing profile or file.
    finishLoad(p, result);
    return result;
}

void installProfileState(GameServices& services, SceneScripts& scripts) {
    // The hooks capture services and scripts by reference, so both must outlive the game flow and
    // profiles that keep these hooks.
    services.flow.hooks.saves.saveProfile = [&services, &scripts] { saveProfileState(services, scripts); };
    services.flow.hooks.saves.loadProfile = [&services, &scripts] { loadProfileState(services, scripts); };
    services.profiles.saveFullState = [&services, &scripts](const std::string& path) {
        return saveFullProfile(services, scripts, path);
    };
}

}  // namespace mengine
