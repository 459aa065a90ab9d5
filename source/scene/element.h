// The records a scene is made of: elements, their shared definitions with
// hotspot polygons and animation tracks, groups, scene sounds, highlight
// links and the scene camera.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/base/atom.h"
#include "core/base/value.h"
#include "script/script_object.h"

namespace mengine {

struct Scene;
struct Element;
class MImageAsset;
class MAsset;
struct AnimationState;  // the animation layer's
struct FadeState;
struct ParticleEmitter;

// Kind bits of a definition.
constexpr uint16_t kInheritAngle = 0x1;
constexpr uint16_t kInheritScaleX = 0x2;
constexpr uint16_t kInheritScaleY = 0x4;
constexpr uint16_t kInheritAll = kInheritAngle | kInheritScaleX | kInheritScaleY;
constexpr uint16_t kWavePinFirstX = 0x8;
constexpr uint16_t kWavePinLastX = 0x10;
constexpr uint16_t kWavePinFirstY = 0x20;
constexpr uint16_t kWavePinLastY = 0x40;
constexpr uint16_t kKindPortal = 0x80;
constexpr uint16_t kKindParticles = 0x100;
constexpr uint16_t kKindMovie = 0x200;
constexpr uint16_t kKindCrop = 0x400;
constexpr uint16_t kKindSkeleton = 0x800;

// Element flags.
constexpr uint32_t kElementVisible = 0x2;
constexpr uint32_t kElementActive = 0x4;
constexpr uint32_t kElementNoWait = 0x8;
constexpr uint32_t kElementFirstOfArray = 0x10;
constexpr uint32_t kElementMoved = 0x40;
constexpr uint32_t kElementZSet = 0x80;
constexpr uint32_t kElementRotated = 0x100;
constexpr uint32_t kElementTinted = 0x200;
constexpr uint32_t kElementOutline = 0x400;
constexpr uint32_t kElementChanged = 0x800;
constexpr uint32_t kElementHintable = 0x1000;
constexpr uint32_t kElementAnimating = 0x2000;
constexpr uint32_t kElementDynamic = 0x4000;
constexpr uint32_t kElementParentChanged = 0x8000;
// The loaded-state snapshot: 13 bits from 0x10000 upward.
constexpr uint32_t kElementSnapshotShift = 16;
constexpr uint32_t kElementSnapshotMask = 0x1FFFu << kElementSnapshotShift;

// The eleven animated values of an element, also the track order.
enum ElementValue : int {
    ValueX = 0,
    ValueY,
    ValueZ,
    ValueScaleX,
    ValueScaleY,
    ValueAngle,
    ValueAlpha,
    ValueRed,
    ValueGreen,
    ValueBlue,
    ValueEmission,
    kElementValueCount,
};
constexpr float kElementValueDefaults[kElementValueCount] = {0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1};

// Most keys one track takes and most points and polygons a hotspot has.
constexpr int kMaxTrackKeys = 10000;
constexpr int kMaxPolygonPoints = 100;
constexpr int kMaxPolygons = 100;
// Most elements of one scene.
constexpr int kMaxSceneElements = 32767;

struct TrackKey {
    int32_t time = 0;  // hundredths of a second; may be negative
    float value = 0;
    float extra[4] = {};  // kept from the JSON form, unused by playback
};

struct Track {
    std::vector<TrackKey> keys;  // in file order
};

struct TrackSet {
    Track tracks[kElementValueCount];
    bool has(int value) const { return !tracks[value].keys.empty(); }
};

struct HotspotPolygon {
    bool exclusion = false;
    int pointCount = 0;          // declared points (3..100)
    std::vector<float> x, y;     // pointCount + 1 once finalised (the last repeats the first)
    float centreX = 0, centreY = 0;
    std::vector<float> edgeAreas;
    float area = 0;
    bool finalised = false;
};

struct ElementDefinition {
    Scene* ownerScene = nullptr;
    Element* ownerElement = nullptr;
    uint16_t copyCount = 0;
    uint16_t kindBits = kInheritAll;
    float width = 0, height = 0;
    bool hotspotCentreOverride = false;
    int16_t hotspotCentreX = 0, hotspotCentreY = 0;  // 1/16 pixel
    std::vector<HotspotPolygon> polygons;
    float normalPolygonArea = 0;
    uint8_t polygonCount = 0;
    uint8_t exclusionPolygonCount = 0;
    uint8_t waveStripsX = 0, waveStripsY = 0;
    float waveSpeedX = 1, waveAmplitudeX = 0.5f, waveSpeedY = 1, waveAmplitudeY = 0.5f;
    MImageAsset* image = nullptr;
    MAsset* video = nullptr;
    MAsset* skeleton = nullptr;
    MAsset* particleSystem = nullptr;
    std::unique_ptr<TrackSet> tracks;
    float startTime = 0, loopTime = 0;  // seconds
    // The entry that made the definition asked for a scene to be included
    // under the root ("+name") or instanced for its element ("name:+scene").
    Atom* requestedScene = nullptr;
    bool requestIsInstance = false;

