// The per-tick update of a scene: animation hooks, dirty tracking, absolute
// values composed with parents, highlights, parallax, media, camera and the
// z sort.
#pragma once

#include "scene/scene_registry.h"

namespace mengine {

// One update of the scene (advancing when its update request is set; the
// request is cleared at the end). Steps owned by other layers run through
// registry.updateHooks; the takenObject hook does the dragging part of the
// carried element, the update itself lowers its abs z by taken_offset_z.
// sort asks for the z sort when some abs z changed.
void updateScene(SceneRegistry& registry, Scene& scene, bool sort);

// Sets e's parent (nullptr for none), breaking a cycle at the link that
// closes it. A parent from another scene is refused: the update orders
// parents by their place in their own scene's list.
void setElementParent(Element& e, Element* parent);

// The element held by the interface variable Taken_object, or nullptr.
Element* takenElement(const SceneRegistry& registry);

// Number of characters the typing effect runs to: the UTF-8 characters of
// the text the element shows (its localized text_key and/or its `text`, as
// drawn), without the line breaks between the lines of an array.
int32_t elementTextLength(const SceneRegistry& registry, const Element& e);

}  // namespace mengine
