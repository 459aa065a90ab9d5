// Elements made by scripts at run time: `new` clones an element of the
// running scene, `delete` hides it, and the collector removes those that no
// script value refers to any more.
#pragma once

#include "scene/scene_registry.h"
#include "script/runtime.h"

namespace mengine {

class Collector;

// A hidden clone of source named "ELEMENT%.9d" (numbered by the interface
// variable ?dynamic_elements_count, which grows by one), with all its
// properties. Nothing (empty value) for an element of a scene other than
// the one whose script is running.
Value newDynamicElement(SceneRegistry& registry, ScriptRuntime& rt, Element& source);

// `delete`: hides a dynamic element; other elements are left alone.
void deleteDynamicElement(SceneRegistry& registry, Element& e);

// Takes a dynamic element out of every list of its scene and returns it to
// its pool.
void removeDynamicElement(SceneRegistry& registry, Element& e);

// Collector hooks: the atoms and values elements, groups and sounds hold
// (dynamic elements only once reached), and the removal of the dynamic
// elements the marking did not reach.
void markSceneObjects(SceneRegistry& registry, Collector& collector);
void markReachedObject(Collector& collector, const Value& object);
void sweepDynamicElements(SceneRegistry& registry, int32_t epoch);

}  // namespace mengine
