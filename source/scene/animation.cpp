#include "scene/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "core/assets/sprite_frame.h"
#include "scene/element_properties.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// Marks, during a time-event scan, the clocks that were restarted before
// it, so that a restart made by a handler waits for the next scan.
constexpr float kRestartSeenTime = -999998.0f;
// An idle clock this far is wrapped back by whole periods: a float clock
// stops growing by small steps long before a day of play.
constexpr float kIdleWrapTicks = 4194304.0f;  // 2^22, about 11.6 hours
// Scripts and files may give any number; clocks stay within this.
constexpr double kMaxClockTicks = 1e9;
// Most runs of one time event in one scan (a very fast clock passes many
// loop periods at once).
constexpr int64_t kMaxFiringsPerScan = 100;

bool restarted(float previous) { return previous == kRestartedTime || previous == kRestartSeenTime; }

float saneTicks(float ticks) {
    if (!std::isfinite(ticks)) return ticks > 0 ? static_cast<float>(kMaxClockTicks)
                                                 : ticks < 0 ? static_cast<float>(-kMaxClockTicks) : 0.0f;
    return static_cast<float>(std::clamp<double>(ticks, -kMaxClockTicks, kMaxClockTicks));
}

float saneSpeed(float speed) { return speed > 0 ? std::min(speed, static_cast<float>(kMaxClockTicks)) : 0.0f; }

int imageFrames(const Element& e) {
    const MImageAsset* image = elementImage(e);
    if (!image) return 0;
    SpriteAnimation a = spriteAnimationOf(*image);
    return std::max(1, a.columns * a.rows);
}

int64_t loopTicks(const Element& e) {
    // Bounded so that the period arithmetic of time events cannot overflow.
    const int64_t limit = static_cast<int64_t>(kMaxClockTicks) * 4;
    return e.definition ? std::clamp<int64_t>(roundToInt64(e.definition->loopTime * 100.0), 0, limit) : 0;
}

// The period an idle clock may be wrapped by without changing what it shows.
double wrapPeriod(const Element& e) {
    if (int64_t p = loopTicks(e); p > 0) return static_cast<double>(p);
    if (const MImageAsset* image = elementImage(e))
        if (int64_t p = spritePeriod(spriteAnimationOf(*image)); p > 0) return static_cast<double>(p);
    double longest = 0;
    if (e.definition && e.definition->tracks)
        for (const Track& t : e.definition->tracks->tracks)
            if (!t.keys.empty()) longest = std::max<double>(longest, t.keys.back().time);
    return longest > 0 ? longest : 1.0;
}

void leaveAnimationList(Scene& scene, size_t i) {
    Element* e = scene.animationList[i];
    if (e) e->flags &= ~kElementAnimating;
    scene.animationList.erase(scene.animationList.begin() + static_cast<std::ptrdiff_t>(i));
}

bool angleShortestWay(const SceneRegistry& registry) {
    return std::strcmp(sceneDescriptionExtension(registry.config), "scene") == 0;
}

void applyTracks(const SceneRegistry& registry, Element& e, bool shortestWay) {
    const TrackSet& set = *e.definition->tracks;
    for (int i = 0; i < kElementValueCount; ++i) {
        if (!set.has(i)) continue;
        if ((i == ValueX || i == ValueY) && (e.flags & kElementMoved)) continue;
        if (i == ValueZ && (e.flags & kElementZSet)) continue;
        if (i == ValueAngle && (e.flags & kElementRotated)) continue;
        float v = evaluateTrack(set.tracks[i], i, e.time, shortestWay);
        // Top-level positions are written from the screen centre.
        if (!e.parent && i == ValueX) v += registry.screenWidth / 2;
        if (!e.parent && i == ValueY) v += registry.screenHeight / 2;
        e.values[i] = v;
        e.dirty = true;
    }
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// How often an event at g fires while the clock goes from previous to time,
// with the loop period p (0 without a loop): every integer j in
// [ceil(lo), hi) with j = sign·g', g' = g below 0, else g + p·trunc(j/p).
int64_t timeEventFirings(float previous, float time, int32_t g, int64_t p) {
    if (std::isnan(previous) || std::isnan(time)) return 0;
    double a = previous, b = time, lo, hi;
    int sign = 1;
    if (a > b) {
        lo = -a;
        hi = -b;
        sign = -1;
    } else {
        lo = a;
        hi = b;
    }
    if (restarted(previous)) {
        lo = hi;
        if (hi == std::floor(hi)) hi += 0.001;
    }
    lo = std::clamp(lo, -kMaxClockTicks * 4, kMaxClockTicks * 4);
    hi = std::clamp(hi, -kMaxClockTicks * 4, kMaxClockTicks * 4);
    const int64_t first = static_cast<int64_t>(std::ceil(lo));
    const int64_t last = static_cast<int64_t>(std::ceil(hi)) - 1;  // the largest integer below hi
    if (last < first) return 0;
    auto inRange = [&](int64_t j) { return j >= first && j <= last; };
    // Without a loop the event has one time; the period only repeats it.
    if (g < 0 || p <= 0) return inRange(static_cast<int64_t>(sign) * g) ? 1 : 0;
    if (sign == 1) {
        // j = g + p·trunc(j/p) holds exactly when j % p == g.
        if (g >= p) return 0;
        if (g == 0) return std::max<int64_t>(0, floorDiv(last, p) - ceilDiv(first, p) + 1);
        int64_t kmin = std::max<int64_t>(0, ceilDiv(first - g, p));
        int64_t kmax = floorDiv(last - g, p);
        return std::max<int64_t>(0, kmax - kmin + 1);
    }
    // Backwards: j = −(g + p·trunc(j/p)) has at most one solution besides
    // j = 0; it lies near −g − p·q with 2p·q close to −g.
    auto holds = [&](int64_t j) { return j == -(g + p * (j / p)); };
    int64_t count = 0;
    int64_t found[6];
    int nFound = 0;
    auto consider = [&](int64_t j) {
        for (int k = 0; k < nFound; ++k)
            if (found[k] == j) return;
        found[nFound++] = j;
        if (inRange(j) && holds(j)) ++count;
    };
    consider(0);
    const int64_t q0 = floorDiv(-static_cast<int64_t>(g), 2 * p);
    for (int64_t q = q0 - 1; q <= q0 + 2; ++q) consider(-static_cast<int64_t>(g) - p * q);
    return count;
}

void runTimeEvent(ScriptRuntime& rt, ScriptObject* so, const FrameBlock* block) {
    runScriptBlock(rt, ScriptCallContext{.scriptObject = so}, block);
}

}  // namespace

