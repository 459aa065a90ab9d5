/*
 * Samples keyframed timelines and runs a single-track animation state. Applying a timeline finds
 * the key at the time and eases the share towards the next key through that key's curve. It then
 * moves a bone, slot colour, attachment or draw order towards the result by alpha. The state holds
 * the current entry, a previous one that fades out during a mix, and a first-in-first-out queue.
 * updateAnimationState advances times and starts queued entries; applyAnimationState rebuilds the
 * whole pose from the set-up pose on each call.
 */
#include "core/skeleton/skeleton_animation.h"

#include <algorithm>
#include <cmath>

namespace mengine {

float curveValue(const Curve& curve, float x) {
    // Linear returns x. Stepped returns 0, holding the earlier key until the next. A Bezier is
    // solved for the parameter where its x equals x, then evaluated for y.
    x = std::clamp(x, 0.0f, 1.0f);
    if (curve.kind == CurveLinear) return x;
    if (curve.kind == CurveStepped) return 0;
    // The curve's parameter where its x is reached, by halving: x grows
    // with the parameter since both control x values lie in 0..1.
    auto bezier = [](float p1, float p2, float t) {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    float low = 0, high = 1;
    // 24 halvings narrow the parameter to about 1/2^24, near float precision.
    for (int i = 0; i < 24; ++i) {
        const float mid = (low + high) / 2;
        (bezier(curve.cx1, curve.cx2, mid) < x ? low : high) = mid;
    }
    return bezier(curve.cy1, curve.cy2, (low + high) / 2);
}

namespace {

// Times summed from steps of 0.01 s fall a hair short of whole values; a
// moment counts as reached within this much.
constexpr double kTimeSlack = 1e-6;

// Brings an angle difference into -180..180 so rotation turns the short way: 350 becomes -10.
float wrapDegrees(float angle) {
    angle = std::fmod(angle, 360.0f);
    if (angle > 180) angle -= 360;
    if (angle < -180) angle += 360;
    return angle;
}

// The key at or before time, and the share of the way to the next key
// through the key's curve; false before the first key.
bool keyAt(const Timeline& t, float time, size_t& key, float& share) {
    // Requires at least one key, since front() is read.
    if (time < t.times.front()) return false;
    // upper_bound gives the first key after time, so the one before it is the last key at or
    // before time. Past the last key, share stays 0 and holds its value. Example: times 0,1,2 at
    // time 1.5 give key 1 and share curve(0.5).
    key = static_cast<size_t>(std::upper_bound(t.times.begin(), t.times.end(), time) - t.times.begin()) - 1;
    share = 0;
    if (key + 1 < t.times.size()) {
        const float span = t.times[key + 1] - t.times[key];
        // Two keys at the same time give share 1 instead of a division by zero.
        share = curveValue(t.curves[key], span > 0 ? (time - t.times[key]) / span : 1.0f);
    }
    return true;
}

float keyedValue(const Timeline& t, size_t key, float share, int channel) {
    // Values are stored flat, valuesPerKey of them per key, so a channel is at key * valuesPerKey
    // + channel.
    const float from = t.values[key * t.valuesPerKey + channel];
    if (key + 1 >= t.times.size()) return from;
    return from + (t.values[(key + 1) * t.valuesPerKey + channel] - from) * share;
}

void applyTimeline(Skeleton& skeleton, const Timeline& t, float time, float alpha) {
    size_t key;
    float share;
    if (!keyAt(t, time, key, share)) return;
    // Bone kinds come first. Rotate and translate add the key to the set-up value, while scale
    // multiplies it.
    if (t.kind <= TimelineScale) {
        Bone& bone = skeleton.bones[t.target];
        const BoneData& setup = skeleton.data->bones[t.target];
        if (t.kind == TimelineRotate) {
            const float target = setup.rotation + keyedValue(t, key, share, 0);
            bone.rotation += wrapDegrees(target - bone.rotation) * alpha;
        } else if (t.kind == TimelineTranslate) {
            bone.x += (setup.x + keyedValue(t, key, share, 0) - bone.x) * alpha;
            bone.y += (setup.y + keyedValue(t, key, share, 1) - bone.y) * alpha;
        } else {
            bone.scaleX += (setup.scaleX * keyedValue(t, key, share, 0) - bone.scaleX) * alpha;
            bone.scaleY += (setup.scaleY * keyedValue(t, key, share, 1) - bone.scaleY) * alpha;
        }
    } else if (t.kind == TimelineColour) {
        SlotColour& c = skeleton.slots[t.target].colour;
        float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        for (int i = 0; i < 4; ++i) *channels[i] += (keyedValue(t, key, share, i) - *channels[i]) * alpha;
    } else if (t.kind == TimelineAttachment) {
        // Attachment and draw order ignore alpha, so during a mix the current entry's value
        // replaces the previous one.
        skeleton.slots[t.target].attachment = static_cast<int>(t.values[key]);
    } else {
        const std::vector<int>& order = t.drawOrders[key];
        // An empty key order restores the set-up order, with index i drawn at place i.
        if (order.empty())
            for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = static_cast<int>(i);
        else
            skeleton.drawOrder = order;
    }
}

float animationTime(const Animation& animation, double time, bool loop) {
    // Zero or negative duration pins time to 0. Looping wraps in double before the cast: 5.5 s of
    // a 2 s loop samples 1.5 s. Without a loop, time holds at the end.
    if (animation.duration <= 0) return 0;
    if (loop) return static_cast<float>(std::fmod(time, static_cast<double>(animation.duration)));
    return static_cast<float>(std::min(time, static_cast<double>(animation.duration)));
}

// Where a bone or colour timeline's flag lives in Skeleton::keyed; -1 for
// the other kinds.
int keyedSlot(const Skeleton& skeleton, const Timeline& t) {
    // Bone flags take three places per bone, indexed by kind, followed by one colour flag per
    // slot.
    if (t.kind <= TimelineScale) return t.target * 3 + t.kind;
    if (t.kind == TimelineColour) return static_cast<int>(skeleton.bones.size()) * 3 + t.target;
    return -1;
}

// What only the fading animation keys goes back towards the set-up pose.
void fadeToSetup(Skeleton& skeleton, const Animation& fading, const Animation& current, float alpha) {
    // Marks what the current animation keys. A fading value that the current animation also keys
    // is left alone; the rest ease back towards set-up by alpha.
    skeleton.keyed.assign(skeleton.bones.size() * 3 + skeleton.slots.size(), 0);
    for (const Timeline& t : current.timelines)
        if (int at = keyedSlot(skeleton, t); at >= 0) skeleton.keyed[at] = 1;
    for (const Timeline& t : fading.timelines) {
        const int at = keyedSlot(skeleton, t);
        if (at < 0 || skeleton.keyed[at]) continue;
        if (t.kind == TimelineColour) {
            SlotColour& c = skeleton.slots[t.target].colour;
            const SlotColour& s = skeleton.data->slots[t.target].colour;
            c.r += (s.r - c.r) * alpha, c.g += (s.g - c.g) * alpha, c.b += (s.b - c.b) * alpha,
                c.a += (s.a - c.a) * alpha;
            continue;
        }
        Bone& bone = skeleton.bones[t.target];
        const BoneData& s = skeleton.data->bones[t.target];
        if (t.kind == TimelineRotate) bone.rotation += wrapDegrees(s.rotation - bone.rotation) * alpha;
        else if (t.kind == TimelineTranslate) bone.x += (s.x - bone.x) * alpha, bone.y += (s.y - bone.y) * alpha;
        else bone.scaleX += (s.scaleX - bone.scaleX) * alpha, bone.scaleY += (s.scaleY - bone.scaleY) * alpha;
    }
}

void startEntry(SkeletonState& state, TrackEntry entry, double elapsed) {
    // elapsed is the overshoot past the queued moment, so the entry starts that far into both play
    // and mix.
    entry.trackTime = elapsed;
    entry.mixTime = static_cast<float>(elapsed);
    if (state.playing) {
        entry.mixDuration = mixDuration(state, state.current.animation, entry.animation);
        state.previous = state.current;
        // The mix is skipped when no pair duration exists, or when the overshoot already exceeds
        // it: 0.6 s against a 0.5 s pair.
        state.mixing = entry.mixDuration > 0 && entry.mixTime < entry.mixDuration;
    }
    state.current = entry;
    state.playing = true;
}

}  // namespace

void applyAnimation(Skeleton& skeleton, const Animation& animation, double time, bool loop, float alpha) {
    const float at = animationTime(animation, time, loop);
    for (const Timeline& t : animation.timelines) applyTimeline(skeleton, t, at, alpha);
}

void setMix(SkeletonState& state, const Animation* from, const Animation* to, float duration) {
    // Pairs match by pointer identity, in the order set.
    for (MixPair& pair : state.mixes)
        if (pair.from == from && pair.to == to) {
            pair.duration = duration;
            return;
        }
    state.mixes.push_back(MixPair{from, to, duration});
}

float mixDuration(const SkeletonState& state, const Animation* from, const Animation* to) {
    for (const MixPair& pair : state.mixes)
        if (pair.from == from && pair.to == to) return pair.duration;
    return 0;
}

void setAnimation(SkeletonState& state, const Animation* animation, bool loop) {
    // The queue is emptied even for a null animation, which then leaves the current entry playing.
    state.queue.clear();
    if (!animation) return;
    startEntry(state, TrackEntry{animation, loop}, 0);
}

void addAnimation(SkeletonState& state, const Animation* animation, bool loop, float delay) {
    if (!animation) return;
    // With nothing playing or queued, the entry starts at once and delay is ignored.
    if (!state.playing && state.queue.empty()) {
        startEntry(state, TrackEntry{animation, loop}, 0);
        return;
    }
    // A delay of 0 or less counts from the end of the entry before: after a 2 s animation, -0.5
    // becomes 1.5, never below 0.
    if (delay <= 0) {
        const TrackEntry& before = state.queue.empty() ? state.current : state.queue.back();
        delay = std::max(0.0f, before.animation->duration + delay);
    }
    state.queue.push_back(TrackEntry{animation, loop, delay});
}

void updateAnimationState(SkeletonState& state, float seconds) {
    if (!state.playing) return;
    const float step = seconds * state.timeScale;
    state.current.trackTime += step;
    if (state.mixing) {
        state.previous.trackTime += step;
        state.current.mixTime += step;
        // The slack ends the mix when summed steps fall a hair short of the duration.
        if (state.current.mixTime + kTimeSlack >= state.current.mixDuration) state.mixing = false;
    }
    // Entries whose delay has passed start, each with the time it overshot.
    while (!state.queue.empty() && state.current.trackTime + kTimeSlack >= state.queue.front().delay) {
        // The overshoot is clamped at 0 because the slack admits a trackTime just below the delay.
        const double overshoot = std::max(0.0, state.current.trackTime - state.queue.front().delay);
        TrackEntry next = state.queue.front();
        state.queue.erase(state.queue.begin());
        startEntry(state, next, overshoot);
    }
}

float mixAlpha(const SkeletonState& state) {
    if (!state.mixing || state.current.mixDuration <= 0) return 1;
    return std::min(1.0f, state.current.mixTime / state.current.mixDuration);
}

void applyAnimationState(const SkeletonState& state, Skeleton& skeleton) {
    // Every call starts from the set-up pose, so nothing from the last frame accumulates.
    setBonesToSetupPose(skeleton);
    setSlotsToSetupPose(skeleton);
    if (!state.playing) return;
    const float alpha = mixAlpha(state);
    // The order matters. Previous is applied fully, then current over it by alpha, then values
    // only the previous keys fade. At alpha 1, only current applies.
    if (state.mixing && alpha < 1) {
        applyAnimation(skeleton, *state.previous.animation, state.previous.trackTime, state.previous.loop, 1);
        applyAnimation(skeleton, *state.current.animation, state.current.trackTime, state.current.loop, alpha);
        fadeToSetup(skeleton, *state.previous.animation, *state.current.animation, alpha);
        return;
    }
    applyAnimation(skeleton, *state.current.animation, state.current.trackTime, state.current.loop, 1);
}

}  // namespace mengine
