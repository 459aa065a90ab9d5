// Connects the element model to the script language: names and owners of
// elements, groups and sounds, member access, group members, `new`,
// `delete`, reset_object, the collector's marking and sweeping, and the
// element commands.
#pragma once

#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

// Sets rt.host's element hooks (chaining to hooks already set for other
// kinds) and installs the element commands. registry must outlive rt's use.
void installElementModel(SceneRegistry& registry, ScriptRuntime& rt);

// Member access with the language's prefixes: `$` names the element
// "%s$%s" of the object's scene, `~` the group of that name (both
// read-only); otherwise the properties. Reports "invalid property %s" for
// unknown reads and read-only writes.
void readElementMember(ScriptRuntime& rt, SceneRegistry& registry, Element& e, Atom* member, int prefix, Value& out);
void writeElementMember(ScriptRuntime& rt, SceneRegistry& registry, Element& e, Atom* member, int prefix,
                        const Value& in);

}  // namespace mengine
