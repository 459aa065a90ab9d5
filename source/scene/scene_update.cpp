#include "scene/scene_update.h"

#include <algorithm>
#include <cmath>

#include "core/base/angle_tables.h"
#include "core/assets/config.h"
#include "core/base/numbers.h"
#include "core/base/utf8.h"
#include "scene/scene_camera.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "script/names.h"
#include "script/runtime.h"

namespace mengine {

namespace {

constexpr float kTakenOffsetZDefault = 10000;
constexpr float kHighlightStep = 0.1f;

int16_t clampAlpha(double a) {
    int32_t v = roundToInt(a);
    return static_cast<int16_t>(std::clamp(v, -32767, 32767));
}

void typingStep(const SceneRegistry& registry, Scene& scene) {
    size_t kept = 0;
    for (Element* e : scene.typingList) {
        if (!e) continue;
        e->charsCount += static_cast<float>(e->charsSpeed) / 1024.0f;
        if (e->charsCount >= static_cast<float>(elementTextLength(registry, *e))) {
            e->charsCount = 0;
            continue;
        }
        scene.typingList[kept++] = e;
    }
    scene.typingList.resize(kept);
}

// Parents move in front of their children: at each position, while the
// element there has a parent further down, the two change places and the
// walk goes on with the parent.
void orderParentsFirst(Scene& scene) {
    std::vector<Element*>& list = scene.updateList;
    const int32_t n = static_cast<int32_t>(list.size());
    for (int32_t i = 0; i < n; ++i)
        if (list[i]) list[i]->updateIndex = i;
    for (int32_t i = 0; i < n; ++i) {
        // A cycle can only come from a bypassed set-parent; the bound keeps
        // such a list from turning this walk into a hang.
        for (int32_t guard = 0; guard < n; ++guard) {
            Element* e = list[i];
            if (!e || !e->parent) break;
            Element* p = e->parent;
            int32_t j = p->updateIndex;
            if (j <= i || j >= n || list[j] != p) break;
            list[i] = p;
            list[j] = e;
            p->updateIndex = i;
            e->updateIndex = j;
        }
    }
}

void computeLocalValues(Element& e) {
    const float s = e.hasScale ? e.scale[0] : 1.0f;
    const float sx = e.hasScale ? e.scale[1] : 1.0f;
    const float sy = e.hasScale ? e.scale[2] : 1.0f;
    e.previousAbsZ = e.absZ;
    e.absSx = e.values[ValueScaleX] * s * sx;
    e.absSy = e.values[ValueScaleY] * s * sy;
    e.absAngle = e.values[ValueAngle];
    e.absX = e.values[ValueX];
    e.absY = e.values[ValueY];
    e.absZ = e.values[ValueZ];
    if (e.hasOffset) {
        e.absX += e.offset[0];
        e.absY += e.offset[1];
        e.absZ += e.offset[2];
    }
    e.effectiveAlpha = e.visible() ? clampAlpha(static_cast<double>(e.alpha) * e.values[ValueAlpha]) : 0;
}

void highlightStep(SceneRegistry& registry, Scene& scene) {
    Element* hovered = registry.updateHooks.hoveredElement ? registry.updateHooks.hoveredElement() : nullptr;
    size_t kept = 0;
    for (HighlightLink* link : scene.highlightLinks) {
        if (!link) continue;
        bool lit = link->active && link->base && link->base->visible() && link->base == hovered;
        link->level = std::clamp(link->level + (lit ? kHighlightStep : -kHighlightStep), 0.0f, 1.0f);
        if (link->highlight)
            link->highlight->effectiveAlpha =
                clampAlpha(static_cast<double>(link->highlight->effectiveAlpha) * link->level);
        if (link->base && link->level > 0.01f && link->hoverZoom > 0.01f) {
            float zoom = (link->hoverZoom - 1.0f) * link->level + 1.0f;
            link->base->absSx *= zoom;
            link->base->absSy *= zoom;
        }
        if (!link->active && link->level <= 0.01f) {
            registry.pools.highlights.give(link);
            continue;
        }
        scene.highlightLinks[kept++] = link;
    }
    scene.highlightLinks.resize(kept);
}

void composeWithParent(Element& e) {
    const Element* p = e.parent;
    if (!p || !p->finalThisTick) return;
    float x = e.absX * p->absSx;
    float y = e.absY * p->absSy;
    uint16_t a = angleIndex(p->absAngle);
    float c = tableCos(a), s = tableSin(a);
    float rx = x * c + y * s;
    float ry = y * c - x * s;
    // A mirrored parent turns its children the other way.
    if (p->absSx * p->absSy < 0) e.absAngle = -e.absAngle;
    uint16_t inherit = e.definition ? e.definition->kindBits : kInheritAll;
    if (inherit & kInheritAngle) e.absAngle += p->absAngle;
    e.absX = p->absX + rx;
    e.absY = p->absY + ry;
    if (inherit & kInheritScaleX) e.absSx *= p->absSx;
    if (inherit & kInheritScaleY) e.absSy *= p->absSy;
    e.absZ += p->absZ;
}

void lowerTakenElement(SceneRegistry& registry, Scene& scene) {
    Element* taken = takenElement(registry);
    if (!taken || taken->scene != &scene) return;
    float offset = kTakenOffsetZDefault;
    if (registry.config)
        offset = static_cast<float>(registry.config->getFloat("taken_offset_z", kTakenOffsetZDefault));
    taken->absZ -= offset;
}

bool hasMedia(const Element& e) {
    if (e.emitter) return true;
    const ElementDefinition* d = e.definition;
    if (!d) return false;
    return d->video || d->skeleton || d->particleSystem ||
           (d->kindBits & (kKindParticles | kKindMovie | kKindSkeleton));
}

// Stable insertion sort by abs z: an element moves in front of every element
// whose abs z is strictly greater and of every empty slot.
void sortByZ(Scene& scene) {
    std::vector<Element*>& list = scene.elements;
    for (size_t i = 1; i < list.size(); ++i) {
        Element* e = list[i];
        if (!e) continue;
        size_t j = i;
        while (j > 0 && (!list[j - 1] || list[j - 1]->absZ > e->absZ)) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = e;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) list[i]->index = static_cast<int32_t>(i);
}

}  // namespace

Element* takenElement(const SceneRegistry& registry) {
    const ScriptRuntime* rt = registry.runtime;
    if (!rt || !rt->global()) return nullptr;
    const Variable* v = rt->findVariable(rt->global(), PrefixVariable, nm::Taken_object);
    return v ? elementOf(*v->slot) : nullptr;
}

int32_t elementTextLength(const SceneRegistry& registry, const Element& e) {
    // Without a drawer there is no localization: the text alone is shown.
    static const SceneDrawer kNoDrawer;
    std::string shown;
    elementText(registry.drawer ? *registry.drawer : kNoDrawer, e, shown);
    const size_t breaks = static_cast<size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
        return c == '\r' || c == '\n';
    }));
    return static_cast<int32_t>(std::min<size_t>(utf8CharacterCount(shown) - breaks, INT32_MAX));
}

