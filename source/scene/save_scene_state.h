// A scene between the live engine and its staging record: the elements a
// script changed (a change mask against the loaded-state snapshot), group
// and sound properties, the scene script's state and the tick counter.
// Applying happens on top of a freshly started scene and cannot fail; names
// that no longer exist are read into throw-away records and counted.
#pragma once

#include "scene/save_scene.h"
#include "script/save_values.h"

namespace mengine {

struct Scene;
struct Element;
class SceneRegistry;

// The change mask of an element and its record; false when nothing of it
// needs saving (its changed flag is then cleared).
bool captureElement(ValueCapture& capture, Element& e, SavedElement& out);
void applyElement(ValueApply& apply, SceneRegistry& registry, Element& e, const SavedElement& in);

// The overlay-scene field is left to the caller (the slots belong to the
// game flow).
void captureScene(ValueCapture& capture, Scene& scene, SavedScene& out);
// Records whose names match nothing are counted in apply.
void applyScene(ValueApply& apply, SceneRegistry& registry, Scene& scene, const SavedScene& in);

// Gives the properties of every element, group and sound of the scene and
// its script object's values the save mark (the game has started).
void markSceneSaved(Scene& scene);

}  // namespace mengine