    bool hasNormalPolygon() const { return polygonCount > exclusionPolygonCount; }
};

struct Element {
    Atom* name = nullptr;
    Scene* scene = nullptr;
    ElementDefinition* definition = nullptr;
    ArrayRecord* array = nullptr;
    int32_t index = -1;        // position in the elements list (draw order)
    int32_t updateIndex = -1;  // position in the update list
    int32_t collectionMark = 0;
    Element* parent = nullptr;
    Element* imageSource = nullptr;
    bool hasSizeOverride = false;
    float sizeOverrideW = 0, sizeOverrideH = 0;
    bool textureHeld = false;  // the image is acquired for drawing
    MImageAsset* heldImage = nullptr;  // the image acquired, when the element commands took it
    MAsset* heldSkeleton = nullptr;    // the skeleton acquired with it
    MAsset* heldVideo = nullptr;       // the definition's video, held while the element shows
    int8_t xstretch = 0;
    bool dirty = true;
    uint8_t alignment = 11;
    uint32_t flags = kElementVisible | kElementActive;
    float values[kElementValueCount] = {0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1};
    int16_t parallaxX = 0, parallaxY = 0;  // 1/256
    float time = 0, previousTime = 0;      // ticks
    int16_t alpha = 1024;
    int16_t effectiveAlpha = 1024;
    bool hasOffset = false;
    float offset[3] = {0, 0, 0};
    ParticleEmitter* emitter = nullptr;
    Value hotspot;
    float charsCount = 0;
    int16_t charsSpeed = 0;  // 1/1024
    uint16_t cameraScene = 0;  // registry index + 1; 0 for the own scene
    float absX = 0, absY = 0, absW = 0, absH = 0, absSx = 1, absSy = 1, absZ = 0, absAngle = 0;
    float anchorX = 0.5f, anchorY = 0.5f;
    bool hasScale = false;
    float scale[3] = {1, 1, 1};  // scale, scale_x, scale_y
    AnimationState* animation = nullptr;
    FadeState* fade = nullptr;
    FadeState* blend = nullptr;
    int blendMode = 0;
    uint8_t tint[3] = {255, 255, 255};
    uint8_t font = 0;
    uint8_t textColour[3] = {255, 255, 255};
    MemberMap properties;
    Element* cropElement = nullptr;
    bool finalThisTick = false;  // absolute values done in this update
    float previousAbsZ = 0;      // abs z before this update, to notice z-order changes
    bool inUse = false;          // taken from the pool

    bool visible() const { return flags & kElementVisible; }
    bool active() const { return flags & kElementActive; }
    bool dynamic() const { return flags & kElementDynamic; }
    // The property of that name, or nullptr.
    Value* property(const Atom* key) { return properties.find(key); }
    const Value* property(const Atom* key) const { return properties.find(key); }
};

struct ElementGroup {
    Atom* name = nullptr;
    Scene* scene = nullptr;
    Scene* copiedFrom = nullptr;
    int32_t index = 0;
    std::vector<Element*> members;
    float startTime = 0, loopTime = 0;
    MemberMap properties;
};

struct SceneSound {
    Atom* name = nullptr;
    Scene* scene = nullptr;
    MAsset* asset = nullptr;
    int32_t releaseCountdown = 500;
    // The sound holds one reference of its own on its asset while a script
    // played it recently (the release countdown drops it).
    bool held = false;
    bool music = false, ambient = false, voice = false;
    std::string path;     // "%s/_sounds/%s.%s"
    std::string options;  // the _sounds.cfg value, for the sound asset
    MemberMap properties;
};

struct HighlightLink {
    bool active = true;
    Element* base = nullptr;
    Element* highlight = nullptr;
    float hoverZoom = 1;
    float level = 0;
};

// The mapping of one scene's coordinates to the screen: a point (x, y) is
// drawn at ((x − W/2 + offsetX)·scaleX + W/2 + shiftX, likewise for y).
struct SceneCamera {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    float shiftX = 0, shiftY = 0;
    float zoomFactorX = 1, zoomFactorY = 1;  // set by overlay transitions
    float centreX = 0, centreY = 0;          // W/2, H/2 until a transition sets them
};

// Records with stable addresses, reused through free lists.
template <class T>
class ScenePool {
public:
    T* take() {
        if (!free_.empty()) {
            T* r = free_.back();
            free_.pop_back();
            *r = T();
            return r;
        }
        return &items_.emplace_back();
    }
    void give(T* r) {
        if (!r) return;
        *r = T();
        free_.push_back(r);
    }
    size_t size() const { return items_.size() - free_.size(); }

private:
    std::deque<T> items_;
    std::vector<T*> free_;
};

struct ScenePools {
    ScenePool<Element> staticElements;
    ScenePool<Element> dynamicElements;
    ScenePool<ElementDefinition> definitions;
    ScenePool<ElementGroup> groups;
    ScenePool<SceneSound> sounds;
    ScenePool<HighlightLink> highlights;
};

// The element of a value (kind element), or nullptr.
Element* elementOf(const Value& v);
Value elementValue(const Element* e);

}  // namespace mengine
