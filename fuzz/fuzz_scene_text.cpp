// Scene descriptions in the line form -> elements, groups, tracks and hotspots
// of a fresh registry's interface scene, with an asset manager for images.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/base/atom.h"
#include "fuzz_support.h"
#include "platform/log.h"
#include "scene/scene_description.h"
#include "scene/scene_registry.h"

using namespace mengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLogOnce();
    {
        AssetManager assets;
        setCurrentAssetManager(&assets);
        SceneRegistry registry;
        registry.build(nullptr, nullptr);
        registry.hotspotSizeIncrement = 2;
        registry.languageSuffix = "_de";
        Scene& scene = *registry.interfaceScene;
        scene.preparing = true;
        std::string text(reinterpret_cast<const char*>(data), size);
        SceneIndex index;
        readSceneDescriptionText(registry, scene, index, text, "fuzz.scene");
        for (const Element* e : scene.elements) {
            if (!e) continue;
            const ElementDefinition& d = *e->definition;
            if (d.polygonCount != d.polygons.size()) __builtin_trap();
            for (const HotspotPolygon& p : d.polygons)
                if (!p.finalised || p.x.size() != static_cast<size_t>(p.pointCount) + 1) __builtin_trap();
        }
        setCurrentAssetManager(nullptr);
    }
    logReset();
    // Let the names of this input go, as a collection would.
    AtomTable& table = atoms();
    table.setCurrentGeneration(table.currentGeneration() + 1);
    for (int i = 0; i < 20; ++i) table.sweep();
    return 0;
}
