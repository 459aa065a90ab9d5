// The sounds of a scene as the scene layer keeps them: their assets, the
// properties scripts read and write on them, the release countdown of the
// ones a script played, and what a scene keeps loaded while it is active.
#pragma once

#include <functional>

#include "scene/element.h"

namespace mengine {

class MSoundAsset;
class SceneRegistry;
struct Scene;
struct Value;
struct Atom;

constexpr int32_t kSoundReleaseTicks = 500;

// The asset of a sound (nullptr without one) and the sound a value names
// (nullptr when it is not a sound).
MSoundAsset* soundAssetOf(const SceneSound& sound);
SceneSound* sceneSoundOf(const Value& value);

// Registers the sound's asset with the running asset manager (not loaded)
// and hands it the kinds and the option text. Without a manager the sound
// has no asset.
void attachSoundAsset(SceneSound& sound);

// volume, loop, random_seek, inter_scene_fx, use_sound_volume, is_playing.
bool readSoundAssetProperty(SceneSound& sound, Atom* name, Value& out);
bool writeSoundAssetProperty(SceneSound& sound, Atom* name, const Value& in);

// The sound's own reference: taken at once (loaded now) when it has none,
// and the countdown starts again.
void holdSound(SceneSound& sound);
void dropSoundHold(SceneSound& sound);

// One scene update: a held sound that is silent and that inUse does not
// claim counts down; at zero its reference goes.
void countDownSilentSounds(Scene& scene, const std::function<bool(const SceneSound&)>& inUse);

// Activation acquires the assets of the scene's `ambient` and
// `ambient_other` and, when preload is set, every effect of the scene
// (neither music nor ambience); deactivation releases them and restarts
// every sound's countdown.
void activateSceneSounds(SceneRegistry& registry, Scene& scene, bool preload);
void deactivateSceneSounds(Scene& scene);

}  // namespace mengine
