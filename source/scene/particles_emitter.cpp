// The emitter simulation: start, the per-tick advance, prewarm and the
// birth of particles in the three shapes.
#include <algorithm>
#include <cmath>

#include "core/base/angle_tables.h"
#include "core/base/numbers.h"
#include "core/particles/particle_system.h"
#include "platform/log.h"
#include "scene/hit_test.h"
#include "scene/particles.h"

namespace mengine {

namespace {

// Bits kept in em.warned so that each limit warns at most once per emitter.
enum WarnedBound : uint8_t {
    WarnedLive = 1,
    WarnedPerEmission = 2,
    WarnedPrewarm = 4,
};

const char* emitterName(const ParticleEmitter& e) {
    return e.system ? e.system->path().c_str() : "?";
}

void warnOnce(ParticleEmitter& e, WarnedBound bound, const char* what, long long limit) {
    // The bit is set before reporting, so later hits of the same limit stay silent. startEmitter
    // does not clear these bits.
    if (e.warned & bound) return;
    e.warned |= bound;
    report(LogWarning, "Particles", "%s: %s held at %lld", emitterName(e), what, limit);
}

// Replaces NaN and infinities with 0, so one bad sheet value cannot spread into positions or
// directions.
float finite(float value) { return std::isfinite(value) ? value : 0.0f; }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// trunc(r·(max − min + 0.999) + min), safe for any pair.
int32_t uniformTicks(float r, int32_t min, int32_t max) {
    // Done in double so that max − min cannot overflow int32. The +0.999 lets r near 1 reach max:
    // min 5, max 7, r 0.9 gives trunc(2.6991 + 5) = 7, while r 0.3 gives 5.
    return truncateToInt(r * (static_cast<double>(max) - min + 0.999) + min);
}

// The centre of an element's rotated rectangle.
void quadCentre(const Element& e, float& x, float& y) {
    float q[8];
    elementQuad(e, q);
    x = (q[0] + q[2] + q[4] + q[6]) * 0.25f;
    y = (q[1] + q[3] + q[5] + q[7]) * 0.25f;
}

// The element whose polygons shape the emission: the owner's hotspot
// element, else the owner.
const Element& hotspotElement(const Element& owner) {
    if (const Element* other = elementOf(owner.hotspot)) return *other;
    return owner;
}

// Uses the hotspot element's polygon area when it has one, else the owner's absolute rectangle.
// emit scales the per-emission count by this area.
float polygonArea(const Element& owner) {
    const Element& h = hotspotElement(owner);
    const ElementDefinition* d = h.definition;
    if (d && d->hasNormalPolygon() && d->normalPolygonArea > 0) return d->normalPolygonArea;
    return std::fabs(owner.absW) * std::fabs(owner.absH);
}

// A point of the normal polygons, triangles picked by area; false when the
// polygons have no area to pick from.
bool pointInPolygons(ParticleRandom& random, const ElementDefinition& d, float& x, float& y) {
    float total = 0;
    for (const HotspotPolygon& p : d.polygons)
        if (!p.exclusion) total += p.area;
    if (!(total > 0)) return false;
    // Subtracts triangle areas from pick until it goes negative. For example, areas 3 and 5 with
    // pick 4 stop on the second triangle.
    float pick = random.next() * total;
    const HotspotPolygon* chosen = nullptr;
    size_t edge = 0;
    for (const HotspotPolygon& p : d.polygons) {
        if (p.exclusion) continue;
        // Each polygon is a fan from its centre, and edge j uses points j and j+1. Capping by both
        // coordinate counts minus one and by edgeAreas keeps j+1 in range.
        const size_t edges = std::min({p.edgeAreas.size(), p.x.size() - std::min<size_t>(p.x.size(), 1),
                                       p.y.size() - std::min<size_t>(p.y.size(), 1)});
        for (size_t j = 0; j < edges; ++j) {
            if (!(p.edgeAreas[j] > 0)) continue;
            chosen = &p;
            edge = j;
            pick -= p.edgeAreas[j];
            if (pick < 0) break;
        }
        if (pick < 0) break;
    }
    // Rounding may leave a crumb past the last triangle: it keeps the last.
    if (!chosen) return false;
    float r1 = random.next(), r2 = random.next();
    // Folding a pair with r1 + r2 > 1 back keeps the point inside the triangle rather than the
    // parallelogram, and the spread stays uniform.
    if (r1 + r2 > 1) {
        r1 = 1 - r1;
        r2 = 1 - r2;
    }
    const float cx = chosen->centreX, cy = chosen->centreY;
    x = cx + (chosen->x[edge] - cx) * r1 + (chosen->x[edge + 1] - cx) * r2;
    y = cy + (chosen->y[edge] - cy) * r1 + (chosen->y[edge + 1] - cy) * r2;
    return true;
}

void spawnOffset(ParticleRandom& random, const ParticleEmitter& em, const ParticleSheet& s, float& x, float& y) {
    if (s.shape == ParticleShapeRing) {
        const uint16_t a = angleIndex(random.next() * 360.0);
        // Taking the square root pushes the radius share toward the outer size, and each axis uses
        // its own min and max.
        const float m = std::sqrt(random.next());
        x = ((s.sizeXMax - s.sizeXMin) * m + s.sizeXMin) * tableCos(a);
        y = ((s.sizeYMax - s.sizeYMin) * m + s.sizeYMin) * tableSin(a);
        return;
    }
    if (s.shape == ParticleShapeArea && em.owner) {
        const Element& owner = *em.owner;
        const Element& h = hotspotElement(owner);
        const ElementDefinition* d = h.definition;
        if (d && d->hasNormalPolygon() && pointInPolygons(random, *d, x, y)) {
            // Polygon points come from the hotspot element. When the hotspot is another element,
            // they are shifted by the hotspot's position minus the owner's centre.
            if (&h != &owner) {
                float cx = 0, cy = 0;
                quadCentre(owner, cx, cy);
                x += h.absX - cx;
                y += h.absY - cy;
            }
            return;
        }
        // No polygons, or none with an area: the owner's rectangle.
        x = (random.next() - owner.anchorX) * owner.absW;
        y = (random.next() - owner.anchorY) * owner.absH;
        return;
    }
    // Fallback box spanning ±sizeXMax by ±sizeYMax around the emitter.
    x = s.sizeXMax * (random.next() - 0.5f) * 2;
    y = s.sizeYMax * (random.next() - 0.5f) * 2;
}

void birth(ParticleRandom& random, ParticleEmitter& em, const ParticleSheet& s) {
    Particle p;
    p.life = uniformTicks(random.next(), s.lifeMin, s.lifeMax);
    // A non-positive life pushes nothing, and emit counts only particles that were actually
    // pushed.
    if (p.life <= 0) return;
    spawnOffset(random, em, s, p.spawnX, p.spawnY);
    p.spawnX = finite(p.spawnX);
    p.spawnY = finite(p.spawnY);
    // Absolute particles keep the point where they were born, and drawEmitter adds no follow base
    // to them.
    if (s.has(ParticleAbsolute)) {
        p.originX = em.offsetX;
        p.originY = em.offsetY;
        if (em.owner) {
            float cx = 0, cy = 0;
            quadCentre(*em.owner, cx, cy);
            p.originX += cx;
            p.originY += cy;
        }
    }
    const float d = random.next();
    // Direction and velocity use the same band rule as drawing, but the emitter's progress through
    // its emit time replaces the life share, so both are fixed at birth.
    p.direction = finite(lerp(lerp(s.direction.fromMin, s.direction.fromMax, d),
                              lerp(s.direction.toMin, s.direction.toMax, d), em.progress));
    const float v = random.next();
    p.velocity = finite(lerp(lerp(s.velocity.fromMin, s.velocity.fromMax, v),
                             lerp(s.velocity.toMin, s.velocity.toMax, v), em.progress));
    // Only the random shares are stored here. Drawing turns them into size and angle at each life
    // share.
    p.sizeX = random.next();
    p.sizeY = random.next();
    p.angle = random.next();
    if (s.has(ParticleTextures) && !s.textures.empty()) {
        // min keeps the index below the list size even if the product rounds up.
        const size_t pick = std::min(s.textures.size() - 1, static_cast<size_t>(random.next() * s.textures.size()));
        p.texture = s.textures[pick];
    }
    em.particles.push_back(p);
}

// A uniform number in [min, max] that is a usable rate (0.1 .. 100 per second).
float emissionRate(ParticleRandom& random, const ParticleSheet& s) {
    const float rate = lerp(s.emitRateMin, s.emitRateMax, random.next());
    if (!(rate >= 0.1f)) return 0.1f;  // NaN too
    return std::min(rate, 100.0f);
}

void emit(SceneRegistry& registry, ParticleEmitter& em, const ParticleSheet& s) {
    ParticleRandom& random = particleLayer(registry).random;
    // The countdown is in ticks, at 100 / rate: rate 4 gives 25. The 0.1..100 clamp keeps it
    // between 1 and 1000.
    em.countdown = roundToInt(100.0 / emissionRate(random, s));
    double n = lerp(s.perEmissionMin, s.perEmissionMax, random.next());
    // Area emitters scale the count by area / 1000, so area 5000 with 4 per emission gives 20.
    if (s.shape == ParticleShapeArea && em.owner) n *= polygonArea(*em.owner) * 0.001;
    int32_t count = std::isfinite(n) ? roundToInt(n) : 0;
    if (count > kMaxParticlesPerEmission) {
        warnOnce(em, WarnedPerEmission, "particles per emission", kMaxParticlesPerEmission);
        count = kMaxParticlesPerEmission;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A total of 0 or less means there is no limit.
        if (s.total > 0 && em.emitted >= s.total) break;
        if (em.particles.size() >= kMaxLiveParticles) {
            warnOnce(em, WarnedLive, "live particles", static_cast<long long>(kMaxLiveParticles));
            break;
        }
        const size_t before = em.particles.size();
        birth(random, em, s);
        if (em.particles.size() > before) ++em.emitted;
    }
}

// Steps 3 to 6 of a tick, with emission allowed or not.
void runTick(SceneRegistry& registry, ParticleEmitter& em, const ParticleSheet& s, bool allow) {
    // runTick runs only once the clock is at 0 or above, so progress is never negative here.
    em.progress = s.emitTime > 0 ? static_cast<float>(em.clock) / static_cast<float>(s.emitTime) : 0.0f;
    if (!em.finished) {
        em.countdown -= 1;
        if (em.countdown <= 0) {
            // With emission disallowed, the countdown parks at 0 so the first allowed tick emits
            // at once.
            if (allow) emit(registry, em, s);
            else em.countdown = 0;
        }
    }
    // Every particle ages; the ones whose life is up go, the rest keep their
    // birth order.
    auto kept = em.particles.begin();
    // In-place compaction: kept never passes the read position, so a copy never overwrites an
    // unread particle.
    for (Particle& p : em.particles) {
        if (++p.age >= p.life) continue;
        *kept++ = p;
    }
    em.particles.erase(kept, em.particles.end());
    // An emitter dies only after it has finished emitting and its last particle has expired.
    if (em.particles.empty() && em.finished) em.alive = false;
}

// Past the emit time: a one-shot emitter is done, a looping one waits out
// its cycle and starts it again. Returns whether emission is allowed.
bool cycleStep(ParticleEmitter& em, const ParticleSheet& s, bool allow) {
    // Past emitTime, a looping emitter emits nothing until cycleTime, which lets its particles run
    // out. At cycleTime it resets the clock and the emitted count.
    if (em.clock < s.emitTime) return allow;
    if (!em.looping) {
        em.finished = true;
        return allow;
    }
    if (em.clock < s.cycleTime) return false;
    em.clock = 0;
    em.emitted = 0;
    return allow;
}

}  // namespace

// An all-zero state would make xorshift stay at zero forever, so a zero seed is replaced by a
// fixed nonzero one.
void ParticleRandom::seed(uint64_t value) { state = value ? value : 0x9E3779B97F4A7C15ull; }

float ParticleRandom::next() {
    // xorshift64*: fast, and the same sequence on every machine.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t r = state * 0x2545F4914F6CDD1Dull;
    // The top 24 bits of the product divided by 2^24 give a value in [0, 1) that a float holds
    // exactly.
    return static_cast<float>(r >> 40) * (1.0f / 16777216.0f);
}

const ParticleSheet* emitterSheet(const ParticleEmitter& emitter) {
    return emitter.system ? &emitter.system->sheet : nullptr;
}

// Resets the run state but not the warned bits. With no sheet or a negative emitTime, the emitter
// is left started but dead.
void startEmitter(SceneRegistry& registry, ParticleEmitter& em) {
    em.started = em.alive = true;
    em.particles.clear();
    em.countdown = 0;
    em.emitted = 0;
    em.finished = false;
    em.progress = 0;
    const ParticleSheet* s = emitterSheet(em);
    if (!s || s->emitTime < 0) {
        em.clock = 0;
        em.alive = false;
        return;
    }
    // Negative bounds are raised to 0 and hi is kept no lower than lo. The clock starts that many
    // ticks below 0, and advancing does nothing until it reaches 0.
    const int32_t lo = std::max(0, s->startTimeMin), hi = std::max(lo, s->startTimeMax);
    em.clock = -uniformTicks(particleLayer(registry).random.next(), lo, hi);
    if (s->emitTime > 0) em.progress = static_cast<float>(em.clock) / static_cast<float>(s->emitTime);
}

// level ≤ 0 holds the emitter at the start of its cycle while particles keep aging. Level 1 runs
// the cycle without emitting, and above 1 it emits.
void advanceEmitter(SceneRegistry& registry, ParticleEmitter& em, int level) {
    const ParticleSheet* s = emitterSheet(em);
    if (!em.started || !em.alive || !s) return;
    em.clock += 1;
    if (em.clock < 0) return;
    bool allow = level > 1;
    if (level <= 0) {
        em.clock = 0;
        em.countdown = 0;
        em.emitted = 0;
        allow = false;
    } else {
        allow = cycleStep(em, *s, allow);
    }
    runTick(registry, em, *s, allow);
}

// Runs up to lifeMax ticks with emission allowed, so the emitter starts out looking as if it had
// been running. Start-delay ticks use up part of this budget, and prewarmed is set even if nothing
// runs.
void prewarmEmitter(SceneRegistry& registry, ParticleEmitter& em) {
    const ParticleSheet* s = emitterSheet(em);
    em.prewarmed = true;
    if (!em.started || !em.alive || !s) return;
    int32_t ticks = s->lifeMax;
    if (ticks > kMaxPrewarmTicks) {
        warnOnce(em, WarnedPrewarm, "prewarm ticks", kMaxPrewarmTicks);
        ticks = kMaxPrewarmTicks;
    }
    for (int32_t i = 0; i < ticks && em.alive; ++i) {
        em.clock += 1;
        if (em.clock < 0) continue;
        runTick(registry, em, *s, cycleStep(em, *s, true));
    }
}

}  // namespace mengine
