// Which scene is played, how the player moves between play scenes (a fade
// with an optional camera zoom towards the clicked element), the overlay
// slots scenes open in, the scene roles scripts see (`Play_scene`,
// `Active_scene`, ...) and whether the game is waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/value.h"
#include "scene/overlays.h"
#include "scene/scene_registry.h"

namespace mengine {

class ScriptRuntime;
class WaitList;

constexpr int kLayerSlots = 11;       // one per `Layer` 0..10
constexpr int kItemSceneSlots = 10;   // one per `District_index` 0..9

enum TransitionState : int {
    TransitionNone = 0,
    TransitionFadingIn = 1,
    TransitionFadingOut = 2,
};

// What the flow asks of the other gameplay services and of the engine run
// at its fixed points, grouped by who answers. Each may be left empty.

// Filled by installGameServices (the pointer and the inventory).
struct FlowServiceHooks {
    std::function<void(int flag)> untake;  // drop the carried object
    std::function<void()> hideTooltip;
    // True while the pointer keeps a conditional save back: something is
    // carried, was dropped this tick, or the left button is held.
    std::function<bool()> pointerBusy;
    // After the new play scene is active: effect elements hidden, the
    // inventory's forced-show timers reset and its visibility re-evaluated.
    std::function<void(Scene& playScene)> sceneSwitched;
    // The tick's steps of the pointer and the inventory: the input dispatch
    // (also while waiting: it decides itself), the end-of-tick click
    // handling and the per-tick work after the scene updates.
    std::function<void()> input;
    std::function<void()> endOfTickClicks;
    std::function<void(bool paused)> afterUpdates;
};

// Filled by the game module for its engine run.
struct FlowEngineHooks {
    // Resets the frame timer base so the switch is not counted as play time.
    std::function<void()> resetFrameTimer;
    // Single-step loading phase ends: phase back to 0, loading scene freed.
    std::function<void()> endLoadingPhase;
};

// Waiting for the hint layer (found-object flights); empty until it is built.
struct FlowHintHooks {
    // Found-object flights finished, their captions cleared, emitters freed.
    std::function<void()> finishFlights;
};

// Waiting for the sound layer; empty until it is built.
struct FlowSoundHooks {
    // The playing sounds and the current voice stop.
    std::function<void()> stopSounds;
    // The old play scene's delayed sounds are dropped.
    std::function<void(Scene& oldPlayScene)> dropDelayedSounds;
    // True when target's `ambient` differs from the playing ambience.
    std::function<bool(Scene& target)> ambienceDiffers;
    // Target's ambience becomes current and starts.
    std::function<void(Scene& target)> startAmbience;
};

// Waiting for the profile and save layer; empty until it is built.
struct FlowSaveHooks {
    // The full save and load of the current profile.
    std::function<void()> saveProfile;
    std::function<void()> loadProfile;
};

struct GameFlowHooks {
    FlowServiceHooks services;
    FlowEngineHooks engine;
    FlowHintHooks hints;
    FlowSoundHooks sound;
    FlowSaveHooks saves;
};

struct GameFlow : CommandContext {
    SceneRegistry* registry = nullptr;
    ScriptRuntime* rt = nullptr;

    Scene* playScene = nullptr;
    Scene* target = nullptr;          // pending transition target
    Element* origin = nullptr;        // zoom centre of the running fade-out
    int transitionState = TransitionNone;
    int32_t counter = 0;              // ticks done of the current half
    int32_t duration = 0;             // ticks planned for it
    float fadeLevel = 0;              // grey of the fade colour, 0 black .. 1 white
    float progress = 1;               // 1 fully visible .. 0 covered
    float transitionCameraZoom = 2;   // game.cfg transition_camera_zoom
    bool ambienceChangePending = false;
    // Profile work scripts asked for: a save (1 conditional, 2 at once) and
    // a load, done by the tick or the next scene switch.
    int pendingSave = 0;
    bool pendingLoad = false;
    bool ingameSaves = false;  // BuildSupportIngameSaves
    bool firstStartPending = true;    // no scene has been switched to yet

    OverlaySlot layerSlots[kLayerSlots];
    OverlaySlot itemSlots[kItemSceneSlots];
    std::vector<OverlaySlot> zoomSlots;  // one per scene, by registry index

