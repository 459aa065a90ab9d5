/*
 * Ties skeleton assets to scene elements. attachSkeleton loads a definition's skeleton once
 * through the asset manager, and stepSkeleton advances it by a fixed step, at most once per tick.
 * drawElementSkeleton draws it at the element's absolute placement. installSkeletons puts these in
 * front of any earlier media hooks and sets the drawer's skeleton callback when a drawer exists.
 */
#include "scene/scene_skeletons.h"

#include "core/assets/asset_manager.h"
#include "scene/scene_draw.h"
#include "scene/scene_prepare.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

namespace {

// Each advancing tick adds 0.01 s, whatever the real frame time.
constexpr float kSkeletonStepSeconds = 0.01f;

}  // namespace

MSpineAsset* elementSkeleton(const Element& e) {
    const ElementDefinition* d = e.definition;
    if (!d || !d->skeleton || d->skeleton->kind() != AssetSkeleton) return nullptr;
    return static_cast<MSpineAsset*>(d->skeleton);
}

void attachSkeleton(Scene& scene, Element& e) {
    ElementDefinition* d = e.definition;
    // The asset is stored on the definition, so elements sharing a definition share one skeleton,
    // and it is attached once.
    if (!d || !(d->kindBits & kKindSkeleton) || d->skeleton) return;
    AssetManager* assets = currentAssetManager();
    if (!assets) return;
    // The asset manager keys the skeleton by its file path.
    d->skeleton = assets->getOrCreate(AssetSkeleton, skeletonFilePath(scene, e), [](const std::string& path) {
        return std::make_unique<MSpineAsset>(path);
    });
}

void stepSkeleton(Element& e, bool advancing, int64_t tick) {
    MSpineAsset* asset = elementSkeleton(e);
    if (!asset || !asset->record || !advancing) return;
    // Hidden or inactive elements, or an emission below 0.5, leave the skeleton paused.
    if (!e.visible() || !e.active() || e.values[ValueEmission] < 0.5f) return;
    // The tick stamp on the asset keeps a shared skeleton from advancing twice in one tick.
    if (asset->advancedTick == tick) return;
    asset->advancedTick = tick;
    advanceSkeleton(*asset->record, kSkeletonStepSeconds);
}

SkeletonPlacement skeletonPlacement(const Element& e) {
    return SkeletonPlacement{e.absX, e.absY, e.absAngle, e.absSx, e.absSy};
}

void drawElementSkeleton(Renderer& renderer, Element& e, SDL_Color colour) {
    MSpineAsset* asset = elementSkeleton(e);
    if (!asset || !asset->record) return;
    drawSkeleton(renderer, *asset->record, skeletonPlacement(e), colour, e.blendMode);
}

void installSkeletons(SceneRegistry& registry) {
    SceneUpdateHooks& hooks = registry.updateHooks;
    // The earlier hook is captured by value and runs after this one.
    auto attachBefore = hooks.media.attach;
    hooks.media.attach = [attachBefore](SceneRegistry& r, Scene& s, Element& e) {
        attachSkeleton(s, e);
        if (attachBefore) attachBefore(r, s, e);
    };
    auto stepBefore = hooks.media.elementStep;
    hooks.media.elementStep = [stepBefore](SceneRegistry& r, Scene& s, Element& e, bool advancing) {
        // One clock for every scene, so a skeleton two scenes show still
        // advances once a tick; without a script runtime the scene's own.
        stepSkeleton(e, advancing, r.runtime ? r.runtime->ticks : s.tickCounter);
        if (stepBefore) stepBefore(r, s, e, advancing);
    };
    if (registry.drawer) registry.drawer->media.drawSkeleton = drawElementSkeleton;
}

}  // namespace mengine
