// Found-object flights: an object the player found wobbles in place, flies
// on an arc to its item's slot in the inventory bar (or to its holder, or
// to a target element such as an entry of a hidden-object list) and lands
// with a small effect. Each flight runs its phases tick by tick; the
// scripts draw them where they belong with render_picking_animations.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/value.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

class MImageAsset;
class MConfigurationAsset;
struct Inventory;
struct InventoryItem;
struct GameFlow;
struct ParticleEmitter;
struct Renderer;

enum FlightPhase : int {
    FlightFinished = 0,
    FlightPrePicking = 1,
    FlightFlying = 2,
    FlightLanding = 3,
};

constexpr int kLandingTicks = 79;        // phase 3 ends on this tick
constexpr int kPickupBackDelay = 25;     // the back effect starts this far behind
constexpr int kFollowerStopLead = 5;     // followers stop this many ticks before landing
constexpr float kEndFollowStep = 2;      // pixels a tick the end rectangle moves towards the slot

struct FlightRect {
    float x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0.5f, pivotY = 0.5f, angle = 0;
};

struct FoundObjectFlight {
    InventoryItem* item = nullptr;
    const MImageAsset* image = nullptr;
    float arc = 100;
    float bump = 1;
    float fadeFraction = 0.5f;
    FlightRect start, end;
    // An item that has just entered its bar has no slot on screen until the
    // next layout: the end is taken from the slot once it has one.
    bool endKnown = true;
    int phase = FlightFinished;
    int ticks = 0;
    int backTime = 0;  // the pickup_back effect's own time in phase 3
    ParticleEmitter* followers[2] = {};
    bool followersEmitting = true;
    Element* landing[2] = {};
    bool landed = false;
    bool finished = false;
};

// Tuning values of game.cfg, in ticks.
struct FlightSettings {
    int prePickingTime = 100;   // hud_pre_picking_anim_time
    int pickingTime = 150;      // hud_picking_anim_time
    int preFadeTime = 50;       // hud_pre_picking_fade_time
    float factors[6] = {1, 1, 1, 1, 1, 1};  // hud_pre_picking_factor_0 .. _5
    int times[6] = {50, 50, 50, 50, 50, 50};  // hud_pre_picking_time_1 .. _6
    int captionTime = 200;      // picked_item_tooltip_time
    int forceTimeout = 200;     // force_inventory_by_picking_animation_timeout
};

// What render_picking_animations draws for one flight this frame.
struct FlightPose {
    bool drawn = false;
    float x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0.5f, pivotY = 0.5f, angle = 0;
    float alpha = 1;
};

struct FoundObjectFlights : CommandContext {
    SceneRegistry* registry = nullptr;
    ScriptRuntime* rt = nullptr;
    Inventory* inventory = nullptr;
    GameFlow* flow = nullptr;
    FlightSettings settings;
    std::vector<FoundObjectFlight> list;  // oldest first; updated and drawn newest first
    Element* pickupBack = nullptr;   // the hud's landing effect
    Element* pickupFront = nullptr;
    // Draws one flight; a test may record instead. Empty: the renderer.
    std::function<void(const FoundObjectFlight&, const FlightPose&)> draw;
};

FlightSettings readFlightSettings(const MConfigurationAsset* config);

// The pre-picking scale curve at tick t.
double prePickingScale(const FlightSettings& s, double t);

// Connects the commands start_picking_anim, render_picking_animations and
// get_scale_factor; flights must outlive rt's use.
void installFlights(FoundObjectFlights& flights, SceneRegistry& registry, ScriptRuntime& rt, Inventory& inventory);
// The hud's effect elements, once the scenes are prepared.
void findFlightEffects(FoundObjectFlights& flights);

// start_picking_anim's arguments.
struct FlightRequest {
    Element* element = nullptr;
    Element* target = nullptr;
    float arc = 100, bump = 1, fadeFraction = 0.5f;
    int mode = FlightFlying;
    Element* followers[2] = {};
    Atom* version = nullptr;
    Element* landing[2] = {};
};
// Starts a flight; false when nothing flies (used-up item, no target).
bool startFlight(FoundObjectFlights& flights, const FlightRequest& request);

// One tick of every flight (newest first), while `running` (a play scene
// shows the hud and no full layer covers it).
void advanceFlights(FoundObjectFlights& flights, bool running);
// True when the flow lets flights run this tick.
bool flightsMayRun(const GameFlow& flow);

// Where a flight is drawn this frame.
FlightPose flightPose(const FoundObjectFlights& flights, const FoundObjectFlight& flight);
void drawFlights(FoundObjectFlights& flights);

// A flight ends now: it lands if it had not, the effects hide when no other
// flight uses them, and a flight to a bar keeps the inventory shown a while.
void finishFlight(FoundObjectFlights& flights, FoundObjectFlight& flight);
// Every flight of the item ends (it leaves its bar).
void finishItemFlights(FoundObjectFlights& flights, InventoryItem& item);
// A scene switch: every flight ends, their captions go, emitters are freed.
void finishAllFlights(FoundObjectFlights& flights);

}  // namespace mengine
