// Particle emitters: the emitter of a particle element, free emitters
// started by `emit`, their per-tick simulation and their drawing, and the
// script commands that start, stop and tune them.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene_registry.h"

namespace mengine {

class MParticleSystemAsset;
class MImageAsset;
struct Renderer;
struct ParticleSheet;

// Bounds that keep a wild file or script from eating the machine; each is
// reported once per emitter (free emitters once per run).
constexpr size_t kMaxLiveParticles = 65536;        // per emitter
constexpr int32_t kMaxParticlesPerEmission = 4096;
constexpr int32_t kMaxPrewarmTicks = 3000;         // 30 s of simulation at once
constexpr size_t kMaxFreeEmitters = 512;

// Everything drawn is computed from the age, so a tick only ages particles.
struct Particle {
    int32_t age = 0;
    int32_t life = 0;
    float originX = 0, originY = 0;  // where it was born when absolute, else 0
    float spawnX = 0, spawnY = 0;
    float velocity = 0;   // pixels per tick
    float direction = 0;  // degrees
    float sizeX = 0, sizeY = 0, angle = 0;  // random numbers of its ranges
    MImageAsset* texture = nullptr;  // with option R, else none
};

struct ParticleEmitter {
    bool started = false, alive = false, looping = false, finished = false;
    bool prewarmed = false;
    MParticleSystemAsset* system = nullptr;
    Element* description = nullptr;  // the element whose definition holds system
    Scene* scene = nullptr;          // free emitters: drawn with this scene
    Element* owner = nullptr;
    int32_t clock = 0;  // ticks; negative while the start delay runs
    float progress = 0;
    int32_t countdown = 0;
    int32_t emitted = 0;
    float x = 0, y = 0;
    float offsetX = 0, offsetY = 0;
    float colour[3] = {1, 1, 1};
    std::vector<Particle> particles;  // in birth order
    uint8_t warned = 0;               // bounds already reported
};

// The generator every particle draws from: one sequence for the whole run,
// so that a run with the same seed repeats exactly.
struct ParticleRandom {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    void seed(uint64_t value);
    float next();  // uniform in [0, 1)
};

struct ParticleLayer {
    ScenePool<ParticleEmitter> emitters;
    std::vector<ParticleEmitter*> freeEmitters;
    ParticleRandom random;
    bool warnedFreeEmitters = false;
};

ParticleLayer& particleLayer(SceneRegistry& registry);

// Fills every particle slot of the scene layer: readiness, the update step,
// removal of dynamic elements, the drawing hooks of registry.drawer (when
// set) and the commands emit, start, stop, reset, set_ps_option,
// get_ps_option and save_ps.
void installParticles(SceneRegistry& registry, ScriptRuntime& rt);

// Emitters for other layers (inventory hover particles, hints, flights):
// taken from the pool with the description element's particle system, or
// nullptr when it has none.
ParticleEmitter* createEmitter(SceneRegistry& registry, Element& description, bool looping);
void releaseEmitter(SceneRegistry& registry, ParticleEmitter*& emitter);

// The simulation.
void startEmitter(SceneRegistry& registry, ParticleEmitter& emitter);
void advanceEmitter(SceneRegistry& registry, ParticleEmitter& emitter, int level);
void prewarmEmitter(SceneRegistry& registry, ParticleEmitter& emitter);
// Free emitters: advanced at level 2, released when no longer alive.
void advanceFreeEmitters(SceneRegistry& registry);
// Free emitter as `emit` starts it; nullptr when refused.
ParticleEmitter* emitFree(SceneRegistry& registry, Element& description, Scene* scene, Element* owner, float x,
                          float y, const float colour[3]);

// Draws the live particles into the renderer's batch with alpha.
void drawEmitter(Renderer& renderer, const ParticleEmitter& emitter, float alpha);
void drawFreeEmitters(SceneRegistry& registry, Renderer& renderer, const Scene& scene);

// The sheet of an emitter's system, or nullptr.
const ParticleSheet* emitterSheet(const ParticleEmitter& emitter);

}  // namespace mengine
