// Animations applied to a posed skeleton, and the animation state: one
// track that plays an entry, a queue of entries that start after delays,
// and cross-fades (mixes) between named pairs.
#pragma once

#include <vector>

#include "core/skeleton/skeleton_pose.h"

namespace mengine {

// Poses the skeleton with the animation at time (seconds; looped over the
// animation's duration when loop is set, else held at its end), moving
// every keyed value the share alpha from where it is towards the key.
// Before a timeline's first key it leaves its value alone.
void applyAnimation(Skeleton& skeleton, const Animation& animation, double time, bool loop, float alpha);

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    float delay = 0;       // queued: seconds after the previous entry starts
    double trackTime = 0;  // seconds played
    float mixTime = 0, mixDuration = 0;
};

struct MixPair {
    const Animation* from = nullptr;
    const Animation* to = nullptr;
    float duration = 0;
};

struct SkeletonState {
    std::vector<MixPair> mixes;
    bool playing = false;
    TrackEntry current;
    bool mixing = false;  // previous still fades out under current
    TrackEntry previous;
    std::vector<TrackEntry> queue;
    float timeScale = 1;
};

// The mix for from → to (replaces an earlier one of the pair).
void setMix(SkeletonState& state, const Animation* from, const Animation* to, float duration);
float mixDuration(const SkeletonState& state, const Animation* from, const Animation* to);
// Plays the animation now, mixing from what played, and empties the queue.
void setAnimation(SkeletonState& state, const Animation* animation, bool loop);
// Queues the animation to start delay seconds after the entry before it
// starts (after the end of that entry, plus delay, when delay ≤ 0).
void addAnimation(SkeletonState& state, const Animation* animation, bool loop, float delay);
// Advances time (scaled by the state's time scale) and starts queued
// entries whose moment came; a finished mix ends.
void updateAnimationState(SkeletonState& state, float seconds);
// The share of the current entry in its mix: mix time ÷ mix duration,
// 1 without a mix.
float mixAlpha(const SkeletonState& state);
// Set-up pose, then the previous entry, then the current one over it with
// the mix's share; values only the previous entry keys fade back to the
// set-up pose with the same share.
void applyAnimationState(const SkeletonState& state, Skeleton& skeleton);

}  // namespace mengine
