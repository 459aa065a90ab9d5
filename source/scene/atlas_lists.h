// Texture atlas lists: per scene, "%s/_%s.atlas" and "%s/_%s_dynamic.atlas"
// name the images that live on shared page textures and where on the page.
#pragma once

#include <string>

#include "scene/scene_registry.h"

namespace mengine {

class AssetManager;

// Reads the lists of every scene in registry order and records on each
// listed image asset its page, whether the list was dynamic and its region.
// pageExtension is the page texture format (BuildAtlasTexturesExtensions).
void readAtlasLists(SceneRegistry& registry, AssetManager& assets, const std::string& pageExtension);

// One list's text (tests): folder is the scene folder, listPath names the
// list in messages and gives the page names.
void readAtlasList(AssetManager& assets, const std::string& folder, const std::string& listPath,
                   const std::string& text, bool dynamic, const std::string& pageExtension);

}  // namespace mengine
