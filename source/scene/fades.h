// Fades (visibility) and blends (the alpha property) of elements over a
// number of ticks, re-targeted smoothly when a new one replaces a running one.
#pragma once

#include <cstdint>

#include "scene/scene_registry.h"

namespace mengine {

struct FadeState {
    int32_t duration = 0;  // ticks
    int32_t elapsed = 0;   // ticks
    bool target = false;   // shown / full alpha
    bool noWait = false;
    const void* tag = nullptr;
};

// Fades e to shown or hidden over duration ticks; a waiting fade adds
// "FADE". A fade to the state the element already has ends at once.
void fadeElement(SceneRegistry& registry, Element& e, bool show, int32_t duration, bool noWait, const void* tag);
// Blends e's alpha property to 1024 (up) or 0 over duration ticks.
void blendElement(SceneRegistry& registry, Element& e, bool up, int32_t duration, bool noWait, const void* tag);

// Update step 7: advances the fades (when the scene's update advances) and
// scales the effective alpha of the fading elements.
void fadeStep(SceneRegistry& registry, Scene& scene);
// Update step 4: advances the blends and writes the alpha property.
void blendStep(SceneRegistry& registry, Scene& scene);

// Ends e's fade without hiding it (show does this).
void endFade(SceneRegistry& registry, Element& e);
// Gives e's fade and blend states back and takes e off both lists.
void releaseFades(SceneRegistry& registry, Element& e);

// A loaded game: e's fade (or blend) becomes the saved one and is on its
// list, or, with state nullptr, a running one is dropped without finishing.
void restoreFade(SceneRegistry& registry, Element& e, bool blend, const FadeState* state);

}  // namespace mengine
