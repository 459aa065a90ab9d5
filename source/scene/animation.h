// Element clocks and keyed tracks: the scripted section (clock ≤ 0) played
// piece by piece by scripts, the idle loop (clock > 0) that runs by itself,
// track evaluation and the time events fired as clocks pass them. Also the
// state the animation layer keeps for a registry.
#pragma once

#include <cstdint>
#include <functional>

#include "scene/fades.h"
#include "scene/scene_registry.h"
#include "scene/wait_list.h"

namespace mengine {

struct OverlaySlot;

// The previous time that marks a restarted clock.
constexpr float kRestartedTime = -999999.0f;

struct AnimationState {
    float from = 0;   // ticks, ≤ 0
    float to = 0;     // ticks, ≤ 0
    float speed = 1;  // ticks per tick, ≥ 0
    const void* tag = nullptr;
};

// What the overlay transitions ask of the game flow, which owns the slots.
// Each may be left empty.
struct OverlayHooks {
    // The slot `open` uses for a scene, and the slot `close` closes.
    std::function<OverlaySlot*(Scene&)> slotForOpen;
    std::function<OverlaySlot*()> slotForClose;
    // The current play scene, or nullptr.
    std::function<Scene*()> playScene;
    // The slot's scene has closed: take it off the open overlays.
    std::function<void(Scene&)> overlayClosed;
    // An item scene has closed (the inventory's part).
    std::function<void(Scene&)> itemClosed;
    // Videos, skeletons and dynamic-atlas images of the scene's elements,
    // loaded by the open step and released by the closed step.
    std::function<void(SceneRegistry&, Scene&)> loadMedia;
    std::function<void(SceneRegistry&, Scene&)> releaseMedia;
};

struct AnimationLayer {
    ScenePool<AnimationState> animations;
    ScenePool<FadeState> fades;
    WaitList waitList;
    OverlayHooks overlays;
    // Set when an overlay slot was asked to open; the game flow clears it.
    bool overlayChanged = false;
};

// The registry's layer, made on first use.
AnimationLayer& animationLayer(SceneRegistry& registry);

// Fills registry.updateHooks with the animation layer's steps, sets the
// script host's time-event and wait-entry hooks and installs the commands
// animate, animate_fx, fadein(_fx), fadeout(_fx), blendin(_fx),
// blendout(_fx), open and close. registry must outlive rt's use.
void installAnimations(SceneRegistry& registry, ScriptRuntime& rt);

// True when e's clock has an idle loop: a loop time, or an image (own or
// image source's) of more than one frame.
bool elementLoops(const Element& e);

// Starts e's clock at from and plays towards to (see the commands); a
// waiting animation of the scripted section adds "ANIMATE".
void startAnimation(SceneRegistry& registry, Element& e, float from, float to, float speed, bool noWait,
                    const void* tag, bool force);
// Gives e's animation state back (e stays on the list until the next step).
void releaseAnimation(SceneRegistry& registry, Element& e);
// anim_speed: 1 without an animation.
float animationSpeed(const Element& e);
void setAnimationSpeed(SceneRegistry& registry, Element& e, float speed);

// Update step 3: moves the clocks (when advancing) and applies the tracks.
void animationStep(SceneRegistry& registry, Scene& scene, bool advancing);

// The value of a track at clock e (ticks). angleShortestWay turns angle
// tracks the shorter way round, as descriptions in the text form want.
float evaluateTrack(const Track& track, int valueIndex, float e, bool angleShortestWay);

// Runs the handlers of the scene's time events whose times the element
// clocks passed since the last scan.
void fireTimeEvents(SceneRegistry& registry, Scene& scene);

// Every element in its idle loop starts it again at 0, as restarted.
void restartIdleLoops(Scene& scene);

}  // namespace mengine
