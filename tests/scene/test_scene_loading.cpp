// Scene content in the engine run: the loaded-state snapshot bits, the
// loading screen's bar and glow, and the start scene rule.
#include <gtest/gtest.h>

#include "scene/scene_elements.h"
#include "scene/scene_loading.h"
#include "scene_load_fixture.h"

using namespace mengine;
using namespace scene_test;

// A freshly created element's snapshot has only bits 16 and 17 set; the changes below clear bit 16
// and, taken together, add bits 18, 25, 27 and 28, while bit 17 stays set.
TEST(SceneLoadingState, SnapshotBitsFollowTheElementState) {
    SceneRegistry registry;
    Scene scene;
    scene.name = atoms().intern("pier");
    Element* e = createElement(registry, scene, nullptr, atoms().intern("lamp"), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(loadedStateBits(*e), (1u << 16) | (1u << 17));  // visible and active
    e->flags &= ~kElementVisible;
    e->flags |= kElementTinted;
    e->alpha = 512;
    e->cropElement = e;
    e->charsSpeed = 3;
    EXPECT_EQ(loadedStateBits(*e), (1u << 17) | (1u << 18) | (1u << 25) | (1u << 27) | (1u << 28));
}

TEST(SceneLoadingState, LoadingBarIsCroppedAndTheGlowFollowsTheProgress) {
    SceneLoad load;
    // scenes.cfg lists the loading scene plus two play scenes; the loading scene holds a 64x64
    // glow, a 600x20 bar with one Y key and a loading_continue element, and the build settings
    // give a 1024x768 screen.
    ASSERT_TRUE(load.load({{"data/scenes.cfg", "data/_interface/loading_se\ndata/startup\ndata/other\n"},
                           {"data/_interface/loading_se/_loading_se.scene",
                            "O glow\nD 64 64\n.\nO bar\nD 600 20\nY 1\nK 0 216\n.\nO loading_continue\nD 10 10\n.\n"},
                           {"data/startup/_startup.scene", "O root\n"},
                           {"data/other/_other.scene", "O root\n"}},
                          "BuildScreenW=1024\nBuildScreenH=768\n"));
    // The registry's screen size is set directly so that placement works against 1024x768.
    load.registry.screenWidth = 1024;
    load.registry.screenHeight = 768;
    Scene& loading = load.ready("loading_se");
    Element* bar = findElement(loading, "bar");
    Element* glow = findElement(loading, "glow");
    Element* more = findElement(loading, "loading_continue");
    ASSERT_TRUE(bar && glow && more);
    static Atom* const cropOffsetX = atoms().intern("crop_offset_x");
    // At progress 0.25 the bar is cropped by -(1 - 0.25) * 600 = -450, and the glow sits at 212 +
    // 0.25 * 600 = 362, where 212 equals (1024 - 600) / 2.
    placeLoadingScreen(load.registry, loading, 5, 0.25, true);
    EXPECT_DOUBLE_EQ(bar->property(cropOffsetX)->number, -450);
    EXPECT_FLOAT_EQ(glow->values[ValueX], 212 + 150);
    // While progress is below full, the continue element stays hidden.
    EXPECT_FALSE(more->visible());
    placeLoadingScreen(load.registry, loading, 9, 2.0, true);  // progress is clamped
    // Progress 2.0 counts as 1, so the crop offset is 0 and the glow reaches the bar's right end
    // at 212 + 600.
    EXPECT_DOUBLE_EQ(bar->property(cropOffsetX)->number, 0);
    EXPECT_FLOAT_EQ(glow->values[ValueX], 212 + 600);
    // At full progress the continue element shows only while the last argument is true; the call
    // that follows passes false and hides it again.
    placeLoadingScreen(load.registry, loading, 11, 1.0, true);
    EXPECT_TRUE(more->visible());
    placeLoadingScreen(load.registry, loading, 11, 1.0, false);
    EXPECT_FALSE(more->visible());

    // startup is a play scene (no parent, not a system scene), so play starts there.
    EXPECT_EQ(startScene(load.registry), load.registry.find(std::string_view("startup")));
}
