/*
 * Maps property names to the fields of elements, groups and sounds. Reads compare the name atom
 * against each known name in turn and turn fixed-point fields back into numbers (alpha /1024,
 * parallax /256, time /100). Unknown names fall back to the object's property list. Writes return
 * false for read-only names, turn numbers into fixed-point fields or optional vectors, call the
 * registry's update hooks for media and animation, and store any other name in the property list.
 * Every hook is checked before use and has a default value when unset.
 */
#include "scene/element_properties.h"

#include <algorithm>
#include <cmath>

#include "core/assets/asset.h"
#include "core/assets/image_asset.h"
#include "core/base/numbers.h"
#include "scene/scene_elements.h"
#include "scene/scene_update.h"
#include "script/names.h"
#include "script/runtime.h"

namespace mengine {

namespace {

Value number(double n) { return Value::makeNumber(n); }
Value flag(bool on) { return Value::makeNumber(on ? 1 : 0); }
Value sceneValue(const Scene* s) { return s ? makeObjectValue(KindScene, s) : Value(); }
Value arrayValue(const ArrayRecord* a) { return a ? makeObjectValue(KindArray, a) : Value(); }
Value textOf(const std::string& text) { return Value::makeText(atoms().intern(text)); }

// Fixed-point fields: value·scale to the nearest integer within 16 bits.
int16_t toFixed16(double value, double scale) {
    // For example, 0.75 at scale 1024 becomes 768, and -50 at scale 1024 is clamped to -32767.
    return static_cast<int16_t>(std::clamp(roundToInt(value * scale), -32767, 32767));
}

// The index of a name atom: the number after its last underscore.
Value nameIndex(const Atom* name) { return number(name && name->arrayBase ? name->arrayIndex : 0); }

// The array a numbered group or sound name lies in: its alias array.
ArrayRecord* aliasArray(SceneRegistry& registry, const Scene* scene, int prefix, const Atom* name) {
    // Needs a runtime, a scene script and a numbered name; the variable found under the name's
    // base must hold an array.
    if (!registry.runtime || !scene || !scene->script || !name || !name->arrayBase) return nullptr;
    Variable* v = registry.runtime->findVariable(scene->script, prefix, name->arrayBase);
    return v ? objectOfKind<ArrayRecord>(*v->slot, KindArray) : nullptr;
}

Scene* sceneOfValue(SceneRegistry& registry, const Value& v) {
    if (Scene* s = objectOfKind<Scene>(v, KindScene)) return s;
    // Besides a scene object, a text value is looked up as a scene name in the registry.
    if (v.isText()) return registry.find(v.atom);
    return nullptr;
}

const char* assetName(const Element& e) {
    const ElementDefinition* d = e.definition;
    // A particle system takes precedence, then a video, then the element's image.
    if (d && d->particleSystem) return d->particleSystem->path().c_str();
    if (d && d->video) return d->video->path().c_str();
    if (const MImageAsset* image = elementImage(e)) return image->path().c_str();
    return nullptr;
}

// One component of an optional vector; the vector is released when every
// component is back at its default.
void setOptionalComponent(bool& present, float (&values)[3], int i, float value, float neutral) {
    // With the scale neutral at 1 and hasScale off, setting component 1 to 2 gives [1, 2, 1].
    // Setting it back to 1 puts every component within 0.001 of neutral, so the vector is dropped
    // again.
    if (!present) {
        values[0] = values[1] = values[2] = neutral;
        present = true;
    }
    values[i] = value;
    for (float v : values)
        if (std::fabs(v - neutral) >= 0.001f) return;
    present = false;
    values[0] = values[1] = values[2] = neutral;
}

}  // namespace

MImageAsset* elementImage(const Element& e) {
    // Only one level is followed: the source's own imageSource is not consulted.
    const Element* source = e.imageSource ? e.imageSource : &e;
    return source->definition ? source->definition->image : nullptr;
}

// The scene's typingList holds the elements with a positive count; find before push keeps each
// element in it at most once.
void setCharsCount(Element& e, float count) {
    e.charsCount = count;
    if (!e.scene) return;
    std::vector<Element*>& list = e.scene->typingList;
    auto at = std::find(list.begin(), list.end(), &e);
    if (count > 0 && at == list.end()) list.push_back(&e);
    if (count <= 0 && at != list.end()) list.erase(at);
}

bool readElementProperty(SceneRegistry& registry, Element& e, Atom* n, Value& out) {
    out = Value();
    const ElementDefinition* d = e.definition;
    if (n == nm::scene) out = sceneValue(e.scene);
    else if (n == nm::name) out = Value::makeText(e.name);
    else if (n == nm::array) out = arrayValue(e.array);
    else if (n == nm::index) out = nameIndex(e.name);
    else if (n == nm::parent) out = elementValue(e.parent);
    else if (n == nm::x) out = number(e.values[ValueX]);
    else if (n == nm::y) out = number(e.values[ValueY]);
    else if (n == nm::z) out = number(e.values[ValueZ]);
    else if (n == nm::angle) out = number(e.values[ValueAngle]);
    else if (n == nm::offset_x) out = number(e.hasOffset ? e.offset[0] : 0);
    else if (n == nm::offset_y) out = number(e.hasOffset ? e.offset[1] : 0);
    else if (n == nm::offset_z) out = number(e.hasOffset ? e.offset[2] : 0);
    else if (n == nm::alpha) out = number(e.alpha / 1024.0);
    else if (n == nm::w) out = number(d ? d->width : 0);
    else if (n == nm::h) out = number(d ? d->height : 0);
    else if (n == nm::is_active) out = flag(e.active());
    else if (n == nm::is_visible) out = flag(e.visible());
    else if (n == nm::is_hintable) out = flag(e.flags & kElementHintable);
    else if (n == nm::abs_x) out = number(e.absX);
    else if (n == nm::abs_y) out = number(e.absY);
    else if (n == nm::abs_z) out = number(e.absZ);
    else if (n == nm::abs_angle) out = number(e.absAngle);
    else if (n == nm::abs_sx) out = number(e.absSx);
    else if (n == nm::abs_sy) out = number(e.absSy);
    else if (n == nm::abs_w) out = number(e.absW);
    else if (n == nm::abs_h) out = number(e.absH);
    else if (n == nm::Parallax_factor_x) out = number(e.parallaxX / 256.0);
    else if (n == nm::Parallax_factor_y) out = number(e.parallaxY / 256.0);
    else if (n == nm::scale) out = number(e.hasScale ? e.scale[0] : 1);
    else if (n == nm::scale_x) out = number(e.hasScale ? e.scale[1] : 1);
    else if (n == nm::scale_y) out = number(e.hasScale ? e.scale[2] : 1);
    else if (n == nm::time) out = number(e.time / 100.0);
    else if (n == nm::start_time) out = number(d ? d->startTime : 0);
    else if (n == nm::loop_time) {
        // A video's loop time comes from the duration hook, or 0 without one; other elements use
        // the definition.
        if (d && d->video) {
            const auto& duration = registry.updateHooks.media.videoDuration;
            out = number(duration ? duration(e) : 0.0);
        } else {
            out = number(d ? d->loopTime : 0);
        }
    } else if (n == nm::anim_speed) {
        const auto& speed = registry.updateHooks.animationSpeed;
        out = number(speed ? speed(e) : 1.0);
    } else if (n == nm::video_playing) {
        const auto& playing = registry.updateHooks.media.videoPlaying;
        out = flag(d && d->video && playing && playing(e));
    } else if (n == nm::get_image) out = elementValue(e.imageSource);
    else if (n == nm::has_hotspot) out = flag(d && d->hasNormalPolygon());
    else if (n == nm::hotspot) out = copyValue(e.hotspot);
    else if (n == nm::chars_count) out = number(e.charsCount);
    else if (n == nm::chars_speed) out = number(e.charsSpeed / 1024.0);
    else if (n == nm::camera_scene) {
        // cameraScene is stored one-based with 0 for none; the range check keeps at() within the
        // registry.
        if (e.cameraScene > 0 && e.cameraScene <= registry.size()) out = sceneValue(&registry.at(e.cameraScene - 1));
    } else if (n == nm::xstretch) out = number(e.xstretch);
    else if (n == nm::crop_element) out = elementValue(e.cropElement);
    else if (n == nm::asset_name) {
        if (const char* name = assetName(e)) out = textOf(name);
    } else if (const Value* v = e.property(n)) out = copyValue(*v);
    else return false;
    return true;
}

bool writeElementProperty(SceneRegistry& registry, Element& e, Atom* n, const Value& in) {
    // Every numeric field is written from this number, with 0 used when in is not a number.
    const double v = numberOr0(in);
    ElementDefinition* d = e.definition;
    // Read-only names are rejected before any flag is touched.
    if (n == nm::scene || n == nm::name || n == nm::array || n == nm::index || n == nm::x || n == nm::y ||
        n == nm::z || n == nm::angle || n == nm::w || n == nm::h || n == nm::is_active || n == nm::is_visible ||
        n == nm::is_hintable || n == nm::abs_x || n == nm::abs_y || n == nm::abs_z || n == nm::abs_angle ||
        n == nm::abs_sx || n == nm::abs_sy || n == nm::abs_w || n == nm::abs_h || n == nm::time ||
        n == nm::video_playing || n == nm::get_image || n == nm::has_hotspot || n == nm::asset_name)
        return false;
    // Every accepted write raises the changed flag, but only some fields also set dirty.
    e.flags |= kElementChanged;
    if (n == nm::parent) {
        setElementParent(e, elementOf(in));
    } else if (n == nm::offset_x || n == nm::offset_y || n == nm::offset_z) {
        int i = n == nm::offset_x ? 0 : n == nm::offset_y ? 1 : 2;
        setOptionalComponent(e.hasOffset, e.offset, i, static_cast<float>(v), 0.0f);
        e.dirty = true;
    } else if (n == nm::alpha) {
        e.alpha = toFixed16(v, 1024);
        e.dirty = true;
    } else if (n == nm::Parallax_factor_x) {
        e.parallaxX = toFixed16(v, 256);
        e.dirty = true;
    } else if (n == nm::Parallax_factor_y) {
        e.parallaxY = toFixed16(v, 256);
        e.dirty = true;
    } else if (n == nm::scale || n == nm::scale_x || n == nm::scale_y) {
        int i = n == nm::scale ? 0 : n == nm::scale_x ? 1 : 2;
        setOptionalComponent(e.hasScale, e.scale, i, static_cast<float>(v), 1.0f);
        e.dirty = true;
    } else if (n == nm::start_time) {
        // Start and loop times are written to the element's definition; without a definition the
        // write is ignored but still accepted.
        if (d) d->startTime = static_cast<float>(v);
    } else if (n == nm::loop_time) {
        if (d) d->loopTime = static_cast<float>(v);
    } else if (n == nm::anim_speed) {
        if (const auto& setSpeed = registry.updateHooks.setAnimationSpeed)
            setSpeed(registry, e, static_cast<float>(v));
    } else if (n == nm::hotspot) {
        e.hotspot = in;
    } else if (n == nm::chars_count) {
        setCharsCount(e, static_cast<float>(v));
    } else if (n == nm::chars_speed) {
        e.charsSpeed = toFixed16(v, 1024);
    } else if (n == nm::camera_scene) {
        Scene* s = sceneOfValue(registry, in);
        // Stored one-based: the scene at registryIndex 0 is written as 1. An unknown scene clears
        // the field to 0.
        e.cameraScene = s ? static_cast<uint16_t>(s->registryIndex + 1) : 0;
        e.dirty = true;
    } else if (n == nm::xstretch) {
        // xstretch is rounded and clamped to -127 to 127.
        e.xstretch = static_cast<int8_t>(std::clamp(roundToInt(v), -127, 127));
    } else if (n == nm::crop_element) {
        e.cropElement = elementOf(in);
    } else {
        // Any other name, including a sub-function, goes into the property list.
        e.properties.getOrCreate(n) = in;
    }
    return true;
}

// Unlike elements, an unknown group name yields an empty value without being reported.
void readGroupProperty(SceneRegistry& registry, ElementGroup& g, Atom* n, Value& out) {
    out = Value();
    if (n == nm::scene) out = sceneValue(g.scene);
    else if (n == nm::name) out = Value::makeText(g.name);
    else if (n == nm::array) out = arrayValue(aliasArray(registry, g.scene, PrefixGroup, g.name));
    else if (n == nm::index) out = nameIndex(g.name);
    else if (n == nm::count) out = number(static_cast<double>(std::min<size_t>(g.members.size(), kMaxArrayElements)));
    else if (n == nm::start_time) out = number(g.startTime);
    else if (n == nm::loop_time) out = number(g.loopTime);
    else if (n == nm::time) out = number(!g.members.empty() && g.members[0] ? g.members[0]->time / 100.0 : 0.0);
    else if (const Value* v = g.properties.find(n)) out = copyValue(*v);
}

bool writeGroupProperty(SceneRegistry&, ElementGroup& g, Atom* n, const Value& in) {
    if (n == nm::scene || n == nm::name || n == nm::array || n == nm::index || n == nm::count ||
        n == nm::start_time || n == nm::loop_time || n == nm::time)
        return false;
    g.properties.getOrCreate(n) = in;
    return true;
}

namespace {

bool isSoundAssetProperty(const Atom* n) {
    // These names are served by the media hooks on the sound's asset, not by the sound record.
    return n == nm::volume || n == nm::loop || n == nm::random_seek || n == nm::inter_scene_fx ||
           n == nm::use_sound_volume || n == nm::is_playing;
}

}  // namespace

void readSoundProperty(SceneRegistry& registry, SceneSound& s, Atom* n, Value& out) {
    out = Value();
    if (n == nm::scene) out = sceneValue(s.scene);
    else if (n == nm::name) out = Value::makeText(s.name);
    else if (n == nm::array) out = arrayValue(aliasArray(registry, s.scene, PrefixSound, s.name));
    else if (n == nm::index) out = nameIndex(s.name);
    else if (n == nm::is_music) out = flag(s.music);
    else if (isSoundAssetProperty(n)) {
        // Kept on the sound asset: 0 without one.
        const auto& read = registry.updateHooks.media.readSoundAsset;
        // Without an asset or a read hook, or when the hook declines, the value reads as 0.
        if (!s.asset || !read || !read(s, n, out)) out = number(0);
    } else if (const Value* v = s.properties.find(n)) out = copyValue(*v);
}

bool writeSoundProperty(SceneRegistry& registry, SceneSound& s, Atom* n, const Value& in) {
    // is_playing is an asset property but read-only, so it is rejected before the asset check.
    if (n == nm::scene || n == nm::name || n == nm::array || n == nm::index || n == nm::is_music ||
        n == nm::is_playing)
        return false;
    if (isSoundAssetProperty(n)) {
        const auto& write = registry.updateHooks.media.writeSoundAsset;
        // The write is accepted even when there is no asset or write hook to take it.
        if (s.asset && write) write(s, n, in);
        return true;
    }
    s.properties.getOrCreate(n) = in;
    return true;
}

}  // namespace mengine
