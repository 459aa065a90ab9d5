// A sound of a scene as an asset: its resource, its kind, the flags its
// option text sets and the volumes the sound control works with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/assets/asset.h"
#include "core/sound/mixer.h"

namespace mengine {

class MSoundAsset : public MAsset {
public:
    explicit MSoundAsset(std::string path) : MAsset(AssetSound, std::move(path)) {}
    ~MSoundAsset() override { freePayload(); }

    void freePayload() override { freeResource(resource); }
    // Music is streamed from the file's bytes, effects are decoded whole.
    bool load() override;
    bool isLoaded() const override { return resource.chunk || resource.music; }

    // Forward to the resource with the asset's loop flag.
    bool play(double mixVolume) { return playResource(resource, loop, mixVolume); }
    void stop() { stopResource(resource); }
    bool playing() const { return resourcePlaying(resource); }

    SoundResource resource;
    bool isMusic = false, isAmbient = false, isVoice = false;
    bool loop = false, randomSeek = false, interSceneFx = false, useSoundVolume = false;
    float volume = 1;          // the element volume scripts set and fades move
    float fadeTarget = 1;      // a running volume fade: its target
    int32_t fadeTicks = 0;     // and the ticks it has left
    float baseVolume = 1;      // from the option text
};

// The flags of a sound's option text: a leading number is the base volume
// (above 1 is reported and kept), then the letters L (loop), R (random
// seek), S (use the sound volume) and X (inter-scene effect) anywhere.
void applySoundOptionText(MSoundAsset& asset, std::string_view text);

// Kinds by name: "m_" music, "amb_" ambience, "vo_" voice.
struct SoundKind {
    bool music = false, ambient = false, voice = false;
};
SoundKind soundKindOfName(std::string_view name);

}  // namespace mengine
