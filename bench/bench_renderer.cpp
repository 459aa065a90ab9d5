// One frame of drawing: N full-screen layers and M alpha-blended sprites from
// one sprite page, through the engine's renderer (batched triangles) and
// through plain SDL copies doing the same work. Software renderer on SDL's
// dummy video driver, 1024x768. Compare BM_EngineRenderer with BM_BareSdl of
// the same arguments for the ratio.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/display/renderer.h"

using namespace mengine;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSpriteSize = 48;
// Layers cycle through these textures by modulo, so a fifth layer would reuse texture 0.
constexpr int kLayerTextures = 4;

// Built once and shared by both benchmarks, so the engine path and plain SDL draw identical
// textures at identical places.
struct Scene {
    SDL_Window* window = nullptr;
    Renderer renderer;
    SDL_Texture* layers[kLayerTextures] = {};
    SDL_Texture* sprite = nullptr;
    std::vector<SDL_FRect> spriteRects;  // the same places for both ways

    // Fills the texture with linear congruential noise in the low 24 bits. Alpha is 0xff for
    // opaque textures. For translucent ones it is the seed's top byte OR 0x40, so it stays between
    // 0x40 and 0xff and is never fully clear. The pitch is w × 4 for 4-byte pixels.
    SDL_Texture* makeTexture(int w, int h, uint32_t seed, bool translucent) {
        SDL_Texture* t = SDL_CreateTexture(renderer.sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // For example, a top byte of 0x12 gives alpha 0x52.
            const uint32_t alpha = translucent ? (seed >> 24) | 0x40 : 0xff;
            pixels[i] = (alpha << 24) | (seed & 0x00ffffff);
        }
        SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
        return t;
    }

    Scene() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
        rendererCreate(renderer, window, true);
        rendererSetViewport(renderer, computeViewport(kWidth, kHeight, kWidth, kHeight, 0), kWidth, kHeight);
        // Layer 0 is opaque and layers 1 to 3 are translucent. Seeds 17 to 20 give each a
        // different pattern.
        for (int i = 0; i < kLayerTextures; ++i) layers[i] = makeTexture(kWidth, kHeight, 17u + i, i > 0);
        sprite = makeTexture(kSpriteSize, kSpriteSize, 99u, true);
        uint32_t seed = 7;
        // Precomputes 10,000 places, which covers the largest sprite argument (2,000). A sprite
        // count above 10,000 would index past the vector.
        for (int i = 0; i < 10000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // 1024 − 48 = 976, so x runs 0 to 975 and every sprite lies fully on screen.
            const float x = static_cast<float>(seed % (kWidth - kSpriteSize));
            seed = seed * 1664525u + 1013904223u;
            const float y = static_cast<float>(seed % (kHeight - kSpriteSize));
            spriteRects.push_back({x, y, kSpriteSize, kSpriteSize});
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_EngineRenderer(benchmark::State& state) {
    Scene& s = scene();
    const int layers = static_cast<int>(state.range(0));
    const int sprites = static_cast<int>(state.range(1));
    // The UV corners go top-left, top-right, bottom-right, bottom-left, the same order as the
    // screen corners below.
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const SDL_Color white{255, 255, 255, 255};
    for (auto _ : state) {
        rendererBeginFrame(s.renderer);
        for (int i = 0; i < layers; ++i) {
            const float screen[8] = {0, 0, kWidth, 0, kWidth, kHeight, 0, kHeight};
            rendererDrawQuad(s.renderer, s.layers[i % kLayerTextures], screen, uv, white, BlendAlpha);
        }
        for (int i = 0; i < sprites; ++i) {
            const SDL_FRect& r = s.spriteRects[static_cast<size_t>(i)];
            const float corners[8] = {r.x, r.y, r.x + r.w, r.y, r.x + r.w, r.y + r.h, r.x, r.y + r.h};
            rendererDrawQuad(s.renderer, s.sprite, corners, uv, white, BlendAlpha);
        }
        rendererFlush(s.renderer);
        SDL_RenderFlush(s.renderer.sdl);  // SDL queues commands until told
    }
    // geometryCalls grows across all iterations. kAvgIterations divides it by the iteration count
    // to give calls per frame. It is reset afterwards so the next argument pair starts from zero.
    state.counters["geometry_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(s.renderer.geometryCalls), benchmark::Counter::kAvgIterations);
    s.renderer.geometryCalls = 0;
}

void BM_BareSdl(benchmark::State& state) {
    Scene& s = scene();
    const int layers = static_cast<int>(state.range(0));
    const int sprites = static_cast<int>(state.range(1));
    SDL_Renderer* r = s.renderer.sdl;
    for (auto _ : state) {
        // Each frame clears the clip and the screen to black, then copies the layers and sprites
        // with blending. This is the plain-SDL equivalent of the engine loop above.
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (int i = 0; i < layers; ++i) {
            SDL_Texture* t = s.layers[i % kLayerTextures];
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_RenderCopyF(r, t, nullptr, nullptr);
        }
        SDL_SetTextureBlendMode(s.sprite, SDL_BLENDMODE_BLEND);
        for (int i = 0; i < sprites; ++i) SDL_RenderCopyF(r, s.sprite, nullptr, &s.spriteRects[static_cast<size_t>(i)]);
        SDL_RenderFlush(r);
    }
}

void frameSizes(benchmark::internal::Benchmark* b) {
    // Argument pairs are {layers, sprites}. For example, {3, 500} draws textures 0, 1 and 2
    // full-screen, then 500 sprites.
    b->Args({1, 0})->Args({2, 100})->Args({3, 500})->Args({1, 2000})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EngineRenderer)->Apply(frameSizes);
BENCHMARK(BM_BareSdl)->Apply(frameSizes);

}  // namespace

BENCHMARK_MAIN();
