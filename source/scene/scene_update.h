// The per-tick update of a scene: animation hooks, dirty tracking, absolute
// values composed with parents, parallax, media, camera and the z sort.
#pragma once

#include <functional>

#include "scene/scene_registry.h"

namespace mengine {


// One update of the scene (hooks: registry.updateHooks) (advancing when its update request is set). sort
// asks for the z sort when some abs z changed.
void updateScene(SceneRegistry& registry, Scene& scene, bool sort);

// Sets e's parent (nullptr for none), breaking a cycle at the link that
// closes it.
void setElementParent(Element& e, Element* parent);

}  // namespace mengine
