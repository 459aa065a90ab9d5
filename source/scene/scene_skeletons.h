// Skeleton elements ("spine_" names): the asset of the element's folder and
// name, advanced by the scene update and drawn at the element's absolute
// values through the drawer's skeleton slot.
#pragma once

#include <SDL_pixels.h>

#include "core/skeleton/skeleton_asset.h"

namespace mengine {

struct Element;
struct Scene;
struct Renderer;
class SceneRegistry;

// The element's skeleton asset (its own definition's), or nullptr.
MSpineAsset* elementSkeleton(const Element& e);

// Readiness: a skeleton element's definition gets its asset, registered
// with the running asset manager and loaded when the element is shown.
void attachSkeleton(Scene& scene, Element& e);

// The shared state of a loaded skeleton advances 0.01 s in an advancing
// update of a visible, active element whose emission is at least 0.5, and
// only once per tick however many elements show it. tick names the tick.
void stepSkeleton(Element& e, bool advancing, int64_t tick);

// The element's draw transform as the root bone takes it.
SkeletonPlacement skeletonPlacement(const Element& e);

void drawElementSkeleton(Renderer& renderer, Element& e, SDL_Color colour);

// Fills the media slots: attach, element step and the drawer's skeleton.
void installSkeletons(SceneRegistry& registry);

}  // namespace mengine
