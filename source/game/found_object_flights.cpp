/*
 * Animates found objects from the scene into the inventory. start_picking_anim fills a
 * FlightRequest, and startFlight hides the element, books the item as in flight and appends a
 * FoundObjectFlight with start and end rectangles and up to two particle followers. Each tick
 * advanceFlights steps every flight, newest first, from pre-picking to flying to landing, keeps
 * the followers on the object and erases flights that are finished and whose particles are gone.
 * flightPose turns phase and ticks into a screen pose, which drawFlights passes to the draw hook
 * or to the renderer. Every flight ends through finishFlight, and all flights share the
 * pickup_back and pickup_front effects.
 */
#include "game/found_object_flights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assets/config.h"
#include "core/assets/image_asset.h"
#include "core/base/angle_tables.h"
#include "core/base/numbers.h"
#include "core/display/renderer.h"
#include "game/game_flow.h"
#include "game/inventory.h"
#include "scene/element_commands.h"
#include "scene/element_properties.h"
#include "scene/particles.h"
#include "scene/scene_description.h"
#include "scene/scene_draw.h"
#include "scene/scene_camera.h"
#include "script/names.h"
#include "script/script_api.h"

namespace mengine {

namespace {

// A missing config or a non-finite value gives the fallback. Other values are clamped to ±1e6
// seconds before conversion, so secondsToTicks always gets a bounded input, though negative
// seconds are kept.
int ticksOfKey(const MConfigurationAsset* c, const char* key, double fallbackSeconds) {
    const double seconds = c ? c->getFloat(std::string_view(key), fallbackSeconds) : fallbackSeconds;
    if (!std::isfinite(seconds)) return secondsToTicks(fallbackSeconds);
    return secondsToTicks(std::clamp(seconds, -1e6, 1e6));
}

// std::clamp passes NaN through because both of its comparisons are false, so NaN is mapped to 0
// first.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// An element's place on the screen: its pivot point, size, pivot and angle.
FlightRect screenRect(const SceneRegistry& registry, const Element& e) {
    FlightRect r;
    const Scene* scene = e.scene;
    // An element outside any scene yields the default rect: zero size at the origin with a centred
    // pivot.
    if (!scene) return r;
    const ScreenBox box = elementScreenBox(registry, *scene, e);
    r.width = box.right - box.left;
    r.height = box.bottom - box.top;
    r.pivotX = e.anchorX;
    r.pivotY = e.anchorY;
    // x and y are the pivot point, not the corner: a box starting at left 100 with width 40 and
    // pivot 0.5 gives x = 120.
    r.x = box.left + r.pivotX * r.width;
    r.y = box.top + r.pivotY * r.height;
    r.angle = e.absAngle;
    return r;
}

// The item's slot in its bar, using the inventory's item pivot and no angle. item.x and item.y are
// taken as the pivot point, just as screenRect gives it.
FlightRect slotRect(const Inventory& inv, const InventoryItem& item) {
    FlightRect r;
    r.x = item.x;
    r.y = item.y;
    r.width = item.width;
    r.height = item.height;
    r.pivotX = inv.settings.itemPivotX;
    r.pivotY = inv.settings.itemPivotY;
    return r;
}

// Steps at most step towards target and never overshoots: value 10, target 13 and step 2 give 12,
// then 13, then stay there.
void moveTowards(float& value, float target, float step) {
    if (value < target) value = std::min(target, value + step);
    else if (value > target) value = std::max(target, value - step);
}

// Names are atoms and are compared by pointer. A null name or no match gives the item's current
// version.
const InventoryVersion& versionNamed(const InventoryItem& item, Atom* name) {
    if (name)
        for (const InventoryVersion& v : item.versions)
            if (v.name == name) return v;
    return currentVersion(item, false);
}

// Effect elements are shared by every flight: one still in phase 3 keeps them.
bool effectsInUse(const FoundObjectFlights& f, const FoundObjectFlight* except) {
    // The flight asking is left out by address, so its own phase cannot keep the effects shown.
    return std::any_of(f.list.begin(), f.list.end(), [&](const FoundObjectFlight& o) {
        return &o != except && o.phase == FlightLanding;
    });
}

void placeElement(Element& e, float x, float y) {
    e.values[ValueX] = x;
    e.values[ValueY] = y;
    e.flags |= kElementMoved;
    e.dirty = true;
}

// Without an element or a registry nothing happens. The position is only written when showing, so
// hiding leaves the element where it was.
void showEffect(FoundObjectFlights& f, Element* e, bool show, float x, float y) {
    if (!e || !f.registry) return;
    if (show) placeElement(*e, x, y);
    showElement(*f.registry, *e, show);
}

// Only the flag changes: the emitters stay, and advanceFollowers keeps advancing them so their
// particles play out.
void stopFollowers(FoundObjectFlight& flight) { flight.followersEmitting = false; }

void land(FoundObjectFlights& f, FoundObjectFlight& flight) {
    // Guarded by landed, so the flying phase and finishFlight can both call it while the item is
    // credited only once.
    if (flight.landed) return;
    flight.landed = true;
    stopFollowers(flight);
    InventoryItem* item = flight.item;
    if (!item) return;
    // The item is fully present again, its in-flight count drops without going below 0, and its
    // caption timer starts with captionTime as its length.
    item->presence = item->presenceTarget = 1;
    item->inFlight = std::max(0, item->inFlight - 1);
    item->tooltipTimer = 1;
    item->tooltipDuration = f.settings.captionTime;
}

// Where the object is now: the end while landing, else its drawn pose.
void objectPoint(const FoundObjectFlights& f, const FoundObjectFlight& flight, float& x, float& y) {
    // Landing and finished flights have no drawn pose, so the end rectangle gives the point.
    if (flight.phase == FlightLanding || flight.phase == FlightFinished) {
        x = flight.end.x;
        y = flight.end.y;
        return;
    }
    const FlightPose pose = flightPose(f, flight);
    x = pose.x;
    y = pose.y;
}

void advanceFollowers(FoundObjectFlights& f, FoundObjectFlight& flight) {
    float x = 0, y = 0;
    objectPoint(f, flight, x, y);
    // Followers keep being advanced after emitting stops; removeDoneFlights relies on this to see
    // their particles run out.
    for (ParticleEmitter* em : flight.followers) {
        if (!em) continue;
        em->x = x;
        em->y = y;
        advanceEmitter(*f.registry, *em, flight.followersEmitting ? 2 : 0);
    }
}

void startLandingElements(FoundObjectFlights& f, FoundObjectFlight& flight) {
    // Runs once, on the first landing tick: each landing element is placed at the end point, made
    // active and shown.
    for (Element* e : flight.landing) {
        if (!e || !f.registry) continue;
        placeElement(*e, flight.end.x, flight.end.y);
        e->flags |= kElementActive;
        showElement(*f.registry, *e, true);
    }
}

void advanceFlight(FoundObjectFlights& f, FoundObjectFlight& flight) {
    // Only for flights into a bar. The first time the slot has a size, the end jumps to it; after
    // that the end chases the slot by kEndFollowStep pixels a tick, so a bar that scrolls 10
    // pixels is caught up in 5 ticks.
    if (flight.item && !flight.item->holder) {
        const FlightRect slot = slotRect(*f.inventory, *flight.item);
        if (!flight.endKnown && slot.width > 0 && slot.height > 0) {
            flight.end = slot;
            flight.endKnown = true;
        }
        moveTowards(flight.end.x, slot.x, kEndFollowStep);
        moveTowards(flight.end.y, slot.y, kEndFollowStep);
        moveTowards(flight.end.width, slot.width, kEndFollowStep);
        moveTowards(flight.end.height, slot.height, kEndFollowStep);
    }
    switch (flight.phase) {
        case FlightPrePicking:
            // Pre-picking counts up to prePickingTime, then flying starts with ticks reset to 0.
            if (++flight.ticks >= f.settings.prePickingTime) {
                flight.phase = FlightFlying;
                flight.ticks = 0;
            }
            break;
        case FlightFlying:
            ++flight.ticks;
            // With pickingTime 150 the followers stop emitting from tick 145 onward.
            if (flight.ticks >= f.settings.pickingTime - kFollowerStopLead) stopFollowers(flight);
            if (flight.ticks < f.settings.pickingTime) break;
            land(f, flight);
            // Flights to a target element or to a holder end here, without the landing phase or
            // its effects.
            if (!flight.item || flight.item->holder) {
                finishFlight(f, flight);
                break;
            }
            flight.phase = FlightLanding;
            flight.ticks = 0;
            // backTime starts 25 ticks behind, so pickup_back shows from the 25th landing tick
            // while pickup_front shows at once.
            flight.backTime = -kPickupBackDelay;
            showEffect(f, f.pickupFront, true, flight.end.x, flight.end.y);
            break;
        case FlightLanding:
            ++flight.ticks;
            ++flight.backTime;
            if (flight.ticks == 1) startLandingElements(f, flight);
            // The front effect follows the end every tick, since the end may still be moving
            // towards the slot.
            if (f.pickupFront) placeElement(*f.pickupFront, flight.end.x, flight.end.y);
            if (flight.backTime >= 0) showEffect(f, f.pickupBack, true, flight.end.x, flight.end.y);
            // Landing ends on tick 79 through finishFlight, which may hide the shared effects.
            if (flight.ticks >= kLandingTicks) finishFlight(f, flight);
            break;
        default: break;
    }
}

bool followersDone(const FoundObjectFlight& flight) {
    // Empty follower slots count as done.
    for (const ParticleEmitter* em : flight.followers)
        if (em && !em->particles.empty()) return false;
    return true;
}

void releaseFollowers(FoundObjectFlights& f, FoundObjectFlight& flight) {
    for (ParticleEmitter*& em : flight.followers)
        if (em && f.registry) releaseEmitter(*f.registry, em);
}

void removeDoneFlights(FoundObjectFlights& f) {
    // Walks backwards so that erasing entry i does not shift entries still to visit. A finished
    // flight stays in the list until its followers have no particles left.
    for (size_t i = f.list.size(); i-- > 0;) {
        FoundObjectFlight& flight = f.list[i];
        if (!flight.finished || !followersDone(flight)) continue;
        releaseFollowers(f, flight);
        f.list.erase(f.list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Width and height together keep the start's aspect; a start without size
// has none to keep, so each runs on its own.
void flightSize(const FoundObjectFlight& flight, float l, float& w, float& h) {
    // Example: start 40×20, end 80×80 and l = 0.5 give w = 60 and h = 20 × 60 / 40 = 30. The
    // height follows the width and need not reach the end height.
    const FlightRect& s = flight.start;
    const FlightRect& e = flight.end;
    if (s.width <= 0 || s.height <= 0) {
        w = s.width + (e.width - s.width) * l;
        h = s.height + (e.height - s.height) * l;
    } else if (s.width > s.height) {
        w = s.width + (e.width - s.width) * l;
        h = s.height * w / s.width;
    } else {
        h = s.height + (e.height - s.height) * l;
        w = s.width * h / s.height;
    }
}

void drawThroughRenderer(Renderer& r, const MImageAsset& image, const FlightPose& p) {
    // An image on an atlas page is drawn from the page texture using its region. Nothing is drawn
    // without a texture or with an empty page.
    const MImageAsset& page = image.atlasPage ? *image.atlasPage : image;
    if (!page.image.texture || page.image.width <= 0 || page.image.height <= 0) return;
    const float pw = static_cast<float>(page.image.width), ph = static_cast<float>(page.image.height);
    const float left = image.atlasPage ? static_cast<float>(image.regionX) : 0.0f;
    const float top = image.atlasPage ? static_cast<float>(image.regionY) : 0.0f;
    const float right = left + static_cast<float>(image.width());
    const float bottom = top + static_cast<float>(image.height());
    // Corners around the pivot, turned by the angle.
    const float x0 = -p.pivotX * p.width, y0 = -p.pivotY * p.height;
    const float x1 = x0 + p.width, y1 = y0 + p.height;
    const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const uint16_t a = angleIndex(p.angle);
    const float c = tableCos(a), sn = tableSin(a);
    float positions[8];
    for (int i = 0; i < 4; ++i) {
        positions[2 * i] = p.x + corners[2 * i] * c - corners[2 * i + 1] * sn;
        positions[2 * i + 1] = p.y + corners[2 * i] * sn + corners[2 * i + 1] * c;
    }
    // Texture coordinates are the region divided by the page size, in the corners' order:
    // top-left, top-right, bottom-right, bottom-left. A 32-wide region at x 64 on a 256-wide page
    // spans u 0.25 to 0.375.
    const float uv[8] = {left / pw, top / ph, right / pw, top / ph, right / pw, bottom / ph, left / pw, bottom / ph};
    const CameraTransform* saved = r.camera;
    r.camera = nullptr;  // flights are in screen coordinates
    rendererDrawQuad(r, page.image.texture, positions, uv, SDL_Color{255, 255, 255, colourByte(p.alpha)}, image.blend);
    r.camera = saved;
}

// Arguments past the given count read as null.
Element* argElement(const Value* args, int given, int i) { return i < given ? elementOf(args[i]) : nullptr; }

// Arguments in order: element, target, arc (100), bump (1), fade fraction (0.5), mode, two
// follower elements, version name and two landing elements. Missing numbers take the values in
// brackets.
uint32_t cmdStartPickingAnim(FoundObjectFlights& f, ScriptRuntime&, Value* args, int given) {
    FlightRequest q;
    q.element = argElement(args, given, 0);
    q.target = argElement(args, given, 1);
    q.arc = static_cast<float>(argNumber(args, given, 2, 100));
    q.bump = static_cast<float>(argNumber(args, given, 3, 1));
    q.fadeFraction = static_cast<float>(argNumber(args, given, 4, 0.5));
    const double mode = argNumber(args, given, 5, FlightFlying);
    // A non-finite mode becomes 0, and startFlight finishes such a flight at once.
    q.mode = std::isfinite(mode) ? roundToInt(std::clamp(mode, -1e6, 1e6)) : 0;
    q.followers[0] = argElement(args, given, 6);
    q.followers[1] = argElement(args, given, 7);
    q.version = argText(args, given, 8);
    q.landing[0] = argElement(args, given, 9);
    q.landing[1] = argElement(args, given, 10);
    startFlight(f, q);
    return 0;
}

uint32_t cmdRenderPickingAnimations(FoundObjectFlights& f, ScriptRuntime&, Value*, int) {
    drawFlights(f);
    return 0;
}

uint32_t cmdGetScaleFactor(FoundObjectFlights& f, ScriptRuntime&, Value* args, int given) {
    // The tick comes from argument 1 and is 0 when absent. The scale is written into args[0].
    args[0] = Value::makeNumber(prePickingScale(f.settings, argNumber(args, given, 1, 0)));
    return 1;
}

}  // namespace

FlightSettings readFlightSettings(const MConfigurationAsset* c) {
    FlightSettings s;
    s.prePickingTime = ticksOfKey(c, "hud_pre_picking_anim_time", 1);
    s.pickingTime = ticksOfKey(c, "hud_picking_anim_time", 1.5);
    s.preFadeTime = ticksOfKey(c, "hud_pre_picking_fade_time", 0.5);
    for (int i = 0; i < 6; ++i) {
        const std::string factorKey = "hud_pre_picking_factor_" + std::to_string(i);
        // Each factor falls back to the one before it, so unset keys repeat the last factor that
        // was set; factor_0 falls back to 1.
        const double fallback = i == 0 ? 1.0 : s.factors[i - 1];
        const double v = c ? c->getFloat(std::string_view(factorKey), fallback) : fallback;
        s.factors[i] = std::isfinite(v) ? static_cast<float>(v) : static_cast<float>(fallback);
        // times[i] reads the key numbered i + 1, and negative times become 0.
        s.times[i] = std::max(0, ticksOfKey(c, ("hud_pre_picking_time_" + std::to_string(i + 1)).c_str(), 0.5));
    }
    s.captionTime = ticksOfKey(c, "picked_item_tooltip_time", 2);
    s.forceTimeout = ticksOfKey(c, "force_inventory_by_picking_animation_timeout", 2);
    return s;
}

double prePickingScale(const FlightSettings& s, double t) {
    // NaN is read as tick 0. A t below 0 gives factor_0, and a t past the last key gives 1.
    if (std::isnan(t)) t = 0;
    // Seven keys: factor_0 at 0, factor_1..5 at the running sums, 1 at the end.
    double keyTime[7], keyValue[7];
    keyTime[0] = 0;
    keyValue[0] = s.factors[0];
    for (int k = 1; k < 7; ++k) {
        keyTime[k] = keyTime[k - 1] + s.times[k - 1];
        keyValue[k] = k < 6 ? s.factors[k] : 1.0;
    }
    if (t < 0) return keyValue[0];
    // Each span eases with half a cosine. With factor_0 1.5, the other factors 1 and all times 50,
    // the keys sit at 0, 50, … 300, and t = 25 gives u = 0.5, ease 0.5 and 1.5 + (1 − 1.5) × 0.5 =
    // 1.25.
    for (int k = 1; k < 7; ++k) {
        if (t > keyTime[k]) continue;
        const double span = keyTime[k] - keyTime[k - 1];
        // A zero time between two keys jumps straight to the later key's value.
        if (span <= 0) return keyValue[k];
        const double u = (t - keyTime[k - 1]) / span;
        const double ease = (1 - std::cos(std::numbers::pi * u)) / 2;
        return keyValue[k - 1] + (keyValue[k] - keyValue[k - 1]) * ease;
    }
    return 1.0;
}

bool startFlight(FoundObjectFlights& f, const FlightRequest& q) {
    // Nothing flies, and the element stays shown, when there is no element or registry, or when
    // the element has neither an item nor a target.
    if (!q.element || !f.registry) return false;
    Element& e = *q.element;
    FoundObjectFlight flight;
    flight.arc = q.arc;
    flight.bump = q.bump;
    flight.fadeFraction = q.fadeFraction;
    const Value* itemProperty = e.property(nm::item);
    InventoryItem* item = itemProperty && f.inventory ? itemOf(*itemProperty) : nullptr;
    if (item) {
        // A used-up item does not fly, and its element stays shown.
        if (item->usedUp()) return false;
        showElement(*f.registry, e, false);
        // The in-flight count raised here is taken back by land.
        ++item->inFlight;
        changeItem(*f.inventory, *item, 1, 0, -1);
        if (!item->holder) item->bringIntoView = true;
        flight.item = item;
        // The image is the named version's image at the item's current count.
        flight.image = versionImage(versionNamed(*item, q.version), item->count, ImageNormal);
        flight.start = screenRect(*f.registry, e);
        flight.end = item->holder ? screenRect(*f.registry, *item->holder) : slotRect(*f.inventory, *item);
        // An item with no laid-out slot yet leaves endKnown false, and advanceFlight takes the end
        // from the slot once it has a size.
        flight.endKnown = item->holder || (item->width > 0 && item->height > 0);
    } else if (q.target) {
        showElement(*f.registry, e, false);
        const Value* picking = e.property(nm::Picking_image);
        // A Picking_image property that names an element supplies the picture; otherwise the
        // element's own image is used.
        const Element* imageElement = picking && elementOf(*picking) ? elementOf(*picking) : &e;
        flight.image = elementImage(*imageElement);
        flight.start = screenRect(*f.registry, e);
        flight.end = screenRect(*f.registry, *q.target);
    } else {
        return false;
    }
    // Modes other than pre-picking and flying are stored as flying and are finished just after
    // being listed.
    flight.phase = q.mode == FlightPrePicking || q.mode == FlightFlying ? q.mode : FlightFlying;
    for (int i = 0; i < 2; ++i) {
        flight.landing[i] = q.landing[i];
        if (!q.followers[i]) continue;
        // Followers are created at the start point and started. A failed creation leaves that
        // follower slot empty.
        ParticleEmitter* em = createEmitter(*f.registry, *q.followers[i], true);
        if (!em) continue;
        em->x = flight.start.x;
        em->y = flight.start.y;
        startEmitter(*f.registry, *em);
        flight.followers[i] = em;
    }
    f.list.push_back(flight);
    // Any other mode finishes at once.
    if (q.mode != FlightPrePicking && q.mode != FlightFlying) finishFlight(f, f.list.back());
    return true;
}

bool flightsMayRun(const GameFlow& flow) {
    // Flights stop without a play scene, or when the play scene's no-HUD level is 0.5 or more.
    if (!flow.playScene || noHudLevel(flow) >= 0.5) return false;
    // Layer 0 is skipped. Any upper layer that is fully open, idle and showing a non-passive scene
    // holds the flights.
    for (int i = 1; i < kLayerSlots; ++i) {
        const OverlaySlot& slot = flow.layerSlots[i];
        if (slot.current && slot.state == OverlayIdle && slot.progress >= 1 &&
            !(sceneNumber(slot.current->isPassiveScene, 0) > 0.5))
            return false;
    }
    return true;
}

void advanceFlights(FoundObjectFlights& f, bool running) {
    if (!f.registry) return;
    // Phases only move while running, but followers and removal go on at every call, so particles
    // keep fading and finished flights are still removed.
    if (running)
        for (size_t i = f.list.size(); i-- > 0;) advanceFlight(f, f.list[i]);
    for (size_t i = f.list.size(); i-- > 0;) advanceFollowers(f, f.list[i]);
    removeDoneFlights(f);
}

FlightPose flightPose(const FoundObjectFlights& f, const FoundObjectFlight& flight) {
    FlightPose p;
    const FlightSettings& s = f.settings;
    if (flight.phase == FlightPrePicking) {
        p.drawn = true;
        // Pre-picking fades in over preFadeTime, staying opaque when that is under 1 tick, and
        // scales by the curve until prePickingTime.
        p.alpha = s.preFadeTime < 1 ? 1.0f : clamp01(static_cast<float>(flight.ticks) / s.preFadeTime);
        const float m = flight.ticks < s.prePickingTime ? static_cast<float>(prePickingScale(s, flight.ticks)) : 1.0f;
        p.x = flight.start.x;
        p.y = flight.start.y;
        p.width = flight.start.width * m;
        p.height = flight.start.height * m;
        p.pivotX = flight.start.pivotX;
        p.pivotY = flight.start.pivotY;
        p.angle = flight.start.angle;
        return p;
    }
    // Landing and finished flights are not drawn; the landing effects show instead.
    if (flight.phase != FlightFlying) return p;
    p.drawn = true;
    const float l = s.pickingTime > 0 ? clamp01(static_cast<float>(flight.ticks) / s.pickingTime) : 1.0f;
    // rise = l − l² peaks at 0.25 when l = 0.5. With arc 100 the object is 25 pixels above the
    // straight line halfway, and with bump 1 it is 1.25 times its size.
    const float rise = l - l * l;
    const FlightRect& a = flight.start;
    const FlightRect& b = flight.end;
    p.x = a.x + (b.x - a.x) * l;
    p.y = a.y + (b.y - a.y) * l - flight.arc * rise;
    const float bump = 1 + flight.bump * rise;
    flightSize(flight, l, p.width, p.height);
    p.width *= bump;
    p.height *= bump;
    p.angle = a.angle + (b.angle - a.angle) * l;
    p.pivotX = a.pivotX + (b.pivotX - a.pivotX) * l;
    p.pivotY = a.pivotY + (b.pivotY - a.pivotY) * l;
    // Item flights stay opaque; others fade at the end. With fadeFraction 0.5, alpha is 1 up to l
    // = 0.5 and 0.5 at l = 0.75. The 0.001 floor keeps a zero or negative fraction from dividing
    // by zero.
    p.alpha = flight.item ? 1.0f : clamp01((1 - l) / std::max(flight.fadeFraction, 0.001f));
    return p;
}

void drawFlights(FoundObjectFlights& f) {
    Renderer* renderer = f.registry && f.registry->drawer ? f.registry->drawer->renderer : nullptr;
    // Flights are drawn newest first. A set draw hook replaces the renderer for both the flight
    // and its followers.
    for (size_t i = f.list.size(); i-- > 0;) {
        const FoundObjectFlight& flight = f.list[i];
        const FlightPose pose = flightPose(f, flight);
        if (f.draw) {
            f.draw(flight, pose);
            continue;
        }
        if (!renderer) continue;
        for (const ParticleEmitter* em : flight.followers) {
            if (!em) continue;
            const CameraTransform* saved = renderer->camera;
            // Followers are drawn under the object in screen coordinates, and the camera is
            // restored after each one.
            renderer->camera = nullptr;
            drawEmitter(*renderer, *em, 1);
            renderer->camera = saved;
        }
        if (pose.drawn && flight.image) drawThroughRenderer(*renderer, *flight.image, pose);
    }
}

void finishFlight(FoundObjectFlights& f, FoundObjectFlight& flight) {
    if (flight.finished) return;
    land(f, flight);
    // Read before the phase is overwritten, because only a flight that was landing can be holding
    // the effects.
    const bool hadEffects = flight.phase == FlightLanding;
    flight.phase = FlightFinished;
    flight.finished = true;
    if (hadEffects && !effectsInUse(f, &flight)) {
        showEffect(f, f.pickupBack, false, 0, 0);
        showEffect(f, f.pickupFront, false, 0, 0);
    }
    if (flight.item && !flight.item->holder && f.inventory) f.inventory->pickingForceTimer = f.settings.forceTimeout;
}

void finishItemFlights(FoundObjectFlights& f, InventoryItem& item) {
    // Finished flights stay listed until removeDoneFlights finds their particles gone.
    for (FoundObjectFlight& flight : f.list)
        if (flight.item == &item) finishFlight(f, flight);
}

void finishAllFlights(FoundObjectFlights& f) {
    for (FoundObjectFlight& flight : f.list) {
        finishFlight(f, flight);
        // land has just restarted the caption, so it is cleared again here.
        if (flight.item) flight.item->tooltipTimer = 0;
    }
    // Unlike removeDoneFlights, this frees followers at once, without waiting for their particles.
    for (FoundObjectFlight& flight : f.list) releaseFollowers(f, flight);
    f.list.clear();
}

void findFlightEffects(FoundObjectFlights& f) {
    Scene* hud = f.registry ? f.registry->hud : nullptr;
    // Both stay null without a hud scene or without elements of those names.
    f.pickupBack = hud ? findSceneElement(*hud, "pickup_back") : nullptr;
    f.pickupFront = hud ? findSceneElement(*hud, "pickup_front") : nullptr;
}

void installFlights(FoundObjectFlights& f, SceneRegistry& registry, ScriptRuntime& rt, Inventory& inventory) {
    f.registry = &registry;
    f.rt = &rt;
    f.inventory = &inventory;
    replaceCommand(rt, "start_picking_anim", bindState<cmdStartPickingAnim>(f));
    replaceCommand(rt, "render_picking_animations", bindState<cmdRenderPickingAnimations>(f));
    replaceCommand(rt, "get_scale_factor", bindState<cmdGetScaleFactor>(f));
}

}  // namespace mengine
