// The image reference of scene and particle descriptions: a file name
// followed by optional blend kind, frames per second, start frame, delay in
// seconds and the share of the picture one frame covers across and down,
// for example "fire.png 1 12 0 0.5 0.25 0.5".
#pragma once

#include <cstdint>
#include <string>

namespace mengine {

class AssetManager;
class MImageAsset;

struct ImageReference {
    MImageAsset* asset = nullptr;  // registered with the asset manager, not acquired
    int blend = 0;                 // 0 alpha, 1 additive, 2 modulate
};

// Parses the reference and registers the image under folder/name. A name
// with a folder of its own ('\' counts as '/') is kept as written when
// allowPaths is set; otherwise a warning naming owner is logged and only
// the part after the last '/' is used. Tokens that are missing keep the
// asset's previous values. callerFlag marks the image as loaded on demand.
// manager defaults to the running engine's. Returns no asset for an empty
// text or when the path belongs to another kind of asset.
ImageReference parseImageReference(const std::string& folder, const std::string& text, bool allowPaths,
                                   const std::string& owner, uint8_t callerFlag,
                                   AssetManager* manager = nullptr);

// The number of frames across (or down) for one frame's share of the
// picture: 1 / share to the nearest integer, 1 for a share that is not
// positive, held within 1..127.
int8_t frameCountForShare(double share);

}  // namespace mengine