AnimationLayer& animationLayer(SceneRegistry& registry) {
    if (!registry.animationLayer) registry.animationLayer = std::make_shared<AnimationLayer>();
    return *registry.animationLayer;
}

bool elementLoops(const Element& e) {
    if (e.definition && e.definition->loopTime > 0) return true;
    return imageFrames(e) > 1;
}

void startAnimation(SceneRegistry& registry, Element& e, float from, float to, float speed, bool noWait,
                    const void* tag, bool force) {
    from = saneTicks(from);
    to = saneTicks(to);
    speed = saneSpeed(speed);
    // A clock that does not move would keep the game waiting for good.
    if (speed <= 0) noWait = true;
    e.previousTime = kRestartedTime;
    e.time = from;
    const float f = from <= 0 ? from : 0;
    const float t = to <= 0 ? to : 0;
    if (f != t || (from >= 0 && elementLoops(e)) || force) {
        AnimationLayer& layer = animationLayer(registry);
        if (!e.animation) e.animation = layer.animations.take();
        *e.animation = AnimationState{f, t, speed, tag};
        if (noWait) e.flags |= kElementNoWait;
        else e.flags &= ~kElementNoWait;
        if (!noWait && from <= 0 && f != t)
            layer.waitList.add(e.scene, "ANIMATE", e.scene ? e.scene->name : nullptr, e.name, tag);
    } else {
        releaseAnimation(registry, e);
    }
    if (e.scene && !(e.flags & kElementAnimating)) {
        e.scene->animationList.push_back(&e);
        e.flags |= kElementAnimating;
    }
    e.dirty = true;
}

void releaseAnimation(SceneRegistry& registry, Element& e) {
    if (!e.animation) return;
    animationLayer(registry).animations.give(e.animation);
    e.animation = nullptr;
}

float animationSpeed(const Element& e) { return e.animation ? e.animation->speed : 1.0f; }

void setAnimationSpeed(SceneRegistry& registry, Element& e, float speed) {
    if (!e.animation) {
        startAnimation(registry, e, e.time, e.time, speed, true, nullptr, false);
        return;
    }
    e.animation->speed = saneSpeed(speed);
    if (e.animation->speed <= 0) e.flags |= kElementNoWait;
}

void animationStep(SceneRegistry& registry, Scene& scene, bool advancing) {
    AnimationLayer& layer = animationLayer(registry);
    const bool shortestWay = angleShortestWay(registry);
    std::vector<Element*>& list = scene.animationList;
    for (size_t i = list.size(); i-- > 0;) {
        Element* e = list[i];
        if (!e || !e->animation) {
            leaveAnimationList(scene, i);
            continue;
        }
        AnimationState& s = *e->animation;
        if (advancing) {
            // The previous time belongs to the time-event scans, which
            // advance it over the stretches they have fired.
            bool ended = false;
            if (s.to < s.from) {
                e->time -= s.speed;
                if (e->time <= s.to) {
                    e->time = s.to;
                    ended = true;
                }
            } else {
                e->time += s.speed;
                if (e->time >= s.to) {
                    if (s.to < -0.001f) {
                        e->time = s.to;
                        ended = true;
                    } else if ((!e->definition || e->definition->loopTime == 0) && imageFrames(*e) == 1) {
                        e->time = 0;
                        ended = true;
                    } else if (e->time >= kIdleWrapTicks) {
                        const double period = wrapPeriod(*e);
                        const float shift = static_cast<float>(period * std::floor(e->time / period));
                        e->time -= shift;
                        e->previousTime -= shift;
                    }
                }
            }
            // The game waits while the clock is below 0 after the step: a
            // backward play is over in the tick it arrives at 0.
            if (!(e->flags & kElementNoWait) && e->time < 0)
                layer.waitList.add(&scene, "ANIMATING", scene.name, e->name, s.tag);
            // Frame animation follows the clock too.
            e->dirty = true;
            if (ended) {
                releaseAnimation(registry, *e);
                leaveAnimationList(scene, i);
            }
        }
        if (e->definition && e->definition->tracks) applyTracks(registry, *e, shortestWay);
    }
}

