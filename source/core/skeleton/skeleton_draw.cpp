/*
 * Draws one skeleton record. The root bone takes the element's placement and the world transform
 * is recomputed, so several elements can share one record and each draws at its own spot. Then
 * each slot in draw order whose attachment is a region or mesh goes to the renderer, as one quad
 * or as triangles expanded from indexes. Page-pixel texture coordinates are scaled here to 0..1,
 * and the record's scratch vectors are reused from frame to frame.
 */
#include <algorithm>
#include <cmath>

#include "core/display/renderer.h"
#include "core/skeleton/skeleton_asset.h"

namespace mengine {

namespace {

// Skeleton and slot channels run 0..1 and the element's runs 0..255, so the product is already in
// bytes: 0.5 × 1 × 200 gives 100, and anything above 255 is clamped.
Uint8 channelProduct(float skeleton, float slot, Uint8 element) {
    const float v = skeleton * slot * element;
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

// Normal and screen slots both take the element's blend.
int slotBlend(SlotBlend blend, int elementBlend) {
    if (blend == SlotAdditive) return BlendAdditive;
    if (blend == SlotMultiply) return BlendModulate;
    return elementBlend;
}

// Page pixels of the atlas become the texture's 0..1; the atlas's declared
// size is what its numbers count in, the picture's own size without one.
bool pageScale(const AtlasPage& page, float& sx, float& sy) {
    // A page whose picture failed has no texture; returning false makes the caller skip every
    // attachment on that page.
    if (!page.image.texture) return false;
    const int w = page.width > 0 ? page.width : page.image.width;
    const int h = page.height > 0 ? page.height : page.image.height;
    if (w <= 0 || h <= 0) return false;
    // With a declared width of 1024, sx is 1/1024, so a u of 512 page pixels becomes 0.5.
    sx = 1.0f / w;
    sy = 1.0f / h;
    return true;
}

}  // namespace

void drawSkeleton(Renderer& renderer, SkeletonRecord& record, const SkeletonPlacement& placement, SDL_Color colour,
                  int blend) {
    Skeleton& s = record.skeleton;
    if (s.bones.empty()) return;
    Bone& root = s.bones[0];
    root.x = placement.x, root.y = placement.y, root.rotation = placement.rotation;
    root.scaleX = placement.scaleX, root.scaleY = placement.scaleY;
    updateWorldTransform(s);

    for (int slotIndex : s.drawOrder) {
        const Attachment* a = slotAttachment(s, slotIndex);
        if (!a || (a->kind != AttachmentRegion && a->kind != AttachmentMesh)) continue;
        // The reader has already checked the region and page indexes, so this lookup does no
        // bounds test.
        const AtlasPage& page = record.atlas.pages[record.atlas.regions[a->region].page];
        float sx, sy;
        if (!pageScale(page, sx, sy)) continue;
        const SlotData& slotData = record.data.slots[slotIndex];
        const SlotColour& c = s.slots[slotIndex].colour;
        const SDL_Color tint{channelProduct(s.colour.r, c.r, colour.r), channelProduct(s.colour.g, c.g, colour.g),
                             channelProduct(s.colour.b, c.b, colour.b), channelProduct(s.colour.a, c.a, colour.a)};
        const int kind = slotBlend(slotData.blend, blend);
        if (a->kind == AttachmentRegion) {
            float corners[8], uv[8];
            regionWorldVertices(s, s.bones[slotData.bone], *a, corners);
            for (int i = 0; i < 4; ++i) uv[2 * i] = a->quadUvs[2 * i] * sx, uv[2 * i + 1] = a->quadUvs[2 * i + 1] * sy;
            rendererDrawQuad(renderer, page.image.texture, corners, uv, tint, kind);
            continue;
        }
        // texCoords is borrowed to hold the mesh's world vertices, two floats per vertex.
        // positions then holds both halves of the draw data.
        std::vector<float>& world = record.texCoords;  // world vertices, then indexed
        meshWorldVertices(s, slotData.bone, *a, world);
        const size_t count = a->triangles.size();
        // This is one buffer with four floats per index: positions in the first half and uvs in
        // the second. For 6 indexes that is 24 floats, with the uvs starting at float 12.
        record.positions.resize(4 * count);
        float* positions = record.positions.data();
        float* uvs = positions + 2 * count;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t v = a->triangles[i];
            positions[2 * i] = world[2 * v];
            positions[2 * i + 1] = world[2 * v + 1];
            uvs[2 * i] = a->uvs[2 * v] * sx;
            uvs[2 * i + 1] = a->uvs[2 * v + 1] * sy;
        }
        rendererDrawTriangles(renderer, page.image.texture, positions, uvs, static_cast<int>(count), tint, kind);
    }
}

}  // namespace mengine
