// Making elements: the one constructor every path goes through (description
// entries, copies, templates, instancing and scripts) and cloning.
#pragma once

#include <string_view>

#include "scene/scene_registry.h"

namespace mengine {

// Creates an element of the scene under name, with the given definition or
// a new one owned by it (kind bits from the name's prefix). Registers it as
// a `$` variable of the scene's script, and while the scene is being
// prepared files it in its "_ALL[]" array. nullptr (with a report) when the
// scene is full.
Element* createElement(SceneRegistry& registry, Scene& scene, ElementDefinition* definition, Atom* name,
                       bool dynamic);

// A new element of scene sharing source's definition, named newName (when
// given), else "%s$%s" of prefixElement's name and source's name (when a
// prefix element is given and prefixNames is set), else source's name.
// Copies the drawing state and the eleven values; copyProperties copies
// every script property too.
Element* cloneElement(SceneRegistry& registry, Scene& scene, const Element& source, Atom* newName,
                      const Element* prefixElement, bool prefixNames, bool copyProperties);

// Kind bits a new definition takes from an element name: the part after the
// first '$' is tested for "portal_", "ps_", "movie_", "crop_", "spine_".
uint16_t kindBitsFromName(std::string_view name);

// The size the element draws at before scaling: the size override or the
// definition's size.
float elementBaseWidth(const Element& e);
float elementBaseHeight(const Element& e);

}  // namespace mengine