float evaluateTrack(const Track& track, int valueIndex, float clock, bool angleShortestWay) {
    const std::vector<TrackKey>& k = track.keys;
    const size_t n = k.size();
    if (n == 0) return valueIndex >= 0 && valueIndex < kElementValueCount ? kElementValueDefaults[valueIndex] : 0;
    if (n == 1) return k[0].value;
    // A clock read from a damaged save may be anything.
    double e = std::isfinite(clock) ? clock : 0.0;
    if (e < k[0].time) return k[0].value;
    const double lastTime = k[n - 1].time;
    if (e > lastTime) {
        if (lastTime <= 0) return k[n - 1].value;
        // The idle loop repeats with the last key's time.
        e -= std::trunc(e / lastTime) * lastTime;
    }
    size_t lo = 0, hi = n - 1;
    while (lo + 1 < hi) {
        size_t mid = (lo + hi) / 2;
        if (e < k[mid].time) hi = mid;
        else lo = mid;
    }
    if (lo == 0 && e < k[0].time) return k[0].value;
    const double tl = k[lo].time, th = k[hi].time;
    double a = k[lo].value, b = k[hi].value;
    // A full alpha step within 10 ticks is a cut, not a fade.
    if (valueIndex == ValueAlpha && std::fabs(th - tl) <= 10 && std::fabs(b - a) >= 1) return static_cast<float>(e < th ? a : b);
    // Keys at one time: the later one wins.
    if (th == tl) return static_cast<float>(b);
    if (valueIndex == ValueAngle && angleShortestWay) {
        const double f = std::fabs(b - a) - 180;
        if (f > 0) {
            const double turn = (std::floor(f / 360) + 1) * 360;
            if (a < b) a += turn;
            else b += turn;
        }
    }
    return static_cast<float>(a + (b - a) * (e - tl) / (th - tl));
}

void fireTimeEvents(SceneRegistry& registry, Scene& scene) {
    ScriptObject* so = scene.script;
    if (!so || so->timeEvents.empty()) return;
    ScriptRuntime* rt = registry.runtime;
    std::vector<TimeEvent>& events = so->timeEvents;
    for (const TimeEvent& event : events)
        if (Element* e = elementOf(event.element); e && e->previousTime == kRestartedTime)
            e->previousTime = kRestartSeenTime;
    // Handlers only run code; the list itself stays as declared.
    for (size_t i = 0; i < events.size(); ++i) {
        if (rt && scriptsStopped(*rt)) break;
        Element* e = elementOf(events[i].element);
        if (!e || e->scene != &scene) continue;
        // A restarted clock that is about to run fires its start time with
        // its first stretch, which holds it; firing it now as well would
        // run the handler twice.
        if (restarted(e->previousTime) && e->animation && e->animation->speed > 0) continue;
        const int64_t period = loopTicks(*e);
        int64_t firings = std::min(timeEventFirings(e->previousTime, e->time, events[i].time, period),
                                   kMaxFiringsPerScan);
        for (; firings > 0 && rt && !scriptsStopped(*rt); --firings)
            runTimeEvent(*rt, so, events[i].block);
    }
    // An element may have several events: each pass must be idempotent.
    for (const TimeEvent& event : events) {
        Element* e = elementOf(event.element);
        if (!e || restarted(e->previousTime)) continue;
        // A running clock's passed stretch is spent; a clock moved directly
        // starts over at its new time.
        if (e->flags & kElementAnimating) e->previousTime = e->time;
        else if (e->previousTime != e->time) e->previousTime = kRestartedTime;
    }
    for (const TimeEvent& event : events) {
        Element* e = elementOf(event.element);
        if (!e || e->previousTime != kRestartSeenTime) continue;
        e->previousTime = e->time;
    }
}

void restartIdleLoops(Scene& scene) {
    for (Element* e : scene.updateList) {
        if (!e || e->time <= 0) continue;
        e->time = 0;
        e->previousTime = kRestartedTime;
        e->dirty = true;
    }
}

}  // namespace mengine
