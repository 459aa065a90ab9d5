/*
 * Turns a textual image reference into a registered image asset and writes the reference's
 * animation settings onto that asset. The first token is the file name; its folder is either kept
 * or replaced by the given folder, and the asset manager is asked for the image at the resulting
 * path. The remaining tokens are read in a fixed order, each only when present, so a short
 * reference changes only the leading settings. The returned reference carries the asset and its
 * blend kind.
 */
#include "core/assets/image_reference.h"

#include <algorithm>

#include "core/assets/asset_manager.h"
#include "core/base/decimal.h"
#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "core/base/token_reader.h"
#include "platform/log.h"

namespace mengine {

namespace {

std::string withForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

int8_t frameCountForShare(double share) {
    // Written as !(share > 0) so that NaN, which fails every comparison, also gives one frame.
    if (!(share > 0)) return 1;
    // A share above one half would round to no frames at all.
    return static_cast<int8_t>(std::clamp(roundToInt(1.0 / share), 1, 127));
}

ImageReference parseImageReference(const std::string& folder, const std::string& text, bool allowPaths,
                                   const std::string& owner, uint8_t callerFlag, AssetManager* manager) {
    ImageReference reference;
    if (!manager) manager = currentAssetManager();
    if (!manager) return reference;

    // The copy keeps the caller's text intact while the reader cuts it into tokens.
    std::string buffer = text;  // the token reader splits in place
    TokenReader tokens(buffer.data());
    const char* fileName = tokens.next();
    if (!fileName) return reference;
    std::string name = withForwardSlashes(fileName);
    std::string path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && allowPaths) {
        path = name;
    } else {
        if (slash != std::string::npos) {
            report(LogWarning, "Assets", "[%s] image filename cannot be absolute: %s", owner.c_str(), fileName);
            name.erase(0, slash + 1);
        }
        if (name.empty()) return reference;
        std::string base = withForwardSlashes(folder);
        while (!base.empty() && base.back() == '/') base.pop_back();
        // Trailing slashes were stripped, so folder "scenes/" or "scenes" with "door.png" both
        // give "scenes/door.png"; an empty folder leaves the bare name.
        path = base.empty() ? name : base + "/" + name;
    }

    MImageAsset* asset = manager->getImage(path, false, false);
    if (!asset) return reference;
    if (const char* token = tokens.next()) {
        const int32_t blend = readInteger(token);
        // Any blend other than 1 or 2 becomes 0, alpha.
        asset->blend = static_cast<int8_t>(blend == 1 || blend == 2 ? blend : 0);
    }
    if (const char* token = tokens.next()) asset->framesPerSecond = static_cast<float>(readDecimal(token));
    if (const char* token = tokens.next()) asset->startFrame = static_cast<int8_t>(std::clamp(readInteger(token), -128, 127));
    // Seconds are turned into ticks and held within the int16_t range.
    if (const char* token = tokens.next())
        asset->delay = static_cast<int16_t>(std::clamp(secondsToTicks(readDecimal(token)), -32767, 32767));
    if (const char* token = tokens.next()) asset->columns = frameCountForShare(readDecimal(token));
    if (const char* token = tokens.next()) asset->rows = frameCountForShare(readDecimal(token));
    asset->callerFlag = callerFlag;
    // A nonzero callerFlag alone makes the image load on demand.
    asset->onDemand = callerFlag != 0;

    reference.asset = asset;
    reference.blend = asset->blend;
    return reference;
}

}  // namespace mengine
