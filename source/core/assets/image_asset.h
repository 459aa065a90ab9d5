// Pictures: decoded from the archives into 32-bit pixels and uploaded once
// into a texture.
#pragma once

#include <cstdint>
#include <string>

#include "core/assets/asset.h"

struct SDL_Texture;
struct SDL_Renderer;

namespace mengine {

// The engine's texture holder.
struct Image {
    int access = 0;  // SDL texture access (static for loaded files)
    int width = 0;
    int height = 0;
    SDL_Texture* texture = nullptr;
};

class MImageAsset : public MAsset {
public:
    explicit MImageAsset(std::string path);
    ~MImageAsset() override;

    bool load() override;
    void freePayload() override;
    bool isLoaded() const override;
    MAsset* loadTarget() const override { return atlasPage; }

    // The atlas region size when in an atlas, else the image size, else 0.
    int width() const;
    int height() const;

    Image image;
    // Atlas region: the page asset and the region in page pixels.
    MImageAsset* atlasPage = nullptr;
    int regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
    // Animation parameters of the image reference.
    int8_t columns = 1;
    int8_t rows = 1;
    int8_t startFrame = 0;
    float framesPerSecond = 0;
    int16_t delay = 0;  // ticks
    int8_t blend = 0;   // 0 alpha, 1 additive, 2 modulate
    uint8_t callerFlag = 0;

protected:
    // Set by a successful load; without a texture renderer the picture is
    // only decoded and its size kept.
    bool loaded_ = false;
};

// The renderer textures are made for (set by the window code; nullptr in
// tests without a window, where loads decode but make no texture).
void setTextureRenderer(SDL_Renderer* renderer);
SDL_Renderer* textureRenderer();

// Reads a picture from the archives, decodes it, applies the alpha mask
// "<alphaSourcePath without its extension>_a.png" when that file exists
// (empty alphaSourcePath: no mask) and creates or updates the texture.
// Reports "could not load image file", "could not decode image file" or
// "could not create SDL texture for" with the path.
bool loadImage(Image& image, const std::string& path, const std::string& alphaSourcePath);

// Uploads ARGB8888 pixels (rows packed, pitch width × 4) into the image's
// texture, created with the image's access mode when the image has none or
// has one of another size. Without a texture renderer only the size is
// kept. Returns false when SDL cannot make or fill the texture.
bool createTexture(Image& image, const uint32_t* pixels, int width, int height);

// Destroys the image's texture, if any.
void destroyTexture(Image& image);

}  // namespace mengine