    // Waiting: this tick's value, and the entries the transition itself
    // added since the list was last read (what "other waiting" is measured
    // against).
    bool waiting = false;
    bool otherWaiting = false;
    size_t ownEntries = 0;

    // Values bound to the script variables of the same names.
    Value playSceneValue;      // Play_scene
    Value mainSceneValue;      // Main_scene
    Value activeSceneValue;    // Active_scene
    Value nextPlaySceneValue;  // Next_play_scene
    Value waitingValue;        // WAITING

    GameFlowHooks hooks;
    // Overlay scenes the flow activated when they opened (released when
    // they close).
    std::vector<Scene*> activatedOverlays;

    // Scratch lists of the tick, kept so a tick does not allocate.
    std::vector<Scene*> updateOrder;
    std::vector<ScriptObject*> scriptOrder;
};

// Binds the scene-role variables, reads transition_camera_zoom, makes the
// zoom slots and installs the commands goto, open, close and the overlay
// hooks of the animation layer. flow must outlive rt's use.
void installGameFlow(GameFlow& flow, SceneRegistry& registry, ScriptRuntime& rt);

// A number read from a scene variable (or fallback when not a number).
double sceneNumber(const Value& v, double fallback);
// The play scene's No_hud (0 without a play scene or a number).
double noHudLevel(const GameFlow& flow);

// The zoom slot of a scene (nullptr for a scene the flow does not know).
OverlaySlot* zoomSlotOf(GameFlow& flow, const Scene& scene);
// The item-scene slot of the play scene's district (nullptr when the play
// scene is no gameplay scene).
OverlaySlot* playItemSlot(GameFlow& flow);
// The scene that `Active_scene` names: the top-most opened scene.
Scene* activeScene(GameFlow& flow);
void recomputeActiveScene(GameFlow& flow);
// The slot `open` uses for scene, and the slot `close` closes (or nullptr).
OverlaySlot* slotForOpen(GameFlow& flow, Scene& scene);
OverlaySlot* slotForClose(GameFlow& flow);

// Starts a transition to target (nullptr: the start scene at the first
// start). origin may be nullptr.
void gotoScene(GameFlow& flow, Scene* target, Element* origin, float fadeLevel);
// Makes the pending target the play scene.
void switchScene(GameFlow& flow);
// One tick of the transition (the play scene's update first).
void transitionStep(GameFlow& flow);
// Advances the play scene's zoom and item slots and the layer slots.
void stepOverlaySlots(GameFlow& flow);
// Reads and empties the wait list, sets WAITING and refills the flow's own
// entries; then recomputes Active_scene.
void updateWaiting(GameFlow& flow, WaitList& waitList);

// Tick step 1: a pending save is done, kept or dropped (with a report).
void pendingSaveStep(GameFlow& flow, bool paused);
// quit and restart: a pending new-profile save is done; a conditional one
// only when its conditions other than waiting and the transition hold.
void pendingSaveAtStop(GameFlow& flow);
const char* conditionalSaveRefusal(GameFlow& flow);

// Closes every idle layer slot that shows a scene at once, highest first.
void closeIdleLayerSlots(GameFlow& flow);

// The scenes in drawing order for one frame (play scene, its zoom and item
// scenes, HUD and the inventory's bars, layer 0, over-HUD, layers 1..10,
// overlay). Empty while progress is 0.
struct FlowDrawEntry {
    Scene* scene = nullptr;  // nullptr: the inventory's bars
    float sceneAlpha = 1;
    float blacknessAlpha = 0;
};
void flowDrawList(GameFlow& flow, std::vector<FlowDrawEntry>& out);

// The script objects of one tick's script passes, in order.
void scriptUpdateOrder(GameFlow& flow, std::vector<ScriptObject*>& out);
// The scenes whose update runs this tick (not paused), in order.
void sceneUpdateOrder(GameFlow& flow, std::vector<Scene*>& out);

// The camera of the play scene during the fade-out (scale and centre).
void applyTransitionCamera(GameFlow& flow);

// One tick of play in its fixed order, after the clocks are published:
// transition and overlay slots (not while paused), pointer positions,
// waiting, input, the script passes, end-of-tick clicks, scene updates
// (only the pointers scene while paused), then the later layers' work and,
// when stopping, a last hover-end pass.
void runGameTick(GameFlow& flow, bool paused, bool stopping, float pointerX, float pointerY);

}  // namespace mengine
