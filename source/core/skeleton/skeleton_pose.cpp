/*
 * Poses a skeleton from its shared data. skeletonCreate sizes the bone and slot arrays to match
 * the data and copies in the setup values. The two setup-pose functions reset local values,
 * colours, attachments and draw order, and updateWorldTransform turns each bone's local values
 * into a 2×2 matrix plus a world origin. Bones are walked in index order and each child reads its
 * parent's freshly updated world values, so parents must come before children in the bone list.
 * The vertex functions map attachment-local points through those matrices as last computed, so
 * updateWorldTransform must run after local values change.
 */
#include "core/skeleton/skeleton_pose.h"

#include <cmath>

namespace mengine {

namespace {

// Rotation and shear are stored in degrees; this converts them for cos and sin.
constexpr float kRadians = static_cast<float>(M_PI / 180);

float length(float x, float y) { return std::sqrt(x * x + y * y); }

void updateBone(Skeleton& skeleton, int index) {
    const BoneData& data = skeleton.data->bones[index];
    Bone& bone = skeleton.bones[index];
    // rx is the direction of the bone's local x axis and ry that of its y axis, 90 degrees further
    // on; with rotation 30 and no shear, rx is 30° and ry is 120°.
    const float rx = (bone.rotation + bone.shearX) * kRadians, ry = (bone.rotation + 90 + bone.shearY) * kRadians;
    // (la, lc) is the scaled x-axis column and (lb, ld) the y-axis column; rotation 0 and scale 1
    // give the identity.
    const float la = std::cos(rx) * bone.scaleX, lb = std::cos(ry) * bone.scaleY;
    const float lc = std::sin(rx) * bone.scaleX, ld = std::sin(ry) * bone.scaleY;
    // The skeleton's own frame: y mirrored when it grows downwards.
    const float flip = skeleton.yDown ? -1.0f : 1.0f;
    // A root bone takes its local matrix as its world matrix, with the second row mirrored when
    // yDown. For example, y 100 with skeleton.y 1100 gives worldY 1000.
    if (data.parent < 0) {
        bone.a = la, bone.b = lb, bone.c = lc * flip, bone.d = ld * flip;
        bone.worldX = bone.x + skeleton.x;
        bone.worldY = bone.y * flip + skeleton.y;
        return;
    }
    const Bone& p = skeleton.bones[data.parent];
    // The child's origin is the parent matrix applied to the local position, plus the parent's
    // origin; the parent's rows already carry any flip.
    bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
    bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    // These are the lengths of the parent's axis columns, that is, its world scale along each
    // axis.
    const float sx = length(p.a, p.c), sy = length(p.b, p.d);
    switch (data.inherit) {
        case InheritNormal: break;
        // The parent's rotation and scale are dropped, and the flip keeps the skeleton's y
        // direction.
        case InheritOnlyTranslation: pa = 1, pb = 0, pc = 0, pd = flip; break;
        // The parent's scale is kept, but its rotation and any reflection within its matrix are
        // dropped.
        case InheritNoRotationOrReflection: pa = sx, pb = 0, pc = 0, pd = sy * flip; break;
        case InheritNoScale:
        case InheritNoScaleOrReflection:
            // The parent's turn without its lengths.
            if (sx > 1e-6f) pa /= sx, pc /= sx;
            if (sy > 1e-6f) pb /= sy, pd /= sy;
            break;
    }
    // The world matrix is the adjusted parent matrix times the local matrix.
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
}

}  // namespace

void skeletonCreate(Skeleton& skeleton, const SkeletonData& data) {
    // Resetting first drops earlier keyed, time, colour and position. The data is held by pointer
    // and must outlive the skeleton.
    skeleton = Skeleton{};
    skeleton.data = &data;
    skeleton.bones.resize(data.bones.size());
    skeleton.slots.resize(data.slots.size());
    setBonesToSetupPose(skeleton);
    setSlotsToSetupPose(skeleton);
}

void setBonesToSetupPose(Skeleton& skeleton) {
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const BoneData& d = skeleton.data->bones[i];
        Bone& b = skeleton.bones[i];
        // Only local values change here; world transforms keep their old values until
        // updateWorldTransform.
        b.x = d.x, b.y = d.y, b.rotation = d.rotation;
        b.scaleX = d.scaleX, b.scaleY = d.scaleY, b.shearX = d.shearX, b.shearY = d.shearY;
    }
}

void setSlotsToSetupPose(Skeleton& skeleton) {
    // The draw order becomes the identity, so slot i draws i-th.
    skeleton.drawOrder.resize(skeleton.slots.size());
    for (size_t i = 0; i < skeleton.slots.size(); ++i) {
        skeleton.slots[i].colour = skeleton.data->slots[i].colour;
        skeleton.slots[i].attachment = skeleton.data->slots[i].attachment;
        skeleton.drawOrder[i] = static_cast<int>(i);
    }
}

void updateWorldTransform(Skeleton& skeleton) {
    for (size_t i = 0; i < skeleton.bones.size(); ++i) updateBone(skeleton, static_cast<int>(i));
}

const Attachment* slotAttachment(const Skeleton& skeleton, int slot) {
    // The default attachment of -1, or any index outside the slot's skin list, yields nullptr.
    const int index = skeleton.slots[slot].attachment;
    const auto& list = skeleton.data->skin[slot].list;
    return index >= 0 && index < static_cast<int>(list.size()) ? &list[index] : nullptr;
}

void regionWorldVertices(const Skeleton&, const Bone& bone, const Attachment& region, float out[8]) {
    for (int i = 0; i < 4; ++i) {
        // offsets holds the four corners as x, y pairs in the bone's local space.
        const float x = region.offsets[2 * i], y = region.offsets[2 * i + 1];
        out[2 * i] = x * bone.a + y * bone.b + bone.worldX;
        out[2 * i + 1] = x * bone.c + y * bone.d + bone.worldY;
    }
}

void meshWorldVertices(const Skeleton& skeleton, int slotBone, const Attachment& mesh, std::vector<float>& out) {
    out.resize(2 * static_cast<size_t>(mesh.vertexCount));
    // With no bones list, weights holds plain x, y pairs in the slot bone's space.
    if (mesh.bones.empty()) {
        const Bone& bone = skeleton.bones[slotBone];
        for (int v = 0; v < mesh.vertexCount; ++v) {
            const float x = mesh.weights[2 * v], y = mesh.weights[2 * v + 1];
            out[2 * v] = x * bone.a + y * bone.b + bone.worldX;
            out[2 * v + 1] = x * bone.c + y * bone.d + bone.worldY;
        }
        return;
    }
    // Per vertex, bones holds a count followed by that many bone indices, and weights holds one x,
    // y, weight triple per influence. b and w advance in step; a vertex with bones [2, 3, 5]
    // consumes 3 ints and 6 floats.
    size_t b = 0, w = 0;
    for (int v = 0; v < mesh.vertexCount; ++v) {
        const int count = mesh.bones[b++];
        float wx = 0, wy = 0;
        for (int k = 0; k < count; ++k, w += 3) {
            const Bone& bone = skeleton.bones[mesh.bones[b++]];
            const float x = mesh.weights[w], y = mesh.weights[w + 1], weight = mesh.weights[w + 2];
            wx += (x * bone.a + y * bone.b + bone.worldX) * weight;
            wy += (x * bone.c + y * bone.d + bone.worldY) * weight;
        }
        out[2 * v] = wx;
        out[2 * v + 1] = wy;
    }
}

}  // namespace mengine
