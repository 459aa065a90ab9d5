// A registered game for the description and preparation tests: files in a
// temp game folder, the scene registry with a script runtime, and an asset
// manager for the images the descriptions name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/assets/asset_manager.h"
#include "scene/scene_description.h"
#include "scene/scene_fixture.h"
#include "scene/scene_prepare.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"
#include "script/values.h"

namespace scene_test {

// Owns the game folder, asset manager, runtime and registry for one test. The constructor makes
// assets the current asset manager. The destructor body clears that pointer and drops scene
// descriptions before the members are destroyed. Members are destroyed in reverse order: config
// and registry first, game last.
class SceneLoad {
public:
    SceneLoad() { mengine::setCurrentAssetManager(&assets); }
    ~SceneLoad() {
        mengine::setCurrentAssetManager(nullptr);
        mengine::dropSceneDescriptions();
    }

    // Writes the files and registers the scenes of data/scenes.cfg. False
    // when a packed game cannot be made (zip missing).
    bool load(const Files& files, const std::string& build = "", Packing packing = Packing::Folder) {
        // Descriptions are dropped first, so a second load in the same test does not keep those of
        // the earlier files.
        mengine::dropSceneDescriptions();
        if (!game.mount(files, packing)) return false;
        config = buildConfig(build);
        // The registry is built with this fixture's runtime and a fresh config from the build
        // text.
        registry.build(&runtime, config.get());
        return true;
    }

    // A missing name records a non-fatal failure and returns the interface scene, so the caller
    // still holds a valid reference and the test goes on.
    mengine::Scene& scene(const char* name) {
        mengine::Scene* s = registry.find(std::string_view(name));
        if (!s) {
            ADD_FAILURE() << "no scene " << name;
            return *registry.interfaceScene;
        }
        return *s;
    }
    // prepared and ready look the scene up the same way and differ only in whether prepareScene or
    // makeSceneReady is run on it.
    mengine::Scene& prepared(const char* name) {
        mengine::Scene& s = scene(name);
        mengine::prepareScene(registry, s);
        return s;
    }
    mengine::Scene& ready(const char* name) {
        mengine::Scene& s = scene(name);
        mengine::makeSceneReady(registry, s);
        return s;
    }

    GameFixture game;
    mengine::AssetManager assets;
    mengine::ScriptRuntime runtime;
    mengine::SceneRegistry registry;
    std::unique_ptr<mengine::MConfigurationAsset> config;
};

// A scene's description file (and, for the line form, nothing else).
inline void addDescription(Files& files, const std::string& folder, const std::string& base,
                           const std::string& text, bool json = false) {
    // For folder data/ch1/room and base room this adds data/ch1/room/_room.scene, or _room.mscene
    // when json is set.
    files.push_back({folder + "/_" + base + (json ? ".mscene" : ".scene"), text});
}

inline mengine::Element* findElement(const mengine::Scene& scene, const char* name) {
    return mengine::findSceneElement(scene, std::string_view(name));
}

// Names of the scene's element slots in order ("-" for an empty slot).
inline std::string slotNames(const mengine::Scene& scene) {
    std::string out;
    for (const mengine::Element* e : scene.elements) {
        if (!out.empty()) out += ' ';
        out += e ? std::string(e->name->view()) : "-";
    }
    return out;
}

// Everything the description gives an element, as one comparable text.
inline std::string describeElement(const mengine::Element& e) {
    using namespace mengine;
    // Each fragment is formatted into a 160-byte buffer, so a single fragment longer than 159
    // characters is cut. Element values print with three decimals and sizes with two, so smaller
    // differences compare equal.
    const ElementDefinition& d = *e.definition;
    std::string out;
    char buffer[160];
    auto add = [&](const char* format, auto... args) {
        std::snprintf(buffer, sizeof buffer, format, args...);
        out += buffer;
    };
    add("%s parent=%s", e.name->text, e.parent ? e.parent->name->text : "-");
    for (int v = 0; v < kElementValueCount; ++v) add(" v%d=%.3f", v, e.values[v]);
    add(" size=%.2fx%.2f anchor=%.2f,%.2f kind=%x copies=%d", d.width, d.height, e.anchorX, e.anchorY, d.kindBits,
        d.copyCount);
    add(" font=%d align=%d colour=%d,%d,%d flags=%x blend=%d", e.font, e.alignment, e.textColour[0],
        e.textColour[1], e.textColour[2], e.flags, e.blendMode);
    add(" wave=%d,%.2f,%.2f,%d,%.2f,%.2f", d.waveStripsX, d.waveSpeedX, d.waveAmplitudeX, d.waveStripsY,
        d.waveSpeedY, d.waveAmplitudeY);
    add(" start=%.2f loop=%.2f centre=%d,%d polygons=%d/%d area=%.2f", d.startTime, d.loopTime, d.hotspotCentreX,
        d.hotspotCentreY, d.polygonCount, d.exclusionPolygonCount, d.normalPolygonArea);
    // Each polygon prints as a bracket led by "x" for exclusion or "n" for normal, then its point
    // pairs.
    for (const HotspotPolygon& p : d.polygons) {
        add(" [%s", p.exclusion ? "x" : "n");
        for (size_t i = 0; i < p.x.size(); ++i) add(" %.2f,%.2f", p.x[i], p.y[i]);
        out += "]";
    }
    if (d.tracks) {
        for (int v = 0; v < kElementValueCount; ++v) {
            // Only values whose track has keys are printed.
            if (!d.tracks->has(v)) continue;
            add(" track%d:", v);
            for (const TrackKey& k : d.tracks->tracks[v].keys) add(" %d=%.3f", k.time, k.value);
        }
    }
    // The atom is interned once, permanently, for all calls.
    static Atom* const textKey = atoms().internPermanent("text_key");
    // text_key is printed only when the property exists and holds text.
    if (const Value* key = e.property(textKey); key && key->isText()) add(" text_key=%s", key->atom->text);
    return out;
}

// Names are joined with single spaces, in member order.
inline std::string groupMembers(const mengine::ElementGroup& group) {
    std::string out;
    for (const mengine::Element* e : group.members) {
        if (!out.empty()) out += ' ';
        out += std::string(e->name->view());
    }
    return out;
}

// The first group with a matching name wins; null when none matches.
inline mengine::ElementGroup* findGroup(const mengine::Scene& scene, const char* name) {
    for (mengine::ElementGroup* g : scene.groups)
        if (g->name->view() == name) return g;
    return nullptr;
}

}  // namespace scene_test
