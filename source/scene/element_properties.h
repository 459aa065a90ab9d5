// The script properties of elements, groups and scene sounds: what `get`
// and `set` (member access) read and write. Names without a meaning of
// their own live in the object's property list.
#pragma once

#include "scene/scene_registry.h"

namespace mengine {

// False when the element has no property of that name (neither a built-in
// one nor an entry of its property list); out is then empty.
bool readElementProperty(SceneRegistry& registry, Element& e, Atom* name, Value& out);
// False when the property is read-only; nothing changes then.
bool writeElementProperty(SceneRegistry& registry, Element& e, Atom* name, const Value& in);

// Groups and sounds: unknown names read their property list (empty when
// absent); false only for writes to read-only properties.
void readGroupProperty(SceneRegistry& registry, ElementGroup& group, Atom* name, Value& out);
bool writeGroupProperty(SceneRegistry& registry, ElementGroup& group, Atom* name, const Value& in);
void readSoundProperty(SceneRegistry& registry, SceneSound& sound, Atom* name, Value& out);
bool writeSoundProperty(SceneRegistry& registry, SceneSound& sound, Atom* name, const Value& in);

// Sets the typing count, joining or leaving the scene's typing list.
void setCharsCount(Element& e, float count);

// The image the element draws: its image source's, else its own.
MImageAsset* elementImage(const Element& e);

}  // namespace mengine
