/*
 * Gives scene sounds their assets, lets scripts read and write properties on those assets, and
 * keeps their references alive. Assets come from attachSoundAsset, and every later step reaches
 * them through soundAssetOf. holdSound takes a sound's own reference and restarts its countdown.
 * countDownSilentSounds spends that countdown once per update and drops the hold at zero. Scene
 * activation records its acquired assets in scene.loadedSounds, and deactivation releases exactly
 * those and restarts every sound's countdown.
 */
#include "scene/scene_sounds.h"

#include "core/assets/asset_manager.h"
#include "core/sound/sound_asset.h"
#include "scene/scene_registry.h"
#include "script/names.h"
#include "script/runtime.h"
#include "script/values.h"

namespace mengine {

MSoundAsset* soundAssetOf(const SceneSound& sound) {
    // The kind check guards the static_cast, so an asset of any other kind reads as no asset.
    return sound.asset && sound.asset->kind() == AssetSound ? static_cast<MSoundAsset*>(sound.asset) : nullptr;
}

SceneSound* sceneSoundOf(const Value& value) { return objectOfKind<SceneSound>(value, KindSound); }

void attachSoundAsset(SceneSound& sound) {
    AssetManager* assets = currentAssetManager();
    if (!assets) return;
    MAsset* asset = assets->getOrCreate(AssetSound, sound.path,
                                        [](const std::string& path) { return std::make_unique<MSoundAsset>(path); });
    // getOrCreate returns a plain MAsset, so the kind is checked again; a result that is not a
    // sound leaves sound.asset as it was.
    auto* s = asset && asset->kind() == AssetSound ? static_cast<MSoundAsset*>(asset) : nullptr;
    if (!s) return;
    sound.asset = s;
    s->isMusic = sound.music;
    s->isAmbient = sound.ambient;
    s->isVoice = sound.voice;
    applySoundOptionText(*s, sound.options);
}

bool readSoundAssetProperty(SceneSound& sound, Atom* n, Value& out) {
    MSoundAsset* a = soundAssetOf(sound);
    if (!a) return false;
    // Flags read back as the numbers 1 or 0.
    auto flag = [](bool b) { return Value::makeNumber(b ? 1 : 0); };
    if (n == nm::volume) out = Value::makeNumber(a->volume);
    else if (n == nm::loop) out = flag(a->loop);
    else if (n == nm::random_seek) out = flag(a->randomSeek);
    else if (n == nm::inter_scene_fx) out = flag(a->interSceneFx);
    else if (n == nm::use_sound_volume) out = flag(a->useSoundVolume);
    else if (n == nm::is_playing) out = flag(a->playing());
    else return false;
    return true;
}

bool writeSoundAssetProperty(SceneSound& sound, Atom* n, const Value& in) {
    MSoundAsset* a = soundAssetOf(sound);
    if (!a) return false;
    // Any number above zero turns a flag on, so 0.5 sets it and -1, 0 or a non-number clears it;
    // volume instead takes numberOr0.
    const bool on = in.isNumber() && in.number > 0;
    if (n == nm::volume) a->volume = static_cast<float>(numberOr0(in));
    else if (n == nm::loop) a->loop = on;
    else if (n == nm::random_seek) a->randomSeek = on;
    else if (n == nm::inter_scene_fx) a->interSceneFx = on;
    else if (n == nm::use_sound_volume) a->useSoundVolume = on;
    else return false;
    return true;
}

void holdSound(SceneSound& sound) {
    // The countdown restarts on every call, even for a sound already held, so each replay grants
    // another kScoundReleaseTicks (500) silent updates.
    sound.releaseCountdown = kSoundReleaseTicks;
    if (sound.held || !sound.asset) return;
    if (AssetManager* assets = currentAssetManager()) {
        assets->acquire(sound.asset, true);
        sound.held = true;
    }
}

void dropSoundHold(SceneSound& sound) {
    // A second drop returns here, so each hold gives back only one reference.
    if (!sound.held) return;
    sound.held = false;
    // held is cleared even without a manager; the release is then skipped.
    if (AssetManager* assets = currentAssetManager(); assets && sound.asset) assets->release(sound.asset);
}

void countDownSilentSounds(Scene& scene, const std::function<bool(const SceneSound&)>& inUse) {
    for (SceneSound* sound : scene.sounds) {
        if (!sound || !sound->held) continue;
        const MSoundAsset* a = soundAssetOf(*sound);
        // A playing or claimed sound keeps its count without a reset, so a held sound goes after
        // 500 silent updates in total (500 down to 0).
        if ((a && a->playing()) || (inUse && inUse(*sound))) continue;
        if (--sound->releaseCountdown <= 0) dropSoundHold(*sound);
    }
}

namespace {

void acquireForScene(Scene& scene, MAsset* asset) {
    AssetManager* assets = currentAssetManager();
    if (!assets || !asset) return;
    // These are the scene's references, separate from a sound's own hold; the list lets
    // deactivation release each one once.
    assets->acquire(asset, false);
    scene.loadedSounds.push_back(asset);
}

}  // namespace

void activateSceneSounds(SceneRegistry& registry, Scene& scene, bool preload) {
    // The scene counts as active only if something was acquired, so a scene whose activation
    // acquired nothing is processed again by a later call.
    if (!scene.loadedSounds.empty()) return;  // already active
    if (registry.runtime && scene.script) {
        // Only the script variables ambient and ambient_other are looked at, and only when they
        // hold a sound value.
        for (Atom* name : {nm::ambient, nm::ambient_other}) {
            const Variable* v = registry.runtime->findVariable(scene.script, PrefixVariable, name);
            if (v && v->slot)
                if (SceneSound* s = sceneSoundOf(*v->slot)) acquireForScene(scene, s->asset);
        }
    }
    if (!preload) return;
    for (SceneSound* s : scene.sounds)
        if (s && !s->music && !s->ambient) acquireForScene(scene, s->asset);
}

void deactivateSceneSounds(Scene& scene) {
    if (AssetManager* assets = currentAssetManager())
        for (MAsset* asset : scene.loadedSounds) assets->release(asset);
    // The list is cleared even when no manager was there to release its entries.
    scene.loadedSounds.clear();
    for (SceneSound* s : scene.sounds)
        if (s) s->releaseCountdown = kSoundReleaseTicks;
}

}  // namespace mengine
