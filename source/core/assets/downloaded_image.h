// A picture that came over the network: it keeps its bytes, so it can be
// decoded again whenever its scene is shown after being released.
#pragma once

#include <string>

#include "core/assets/image_asset.h"

namespace mengine {

class MDownloadedImageAsset : public MImageAsset {
public:
    MDownloadedImageAsset(std::string name, std::string bytes);

    bool load() override;
    // A second download of the same address replaces the picture; a loaded
    // one is decoded again at once.
    bool replaceBytes(std::string bytes);

private:
    std::string bytes_;
};

// The format of a downloaded picture, from its first bytes (PNG, JPEG, GIF,
// BMP, DDS) or, for TGA, which has no signature, from its content type;
// ImageFormatNone when neither tells.
int downloadedImageFormat(const std::string& bytes, const std::string& contentType);

// True when the bytes decode as a picture of that format.
bool downloadedImageDecodes(const std::string& bytes, const std::string& contentType);

}  // namespace mengine
