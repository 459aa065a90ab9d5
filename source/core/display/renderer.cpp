#include "core/display/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace mengine {
namespace {

SDL_BlendMode sdlBlendMode(int blend) {
    switch (blend) {
        case BlendAdditive: return SDL_BLENDMODE_ADD;
        case BlendModulate: return SDL_BLENDMODE_MOD;
        default: return SDL_BLENDMODE_BLEND;
    }
}

// Camera (when there is one), then game units to output pixels.
void toOutput(const Renderer& r, float& x, float& y) {
    if (r.camera) applyCamera(*r.camera, r.screenWidth, r.screenHeight, x, y);
    x = gameToPixelX(r.viewport, x);
    y = gameToPixelY(r.viewport, y);
}

// Far-off or broken positions (a huge or NaN zoom) must not overflow the
// conversions to integers inside SDL or here.
float saneCoordinate(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0e9f, 1.0e9f);
}

int truncatedPixel(float value) { return static_cast<int>(saneCoordinate(value)); }

}  // namespace

bool rendererCreate(Renderer& renderer, SDL_Window* window, bool softwareOnly) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (!softwareOnly) {
        renderer.sdl = SDL_CreateRenderer(
            window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer.sdl) {
        // Machines without a GPU (and every headless run) draw in software.
        renderer.sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer.sdl) {
        report(LogError, "SDL", "renderer could not be created! SDL Error: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer.sdl, &info) == 0 && info.name) renderer.backendName = info.name;
    renderer.batch.clear();
    renderer.batch.reserve(kBatchTriangles * 3);
    renderer.batchTriangles = 0;
    renderer.batchHasState = false;
    renderer.batchTexture = nullptr;
    report(LogInfo, "Renderer", "successfully created and using: %s backend", renderer.backendName.c_str());
    return true;
}

void rendererDestroy(Renderer& renderer) {
    if (renderer.sdl) SDL_DestroyRenderer(renderer.sdl);
    renderer.sdl = nullptr;
    renderer.batch.clear();
    renderer.batchTriangles = 0;
    renderer.batchHasState = false;
    renderer.batchTexture = nullptr;
}

void rendererSetViewport(Renderer& renderer, const Viewport& viewport, float screenWidth, float screenHeight) {
    rendererFlush(renderer);  // pending triangles were placed with the old mapping
    renderer.viewport = viewport;
    renderer.screenWidth = screenWidth;
    renderer.screenHeight = screenHeight;
}

void rendererBeginFrame(Renderer& renderer) {
    renderer.batch.clear();
    renderer.batchTriangles = 0;
    renderer.batchHasState = false;
    renderer.batchTexture = nullptr;
    if (!renderer.sdl) return;
    SDL_RenderSetClipRect(renderer.sdl, nullptr);
    SDL_SetRenderDrawColor(renderer.sdl, 0, 0, 0, 255);
    SDL_RenderClear(renderer.sdl);
}

void rendererFlush(Renderer& renderer, bool keepState) {
    if (renderer.batchTriangles > 0 && renderer.sdl) {
        const SDL_BlendMode mode = sdlBlendMode(renderer.batchBlend);
        SDL_Texture* texture = renderer.batchTexture;
        if (texture) {
            SDL_SetTextureBlendMode(texture, mode);
            SDL_SetTextureColorMod(texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture, 255);
        } else {
            SDL_SetRenderDrawBlendMode(renderer.sdl, mode);
        }
        SDL_RenderGeometry(renderer.sdl, texture, renderer.batch.data(), renderer.batchTriangles * 3, nullptr, 0);
        ++renderer.geometryCalls;
    }
    renderer.batch.clear();
    renderer.batchTriangles = 0;
    if (!keepState) {
        renderer.batchHasState = false;
        renderer.batchTexture = nullptr;
        renderer.batchBlend = BlendAlpha;
    }
}

void rendererDrawTriangles(Renderer& renderer, SDL_Texture* texture, const float* positions,
                           const float* texCoords, int vertexCount, SDL_Color colour, int blend) {
    if (!positions || vertexCount < 3) return;
    for (int first = 0; first + 3 <= vertexCount; first += 3) {
        if (renderer.batchHasState && (texture != renderer.batchTexture || blend != renderer.batchBlend))
            rendererFlush(renderer);
        if (renderer.batchTriangles >= kBatchTriangles) rendererFlush(renderer, true);
        renderer.batchTexture = texture;
        renderer.batchBlend = blend;
        renderer.batchHasState = true;
        for (int i = first; i < first + 3; ++i) {
            SDL_Vertex v{};
            float x = positions[2 * i];
            float y = positions[2 * i + 1];
            toOutput(renderer, x, y);
            // No half-pixel shift: SDL puts pixel edges on whole numbers
            // already, and the OpenGL backends would blur every picture by
            // half a pixel and leave the top row empty.
            v.position.x = saneCoordinate(x);
            v.position.y = saneCoordinate(y);
            v.color = colour;
            if (texCoords) {
                v.tex_coord.x = texCoords[2 * i];
                v.tex_coord.y = texCoords[2 * i + 1];
            }
            renderer.batch.push_back(v);
        }
        ++renderer.batchTriangles;
    }
}

void rendererDrawQuad(Renderer& renderer, SDL_Texture* texture, const float positions[8], const float texCoords[8],
                      SDL_Color colour, int blend) {
    static constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};
    float p[12];
    float t[12] = {};
    for (int i = 0; i < 6; ++i) {
        p[2 * i] = positions[2 * kCorners[i]];
        p[2 * i + 1] = positions[2 * kCorners[i] + 1];
        if (texCoords) {
            t[2 * i] = texCoords[2 * kCorners[i]];
            t[2 * i + 1] = texCoords[2 * kCorners[i] + 1];
        }
    }
    rendererDrawTriangles(renderer, texture, p, texCoords ? t : nullptr, 6, colour, blend);
}

void rendererFillRect(Renderer& renderer, float x, float y, float width, float height, SDL_Color colour) {
    rendererFlush(renderer);
    if (!renderer.sdl) return;
    float x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    toOutput(renderer, x0, y0);
    toOutput(renderer, x1, y1);
    const int left = truncatedPixel(std::min(x0, x1));
    const int top = truncatedPixel(std::min(y0, y1));
    const int right = truncatedPixel(std::max(x0, x1));
    const int bottom = truncatedPixel(std::max(y0, y1));
    SDL_Rect rect{left, top, right - left, bottom - top};
    SDL_SetRenderDrawBlendMode(renderer.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer.sdl, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderFillRect(renderer.sdl, &rect);
}

void rendererSetClipRect(Renderer& renderer, float x, float y, float width, float height) {
    rendererFlush(renderer);
    if (!renderer.sdl) return;
    const float w = renderer.screenWidth;
    const float h = renderer.screenHeight;
    const float left = std::clamp(x, 0.0f, w);
    const float top = std::clamp(y, 0.0f, h);
    const float right = std::clamp(x + width, 0.0f, w);
    const float bottom = std::clamp(y + height, 0.0f, h);
    const int px0 = truncatedPixel(gameToPixelX(renderer.viewport, left));
    const int py0 = truncatedPixel(gameToPixelY(renderer.viewport, top));
    const int px1 = truncatedPixel(gameToPixelX(renderer.viewport, std::max(left, right)));
    const int py1 = truncatedPixel(gameToPixelY(renderer.viewport, std::max(top, bottom)));
    SDL_Rect rect{px0, py0, px1 - px0, py1 - py0};
    SDL_RenderSetClipRect(renderer.sdl, &rect);
}

void rendererClearClipRect(Renderer& renderer) {
    rendererFlush(renderer);
    if (renderer.sdl) SDL_RenderSetClipRect(renderer.sdl, nullptr);
}

}  // namespace mengine
