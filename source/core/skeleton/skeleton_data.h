// Skeletal animation data as read from an export: the atlas of page
// pictures and regions, and the skeleton's set-up data (bones, slots,
// attachments of the default skin, animations). Everything here is checked
// by its reader before anyone uses it: indexes are in range, counts agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/image_asset.h"

namespace mengine {

// ---- atlas ----

struct AtlasPage {
    std::string name;     // the picture's file name, beside the atlas file
    int width = 0, height = 0;  // as the atlas declares it (0: not given)
    Image image;          // the page texture; none when the picture failed
};

struct AtlasRegion {
    std::string name;
    int page = 0;
    bool rotated = false;  // stored turned 90° clockwise in the page
    int x = 0, y = 0;      // top-left in page pixels
    int width = 0, height = 0;  // packed size, unrotated
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;  // of the packed part in the original, from its bottom-left
};

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;
    const AtlasRegion* find(std::string_view name) const;
};

// ---- skeleton ----

enum BoneInherit : uint8_t {
    InheritNormal = 0,
    InheritOnlyTranslation,
    InheritNoRotationOrReflection,
    InheritNoScale,
    InheritNoScaleOrReflection,
};

struct BoneData {
    std::string name;
    int parent = -1;  // always declared before the bone
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    BoneInherit inherit = InheritNormal;
};

enum SlotBlend : uint8_t { SlotNormal = 0, SlotAdditive, SlotMultiply, SlotScreen };

struct SlotColour {
    float r = 1, g = 1, b = 1, a = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    SlotColour colour;
    int attachment = -1;  // index into the slot's attachments; -1 none
    SlotBlend blend = SlotNormal;
};

// Bounding boxes and the kinds this engine skips are kept by name, so that
// slots and keys may name them, and are never drawn.
enum AttachmentKind : uint8_t { AttachmentRegion = 0, AttachmentMesh, AttachmentBoundingBox, AttachmentOther };

struct Attachment {
    std::string name;
    AttachmentKind kind = AttachmentRegion;
    int region = -1;  // atlas region (regions and meshes)
    // Region: the four corners (bottom-left, top-left, top-right,
    // bottom-right) in bone space and their texture coordinates in the
    // atlas's page pixels (drawing scales them to the loaded picture).
    float offsets[8] = {};
    float quadUvs[8] = {};
    // Mesh: bones[] holds, per vertex, a count n followed by n bone indexes;
    // weights[] holds x, y, weight per influence. Unweighted meshes leave
    // bones empty and weights holds x, y per vertex.
    std::vector<int> bones;
    std::vector<float> weights;
    std::vector<float> uvs;  // texture coordinates in page pixels, two per vertex
    std::vector<uint16_t> triangles;
    int vertexCount = 0;
};

// One skin entry: the slot's attachments by index.
struct SlotAttachments {
    std::vector<Attachment> list;
    int find(std::string_view name) const;
};

// Curves between one key and the next.
enum CurveKind : uint8_t { CurveLinear = 0, CurveStepped, CurveBezier };

struct Curve {
    CurveKind kind = CurveLinear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};

// The value of the curve at x (0..1).
float curveValue(const Curve& curve, float x);

enum TimelineKind : uint8_t {
    TimelineRotate = 0,
    TimelineTranslate,
    TimelineScale,
    TimelineAttachment,
    TimelineColour,
    TimelineDrawOrder,
};

// Keys in ascending time. Values per key: rotate 1, translate and scale 2,
// colour 4, attachment 1 (attachment index, -1 none), draw order one slot
// index per slot (empty for the set-up order).
struct Timeline {
    TimelineKind kind = TimelineRotate;
    int target = 0;  // bone or slot; unused for draw order
    int valuesPerKey = 1;
    std::vector<float> times;
    std::vector<Curve> curves;  // one per key: towards the next key
    std::vector<float> values;
    std::vector<std::vector<int>> drawOrders;  // draw-order keys
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
};

struct SkeletonData {
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<SlotAttachments> skin;  // the default skin, one entry per slot
    std::vector<Animation> animations;
    int findBone(std::string_view name) const;
    int findSlot(std::string_view name) const;
    const Animation* findAnimation(std::string_view name) const;
};

// Caps on what a file may declare.
constexpr size_t kMaxSkeletonBones = 1000;
constexpr size_t kMaxSkeletonSlots = 1000;
constexpr size_t kMaxAttachmentsPerSlot = 1000;
constexpr size_t kMaxMeshVertices = 32768;
constexpr size_t kMaxMeshIndices = 196608;
constexpr size_t kMaxAnimations = 1000;
constexpr size_t kMaxKeysTotal = 1000000;
constexpr size_t kMaxAtlasPages = 64;
constexpr size_t kMaxAtlasRegions = 10000;
constexpr int kMaxAtlasCoordinate = 65536;
constexpr size_t kMaxSkeletonFileBytes = 32u << 20;

// Reads atlas text. On failure returns false with a short reason; the
// atlas is then unusable. Page pictures are not loaded here.
bool readAtlasText(std::string_view text, Atlas& atlas, std::string& reason);

// Reads skeleton JSON against the atlas (regions by name). Attachment kinds
// other than region, mesh and bounding box are skipped, as are
// constraints, events and deform keys (one warning each, naming path). Any
// violation returns false with a short reason.
bool readSkeletonJson(std::string_view text, const Atlas& atlas, SkeletonData& data, std::string& reason,
                      const std::string& path);

}  // namespace mengine
