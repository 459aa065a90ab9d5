// Image assets: a picture loaded by its path into a texture, or a region of
// an atlas page that is loaded in its place.
#include "core/assets/image_asset.h"

namespace mengine {

namespace {
SDL_Renderer* g_textureRenderer = nullptr;
}

void setTextureRenderer(SDL_Renderer* renderer) { g_textureRenderer = renderer; }
SDL_Renderer* textureRenderer() { return g_textureRenderer; }

MImageAsset::MImageAsset(std::string path) : MAsset(AssetImage, std::move(path)) {}

MImageAsset::~MImageAsset() { freePayload(); }

bool MImageAsset::load() {
    freePayload();
    // A region has nothing of its own to load: its page is loaded for it.
    if (atlasPage) return atlasPage->isLoaded();
    image.width = image.height = 0;
    // An image asset offers its own path as the alpha source.
    loaded_ = loadImage(image, path(), path());
    return loaded_;
}

void MImageAsset::freePayload() {
    destroyTexture(image);
    loaded_ = false;
}

bool MImageAsset::isLoaded() const {
    if (atlasPage) return atlasPage->isLoaded();
    return loaded_;
}

int MImageAsset::width() const { return atlasPage ? regionWidth : image.width; }
int MImageAsset::height() const { return atlasPage ? regionHeight : image.height; }

}  // namespace mengine
