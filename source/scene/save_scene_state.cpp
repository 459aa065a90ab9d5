/*
 * Moves a live scene's state into the saved records and back. captureScene keeps only static
 * elements flagged as changed. For each of them, captureElement builds a mask of parts that are
 * set now or were set at load, using the snapshot bits in the element's flags as the loaded
 * baseline. applyScene finds saved elements, groups and sounds by name in the running scene and
 * reports misses through skip. applyElement sets every part, falling back to a default wherever a
 * bit is absent. Element references travel as scene and name and are looked up again through the
 * runtime when applied.
 */
#include "scene/save_scene_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/save/save_format.h"
#include "scene/animation.h"
#include "scene/element.h"
#include "scene/element_commands.h"
#include "scene/fades.h"
#include "scene/scene_registry.h"
#include "scene/scene_sounds.h"
#include "script/runtime.h"
#include "script/save_script_state.h"
#include "script/script_object.h"

namespace mengine {

namespace {

// The loaded-state snapshot bits, in the order loadedStateBits keeps them.
enum SnapshotBit : uint32_t {
    // Each value is an offset from kElementSnapshotShift into Element::flags.
    SnapVisible = 0,
    SnapActive,
    SnapTinted,
    SnapAnimating,
    SnapImageSource,
    SnapSize,
    SnapScale,
    SnapOffset,
    SnapTypingCount,
    SnapTypingSpeed,
    SnapHotspot,
    SnapAlpha,
    SnapCrop,
};

// Reads the state recorded at load. Capture compares against it, and apply restores to it when the
// mask bit is absent.
bool snapshot(const Element& e, SnapshotBit bit) { return (e.flags >> (kElementSnapshotShift + bit)) & 1u; }

std::string textOf(const Atom* a) { return a ? std::string(a->view()) : std::string(); }

SavedElementRef referenceOf(const Element* e) {
    // Null or unnamed elements give the empty reference. An element with no scene keeps its name
    // but gets an empty scene, so it will not resolve either.
    if (!e || !e->name) return {};
    return {e->scene ? textOf(e->scene->name) : std::string(), textOf(e->name)};
}

Element* findElement(ScriptRuntime& rt, const std::string& scene, const std::string& name) {
    // Every failure gives null quietly: an empty scene or name, no host scene lookup, no scene
    // object, or no element variable of that name.
    if (scene.empty() || name.empty() || !rt.host.findScene) return nullptr;
    ScriptObject* so = rt.host.findScene(atom(scene));
    Variable* v = so ? rt.findVariable(so, PrefixElement, atom(name)) : nullptr;
    return v ? elementOf(v->value()) : nullptr;
}

Element* resolve(ValueApply& a, const SavedElementRef& ref) {
    // An empty scene means no reference and is not reported. A named element that cannot be found
    // is reported through skip.
    if (ref.scene.empty()) return nullptr;
    Element* e = findElement(a.rt, ref.scene, ref.name);
    if (!e) a.skip("element " + ref.scene + ":" + ref.name);
    return e;
}

void setFlag(Element& e, uint32_t flag, bool on) {
    if (on) e.flags |= flag;
    else e.flags &= ~flag;
}

// Rounds half away from zero, so 2.5 gives 3 and −2.5 gives −3.
int32_t nearest(float t) { return static_cast<int32_t>(std::lround(t)); }

template <class T>
T* findNamed(std::vector<T*>& list, const std::string& name) {
    for (T* item : list)
        if (item && item->name && item->name->view() == name) return item;
    return nullptr;
}

}  // namespace

bool captureElement(ValueCapture& c, Element& e, SavedElement& out) {
    uint32_t mask = 0;
    // An element that animated at load but has no animation now still sets the bit, with from and
    // to both at its current time. Apply then starts a standstill animation on that frame.
    if (e.animation || snapshot(e, SnapAnimating)) {
        mask |= kMaskAnimation;
        if (e.animation) {
            if (e.flags & kElementNoWait) mask |= kMaskAnimationNoWait;
            out.animationFrom = nearest(e.animation->from);
            out.animationTo = nearest(e.animation->to);
            out.speed = e.animation->speed;
        } else {
            out.animationFrom = out.animationTo = nearest(e.time);
            out.speed = 1;
        }
    }
    if (e.fade) {
        mask |= kMaskFade;
        if (e.fade->target) mask |= kMaskFadeShown;
        if (e.fade->noWait) mask |= kMaskFadeNoWait;
        out.fadeElapsed = e.fade->elapsed;
        out.fadeDuration = e.fade->duration;
    }
    if (e.blend) {
        mask |= kMaskBlend;
        if (e.blend->target) mask |= kMaskBlendFull;
        if (e.blend->noWait) mask |= kMaskBlendNoWait;
        out.blendElapsed = e.blend->elapsed;
        out.blendDuration = e.blend->duration;
    }
    if (e.flags & kElementMoved) {
        mask |= kMaskPosition;
        out.x = e.values[ValueX];
        out.y = e.values[ValueY];
    }
    if (e.flags & kElementZSet) {
        mask |= kMaskZ;
        out.z = e.values[ValueZ];
    }
    if (e.flags & kElementRotated) {
        mask |= kMaskAngle;
        out.angle = e.values[ValueAngle];
    }
    // Visibility and activity store only whether they differ from the snapshot, and apply compares
    // that against the snapshot to restore them.
    if (e.visible() != snapshot(e, SnapVisible)) mask |= kMaskVisibility;
    if (e.active() != snapshot(e, SnapActive)) mask |= kMaskActivity;
    if ((e.flags & kElementTinted) || snapshot(e, SnapTinted)) {
        mask |= kMaskTint;
        for (int i = 0; i < 3; ++i) out.tint[i] = e.tint[i];
    }
    if (e.flags & kElementParentChanged) {
        mask |= kMaskParent;
        out.parent = referenceOf(e.parent);
    }
    if (e.hasOffset || snapshot(e, SnapOffset)) {
        mask |= kMaskOffsetX | kMaskOffsetY | kMaskOffsetZ;
        for (int i = 0; i < 3; ++i) out.offset[i] = e.offset[i];
    }
    if (e.charsCount != 0 || snapshot(e, SnapTypingCount)) {
        mask |= kMaskTypingCount;
        out.typingCount = e.charsCount;
    }
    if (e.charsSpeed != 0 || snapshot(e, SnapTypingSpeed)) {
        mask |= kMaskTypingSpeed;
        out.typingSpeed = e.charsSpeed;
    }
    if (!e.hotspot.isEmpty() || snapshot(e, SnapHotspot)) {
        mask |= kMaskHotspot;
        out.hotspot = referenceOf(elementOf(e.hotspot));
    }
    if (e.imageSource || snapshot(e, SnapImageSource)) {
        mask |= kMaskImageSource;
        out.imageSource = referenceOf(e.imageSource);
    }
    if (e.hasSizeOverride || snapshot(e, SnapSize)) {
        mask |= kMaskSize;
        out.width = e.hasSizeOverride ? e.sizeOverrideW : 0;
        out.height = e.hasSizeOverride ? e.sizeOverrideH : 0;
    }
    // Only a time below −0.001 is saved. Without it, apply starts the element from time 0.
    if (e.time < -0.001f) {
        mask |= kMaskTime;
        out.time = e.time;
    }
    if (e.alpha != 1024 || snapshot(e, SnapAlpha)) {
        mask |= kMaskAlpha;
        out.alpha = e.alpha;
    }
    // previousTime is saved only together with a saved time, and only when it differs from it.
    if (e.previousTime != e.time && (mask & kMaskTime)) {
        mask |= kMaskPreviousTime;
        out.previousTime = e.previousTime;
    }
    if (e.hasScale || snapshot(e, SnapScale)) {
        mask |= kMaskScale | kMaskScaleX | kMaskScaleY;
        for (int i = 0; i < 3; ++i) out.scale[i] = e.scale[i];
    }
    if (e.cropElement || snapshot(e, SnapCrop)) {
        mask |= kMaskCrop;
        out.crop = referenceOf(e.cropElement);
    }
    out.mask = static_cast<int32_t>(mask);
    c.properties(e.properties, out.properties);
    out.name = textOf(e.name);
    // False means nothing differs from the loaded state, and captureScene then clears the changed
    // flag.
    return mask != 0 || !out.properties.empty();
}

void applyElement(ValueApply& a, SceneRegistry& registry, Element& e, const SavedElement& in) {
    // Marks the element changed so that the next capture considers it again.
    e.flags |= kElementChanged;
    setFlag(e, kElementNoWait, in.has(kMaskAnimationNoWait));
    setFlag(e, kElementMoved, in.has(kMaskPosition));
    setFlag(e, kElementZSet, in.has(kMaskZ));
    setFlag(e, kElementRotated, in.has(kMaskAngle));
    // Shown and active as loaded, unless the file says they differ.
    setFlag(e, kElementVisible, snapshot(e, SnapVisible) != in.has(kMaskVisibility));
    setFlag(e, kElementActive, snapshot(e, SnapActive) != in.has(kMaskActivity));

    // Without the animation bit, from and to come from time with speed 1. A negative saved speed
    // becomes 0.
    float time = in.has(kMaskTime) ? in.time : 0;
    int32_t from = nearest(time), to = nearest(time);
    float speed = 1;
    if (in.has(kMaskAnimation)) {
        from = in.animationFrom;
        to = in.animationTo;
        speed = in.speed < 0 ? 0 : in.speed;
    }
    // A negative time replaces a saved animation unless that animation's from is also negative.
    // For example, time −3 with from 2 gives from = to = −3.
    if (time < 0 && (from >= 0 || !in.has(kMaskAnimation))) from = to = nearest(time);
    // An existing animation is replaced even when none was saved, so it ends on the restored
    // frame. The no-wait flag is set again afterwards so the saved value is the one that remains.
    if (in.has(kMaskAnimation) || e.animation) {
        startAnimation(registry, e, static_cast<float>(from), static_cast<float>(to), speed, true, nullptr, true);
        setFlag(e, kElementNoWait, in.has(kMaskAnimationNoWait));
    }
    e.time = time;
    e.previousTime = in.has(kMaskPreviousTime) ? in.previousTime : time;

    if (in.has(kMaskPosition)) {
        e.values[ValueX] = in.x;
        e.values[ValueY] = in.y;
    }
    if (in.has(kMaskZ)) e.values[ValueZ] = in.z;
    if (in.has(kMaskAngle)) e.values[ValueAngle] = in.angle;
    FadeState fade;
    fade.target = in.has(kMaskFadeShown);
    fade.noWait = in.has(kMaskFadeNoWait);
    fade.elapsed = in.fadeElapsed;
    fade.duration = in.fadeDuration;
    // false selects the fade channel and true the blend channel. Null is passed when the mask
    // lacks that part.
    restoreFade(registry, e, false, in.has(kMaskFade) ? &fade : nullptr);
    FadeState blend;
    blend.target = in.has(kMaskBlendFull);
    blend.noWait = in.has(kMaskBlendNoWait);
    blend.elapsed = in.blendElapsed;
    blend.duration = in.blendDuration;
    restoreFade(registry, e, true, in.has(kMaskBlend) ? &blend : nullptr);
    e.alpha = in.has(kMaskAlpha) ? in.alpha : int16_t{1024};
    setFlag(e, kElementTinted, in.has(kMaskTint));
    if (in.has(kMaskTint))
        for (int i = 0; i < 3; ++i) e.tint[i] = in.tint[i];
    if (in.has(kMaskParent)) {
        Element* parent = resolve(a, in.parent);
        // A parent that would make a cycle is refused.
        for (Element* p = parent; p; p = p->parent)
            if (p == &e) parent = nullptr;
        e.parent = parent;
        e.flags |= kElementParentChanged;
    }
    // Each component falls back to its default (0 for offsets, 1 for scale) when its own bit is
    // absent, and the has-flag is set if any of its bits is.
    e.hasOffset = in.has(kMaskOffsetX) || in.has(kMaskOffsetY) || in.has(kMaskOffsetZ);
    e.offset[0] = in.has(kMaskOffsetX) ? in.offset[0] : 0;
    e.offset[1] = in.has(kMaskOffsetY) ? in.offset[1] : 0;
    e.offset[2] = in.has(kMaskOffsetZ) ? in.offset[2] : 0;
    e.charsCount = in.has(kMaskTypingCount) ? in.typingCount : 0;
    e.charsSpeed = in.has(kMaskTypingSpeed) ? in.typingSpeed : int16_t{0};
    // References that do not resolve become empty rather than keeping the previous target.
    Element* hotspot = in.has(kMaskHotspot) ? resolve(a, in.hotspot) : nullptr;
    e.hotspot = hotspot ? makeObjectValue(KindElement, hotspot) : Value();
    e.imageSource = in.has(kMaskImageSource) ? resolve(a, in.imageSource) : nullptr;
    e.hasSizeOverride = in.has(kMaskSize);
    e.sizeOverrideW = in.has(kMaskSize) ? in.width : 0;
    e.sizeOverrideH = in.has(kMaskSize) ? in.height : 0;
    e.cropElement = in.has(kMaskCrop) ? resolve(a, in.crop) : nullptr;
    e.hasScale = in.has(kMaskScale) || in.has(kMaskScaleX) || in.has(kMaskScaleY);
    e.scale[0] = in.has(kMaskScale) ? in.scale[0] : 1;
    e.scale[1] = in.has(kMaskScaleX) ? in.scale[1] : 1;
    e.scale[2] = in.has(kMaskScaleY) ? in.scale[2] : 1;
    a.mergeProperties(e.properties, in.properties);
    // The picture follows the restored visibility and image source.
    releaseElementTexture(e);
    // The texture is taken again only for visible elements of the current scene, and the rest are
    // left released.
    if (e.visible() && e.scene && e.scene->current) acquireElementTexture(e);
    e.dirty = true;
}

void captureScene(ValueCapture& c, Scene& scene, SavedScene& out) {
    out.name = textOf(scene.name);
    for (Element* e : scene.elements) {
        // Dynamic elements are not saved here, and the filter passed to the script capture below
        // also leaves out values that point to them.
        if (!e || !(e->flags & kElementChanged) || e->dynamic()) continue;
        SavedElement saved;
        if (!captureElement(c, *e, saved)) {
            // Once cleared, an element back at its loaded state is skipped by later captures until
            // something marks it changed again.
            e->flags &= ~kElementChanged;
            continue;
        }
        out.elements.push_back(std::move(saved));
    }
    for (ElementGroup* g : scene.groups) {
        // hasSomethingToSave drops groups and sounds with nothing to store, so only the others get
        // entries.
        if (!g || !g->name || !c.hasSomethingToSave(g->properties)) continue;
        out.groups.push_back({textOf(g->name), {}});
        c.properties(g->properties, out.groups.back().properties);
    }
    for (SceneSound* s : scene.sounds) {
        if (!s || !s->name || !c.hasSomethingToSave(s->properties)) continue;
        out.sounds.push_back({textOf(s->name), {}});
        c.properties(s->properties, out.sounds.back().properties);
    }
    if (scene.script) {
        captureScriptState(c, *scene.script, out.script, [](const Value& v) {
            Element* e = elementOf(v);
            return e && e->dynamic();
        });
    }
    // Clamped to 0..INT32_MAX to fit the int32 record field.
    out.tickCounter = static_cast<int32_t>(std::clamp<int64_t>(scene.tickCounter, 0, INT32_MAX));
}

void applyScene(ValueApply& a, SceneRegistry& registry, Scene& scene, const SavedScene& in) {
    const std::string name = textOf(scene.name) + ":";
    for (const SavedElement& saved : in.elements) {
        Element* e = findElement(a.rt, textOf(scene.name), saved.name);
        // The element is looked up through the scene's name, and it must belong to this exact
        // scene object.
        if (!e || e->scene != &scene) {
            a.skip("element " + name + saved.name);
            continue;
        }
        applyElement(a, registry, *e, saved);
    }
    for (const SavedNamedProperties& saved : in.groups) {
        if (ElementGroup* g = findNamed(scene.groups, saved.name)) a.mergeProperties(g->properties, saved.properties);
        else a.skip("group " + name + saved.name);
    }
    for (const SavedNamedProperties& saved : in.sounds) {
        SceneSound* s = findNamed(scene.sounds, saved.name);
        if (!s) {
            a.skip("sound " + name + saved.name);
            continue;
        }
        a.mergeProperties(s->properties, saved.properties);
        // The sound's own settings follow its properties again.
        for (const SavedProperty& p : saved.properties)
            if (const Value* v = s->properties.find(atom(p.name))) writeSoundAssetProperty(*s, atom(p.name), *v);
    }
    if (scene.script) applyScriptState(a, *scene.script, in.script);
    scene.tickCounter = in.tickCounter;
    // The z order and draw lists are flagged so they are rebuilt from the restored elements.
    scene.zOrderChanged = true;
    scene.drawListsChanged = true;
}

// Marks the properties of every element, group and sound, and the script object, as saved. Null
// entries are skipped.
void markSceneSaved(Scene& scene) {
    for (Element* e : scene.elements)
        if (e) markPropertiesSaved(e->properties);
    for (ElementGroup* g : scene.groups)
        if (g) markPropertiesSaved(g->properties);
    for (SceneSound* s : scene.sounds)
        if (s) markPropertiesSaved(s->properties);
    if (scene.script) markScriptObjectSaved(*scene.script);
}

}  // namespace mengine
