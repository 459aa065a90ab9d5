/*
 * Loads a sound asset's resource as streamed music or a whole effect, and turns a sound's option
 * text and name prefix into its flags and kinds.
 */
#include "core/sound/sound_asset.h"

#include <cctype>
#include <string>

#include "core/base/decimal.h"
#include "platform/log.h"

namespace mengine {

bool MSoundAsset::load() {
    // Any earlier payload is freed first, so loading a second time does not keep two resources.
    freePayload();
    return isMusic ? loadMusic(resource, path()) : loadChunk(resource, path());
}

void applySoundOptionText(MSoundAsset& a, std::string_view text) {
    // Every flag is reset first, so option text without a letter clears whatever an earlier call
    // set.
    a.loop = a.randomSeek = a.interSceneFx = a.useSoundVolume = false;
    a.baseVolume = 1;
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        a.baseVolume = static_cast<float>(readDecimal(std::string(text).c_str()));
        if (a.baseVolume > 1)
            report(LogError, "Assets", "sound volume cannot be larger than 1 - %s", a.path().c_str());
    }
    for (char c : text) {
        switch (c) {
            case 'L': a.loop = true; break;
            case 'R': a.randomSeek = true; break;
            case 'S': a.useSoundVolume = true; break;
            case 'X': a.interSceneFx = true; break;
            default: break;
        }
    }
}

SoundKind soundKindOfName(std::string_view name) {
    return SoundKind{name.starts_with("m_"), name.starts_with("amb_"), name.starts_with("vo_")};
}

}  // namespace mengine
