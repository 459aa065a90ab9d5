// The element commands of the script language (show, hide, move, set_z,
// rotate, blend, set_image, set_size, set_text_align, set_text_props,
// set_hover) and the textures an element holds while it is shown.
#pragma once

#include "scene/scene_elements.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

// Replaces the placeholder implementations in rt's command table; the
// commands work on the registry.
void installElementCommands(SceneRegistry& registry, ScriptRuntime& rt);

// Puts a layer's implementation of a command into the command table, under
// the opcode, count and flags the table already gives that name.
void replaceCommand(ScriptRuntime& rt, const char* name, CommandBody implementation);

// An element argument may be one element, an array of elements or a group:
// f runs for each element.
template <class F>
void forEachElement(const Value& target, F f) {
    if (Element* e = elementOf(target)) {
        f(*e);
    } else if (auto* array = objectOfKind<ArrayRecord>(target, KindArray)) {
        for (int32_t i = 0; i < array->count(); ++i)
            if (Element* e = elementOf(array->at(i))) f(*e);
    } else if (auto* group = objectOfKind<ElementGroup>(target, KindGroup)) {
        for (Element* e : group->members)
            if (e) f(*e);
    }
}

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
