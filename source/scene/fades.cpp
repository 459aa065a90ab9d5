/*
 * Runs element fades, which change visibility, and blends, which change the alpha property, over a
 * number of ticks. fadeElement and blendElement take a FadeState from the animation layer's pool
 * into e.fade or e.blend and retarget it. They then either put the element on its scene's fadeList
 * or blendList, or finish it at once. fadeStep and blendStep walk those lists on each update and
 * finish the entries whose elapsed count reaches their duration. Finishing, endFade, releaseFades
 * and restoreFade keep the element's state pointer and its list membership in step, and give
 * dropped states back to the pool.
 */
#include "scene/fades.h"

#include <algorithm>

#include "core/base/numbers.h"
#include "scene/animation.h"
#include "scene/element_commands.h"

namespace mengine {

namespace {

// The linear search keeps each element on a list at most once, so a repeated fade does not step it
// twice per update.
void putOnList(std::vector<Element*>& list, Element& e) {
    if (std::find(list.begin(), list.end(), &e) == list.end()) list.push_back(&e);
}

void takeOffList(std::vector<Element*>& list, Element& e) {
    auto it = std::find(list.begin(), list.end(), &e);
    if (it != list.end()) list.erase(it);
}

// Steps 1-3 shared by fades and blends: the elapsed ticks of the new
// transition, carried over from a running one in proportion.
FadeState* retarget(SceneRegistry& registry, FadeState*& slot, bool target, int32_t duration, bool noWait,
                    const void* tag, bool alreadyThere) {
    // On first use the slot is filled from the pool, and the caller's pointer is updated through
    // the reference.
    if (!slot) slot = animationLayer(registry).fades.take();
    FadeState& s = *slot;
    // Example: a running fade of 20 ticks at elapsed 5, replaced by one of 40 ticks toward the
    // same target, starts at 40*5/20 = 10. Toward the other target it starts at 40-10 = 30, as far
    // back as it had come. The product is taken in 64 bits and clamped to int32.
    if (s.duration > 0 && s.elapsed < s.duration) {
        int64_t carried = static_cast<int64_t>(duration) * s.elapsed / s.duration;
        if (s.target != target) carried = static_cast<int64_t>(duration) - carried;
        s.elapsed = static_cast<int32_t>(std::clamp<int64_t>(carried, INT32_MIN, INT32_MAX));
    } else {
        // With nothing running, a transition toward the state the element already has starts
        // complete, so the caller finishes it at once; any other starts at 0.
        s.elapsed = alreadyThere ? duration : 0;
    }
    s.noWait = noWait;
    s.duration = duration;
    s.target = target;
    s.tag = tag;
    return slot;
}

void releaseState(SceneRegistry& registry, FadeState*& slot) {
    if (!slot) return;
    animationLayer(registry).fades.give(slot);
    slot = nullptr;
}

void finishFade(SceneRegistry& registry, Element& e) {
    // Only a fade toward hidden clears the flags and drops the texture. A show fade already set
    // its flags when it started.
    if (e.fade && !e.fade->target) {
        e.flags &= ~(kElementVisible | kElementActive);
        e.effectiveAlpha = 0;
        releaseElementTexture(e);
    }
    releaseState(registry, e.fade);
    if (e.scene) takeOffList(e.scene->fadeList, e);
    e.dirty = true;
}

void finishBlend(SceneRegistry& registry, Element& e) {
    // The alpha snaps to the exact end value, 1024 or 0, whatever the last step wrote.
    if (e.blend) e.alpha = e.blend->target ? 1024 : 0;
    releaseState(registry, e.blend);
    if (e.scene) takeOffList(e.scene->blendList, e);
    e.dirty = true;
}

}  // namespace

void fadeElement(SceneRegistry& registry, Element& e, bool show, int32_t duration, bool noWait, const void* tag) {
    // alreadyThere is read before the flags below are set, so a show fade on a hidden element is
    // not taken for a finished one.
    FadeState* s = retarget(registry, e.fade, show, duration, noWait, tag, show == e.visible());
    if (show) {
        // A show fade makes the element visible and active from its first tick, so it is drawn
        // while fading in. The texture is only acquired while the scene is current.
        e.flags |= kElementVisible | kElementActive;
        if (e.scene && e.scene->current) acquireElementTexture(e);
        e.dirty = true;
    }
    // The wait entry is added whenever the caller waits on a positive duration, before it is known
    // whether the fade ends at once.
    if (!noWait && duration > 0)
        animationLayer(registry).waitList.add(e.scene, "FADE", e.scene ? e.scene->name : nullptr, e.name, tag);
    // An element without a scene has no list to run on, so its fade finishes immediately.
    if (s->elapsed < s->duration && e.scene) {
        putOnList(e.scene->fadeList, e);
        e.dirty = true;
    } else {
        finishFade(registry, e);
    }
}

void blendElement(SceneRegistry& registry, Element& e, bool up, int32_t duration, bool noWait, const void* tag) {
    FadeState* s = retarget(registry, e.blend, up, duration, noWait, tag, up == (e.alpha == 1024));
    if (!noWait && duration > 0)
        animationLayer(registry).waitList.add(e.scene, "BLEND", e.scene ? e.scene->name : nullptr, e.name, tag);
    if (s->elapsed < s->duration && e.scene) {
        putOnList(e.scene->blendList, e);
        e.dirty = true;
    } else {
        finishBlend(registry, e);
    }
}

void fadeStep(SceneRegistry& registry, Scene& scene) {
    const bool advancing = scene.updateRequested;
    std::vector<Element*>& list = scene.fadeList;
    // The walk goes backward, so erasing index i, here or in finishFade, leaves the entries still
    // to visit in place.
    for (size_t i = list.size(); i-- > 0;) {
        Element* e = list[i];
        if (!e || !e->fade) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        FadeState& s = *e->fade;
        // Elapsed only advances on updates that advance the scene, and it saturates at INT32_MAX.
        // The alpha is scaled on every call.
        if (advancing && s.elapsed < INT32_MAX) ++s.elapsed;
        if (s.elapsed < s.duration) {
            const double part = static_cast<double>(s.elapsed) / s.duration;
            // Example: a show fade of 10 ticks at elapsed 4 gives factor 0.4, so an effective
            // alpha of 800 becomes 320.
            const double factor = s.target ? part : 1.0 - part;
            e->effectiveAlpha = static_cast<int16_t>(roundToInt(e->effectiveAlpha * factor));
            continue;
        }
        finishFade(registry, *e);
    }
}

void blendStep(SceneRegistry& registry, Scene& scene) {
    const bool advancing = scene.updateRequested;
    WaitList& waits = animationLayer(registry).waitList;
    std::vector<Element*>& list = scene.blendList;
    for (size_t i = list.size(); i-- > 0;) {
        Element* e = list[i];
        if (!e || !e->blend) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        FadeState& s = *e->blend;
        // Unlike a fade, a blend does nothing at all on a call that does not advance.
        if (!advancing) continue;
        // The blend step runs before the waiting entries are collected, so
        // it adds its own, the last tick included.
        if (!s.noWait) waits.add(&scene, "BLENDING", scene.name, e->name, s.tag);
        if (s.elapsed < INT32_MAX) ++s.elapsed;
        if (s.elapsed < s.duration) {
            const double part = static_cast<double>(s.elapsed) / s.duration;
            // Example: a blend up of 4 ticks at elapsed 1 writes round(1024*0.25) = 256.
            e->alpha = static_cast<int16_t>(roundToInt(1024.0 * (s.target ? part : 1.0 - part)));
            e->dirty = true;
            continue;
        }
        finishBlend(registry, *e);
    }
}

void endFade(SceneRegistry& registry, Element& e) {
    // Unlike finishFade, this does not apply a hide target: the flags, alpha and texture stay as
    // they are.
    if (!e.fade) return;
    releaseState(registry, e.fade);
    if (e.scene) takeOffList(e.scene->fadeList, e);
    e.dirty = true;
}

void releaseFades(SceneRegistry& registry, Element& e) {
    // Both states go back without their end values being applied, and the element is not marked
    // dirty.
    releaseState(registry, e.fade);
    releaseState(registry, e.blend);
    if (e.scene) {
        takeOffList(e.scene->fadeList, e);
        takeOffList(e.scene->blendList, e);
    }
}

void restoreFade(SceneRegistry& registry, Element& e, bool blend, const FadeState* state) {
    FadeState*& slot = blend ? e.blend : e.fade;
    if (!state) {
        releaseState(registry, slot);
        if (e.scene) takeOffList(blend ? e.scene->blendList : e.scene->fadeList, e);
        return;
    }
    // The saved state is copied into a pooled slot, reusing the element's own slot if it has one,
    // so state stays the caller's.
    if (!slot) slot = animationLayer(registry).fades.take();
    *slot = *state;
    if (e.scene) putOnList(blend ? e.scene->blendList : e.scene->fadeList, e);
    e.dirty = true;
}

}  // namespace mengine
