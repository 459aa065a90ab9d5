// Skeleton elements: where an element puts its skeleton, when the shared
// state advances, and that copies stand each at their own element.
#include <gtest/gtest.h>

#include "core/display/renderer.h"
#include "core/skeleton/skeleton_fixture.h"
#include "scene/scene_elements.h"
#include "scene/scene_registry.h"
#include "scene/scene_skeletons.h"
#include "script/names.h"

using namespace mengine;

namespace {

class SceneSkeletons : public ::testing::Test {
protected:
    void SetUp() override {
        registerScriptAtoms();
        asset.record = std::make_unique<SkeletonRecord>();
        std::string reason;
        ASSERT_TRUE(readSkeletonRecord(*asset.record, skeleton_fixture::kAtlas, skeleton_fixture::kSkeleton, reason,
                                       "fixture"))
            << reason;
        startSkeleton(*asset.record);
        scene.name = atoms().intern("room");
    }

    Element* element(const char* name, ElementDefinition* shared = nullptr) {
        Element* e = createElement(registry, scene, shared, atoms().intern(name), false);
        e->definition->skeleton = &asset;
        e->flags |= kElementVisible | kElementActive;
        e->values[ValueEmission] = 1;
        return e;
    }

    const Bone& root() { return asset.record->skeleton.bones[0]; }
    double time() { return asset.record->state.current.trackTime; }

    MSpineAsset asset{"data/room/spine_hero"};
    SceneRegistry registry;
    Scene scene;
    Renderer renderer;  // no output: no page has a texture, only poses are computed
};

}  // namespace

// The root bone takes the element's draw position, turn and scale; with y
// down the skeleton position (0, 1100) mirrors y about 550.
TEST_F(SceneSkeletons, ElementAt384DrawsAt716) {
    Element* e = element("spine_hero");
    e->absX = 200;
    e->absY = 384;
    e->absAngle = 30;
    e->absSx = 1.5f;
    e->absSy = 0.5f;
    const SkeletonPlacement p = skeletonPlacement(*e);
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 384);
    EXPECT_FLOAT_EQ(p.rotation, 30);
    EXPECT_FLOAT_EQ(p.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(p.scaleY, 0.5f);
    drawElementSkeleton(renderer, *e, SDL_Color{255, 255, 255, 255});
    EXPECT_FLOAT_EQ(root().worldX, 200);
    EXPECT_FLOAT_EQ(root().worldY, 716);
}

TEST_F(SceneSkeletons, AdvancesOncePerTickWhenShownAndEmitting) {
    Element* a = element("spine_hero");
    Element* copy = element("spine_hero_2", a->definition);
    stepSkeleton(*a, true, 1);
    stepSkeleton(*copy, true, 1);  // the same tick: shared state moves once
    EXPECT_NEAR(time(), 0.01, 1e-6);
    stepSkeleton(*a, false, 2);  // not advancing
    EXPECT_NEAR(time(), 0.01, 1e-6);
    struct Case {
        uint32_t clear;
        float emission;
    } stopped[] = {{kElementVisible, 1}, {kElementActive, 1}, {0, 0.49f}};
    int64_t tick = 3;
    for (const Case& c : stopped) {
        a->flags = (kElementVisible | kElementActive) & ~c.clear;
        a->values[ValueEmission] = c.emission;
        stepSkeleton(*a, true, tick++);
        EXPECT_NEAR(time(), 0.01, 1e-6) << c.clear << " " << c.emission;
    }
    a->values[ValueEmission] = 0.5f;
    a->flags = kElementVisible | kElementActive;
    stepSkeleton(*a, true, tick++);
    EXPECT_NEAR(time(), 0.02, 1e-6);
}

TEST_F(SceneSkeletons, CopiesStandAtTheirOwnElementsWithoutLag) {
    Element* a = element("spine_hero");
    Element* b = element("spine_hero_2", a->definition);
    a->absX = 100, a->absY = 800;
    b->absX = 400, b->absY = 700;
    drawElementSkeleton(renderer, *a, SDL_Color{255, 255, 255, 255});
    EXPECT_FLOAT_EQ(root().worldX, 100);
    EXPECT_FLOAT_EQ(root().worldY, 300);
    drawElementSkeleton(renderer, *b, SDL_Color{255, 255, 255, 255});
    EXPECT_FLOAT_EQ(root().worldX, 400);
    EXPECT_FLOAT_EQ(root().worldY, 400);
    // Moved since the last tick: the draw uses where it is now.
    a->absX = 150;
    drawElementSkeleton(renderer, *a, SDL_Color{255, 255, 255, 255});
    EXPECT_FLOAT_EQ(root().worldX, 150);
    EXPECT_FLOAT_EQ(asset.record->skeleton.bones[1].worldX, 160);
}
