// One generated scene of 2,000 picture elements at 1366x768: 200 parents
// with nine children each, four sprite pages, no animations. Measures the
// scene draw per frame (occlusion scan, cameras, clips, colours, batching)
// and the scene update, against plain SDL copies of the same 2,000 quads.
// Software renderer on SDL's dummy video driver.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/assets/image_asset.h"
#include "core/display/renderer.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "scene/scene_update.h"
#include "script/names.h"

using namespace mengine;

namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;
constexpr int kSpriteSize = 48;
constexpr int kPages = 4;
constexpr int kParents = 200;
constexpr int kChildrenPerParent = 9;
constexpr int kElements = kParents * (1 + kChildrenPerParent);

struct Bench {
    SDL_Window* window = nullptr;
    Renderer renderer;
    std::vector<std::unique_ptr<MImageAsset>> pages;
    SceneRegistry registry;
    Scene scene;
    SceneDrawer drawer;
    std::vector<SDL_FRect> rects;  // the drawn places, for plain SDL
    std::vector<SDL_Texture*> textures;
    bool updateComputesAbsValues = false;

    uint32_t seed = 7;
    uint32_t next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }

    Bench() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO);
        registerScriptAtoms();
        window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
        rendererCreate(renderer, window, true);
        rendererSetViewport(renderer, computeViewport(kWidth, kHeight, kWidth, kHeight, 0), kWidth, kHeight);
        setTextureRenderer(renderer.sdl);
        for (int p = 0; p < kPages; ++p) {
            auto page = std::make_unique<MImageAsset>("bench/page.png");
            std::vector<uint32_t> pixels(kSpriteSize * kSpriteSize);
            for (uint32_t& px : pixels) px = ((next() | 0x40) << 24) | (next() & 0xFFFFFF);
            createTexture(page->image, pixels.data(), kSpriteSize, kSpriteSize);
            pages.push_back(std::move(page));
        }
        registry.screenWidth = kWidth;
        registry.screenHeight = kHeight;
        scene.name = atoms().intern("bench_scene");
        // The camera numbers a scene script starts with.
        scene.cameraScale = scene.cameraScaleX = scene.cameraScaleY = Value::makeNumber(1);
        drawer.renderer = &renderer;

        // Parents first in draw order blocks: each parent and its children
        // share a page, as pictures of one object usually do.
        char name[32];
        for (int p = 0; p < kParents; ++p) {
            MImageAsset* page = pages[static_cast<size_t>(p * kPages / kParents)].get();
            std::snprintf(name, sizeof name, "part_%d", p);
            Element* parent = makeElement(name, page, nullptr);
            for (int c = 0; c < kChildrenPerParent; ++c) {
                std::snprintf(name, sizeof name, "part_%d_%d", p, c);
                makeElement(name, page, parent);
            }
        }
        updateScene(registry, scene, true);
        // Until the update composes parents, place the elements directly.
        const Element* probe = scene.elements.back();
        updateComputesAbsValues = probe->absW > 0;
        if (!updateComputesAbsValues) {
            for (Element* e : scene.elements) {
                const Element* parent = e->parent;
                e->absX = e->values[ValueX] + (parent ? parent->values[ValueX] : 0);
                e->absY = e->values[ValueY] + (parent ? parent->values[ValueY] : 0);
                e->absW = e->absH = kSpriteSize;
                e->absSx = e->absSy = 1;
                e->effectiveAlpha = 1024;
            }
        }
        for (const Element* e : scene.elements) {
            rects.push_back({e->absX - kSpriteSize / 2.0f, e->absY - kSpriteSize / 2.0f, kSpriteSize, kSpriteSize});
            textures.push_back(e->definition->image->image.texture);
        }
    }

    Element* makeElement(const char* name, MImageAsset* page, Element* parent) {
        Element* e = createElement(registry, scene, nullptr, atoms().intern(name), false);
        e->definition->image = page;
        e->definition->width = e->definition->height = kSpriteSize;
        const float x = parent ? static_cast<float>(next() % 200) - 100 : static_cast<float>(next() % (kWidth - 100) + 50);
        const float y = parent ? static_cast<float>(next() % 200) - 100 : static_cast<float>(next() % (kHeight - 100) + 50);
        e->values[ValueX] = x;
        e->values[ValueY] = y;
        // Children lie just above their parent: an object's pictures stay
        // together in the draw order.
        e->values[ValueZ] = parent ? static_cast<float>(scene.elements.size() % (kChildrenPerParent + 1))
                                   : static_cast<float>(scene.elements.size() * 10);
        if (parent) setElementParent(*e, parent);
        return e;
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// Pixels that are not black in the frame just drawn: both ways must
// cover the same screen for the times to compare.
double litPixels(SDL_Renderer* r) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), kWidth * 4) != 0) return -1;
    double lit = 0;
    for (uint32_t p : pixels) lit += (p & 0xFFFFFF) != 0;
    return lit;
}

void BM_SceneDraw(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        rendererBeginFrame(b.renderer);
        setSceneAlphaAndBlackness(b.registry, b.scene, 1, 0);
        drawScene(b.drawer, b.registry, b.scene);
        SDL_RenderFlush(b.renderer.sdl);  // SDL queues commands until told
    }
    state.counters["elements"] = kElements;
    state.counters["lit_pixels"] = litPixels(b.renderer.sdl);
    state.counters["geometry_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(b.renderer.geometryCalls), benchmark::Counter::kAvgIterations);
    b.renderer.geometryCalls = 0;
}

// Drawing without the pixels: the scene walk and the batch alone.
void BM_SceneDrawWithoutRaster(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        rendererBeginFrame(b.renderer);
        setSceneAlphaAndBlackness(b.registry, b.scene, 1, 0);
        // The batch is cleared before it goes out: no SDL work.
        SDL_Renderer* sdl = b.renderer.sdl;
        b.renderer.sdl = nullptr;
        drawScene(b.drawer, b.registry, b.scene);
        b.renderer.sdl = sdl;
    }
}

void BM_SceneUpdate(benchmark::State& state) {
    Bench& b = bench();
    if (!b.updateComputesAbsValues) {
        state.SkipWithError("the scene update does not compose parents yet");
        return;
    }
    for (auto _ : state) {
        b.scene.updateRequested = true;
        updateScene(b.registry, b.scene, true);
    }
}

// Every element recomputed: what a tick costs when the whole scene moves.
void BM_SceneUpdateAllDirty(benchmark::State& state) {
    Bench& b = bench();
    if (!b.updateComputesAbsValues) {
        state.SkipWithError("the scene update does not compose parents yet");
        return;
    }
    for (auto _ : state) {
        for (Element* e : b.scene.elements)
            if (!e->parent) e->dirty = true;
        b.scene.updateRequested = true;
        updateScene(b.registry, b.scene, true);
    }
}

void BM_BareSdl(benchmark::State& state) {
    Bench& b = bench();
    SDL_Renderer* r = b.renderer.sdl;
    for (SDL_Texture* t : b.textures) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        // Back to front, as the scene draws.
        for (size_t i = b.rects.size(); i-- > 0;) SDL_RenderCopyF(r, b.textures[i], nullptr, &b.rects[i]);
        SDL_RenderFlush(r);
    }
    state.counters["lit_pixels"] = litPixels(r);
}

BENCHMARK(BM_SceneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSdl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneDrawWithoutRaster)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneUpdateAllDirty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
