// Drawing an emitter's particles: every value comes from the particle's age,
// and each particle is one quad in the renderer's batch.
#include <algorithm>
#include <cmath>

#include "core/assets/image_asset.h"
#include "core/base/angle_tables.h"
#include "core/particles/particle_system.h"
#include "core/display/renderer.h"
#include "scene/hit_test.h"
#include "scene/particles.h"
#include "scene/scene_draw.h"

namespace mengine {

namespace {

// Linear blend: t = 0 gives a, t = 1 gives b, and a t outside 0..1 extrapolates.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The range's value for the particle's random number r at life share f.
float rangeAt(const ParticleRange& range, float r, float f) {
    // The same r picks a matching spot inside both the start band and the end band, and f then
    // moves between them. For example, from 10..20 and to 0..0 with r = 0.5 and f = 0.5 gives
    // lerp(15, 0, 0.5) = 7.5.
    return lerp(lerp(range.fromMin, range.fromMax, r), lerp(range.toMin, range.toMax, r), f);
}

Uint8 byteOf(float fraction) {
    // Clamping first keeps the cast within 0..255, and the +0.5 rounds to nearest, so 0.5 becomes
    // 127.5 + 0.5 = 128.
    const float v = std::clamp(fraction, 0.0f, 1.0f) * 255.0f + 0.5f;
    return static_cast<Uint8>(v);
}

// What is the same for every particle of the emitter in this frame.
struct EmitterLook {
    float alpha = 1;          // the caller's alpha times the owner's
    // The owner's absolute scale, used only when the sheet asks for it. It multiplies spawn
    // offsets, travel, wind drift and quad size.
    float scaleX = 1, scaleY = 1;
    float angleShift = 0;     // subtracted from each direction
    float baseX = 0, baseY = 0;  // added to positions of particles that follow
    // The emitter's colour times the owner's colour values and tint. It later multiplies the
    // sheet's colour ramp.
    float colour[3] = {1, 1, 1};
};

// Computes once per draw what would otherwise be recomputed for every particle. The sheet flags
// decide which owner properties are inherited.
EmitterLook lookOf(const ParticleEmitter& em, const ParticleSheet& s, float alpha) {
    EmitterLook look;
    look.alpha = alpha;
    for (int i = 0; i < 3; ++i) look.colour[i] = em.colour[i];
    const Element* owner = em.owner;
    if (owner) {
        // ParticleOwnAlpha opts out of the owner's alpha. Without it, the owner's effectiveAlpha
        // divided by 1024 multiplies in.
        if (!s.has(ParticleOwnAlpha)) look.alpha *= owner->effectiveAlpha / 1024.0f;
        if (s.has(ParticleOwnerScale)) {
            look.scaleX = owner->absSx;
            look.scaleY = owner->absSy;
        }
        if (s.has(ParticleOwnerAngle)) look.angleShift = owner->absAngle;
        // The tint bytes apply only while the owner's tinted flag is set. Otherwise only the
        // owner's colour values multiply in.
        const bool tinted = owner->flags & kElementTinted;
        for (int i = 0; i < 3; ++i)
            look.colour[i] *= owner->values[ValueRed + i] * (tinted ? owner->tint[i] / 255.0f : 1.0f);
    }
    // Non-absolute particles follow the emitter: their base is the emitter offset plus the owner's
    // current quad centre, recomputed each frame. Absolute particles fixed that point at birth in
    // originX/originY.
    if (!s.has(ParticleAbsolute)) {
        look.baseX = em.offsetX;
        look.baseY = em.offsetY;
        if (owner) {
            float q[8];
            elementQuad(*owner, q);
            // Averaging the four corners gives the centre of a quad even when it is rotated.
            look.baseX += (q[0] + q[2] + q[4] + q[6]) * 0.25f;
            look.baseY += (q[1] + q[3] + q[5] + q[7]) * 0.25f;
        }
    }
    return look;
}

}  // namespace

// Nothing is drawn when there is no sheet, the emitter is not started or is dead, there are no
// particles, the owner is hidden, or neither the sheet nor the owner's definition supplies an
// image.
void drawEmitter(Renderer& renderer, const ParticleEmitter& em, float alpha) {
    const ParticleSheet* sheet = emitterSheet(em);
    if (!sheet || !em.started || !em.alive || em.particles.empty()) return;
    if (em.owner && !em.owner->visible()) return;
    const ParticleSheet& s = *sheet;
    const MImageAsset* image = s.image;
    if (!image && em.owner && em.owner->definition) image = em.owner->definition->image;
    if (!image) return;
    PictureFrame still;
    // Frame 0 is the default picture for every particle. If it cannot be found, the whole emitter
    // is skipped.
    if (!pictureFrame(*image, 0, still)) return;
    // Only multi-column images animate, and the particle's age serves as the frame index.
    const bool animated = image->columns > 1;
    const EmitterLook look = lookOf(em, s, alpha);
    const float fadeIn = s.fadeIn, fadeOut = s.fadeOut;

    for (const Particle& p : em.particles) {
        // f is the life share in [0, 1). Life is at least 1 because birth drops non-positive
        // lives, and runTick removes particles whose age has reached their life.
        const float f = static_cast<float>(p.age) / static_cast<float>(p.life);
        float a = lerp(s.alpha[0], s.alpha[1], f);
        // Fades work on shares of life. With fadeIn 0.2, a particle at f = 0.1 is halved; with
        // fadeOut 0.25, a particle at f = 0.9 gets 0.1 / 0.25 = 0.4.
        if (f < fadeIn) a *= f / fadeIn;
        if (f > 1 - fadeOut) a *= (1 - f) / fadeOut;
        a *= look.alpha;
        // Written as a negation so that a NaN alpha also skips the particle.
        if (!(a > 0.001f)) continue;

        // With ParticleOwnerAngle set, subtracting the owner's angle turns every direction along
        // with the owner.
        const uint16_t o = angleIndex(p.direction - look.angleShift);
        const float age = static_cast<float>(p.age);
        const float travel = p.velocity * age;
        // Wind acts as a constant acceleration, so its displacement is wind · age² / 2. For
        // example, windX 0.1 at age 10 moves 0.1 · 50 = 5.
        const float drift = age * age * 0.5f;
        const float x = p.originX + em.x + look.baseX + p.spawnX * look.scaleX +
                        travel * look.scaleX * tableCos(o) + s.windX * look.scaleX * drift;
        const float y = p.originY + em.y + look.baseY + p.spawnY * look.scaleY +
                        travel * look.scaleY * tableSin(o) + s.windY * look.scaleY * drift;
        // These are half extents, because the quad is built around its centre. ParticleKeepAspect
        // reuses the width, which makes the quad square.
        const float w = rangeAt(s.sizeX, p.sizeX, f) * 0.5f * look.scaleX;
        const float h = s.has(ParticleKeepAspect) ? w : rangeAt(s.sizeY, p.sizeY, f) * 0.5f * look.scaleY;
        const uint16_t t = angleIndex(rangeAt(s.angle, p.angle, f));
        const float c = tableCos(t), sn = tableSin(t);
        // Half extents along the turned width (c, −s) and height (s, c).
        const float wx = c * w, wy = -sn * w, hx = sn * h, hy = c * h;
        // Unrotated, the corners are (−w,−h), (+w,−h), (+w,+h), (−w,+h), in the same order as the
        // uv pairs u0v0, u1v0, u1v1, u0v1.
        const float quad[8] = {x - wx - hx, y - wy - hy, x + wx - hx, y + wy - hy,
                               x + wx + hx, y + wy + hy, x - wx + hx, y - wy + hy};

        PictureFrame frame = still;
        // A per-particle texture overrides the image and is never animated. A failed frame lookup
        // skips only this particle.
        if (p.texture) {
            if (!pictureFrame(*p.texture, 0, frame)) continue;
        } else if (animated && !pictureFrame(*image, p.age, frame)) {
            continue;
        }
        const float uv[8] = {frame.u0, frame.v0, frame.u1, frame.v0, frame.u1, frame.v1, frame.u0, frame.v1};
        // The sheet's colour ramps are scaled by the emitter look, and the faded alpha becomes the
        // fourth byte.
        const SDL_Color colour{byteOf(lerp(s.red[0], s.red[1], f) * look.colour[0]),
                               byteOf(lerp(s.green[0], s.green[1], f) * look.colour[1]),
                               byteOf(lerp(s.blue[0], s.blue[1], f) * look.colour[2]), byteOf(a)};
        rendererDrawQuad(renderer, frame.texture, quad, uv, colour, s.blend);
    }
}

// Draws only the free emitters whose scene is this one, at full caller alpha, and skips null
// entries.
void drawFreeEmitters(SceneRegistry& registry, Renderer& renderer, const Scene& scene) {
    for (const ParticleEmitter* em : particleLayer(registry).freeEmitters)
        if (em && em->scene == &scene) drawEmitter(renderer, *em, 1.0f);
}

}  // namespace mengine
