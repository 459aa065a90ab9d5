// Atlas and skeleton JSON readers on hostile input, then whatever they
// accept is posed, animated through its default set-up and its vertices
// computed. The input is split at the first NUL byte: atlas text before
// it, skeleton JSON after (without one, the input is the JSON read against
// a small fixed atlas).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/skeleton/skeleton_asset.h"
#include "fuzz_support.h"

using namespace mengine;

namespace {

const char* const kFixedAtlas =
    "page.png\nsize: 64,64\na\n  xy: 0, 0\n  size: 16, 16\nb\n  rotate: true\n  xy: 16, 0\n  size: 8, 16\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view atlasText = split == std::string_view::npos ? kFixedAtlas : input.substr(0, split);
    const std::string_view jsonText = split == std::string_view::npos ? input : input.substr(split + 1);

    SkeletonRecord record;
    std::string reason;
    if (!readSkeletonRecord(record, atlasText, jsonText, reason, "fuzz.json")) return 0;
    startSkeleton(record);
    std::vector<float> world;
    for (int tick = 0; tick < 40; ++tick) {
        advanceSkeleton(record, tick == 20 ? 3.0f : 0.01f);
        const Skeleton& s = record.skeleton;
        for (int slot : s.drawOrder) {
            if (slot < 0 || slot >= static_cast<int>(s.slots.size())) __builtin_trap();
            const Attachment* a = slotAttachment(s, slot);
            if (!a) continue;
            const int bone = record.data.slots[slot].bone;
            if (a->kind == AttachmentRegion) {
                float corners[8];
                regionWorldVertices(s, s.bones[bone], *a, corners);
            } else if (a->kind == AttachmentMesh) {
                meshWorldVertices(s, bone, *a, world);
                for (uint16_t index : a->triangles)
                    if (2u * index + 1 >= world.size()) __builtin_trap();
            }
        }
    }
    return 0;
}
