// One posed skeleton: the bones' local values and world transforms, the
// slots' colours and attachments, the draw order, and the vertices of an
// attachment in world space.
#pragma once

#include <cstdint>
#include <vector>

#include "core/skeleton/skeleton_data.h"

namespace mengine {

// Where a skeleton stands in game units: every world vertex is offset by it.
// With y pointing down, a root bone at y draws at 1100 − y (mirrored about
// 550), which is what scenes made for this engine place characters against.
constexpr float kSkeletonPositionX = 0.0f;
constexpr float kSkeletonPositionY = 1100.0f;

struct Bone {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // World transform: x' = a·x + b·y + worldX, y' = c·x + d·y + worldY.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct Slot {
    SlotColour colour;
    int attachment = -1;
};

struct Skeleton {
    const SkeletonData* data = nullptr;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<int> drawOrder;
    SlotColour colour;
    float x = kSkeletonPositionX, y = kSkeletonPositionY;
    bool yDown = true;  // world y grows downwards, as on the game screen
    double time = 0;
    // Scratch for mixing: which bone and colour values the entering
    // animation keys (bone × 3 kinds, then one per slot).
    std::vector<uint8_t> keyed;
};

void skeletonCreate(Skeleton& skeleton, const SkeletonData& data);
void setBonesToSetupPose(Skeleton& skeleton);
void setSlotsToSetupPose(Skeleton& skeleton);
// Bones in order (parents come first), from their local values.
void updateWorldTransform(Skeleton& skeleton);

// The attachment of a slot, or nullptr.
const Attachment* slotAttachment(const Skeleton& skeleton, int slot);
// World positions of a region's four corners (bottom-left, top-left,
// top-right, bottom-right), skeleton position included.
void regionWorldVertices(const Skeleton& skeleton, const Bone& bone, const Attachment& region, float out[8]);
// World positions of a mesh's vertices (x, y per vertex) into out, which is
// resized to fit.
void meshWorldVertices(const Skeleton& skeleton, int slotBone, const Attachment& mesh, std::vector<float>& out);

}  // namespace mengine
