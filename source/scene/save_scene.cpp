/*
 * Reads and writes a scene's saved state through one SaveStream routine per record, branching only
 * where the two directions differ. An element record opens with its change mask, and each bit
 * decides whether its fields are in the stream, so both directions test the bits in the same
 * order. A scene record is a list of named element records ended by an empty name. It is followed
 * by the group and sound property lists, the script state, the tick counter and the overlay scene
 * name. Equality compares floats bit for bit.
 */
#include "scene/save_scene.h"

#include <cstring>

namespace mengine {

namespace {

// The scene is transferred first, then the name. An empty scene means no reference, and resolving
// such a reference gives null without a report.
void elementReference(SaveStream& s, SavedElementRef& r) {
    s.text(r.scene, true);
    s.text(r.name);
}

// Shared by groups and sounds: each entry is a name plus a property list, and the message is the
// failure reported for an empty name.
void namedProperties(SaveStream& s, std::vector<SavedNamedProperties>& list) {
    transferNamedList(s, list, "an empty name cannot be written inside a list",
                      [&](SavedNamedProperties& p) { transfer(s, p.properties); });
}

}  // namespace

void transfer(SaveStream& s, SavedElement& e) {
    s.integer(e.mask);
    // On reading, any bit outside kElementMaskBits fails the stream before any masked field is
    // read.
    if (s.reading() && (static_cast<uint32_t>(e.mask) & ~kElementMaskBits)) return s.fail("an element change mask is out of range");
    if (e.has(kMaskTime)) s.floating(e.time);
    if (e.has(kMaskAnimation)) {
        s.integer(e.animationFrom);
        s.integer(e.animationTo);
        s.floating(e.speed);
    }
    if (e.has(kMaskPreviousTime)) s.floating(e.previousTime);
    if (e.has(kMaskPosition)) {
        s.floating(e.x);
        s.floating(e.y);
    }
    if (e.has(kMaskZ)) s.floating(e.z);
    if (e.has(kMaskAngle)) s.floating(e.angle);
    if (e.has(kMaskFade)) {
        s.integer(e.fadeElapsed);
        s.integer(e.fadeDuration);
    }
    if (e.has(kMaskBlend)) {
        s.integer(e.blendElapsed);
        s.integer(e.blendDuration);
    }
    if (e.has(kMaskAlpha)) s.int16(e.alpha);
    if (e.has(kMaskTint))
        for (uint8_t& c : e.tint) s.byte(c);
    if (e.has(kMaskParent)) elementReference(s, e.parent);
    // Offset and scale have one bit per component, so each component can be present alone. The
    // arrays fix the component order.
    const uint32_t offsetBits[3] = {kMaskOffsetX, kMaskOffsetY, kMaskOffsetZ};
    for (int i = 0; i < 3; ++i)
        if (e.has(offsetBits[i])) s.floating(e.offset[i]);
    if (e.has(kMaskTypingCount)) s.floating(e.typingCount);
    if (e.has(kMaskTypingSpeed)) s.int16(e.typingSpeed);
    if (e.has(kMaskHotspot)) elementReference(s, e.hotspot);
    if (e.has(kMaskImageSource)) elementReference(s, e.imageSource);
    if (e.has(kMaskSize)) {
        s.floating(e.width);
        s.floating(e.height);
    }
    if (e.has(kMaskCrop)) elementReference(s, e.crop);
    const uint32_t scaleBits[3] = {kMaskScale, kMaskScaleX, kMaskScaleY};
    for (int i = 0; i < 3; ++i)
        if (e.has(scaleBits[i])) s.floating(e.scale[i]);
    // Properties follow every element record whatever the mask says.
    transfer(s, e.properties);
}

void transfer(SaveStream& s, SavedScene& scene) {
    if (s.writing()) {
        for (SavedElement& e : scene.elements) {
            // An empty name would be read back as the end of the list, so writing refuses it.
            if (e.name.empty()) return s.fail("an element without a name cannot be written");
            s.text(e.name);
            transfer(s, e);
        }
        std::string end;
        s.text(end);
    } else {
        scene.elements.clear();
        for (;;) {
            std::string name;
            s.text(name);
            // Reading stops at the empty-name terminator, on a stream failure, or when countRecord
            // refuses another record.
            if (s.failed() || name.empty() || !s.countRecord()) break;
            scene.elements.emplace_back();
            scene.elements.back().name = std::move(name);
            transfer(s, scene.elements.back());
        }
    }
    namedProperties(s, scene.groups);
    namedProperties(s, scene.sounds);
    transfer(s, scene.script);
    s.integer(scene.tickCounter);
    s.text(scene.overlayScene, true);
}

bool operator==(const SavedElement& a, const SavedElement& b) {
    // Comparing float bits makes the check exact: a NaN matches the same NaN bits, and 0 differs
    // from −0.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    auto sameFloats = [&](const float* x, const float* y, int n) {
        for (int i = 0; i < n; ++i)
            if (bits(x[i]) != bits(y[i])) return false;
        return true;
    };
    // The ten scalar floats are listed in the same order in both arrays, so one bitwise loop
    // covers them.
    const float fa[] = {a.time, a.speed, a.previousTime, a.x, a.y, a.z, a.angle, a.typingCount, a.width, a.height};
    const float fb[] = {b.time, b.speed, b.previousTime, b.x, b.y, b.z, b.angle, b.typingCount, b.width, b.height};
    return a.name == b.name && a.mask == b.mask && sameFloats(fa, fb, 10) && a.animationFrom == b.animationFrom &&
           a.animationTo == b.animationTo && a.fadeElapsed == b.fadeElapsed && a.fadeDuration == b.fadeDuration &&
           a.blendElapsed == b.blendElapsed && a.blendDuration == b.blendDuration && a.alpha == b.alpha &&
           a.tint[0] == b.tint[0] && a.tint[1] == b.tint[1] && a.tint[2] == b.tint[2] && a.parent == b.parent &&
           sameFloats(a.offset, b.offset, 3) && a.typingSpeed == b.typingSpeed && a.hotspot == b.hotspot &&
           a.imageSource == b.imageSource && a.crop == b.crop && sameFloats(a.scale, b.scale, 3) &&
           a.properties == b.properties;
}

// Element lists compare in order, using the element operator above.
bool operator==(const SavedScene& a, const SavedScene& b) {
    return a.name == b.name && a.elements == b.elements && a.groups == b.groups && a.sounds == b.sounds &&
           a.script == b.script && a.tickCounter == b.tickCounter && a.overlayScene == b.overlayScene;
}

}  // namespace mengine
