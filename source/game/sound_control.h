// What plays, tick by tick: one music with its fades and one remembered
// request, the ambience of the play scene, looping and fading sounds (the
// playing list), delayed one-shots, the current voice line; the effective
// volume of every sound, re-applied each tick; and the script commands
// music, ambient, sound and voice.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/value.h"
#include "script/command_body.h"

namespace mengine {

class MConfigurationAsset;
class ScriptRuntime;
class SceneRegistry;
struct GameFlow;
struct Scene;
struct SceneSound;

enum SoundCategory : int { CategoryMusic = 0, CategoryAmbient, CategorySound, CategoryVoice, kSoundCategories };

enum MusicState : int { MusicIdle = 0, MusicPlaying = 1, MusicFadingOut = 2 };

struct DelayedSound {
    int32_t ticksLeft = 0;
    SceneSound* sound = nullptr;
    float volume = 1;
};

struct SoundControl : CommandContext {
    GameFlow* flow = nullptr;
    SceneRegistry* registry = nullptr;
    ScriptRuntime* rt = nullptr;

    // The factors of each category: the player's option (nullptr: 1), the
    // build's game.cfg global_*_volume and the scripts' Global_*_volume.
    const Value* optionVolumes[kSoundCategories] = {};
    double buildVolumes[kSoundCategories] = {1, 1, 1, 1};
    Value scriptVolumes[kSoundCategories] = {Value::makeNumber(1), Value::makeNumber(1), Value::makeNumber(1),
                                             Value::makeNumber(1)};
    double backgroundVolume = 0.5;  // game.cfg background_volume

    // Music: the current one (bound to `Music`), its state, the request
    // that waits for the idle state, the fade length and the fade factor.
    SceneSound* music = nullptr;
    Value musicValue;
    int musicState = MusicIdle;
    bool hasRequest = false;
    SceneSound* requested = nullptr;  // nullptr with hasRequest: no music
    int32_t musicFadeTicks = 0;
    double musicFactor = 0;
    // The current music's play call failed: it is not started again.
    bool musicStartFailed = false;

    SceneSound* ambience = nullptr;
    std::vector<SceneSound*> playing;    // looping, ambience and fading sounds, each once
    std::vector<DelayedSound> delayed;
    std::vector<SceneSound*> oneShots;   // started one-shots, for their volume each tick
    SceneSound* voice = nullptr;
};

// Reads the build factors, binds Music and Global_*_volume, installs the
// four commands (and update_sounds_cfg, which does nothing on this
// platform), and fills the flow's and the scene update's sound slots.
void installSound(SoundControl& sound, GameFlow& flow, SceneRegistry& registry, ScriptRuntime& rt,
                  const MConfigurationAsset* config);

// One tick of music and sounds (while not paused): the music state
// machine, the playing list's fades, the delayed list, then every playing
// sound's volume again.
void soundControlTick(SoundControl& sound);

// The commands' work.
void requestMusic(SoundControl& sound, const Value& music, double fadeSeconds);
void switchAmbience(SoundControl& sound, const Value& ambience);
void playSoundCommand(SoundControl& sound, const Value& target, double volume, double delaySeconds,
                      double fadeSeconds, bool asVoice);

// The scene switch: every playing sound but inter-scene ones (and the
// ambience unless a change is pending) stops, and so does the voice.
void stopSwitchedSounds(SoundControl& sound);
// Every sound stops, music included (the end of an engine run).
void stopAllSounds(SoundControl& sound);

// The category of a sound: its volume_type when set, else by kind.
SoundCategory soundCategory(const SceneSound& sound);
double categoryFactor(const SoundControl& control, SoundCategory category);
// The volume a sound plays at now, before the mixer's clamp.
double effectiveVolume(const SoundControl& control, const SceneSound& sound);

// True while a list, the voice, the ambience or the music uses the sound.
bool soundInUse(const SoundControl& control, const SceneSound& sound);

}  // namespace mengine
