// Particle file text -> sheet -> written text -> sheet again, plus every
// option read, and an emitter run on the result.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/particles/particle_system.h"
#include "scene/particles.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AssetManager manager;
    MParticleSystemAsset system("data/_interface/particles/fuzz.particles", &manager);
    system.loadFromText(text);

    // What the writer gives reads back without harm. (Byte-exact round trips
    // hold for the numbers games use and are tested there; hostile extremes,
    // such as a start time of forty digits, need not come back the same.)
    const std::string written = particleFileText(system.sheet);
    ParticleSheet again;
    readParticleText(again, written, "again", &manager);
    particleFileText(again);
    for (std::string_view name : particleOptionNames()) {
        double value = 0;
        if (!getParticleOption(system.sheet, name, value) || !std::isfinite(value)) __builtin_trap();
    }

    // A short run: births, shapes and the bounds must hold whatever the file.
    SceneRegistry registry;
    Element owner;
    ElementDefinition definition;
    owner.definition = &definition;
    owner.absW = owner.absH = 50;
    definition.particleSystem = &system;
    ParticleEmitter* em = createEmitter(registry, owner, true);
    em->owner = &owner;
    startEmitter(registry, *em);
    prewarmEmitter(registry, *em);
    for (int i = 0; i < 50; ++i) advanceEmitter(registry, *em, 2);
    if (em->particles.size() > kMaxLiveParticles) __builtin_trap();
    releaseEmitter(registry, em);
    system.freePayload();
    return 0;
}
