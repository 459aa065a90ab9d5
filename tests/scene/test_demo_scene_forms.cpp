// The demo's title scene is described in both forms: the line form that the
// demo plays and a JSON twin. Both must give the same elements, values,
// hotspots, texts, parents and groups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/files/resource.h"
#include "scene/scene_prepare.h"
#include "scene/scene_registry.h"
#include "script/runtime.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// Everything the description gives an element, printed.
std::string describe(const Scene& scene) {
    // The scene dump is one line per element, then one line per group, so a difference between the
    // two forms shows up as a text difference in the final comparison.
    std::ostringstream out;
    for (const Element* e : scene.elements) {
        // An empty slot prints as "-", so both forms must leave gaps at the same positions to
        // compare equal.
        if (!e) {
            out << "-\n";
            continue;
        }
        const ElementDefinition& d = *e->definition;
        // Parents print by name, so a parent that resolves to a different element with the same
        // name would still match.
        out << e->name->view() << " parent=" << (e->parent ? e->parent->name->view() : "none");
        for (float v : e->values) out << ' ' << v;
        out << " anchor=" << e->anchorX << ',' << e->anchorY << " size=" << d.width << 'x' << d.height
            << " kind=" << d.kindBits << " times=" << d.startTime << '/' << d.loopTime << " blend=" << e->blendMode
            << " font=" << int(e->font) << " align=" << int(e->alignment) << " colour=" << int(e->textColour[0])
            << ',' << int(e->textColour[1]) << ',' << int(e->textColour[2]) << " flags=" << e->flags;
        // The atom is interned on the first call and reused by every later call to describe.
        static Atom* const textKey = atoms().internPermanent("text_key");
        // Only a text value is printed as the key; a missing key or one of another kind adds
        // nothing to the line.
        if (const Value* key = e->property(textKey); key && key->isText()) out << " key=" << key->atom->view();
        // Images print with their path, grid and frame rate, so both forms must point at the same
        // file and split it the same way.
        if (d.image)
            out << " image=" << d.image->path() << ' ' << int(d.image->columns) << 'x' << int(d.image->rows) << '@'
                << d.image->framesPerSecond;
        out << " polygons=" << int(d.polygonCount) << '/' << int(d.exclusionPolygonCount);
        for (const HotspotPolygon& p : d.polygons) {
            out << " [";
            for (size_t i = 0; i < p.x.size(); ++i) out << p.x[i] << ',' << p.y[i] << ' ';
            out << ']';
        }
        out << " centre=" << d.hotspotCentreX << ',' << d.hotspotCentreY << '\n';
    }
    // Groups print after all elements, with their members in stored order, so the order of members
    // is compared too.
    for (const ElementGroup* g : scene.groups) {
        out << "group " << g->name->view() << ':';
        for (const Element* m : g->members) out << ' ' << m->name->view();
        out << '\n';
    }
    return out.str();
}

// Builds a fresh registry from the demo's files and returns the dump of its "startup" scene, or an
// empty string when there is no such scene.
std::string loadTitleScene(bool json) {
    AssetManager assets;
    // The asset manager is local to this call, so it is cleared again before returning and never
    // outlives it.
    setCurrentAssetManager(&assets);
    MConfigurationAsset config("data/game.cfg");
    // BuildSupportMScene is the only difference between the two calls: 1 selects the JSON form and
    // 0 the line form.
    config.loadFromText(std::string("BuildScreenW=1024\nBuildScreenH=768\nBuildSupportMScene=") + (json ? "1" : "0") +
                        "\n");
    ScriptRuntime runtime;
    SceneRegistry registry;
    registry.build(&runtime, &config);
    registry.screenWidth = 1024;
    registry.screenHeight = 768;
    std::string text;
    if (Scene* title = registry.find(std::string_view("startup"))) {
        // The scene is made ready before it is described, so the dump shows its prepared state.
        makeSceneReady(registry, *title);
        text = describe(*title);
    }
    // Descriptions are dropped here so the second call starts without anything left over from the
    // first.
    dropSceneDescriptions();
    setCurrentAssetManager(nullptr);
    return text;
}

}  // namespace

TEST(DemoSceneForms, TitleSceneLoadsTheSameFromBothForms) {
    // Mounts are cleared before and after the test, so the demo folder does not leak into other
    // tests.
    resources().unmountAll();
    resources().setGameFolder(testing_support::sourceDir() + "/demo");
    // The capture covers both loads; the last check requires that neither of them logged a
    // "[Scene]" line.
    testing_support::LogCapture log;
    const std::string lines = loadTitleScene(false);
    const std::string json = loadTitleScene(true);
    resources().unmountAll();
    // Without this check, two empty dumps would compare equal and the test would pass on nothing.
    ASSERT_FALSE(lines.empty());
    // These spot checks show that parents and group members were actually read before the two
    // forms are compared as whole texts.
    EXPECT_NE(lines.find("title parent=panel"), std::string::npos) << lines;
    EXPECT_NE(lines.find("flag parent=sail"), std::string::npos) << lines;
    EXPECT_NE(lines.find("group boat_parts: boat sail flag"), std::string::npos) << lines;
    EXPECT_EQ(lines, json);
    // Setting SHOW in the environment prints the dump so it can be inspected by eye.
    if (std::getenv("SHOW")) std::printf("%s", lines.c_str());
    EXPECT_EQ(log.count("[Scene]"), 0) << log.all();
}
