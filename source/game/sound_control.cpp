/*
 * Runs the game's sound state once per tick and backs the script commands music, ambient, sound
 * and voice. One SoundControl holds several kinds of sound. It keeps the current music, with an
 * idle, playing and fading-out state machine and a pending request. It also keeps the ambience and
 * the voice, a playing list of persistent or fading sounds, one-shots whose volume is still
 * applied, and delayed sounds counting down. Each tick steps the music and the lists, then
 * reapplies every tracked sound's effective volume. That volume is the asset's own level times the
 * category factors, the scene transition progress and any close-up factor. installSound connects
 * the control to the flow, registry, runtime, script variables, commands and scene hooks.
 */
#include "game/sound_control.h"

#include <algorithm>
#include <cmath>

#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "core/sound/sound_asset.h"
#include "game/game_flow.h"
#include "scene/element_commands.h"
#include "scene/scene_registry.h"
#include "scene/scene_sounds.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/script_api.h"
#include "script/script_object.h"
#include "script/values.h"

namespace mengine {

namespace {

// A sound at or below this level is silent: it stops or is not started.
constexpr double kSilent = 0.001;
// The music stops once its fade-out has brought it this low.
constexpr double kMusicStopLevel = 0.01;

// Fades and delays: seconds to ticks, never negative.
int32_t ticksOf(double seconds) { return std::max(0, secondsToTicks(seconds)); }

// Each list holds a sound at most once, so starting a sound again does not add a second entry to
// the per-tick volume pass.
void addOnce(std::vector<SceneSound*>& list, SceneSound* s) {
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

void removeFrom(std::vector<SceneSound*>& list, const SceneSound* s) {
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}

// Looping, ambience and inter-scene sounds stay on the playing list.
bool persistent(const MSoundAsset& a) { return a.loop || a.isAmbient || a.interSceneFx; }

SceneSound* musicSoundOf(const Value& v) {
    SceneSound* s = sceneSoundOf(v);
    return s && s->music ? s : nullptr;
}

// A sound the sound commands play: a sound that is not music.
SceneSound* effectSoundOf(const Value& v) {
    SceneSound* s = sceneSoundOf(v);
    return s && !s->music ? s : nullptr;
}

// Starts a sound from its beginning at its current element volume.
bool startSound(SoundControl& c, SceneSound& s) {
    MSoundAsset* a = soundAssetOf(s);
    if (!a) return false;
    holdSound(s);
    const bool started = a->play(effectiveVolume(c, s));
    // on_sound_played is called on the global script object only when the asset actually started.
    if (started && c.rt && c.rt->global())
        callHandler(*c.rt, c.rt->global(), nm::on_sound_played, {makeObjectValue(KindSound, &s)});
    return started;
}

// Also clears any pending fade. Hold counts and the voice and ambience pointers are left alone;
// callers clear those themselves.
void stopSound(SoundControl& c, SceneSound& s) {
    if (MSoundAsset* a = soundAssetOf(s)) {
        a->stop();
        a->fadeTicks = 0;
    }
    removeFrom(c.playing, &s);
    removeFrom(c.oneShots, &s);
}

// Leaves the control idle with musicStartFailed cleared; dropSoundHold balances the holdSound in
// startMusic.
void stopMusic(SoundControl& c) {
    if (SceneSound* m = c.music) {
        if (MSoundAsset* a = soundAssetOf(*m)) a->stop();
        dropSoundHold(*m);
    }
    c.music = nullptr;
    c.musicValue = Value();
    c.musicState = MusicIdle;
    c.musicStartFailed = false;
}

// Music starts with factor 0 at a near-silent play level, and musicStep then raises the factor
// toward the wanted level. A failed play is remembered so it is not retried every tick.
void startMusic(SoundControl& c, SceneSound* m) {
    c.music = m;
    c.musicValue = makeObjectValue(KindSound, m);
    c.musicState = MusicPlaying;
    c.musicFactor = 0;
    c.musicStartFailed = false;
    holdSound(*m);
    if (MSoundAsset* a = soundAssetOf(*m)) c.musicStartFailed = !a->play(0.001);
    else c.musicStartFailed = true;
}

// The level the music wants while the play scene shows: its music_volume,
// 1 when unset, 0 when it is not a number.
double wantedMusicLevel(const SoundControl& c) {
    const Scene* play = c.flow ? c.flow->playScene : nullptr;
    if (!play || !play->script || !c.rt) return 1;
    const Variable* v = c.rt->findVariable(play->script, PrefixVariable, nm::music_volume);
    if (!v || !v->slot || v->slot->isEmpty()) return 1;
    return v->slot->isNumber() ? v->slot->number : 0;
}

// step is the change per tick: with musicFadeTicks 20 it is 0.05, so a fade across the full range
// takes 20 ticks. With no fade ticks, fading out stops the music at once and playing jumps
// straight to the wanted level.
void musicStep(SoundControl& c) {
    const double step = c.musicFadeTicks > 0 ? 1.0 / c.musicFadeTicks : 1.0;
    switch (c.musicState) {
        case MusicFadingOut:
            c.musicFactor = c.musicFadeTicks > 0 ? c.musicFactor - step : 0;
            // stopMusic leaves the state idle, so a pending request starts on the next tick, not
            // this one.
            if (c.musicFactor <= kMusicStopLevel) stopMusic(c);
            break;
        case MusicIdle:
            if (c.hasRequest) {
                c.hasRequest = false;
                // A request for no music only clears the request, and the control stays idle.
                if (c.requested) startMusic(c, c.requested);
                c.requested = nullptr;
            }
            break;
        case MusicPlaying: {
            MSoundAsset* a = c.music ? soundAssetOf(*c.music) : nullptr;
            if (!a) {
                stopMusic(c);
                break;
            }
            // A music that could not start (or plays without a device) stays
            // current, silent, until the next request.
            if (!a->playing() && !c.musicStartFailed && audioOpen()) {
                // A non-looping music that has finished is marked is_played and stopped, so the
                // control is idle for the next request.
                if (a->loop) {
                    c.musicStartFailed = !a->play(effectiveVolume(c, *c.music));
                } else {
                    c.music->properties.getOrCreate(nm::is_played) = Value::makeNumber(1);
                    stopMusic(c);
                    break;
                }
            }
            const double want = wantedMusicLevel(c);
            // The factor moves toward want by at most one step per tick without overshooting. With
            // factor 0.3, want 0.5 and step 0.1, it goes to 0.4, then 0.5.
            if (c.musicFadeTicks <= 0) c.musicFactor = want;
            else if (c.musicFactor < want) c.musicFactor = std::min(want, c.musicFactor + step);
            else if (c.musicFactor > want) c.musicFactor = std::max(want, c.musicFactor - step);
            break;
        }
        default:
            break;
    }
}

// The playing list, last first: fades move; a fade towards silence that
// has ended stops its sound; a sound that ended by itself leaves unless
// it loops. Then the delayed list counts down.
void listsStep(SoundControl& c) {
    // Walking backward lets an entry be erased at i without skipping the next one.
    for (size_t i = c.playing.size(); i-- > 0;) {
        SceneSound* s = c.playing[i];
        MSoundAsset* a = soundAssetOf(*s);
        if (!a) {
            c.playing.erase(c.playing.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (a->fadeTicks > 0) {
            // Each tick closes 1/fadeTicks of the remaining gap, so the level moves in a straight
            // line. Going from 0 to 1 over 4 ticks, it reads 0.25, 0.5, 0.75 and then exactly 1.
            a->volume += (a->fadeTarget - a->volume) / static_cast<float>(a->fadeTicks);
            if (--a->fadeTicks == 0) a->volume = a->fadeTarget;
            if (a->fadeTicks == 0 && a->fadeTarget <= kSilent) {
                a->stop();
                c.playing.erase(c.playing.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        // A looping sound stays listed even while its asset reports that it is not playing.
        if (!a->playing() && !a->loop) c.playing.erase(c.playing.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (size_t i = 0; i < c.delayed.size();) {
        DelayedSound& d = c.delayed[i];
        // ticksLeft is decremented before the test, so a delay of 3 ticks starts its sound on the
        // third tick after it was queued.
        if (--d.ticksLeft > 0) {
            ++i;
            continue;
        }
        SceneSound* s = d.sound;
        const float volume = d.volume;
        // The fields are copied out first because d refers into the vector being erased.
        c.delayed.erase(c.delayed.begin() + static_cast<std::ptrdiff_t>(i));
        if (MSoundAsset* a = soundAssetOf(*s)) {
            a->volume = volume;
            a->fadeTicks = 0;
            if (startSound(c, *s)) addOnce(c.oneShots, s);
        }
    }
    // One-shots that ended no longer need their volume.
    std::erase_if(c.oneShots, [](SceneSound* s) {
        const MSoundAsset* a = soundAssetOf(*s);
        return !a || !a->playing();
    });
}

// The volume is pushed to the asset's resource on every tick, so changes to options, script
// volumes or transition progress reach sounds that are already playing.
void applyVolume(const SoundControl& c, SceneSound* s) {
    if (!s) return;
    if (MSoundAsset* a = soundAssetOf(*s)) setResourceVolume(a->resource, effectiveVolume(c, *s));
}

void applyVolumes(const SoundControl& c) {
    applyVolume(c, c.music);
    for (SceneSound* s : c.playing) applyVolume(c, s);
    for (SceneSound* s : c.oneShots) applyVolume(c, s);
    if (c.voice) applyVolume(c, c.voice);
}

// The close-up factor of a looping sound: for each of the play scene's
// zoom and item slots that shows a scene, its sounds follow the slot's
// progress and the other scenes' (but the interface's) fall back by
// progress × background_volume.
double closeUpFactor(const SoundControl& c, const SceneSound& s) {
    // With a zoom slot at progress 0.6 and background_volume 0.5, a loop of the zoomed scene gets
    // 0.6 and a loop of another scene gets 1 − 0.6×0.5 = 0.7. The factors from the zoom and item
    // slots multiply.
    GameFlow* flow = c.flow;
    if (!flow || !flow->playScene) return 1;
    double factor = 1;
    for (OverlaySlot* slot : {zoomSlotOf(*flow, *flow->playScene), playItemSlot(*flow)}) {
        if (!slot || !slot->current) continue;
        const double progress = slot->progress;
        if (s.scene == slot->current) factor *= progress;
        else if (!c.registry || s.scene != c.registry->interfaceScene) factor *= 1 - progress * c.backgroundVolume;
    }
    return factor;
}

// Picks members in turn through a 1-based Sound_auto_play_index stored on the array, so with 3
// members the index runs 1, 2, 3, 1. A missing, non-finite or out-of-range index restarts at 1,
// and an empty array leaves picked as it was.
void cycleArray(ArrayRecord& array, Value& picked) {
    const int32_t count = array.count();
    if (count <= 0) return;
    Value& index = array.members.getOrCreate(nm::Sound_auto_play_index);
    int32_t i = 1;
    if (index.isNumber() && std::isfinite(index.number) && index.number >= 1 && index.number <= count)
        i = static_cast<int32_t>(index.number);
    picked = array.at(i - 1);
    index = Value::makeNumber(i + 1 > count ? 1 : i + 1);
}

// ---- the commands ------------------------------------------------------------

uint32_t cmdMusic(SoundControl& c, ScriptRuntime&, Value* args, int given) {
    // Without a fade argument the switch happens with no fade; without a sound argument the
    // request is for no music.
    requestMusic(c, given >= 1 ? args[0] : Value(), argNumber(args, given, 1, 0.0));
    return 0;
}

uint32_t cmdAmbient(SoundControl& c, ScriptRuntime&, Value* args, int given) {
    switchAmbience(c, given >= 1 ? args[0] : Value());
    return 0;
}

// Missing arguments give volume 1, no delay and no fade; with no argument at all nothing happens.
uint32_t cmdSound(SoundControl& c, ScriptRuntime&, Value* args, int given) {
    if (given < 1) return 0;
    playSoundCommand(c, args[0], argNumber(args, given, 1, 1.0), argNumber(args, given, 2, 0.0),
                     argNumber(args, given, 3, 0.0), false);
    return 0;
}

uint32_t cmdVoice(SoundControl& c, ScriptRuntime&, Value* args, int given) {
    // The previous voice is stopped and released even when no argument follows, so voice with no
    // argument ends the voice. A new voice never fades.
    if (c.voice) {
        stopSound(c, *c.voice);
        dropSoundHold(*c.voice);
        c.voice = nullptr;
    }
    if (given < 1) return 0;
    playSoundCommand(c, args[0], argNumber(args, given, 1, 1.0), argNumber(args, given, 2, 0.0), 0.0, true);
    return 0;
}

// Sound tables are written by the authoring tools, not by a shipped game.
uint32_t cmdUpdateSoundsCfg(SoundControl&, ScriptRuntime&, Value*, int) { return 0; }

}  // namespace

// A volume_type text of music, ambient, voice or sound takes precedence. Any other text, or a
// value that is not text, falls back to the ambient and voice flags, then to sound.
SoundCategory soundCategory(const SceneSound& s) {
    if (const Value* type = s.properties.find(nm::volume_type); type && type->isText()) {
        const std::string_view t = type->atom->view();
        if (t == "music") return CategoryMusic;
        if (t == "ambient") return CategoryAmbient;
        if (t == "voice") return CategoryVoice;
        if (t == "sound") return CategorySound;
    }
    if (s.ambient) return CategoryAmbient;
    if (s.voice) return CategoryVoice;
    return CategorySound;
}

double categoryFactor(const SoundControl& c, SoundCategory k) {
    // An unset option volume counts as 1, while build and script volumes always multiply in. For
    // example, option 0.8, build 1 and script 0.5 give 0.4.
    const double option = c.optionVolumes[k] ? numberOr0(*c.optionVolumes[k]) : 1.0;
    return option * c.buildVolumes[k] * numberOr0(c.scriptVolumes[k]);
}

double effectiveVolume(const SoundControl& c, const SceneSound& s) {
    const MSoundAsset* a = soundAssetOf(s);
    if (!a) return 0;
    double v = static_cast<double>(a->baseVolume) * a->volume;
    // The current music skips transition progress and the close-up factor and uses musicFactor
    // instead; with useSoundVolume it is scaled as a sound rather than as music.
    if (&s == c.music) {
        // The current music: each factor once.
        return v * categoryFactor(c, a->useSoundVolume ? CategorySound : CategoryMusic) * c.musicFactor;
    }
    v *= categoryFactor(c, soundCategory(s));
    if (!a->interSceneFx && c.flow) v *= c.flow->progress;
    if (a->loop && !a->isAmbient && !a->interSceneFx) v *= closeUpFactor(c, s);
    return v;
}

bool soundInUse(const SoundControl& c, const SceneSound& s) {
    // One-shots are not counted here; only the music, ambience, voice, requested music, playing
    // list and delayed queue are.
    if (&s == c.music || &s == c.ambience || &s == c.voice || &s == c.requested) return true;
    if (std::find(c.playing.begin(), c.playing.end(), &s) != c.playing.end()) return true;
    for (const DelayedSound& d : c.delayed)
        if (d.sound == &s) return true;
    return false;
}

// Requesting the current music cancels its fade-out and any pending request. Otherwise a playing
// music starts fading out, and the request waits until musicStep finds the control idle. The fade
// length is set in both cases, so it serves the fade-out and the next fade-in.
void requestMusic(SoundControl& c, const Value& music, double fadeSeconds) {
    SceneSound* m = musicSoundOf(music);
    c.musicFadeTicks = ticksOf(fadeSeconds);
    if (m && m == c.music) {
        if (c.musicState == MusicFadingOut) c.musicState = MusicPlaying;
        c.hasRequest = false;
        c.requested = nullptr;
        return;
    }
    if (c.musicState == MusicPlaying) c.musicState = MusicFadingOut;
    c.hasRequest = true;
    c.requested = m;
}

// The old ambience is always stopped and released first, so a value that is empty or a music ends
// the ambience. A new one starts at full asset volume and stays on the playing list.
void switchAmbience(SoundControl& c, const Value& ambience) {
    if (SceneSound* old = c.ambience) {
        stopSound(c, *old);
        dropSoundHold(*old);
        c.ambience = nullptr;
    }
    SceneSound* s = effectSoundOf(ambience);
    if (!s || !soundAssetOf(*s)) return;
    MSoundAsset* a = soundAssetOf(*s);
    c.ambience = s;
    a->volume = 1;
    a->fadeTicks = 0;
    startSound(c, *s);
    addOnce(c.playing, s);
}

void playSoundCommand(SoundControl& c, const Value& target, double volume, double delaySeconds, double fadeSeconds,
                      bool asVoice) {
    Value picked = target;
    if (auto* array = objectOfKind<ArrayRecord>(target, KindArray)) {
        picked = Value();
        cycleArray(*array, picked);
    }
    SceneSound* s = effectSoundOf(picked);
    MSoundAsset* a = s ? soundAssetOf(*s) : nullptr;
    if (!a) return;
    holdSound(*s);
    // A non-finite volume counts as 0, which leads to the stop path below.
    if (!std::isfinite(volume)) volume = 0;
    const int32_t delay = ticksOf(delaySeconds);
    const int32_t fade = ticksOf(fadeSeconds);
    // Persistent sounds (loop, ambience, inter-scene) ignore the delay: if already playing they
    // fade from their current level, and if not they start and fade in. Other sounds start now, or
    // are queued when delayed by at least one tick.
    if (volume > kSilent) {
        if (persistent(*a)) {
            if (a->playing()) {
                a->fadeTarget = static_cast<float>(volume);
                a->fadeTicks = fade;
                if (fade < 1) a->volume = static_cast<float>(volume);
            } else {
                a->fadeTarget = static_cast<float>(volume);
                a->fadeTicks = fade;
                // A new persistent sound with a fade starts silent, so the playing-list step
                // raises it to fadeTarget.
                a->volume = fade >= 1 ? 0.0f : static_cast<float>(volume);
                startSound(c, *s);
            }
            addOnce(c.playing, s);
        } else if (delay < 1) {
            a->volume = static_cast<float>(volume);
            a->fadeTicks = 0;
            if (startSound(c, *s)) addOnce(c.oneShots, s);
        } else {
            c.delayed.push_back(DelayedSound{delay, s, static_cast<float>(volume)});
        }
        if (asVoice) c.voice = s;
        return;
    }
    // At or below kSilent, a playing loop or ambience with a fade fades down and is stopped by
    // listsStep when the fade ends. Anything else stops at once.
    if (fade > 0 && (a->loop || a->isAmbient) && a->playing()) {
        a->fadeTarget = static_cast<float>(volume);
        a->fadeTicks = fade;
        addOnce(c.playing, s);
        return;
    }
    stopSound(c, *s);
}

// Run through the flow's stopSounds hook. Inter-scene sounds survive. The ambience survives unless
// the flow has an ambience change pending, and the voice always stops. Delayed sounds are left to
// the dropDelayedSounds hook.
void stopSwitchedSounds(SoundControl& c) {
    const bool keepAmbience = !(c.flow && c.flow->ambienceChangePending);
    for (size_t i = c.playing.size(); i-- > 0;) {
        SceneSound* s = c.playing[i];
        const MSoundAsset* a = soundAssetOf(*s);
        if ((a && a->interSceneFx) || (keepAmbience && s == c.ambience)) continue;
        stopSound(c, *s);
    }
    for (size_t i = c.oneShots.size(); i-- > 0;) {
        SceneSound* s = c.oneShots[i];
        const MSoundAsset* a = soundAssetOf(*s);
        if (!(a && a->interSceneFx)) stopSound(c, *s);
    }
    if (c.voice) {
        stopSound(c, *c.voice);
        c.voice = nullptr;
    }
}

void stopAllSounds(SoundControl& c) {
    stopMusic(c);
    c.hasRequest = false;
    c.requested = nullptr;
    while (!c.playing.empty()) stopSound(c, *c.playing.back());
    while (!c.oneShots.empty()) stopSound(c, *c.oneShots.back());
    if (c.voice) stopSound(c, *c.voice);
    c.voice = nullptr;
    c.ambience = nullptr;
    c.delayed.clear();
}

void soundControlTick(SoundControl& c) {
    reconcileChannels();
    // Music and the lists settle levels and membership first; applyVolumes then pushes the final
    // levels for exactly the sounds still tracked.
    musicStep(c);
    listsStep(c);
    applyVolumes(c);
}

void installSound(SoundControl& c, GameFlow& flow, SceneRegistry& registry, ScriptRuntime& rt,
                  const MConfigurationAsset* config) {
    c.flow = &flow;
    c.registry = &registry;
    c.rt = &rt;
    // Without a configuration, the build volumes and background volume keep the values they
    // already had.
    if (config) {
        const char* keys[kSoundCategories] = {"global_music_volume", "global_ambient_volume", "global_sound_volume",
                                              "global_voice_volume"};
        for (int k = 0; k < kSoundCategories; ++k) c.buildVolumes[k] = config->getFloat(keys[k], 1.0);
        c.backgroundVolume = config->getFloat("background_volume", 0.5);
    }
    if (ScriptObject* g = rt.global()) {
        // Scripts read the current music through Music and set the script volumes through the
        // global volume variables, which categoryFactor reads on every tick.
        bindEngineVariable(rt, g, nm::Music, &c.musicValue);
        Atom* names[kSoundCategories] = {nm::Global_music_volume, nm::Global_ambient_volume, nm::Global_sound_volume,
                                         nm::Global_voice_volume};
        for (int k = 0; k < kSoundCategories; ++k) bindEngineVariable(rt, g, names[k], &c.scriptVolumes[k]);
    }
    replaceCommand(rt, "music", bindState<cmdMusic>(c));
    replaceCommand(rt, "ambient", bindState<cmdAmbient>(c));
    replaceCommand(rt, "sound", bindState<cmdSound>(c));
    replaceCommand(rt, "voice", bindState<cmdVoice>(c));
    registerNative(rt, "update_sounds_cfg", bindState<cmdUpdateSoundsCfg>(c), 1);

    FlowSoundHooks& hooks = flow.hooks.sound;
    hooks.stopSounds = [&c] { stopSwitchedSounds(c); };
    hooks.dropDelayedSounds = [&c](Scene&) { c.delayed.clear(); };
    // Compares the target scene's ambient variable with the current ambience. When they match, the
    // sound is held again and no change is needed.
    hooks.ambienceDiffers = [&c, &rt](Scene& target) {
        SceneSound* wanted = nullptr;
        if (target.script)
            if (const Variable* v = rt.findVariable(target.script, PrefixVariable, nm::ambient); v && v->slot)
                wanted = effectSoundOf(*v->slot);
        if (wanted == c.ambience) {
            if (wanted) holdSound(*wanted);
            return false;
        }
        return true;
    };
    hooks.startAmbience = [&c, &rt](Scene& target) {
        Value wanted;
        if (target.script)
            if (const Variable* v = rt.findVariable(target.script, PrefixVariable, nm::ambient); v && v->slot)
                wanted = *v->slot;
        switchAmbience(c, wanted);
    };

    SceneMediaHooks& media = registry.updateHooks.media;
    media.soundPrepared = [](SceneSound& s) { attachSoundAsset(s); };
    media.soundCountdown = [&c](SceneRegistry&, Scene& scene) {
        // soundInUse is the test passed on for which sounds the control still refers to.
        countDownSilentSounds(scene, [&c](const SceneSound& s) { return soundInUse(c, s); });
    };
    media.readSoundAsset = [](SceneSound& s, Atom* name, Value& out) { return readSoundAssetProperty(s, name, out); };
    media.writeSoundAsset = [](SceneSound& s, Atom* name, const Value& in) {
        return writeSoundAssetProperty(s, name, in);
    };
}

}  // namespace mengine
