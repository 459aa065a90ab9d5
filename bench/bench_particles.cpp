// Particles: one tick of simulation plus drawing every live particle into
// the renderer's batch, for 1,000, 10,000 and 50,000 live particles,
// reported per particle (items per second), beside drawing the same number
// of plain quads with SDL alone. Software renderer on SDL's dummy video
// driver, 640x480.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/display/renderer.h"
#include "core/particles/particle_system.h"
#include "scene/particles.h"

using namespace mengine;

namespace {

struct Stage {
    SDL_Window* window = nullptr;
    Renderer renderer;
    AssetManager manager;
    MImageAsset* dot = nullptr;

    Stage() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        rendererCreate(renderer, window, true);
        rendererSetViewport(renderer, computeViewport(640, 480, 640, 480, 0), 640, 480);
        dot = manager.getImage("data/_interface/particles/dot.png", false, false);
        dot->image.texture = SDL_CreateTexture(renderer.sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 8, 8);
        dot->image.width = dot->image.height = 8;
        std::vector<uint32_t> pixels(64, 0x80ffffffu);
        SDL_UpdateTexture(dot->image.texture, nullptr, pixels.data(), 32);
        SDL_SetTextureBlendMode(dot->image.texture, SDL_BLENDMODE_BLEND);
    }
};

Stage& stage() {
    static Stage s;
    return s;
}

// An emitter holding about `live` particles: every tick as many are born as
// die, so the count stays level while the benchmark runs.
struct Fountain {
    SceneRegistry registry;
    MParticleSystemAsset system{"data/_interface/particles/bench.particles", &stage().manager};
    ElementDefinition definition;
    Element owner;
    ParticleEmitter* emitter = nullptr;

    explicit Fountain(int live) {
        // 100 emissions a second, life 1 s: live = 100 × per emission.
        const std::string text = "E 100\nL 1\nC " + std::to_string(live / 100) + "\nS 200\nT 150\nD 0 360\nV 20 60\n"
                                 "W 0 30\nX 4 8 : 1 2\nO A\nN 0 360 : 0 720\nA 255 0\n";
        system.loadFromText(text);
        system.sheet.image = stage().dot;
        definition.particleSystem = &system;
        owner.definition = &definition;
        owner.absX = 320;
        owner.absY = 240;
        emitter = createEmitter(registry, owner, true);
        emitter->owner = &owner;
        startEmitter(registry, *emitter);
        prewarmEmitter(registry, *emitter);
    }
    ~Fountain() { releaseEmitter(registry, emitter); }
};

void BM_ParticlesAdvanceAndDraw(benchmark::State& state) {
    Stage& s = stage();
    Fountain fountain(static_cast<int>(state.range(0)));
    size_t particles = 0;
    for (auto _ : state) {
        advanceEmitter(fountain.registry, *fountain.emitter, 2);
        rendererBeginFrame(s.renderer);
        drawEmitter(s.renderer, *fountain.emitter, 1.0f);
        rendererFlush(s.renderer);
        particles += fountain.emitter->particles.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(particles));
    state.counters["live"] = static_cast<double>(fountain.emitter->particles.size());
}

// The simulation alone (no drawing).
void BM_ParticlesAdvance(benchmark::State& state) {
    Fountain fountain(static_cast<int>(state.range(0)));
    size_t particles = 0;
    for (auto _ : state) {
        advanceEmitter(fountain.registry, *fountain.emitter, 2);
        particles += fountain.emitter->particles.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(particles));
}

// The same number of 6 × 6 quads as plain SDL copies.
void BM_PlainSdlQuads(benchmark::State& state) {
    Stage& s = stage();
    const int count = static_cast<int>(state.range(0));
    std::vector<SDL_FRect> rects;
    uint32_t seed = 3;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed % 630);
        seed = seed * 1664525u + 1013904223u;
        rects.push_back({x, static_cast<float>(seed % 470), 6, 6});
    }
    for (auto _ : state) {
        SDL_SetRenderDrawColor(s.renderer.sdl, 0, 0, 0, 255);
        SDL_RenderClear(s.renderer.sdl);
        for (const SDL_FRect& r : rects) SDL_RenderCopyF(s.renderer.sdl, s.dot->image.texture, nullptr, &r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

BENCHMARK(BM_ParticlesAdvanceAndDraw)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticlesAdvance)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSdlQuads)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