void updateScene(SceneRegistry& registry, Scene& scene, bool sort) {
    const SceneUpdateHooks& hooks = registry.updateHooks;
    const bool advancing = scene.updateRequested;

    // 1. The clock; the carried element is placed again every tick.
    if (advancing) ++scene.tickCounter;
    if (Element* taken = takenElement(registry))
        if (taken->scene == &scene) taken->dirty = true;
    // 2-4. Time events, animations, blends and typing.
    if (hooks.timeEvents) hooks.timeEvents(registry, scene);
    if (hooks.animationStep) hooks.animationStep(registry, scene, advancing);
    if (hooks.blendStep) hooks.blendStep(registry, scene);
    typingStep(registry, scene);
    // 5. Fades and highlights change every tick.
    for (Element* e : scene.fadeList)
        if (e) e->dirty = true;
    for (HighlightLink* link : scene.highlightLinks) {
        if (link && link->base) link->base->dirty = true;
        if (link && link->highlight) link->highlight->dirty = true;
    }
    // 6. Collect the dirty elements, parents first, so dirtiness flows down
    // the tree in one pass.
    if (scene.drawListsChanged) {
        orderParentsFirst(scene);
        scene.drawListsChanged = false;
        // A new element was appended whatever its z: its place is found again.
        scene.zOrderChanged = true;
    }
    std::vector<Element*>& updated = scene.updatedThisTick;
    updated.clear();
    for (Element* e : scene.updateList) {
        if (!e) continue;
        if (!e->dirty && !(e->parent && e->parent->dirty)) continue;
        e->dirty = true;
        e->finalThisTick = false;
        updated.push_back(e);
    }
    for (Element* e : updated) {
        if (advancing && hooks.addWaitEntries) hooks.addWaitEntries(registry, scene, *e, advancing);
        computeLocalValues(*e);
    }
    // 7. Fades and highlights act on the local values.
    if (hooks.fadeStep) hooks.fadeStep(registry, scene);
    highlightStep(registry, scene);
    // 8. Compose with the parents (already final: they come first).
    for (Element* e : updated) {
        e->dirty = false;
        composeWithParent(*e);
        e->finalThisTick = true;
    }
    // 9. The carried element lies above everything; dragging is the pointer's.
    lowerTakenElement(registry, scene);
    if (hooks.takenObject) hooks.takenObject(registry, scene);
    const float halfW = registry.screenWidth / 2, halfH = registry.screenHeight / 2;
    for (Element* e : updated) {
        if (e->absZ != e->previousAbsZ) scene.zOrderChanged = true;
        // 10. Size.
        e->absW = e->absSx * elementBaseWidth(*e);
        e->absH = e->absSy * elementBaseHeight(*e);
        // 11. Parallax follows the camera, so it is placed again every tick.
        if (e->parallaxX != 0) {
            e->absX += (scene.sceneCamera.offsetX - halfW) * e->parallaxX / 256.0f;
            e->dirty = true;
        }
        if (e->parallaxY != 0) {
            e->absY += (scene.sceneCamera.offsetY - halfH) * e->parallaxY / 256.0f;
            e->dirty = true;
        }
        // 12. Media run every tick.
        if (hasMedia(*e)) {
            if (!scene.makingReady && hooks.media.elementStep) hooks.media.elementStep(registry, scene, *e, advancing);
            e->dirty = true;
        }
    }
    // 13-14. Time events again, then the camera.
    if (hooks.timeEvents) hooks.timeEvents(registry, scene);
    float px = 0, py = 0;
    if (hooks.pointer) hooks.pointer(px, py);
    recomputeCamera(registry, scene, px, py);
    // 15. Draw order.
    if (scene.zOrderChanged && sort) {
        sortByZ(scene);
        scene.zOrderChanged = false;
    }
    // 16. Per-frame drawing state starts over.
    scene.sceneAlpha = 1;
    scene.blacknessAlpha = 0;
    scene.firstToDraw = -1;
    if (hooks.media.soundCountdown) hooks.media.soundCountdown(registry, scene);
    scene.updateRequested = false;
}

void setElementParent(Element& e, Element* parent) {
    if (parent == e.parent) return;
    if (parent && parent->scene != e.scene) return;
    e.flags |= kElementParentChanged;
    e.parent = parent;
    // The chain above e was free of cycles; a new one runs through e.
    Element* at = &e;
    for (int steps = 0; at->parent && steps <= kMaxSceneElements; ++steps) {
        if (at->parent == &e) {
            at->parent = nullptr;
            break;
        }
        at = at->parent;
    }
    e.dirty = true;
    if (e.scene) {
        e.scene->zOrderChanged = true;
        e.scene->drawListsChanged = true;
    }
}

}  // namespace mengine
