// Filling a registered scene: preparation (its description, templates,
// instanced and included scenes, sounds) and readiness (settings entries,
// media, crop groups, root anchors, the first update).
#pragma once

#include <string>
#include <string_view>

#include "scene/scene_registry.h"

namespace mengine {

// Most scenes prepared inside one another (templates, instancing).
constexpr int kMaxPreparationDepth = 32;

// Reads the scene's description and sounds and merges its templates and
// requested scenes. Runs once; a scene that is being prepared is reported
// and left alone (a scene never takes itself in).
void prepareScene(SceneRegistry& registry, Scene& scene);

// Prepares when needed, then runs the readiness steps once.
void makeSceneReady(SceneRegistry& registry, Scene& scene);

// Places the eight root anchors by the interface scene's Root_offset_x and
// Root_offset_y (also when the scene becomes the play scene).
void placeRootAnchors(SceneRegistry& registry, Scene& scene);

// Merges template scene T (by name) into scene; false when T is missing or
// could not be prepared.
bool mergeTemplate(SceneRegistry& registry, Scene& scene, std::string_view templateName);
// Copies scene T into scene for element: every element but "root" and
// "_template_root", named "%s$%s" after element when prefixNames is set.
// Clones without a parent get element as parent.
void instanceScene(SceneRegistry& registry, Scene& scene, Scene& instanced, Element& element, bool prefixNames);

// The description text of a registered scene, read from its own folder
// under its base name ("%s/_%s.%s") and cached by that path.
const std::string& sceneDescriptionText(SceneRegistry& registry, const Scene& scene);
// The same by registered name; for a name that is not registered reports
// "scene '%s' does not exist!" once and gives an empty text.
const std::string& sceneDescriptionText(SceneRegistry& registry, std::string_view name);
// Frees every cached description text.
void dropSceneDescriptions();

// Media paths of an element, for the media hook.
// "data/_interface/particles/%s.particles" of a particle system element.
std::string particleFilePath(const Element& element);
// The video of a movie element: its "image:" settings entry (a file of
// this folder, or "scene:file" of that scene's folder) or its own name.
std::string movieFilePath(const SceneRegistry& registry, const Scene& scene, const Element& element);
// "%s/%s" of a skeleton element (folder, name without a "_<digits>" end).
std::string skeletonFilePath(const Scene& scene, const Element& element);

}  // namespace mengine
