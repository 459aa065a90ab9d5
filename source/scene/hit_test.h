// The geometric questions about elements: the drawn quad, whether a point
// hits an element's hotspot, whether an element covers the screen, and the
// script commands check_hit and check_collision.
#pragma once

#include "scene/scene_registry.h"

namespace mengine {

class ScriptRuntime;

// The drawn quad of an element in its scene's coordinates: the rotated
// rectangle of abs w × abs h around its anchor, as x, y pairs of the
// top-left, top-right, bottom-right and bottom-left corners.
void elementQuad(const Element& e, float corners[8]);

// True when the unrotated element reaches every edge of the screen (within
// half a pixel).
bool coversScreen(const SceneRegistry& registry, const Element& e);

// The element's own hotspot at a point of its scene: its polygons (an
// exclusion polygon wins), else its rectangle.
bool shapeTest(const Element& e, float x, float y);

// The click test: the crop element must pass first, then the hotspot
// element (in its own scene's camera) or the element itself decides.
bool hitTest(const SceneRegistry& registry, const Element& e, float x, float y);

// check_hit against another element's points: the normal polygon points of
// f's hotspot element (else f's quad corners) tested against e. n > 0: true
// once n points pass; n = 0: every point must pass; n < 0: up to -n points
// may fail.
bool checkHitPoints(const SceneRegistry& registry, const Element& e, const Element& f, int n);

// check_collision: the hotspot shapes of e and f (polygons, or the quad)
// overlap; any exclusion polygon on either side gives false.
bool checkCollision(const SceneRegistry& registry, const Element& e, const Element& f);

// Puts check_hit and check_collision into the command table; they test
// against the registry's scenes.
void installHitCommands(SceneRegistry& registry, ScriptRuntime& rt);

}  // namespace mengine
