// The skeleton asset: an export's folder ("<folder>/<six-character prefix>N"
// holding "_N.atlas" with its page pictures and "_N.json"), loaded into
// one record that every element showing it shares, advanced once per tick
// and drawn through the renderer's triangles.
#pragma once

#include <SDL_pixels.h>

#include <memory>
#include <string>
#include <vector>

#include "core/assets/asset.h"
#include "core/skeleton/skeleton_animation.h"

namespace mengine {

struct Renderer;

struct SkeletonRecord {
    Atlas atlas;
    SkeletonData data;
    Skeleton skeleton;
    SkeletonState state;
    // Scratch space for drawing, kept to spare allocations per frame.
    std::vector<float> positions, texCoords;
};

// Where an element puts its skeleton: its draw position, turn (degrees)
// and scale. They become the root bone's values.
struct SkeletonPlacement {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

class MSpineAsset : public MAsset {
public:
    explicit MSpineAsset(std::string path) : MAsset(AssetSkeleton, std::move(path)) {}
    ~MSpineAsset() override { freePayload(); }

    // A path without '/' loads nothing. A failure reports "missing or
    // invalid files for spine project: <path>" once, with the reason on a
    // second line, and leaves nothing loaded.
    bool load() override;
    void freePayload() override;
    bool isLoaded() const override { return record != nullptr; }

    std::unique_ptr<SkeletonRecord> record;
    // The tick the shared state last advanced in (several elements may
    // show one skeleton; it advances once).
    int64_t advancedTick = -1;
};

// The atlas and JSON file paths of an asset path ("%s/_%s.%s").
std::string skeletonFile(const std::string& assetPath, const char* extension);

// Reads atlas and skeleton text into the record (no pictures); on failure
// returns false with the reason.
bool readSkeletonRecord(SkeletonRecord& record, std::string_view atlasText, std::string_view jsonText,
                        std::string& reason, const std::string& path);
// Loads each page's picture from folder; a page that fails keeps no
// texture and its attachments are not drawn.
void loadAtlasPages(Atlas& atlas, const std::string& folder);
void freeAtlasPages(Atlas& atlas);

// Set-up pose and world transform, then the default animations: mixes of
// 0.5 s for ed_idle→ed_walk, ed_walk→ed_run, ed_run→ed_walk and
// ed_walk→ed_idle; ed_idle plays; ed_walk and ed_run follow 3 s apart, then
// ed_walk and ed_idle 6 s apart (each only when present).
void startSkeleton(SkeletonRecord& record);
// One step: the skeleton's time and the state advance, the state poses
// the skeleton and the world transform follows.
void advanceSkeleton(SkeletonRecord& record, float seconds);

// Every slot in draw order with an attachment: regions as one quad, meshes
// as their triangles, with the slot's blend (additive 1, multiply 2, others
// the element's) and colour (skeleton × slot × element). The root bone
// takes the placement first and the world transform is computed for this
// draw, so copies of one skeleton each stand at their own element.
void drawSkeleton(Renderer& renderer, SkeletonRecord& record, const SkeletonPlacement& placement, SDL_Color colour,
                  int blend);

}  // namespace mengine
