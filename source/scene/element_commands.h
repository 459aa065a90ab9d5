// The element commands of the script language (show, hide, move, set_z,
// rotate, blend, set_image, set_size, set_text_align, set_text_props,
// set_hover) and the textures an element holds while it is shown.
#pragma once

#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

// Replaces the placeholder implementations in rt's command table. The
// commands find the scene registry through rt.host.owner.
void installElementCommands(ScriptRuntime& rt);

// The element takes (or gives back) its current image through the running
// asset manager; textureHeld tracks it, so calls may repeat.
void acquireElementTexture(Element& e, bool immediate = false);
void releaseElementTexture(Element& e);

// The effects of the commands on one element, for other layers.
void showElement(SceneRegistry& registry, Element& e, bool show);
void setElementImageSource(Element& e, Element* source);
// Deactivates the links of base and, unless highlight is none and zoom is
// 0.01 or less, adds a new active one.
void setElementHover(SceneRegistry& registry, Element& base, Element* highlight, float zoom);

}  // namespace mengine
