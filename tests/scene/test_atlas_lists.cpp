// Atlas lists: each listed image records its page (named after the list),
// whether the list was dynamic and its region on the page.
#include <gtest/gtest.h>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "scene/atlas_lists.h"

using namespace mengine;

// Each line gives a page, an image path and x y width height. A page is the list's folder and base
// name plus a two-digit page number: 1 gives _pier_01.png, "2x" reads as 2, and -3 gives
// _pier_-03.png. Page 0 gives no page. Paths starting with data/ stay as written, others join the
// list folder, and a backslash becomes a slash. The blank line is skipped.
TEST(AtlasLists, PagesChangeWithThePageNumberAndPathsAreRelativeToTheFolder) {
    AssetManager assets;
    const std::string text =
        "1 lamp.png 0 0 64 32\n"
        "\n"
        "1 data/shared/rope.png 64 0 16 16\n"
        "2x sub\\door.png 4 8 100 200\n"
        "0 loose.png 1 2 3 4\n"
        "-3 neg.png\n";
    readAtlasList(assets, "data/ch1/pier", "data/ch1/pier/_pier.atlas", text, false, "png");

    MImageAsset* lamp = assets.getImage("data/ch1/pier/lamp.png", false, false);
    MImageAsset* rope = assets.getImage("data/shared/rope.png", false, false);
    MImageAsset* door = assets.getImage("data/ch1/pier/sub/door.png", false, false);
    MImageAsset* loose = assets.getImage("data/ch1/pier/loose.png", false, false);
    MImageAsset* neg = assets.getImage("data/ch1/pier/neg.png", false, false);
    ASSERT_TRUE(lamp && rope && door && loose && neg);

    ASSERT_NE(lamp->atlasPage, nullptr);
    EXPECT_EQ(lamp->atlasPage->path(), "data/ch1/pier/_pier_01.png");
    EXPECT_EQ(rope->atlasPage, lamp->atlasPage);
    ASSERT_NE(door->atlasPage, nullptr);
    EXPECT_EQ(door->atlasPage->path(), "data/ch1/pier/_pier_02.png");
    EXPECT_EQ(loose->atlasPage, nullptr);  // page 0: no page texture
    ASSERT_NE(neg->atlasPage, nullptr);
    EXPECT_EQ(neg->atlasPage->path(), "data/ch1/pier/_pier_-03.png");

    EXPECT_EQ(door->regionX, 4);
    EXPECT_EQ(door->regionY, 8);
    EXPECT_EQ(door->regionWidth, 100);
    EXPECT_EQ(door->regionHeight, 200);
    EXPECT_EQ(door->width(), 100);
    // neg has only a page and a path, so its region width reads 0.
    EXPECT_EQ(neg->regionWidth, 0);  // missing placement numbers
    EXPECT_FALSE(lamp->dynamic);
}

TEST(AtlasLists, DynamicListsMarkTheirImages) {
    AssetManager assets;
    // The dynamic flag and the page extension come from the arguments. The page base keeps the
    // list file's full base name, "_a_dynamic".
    readAtlasList(assets, "data/a", "data/a/_a_dynamic.atlas", "3 fire.png 0 0 8 8\n", true, "dds");
    MImageAsset* fire = assets.getImage("data/a/fire.png", false, false);
    ASSERT_TRUE(fire && fire->atlasPage);
    EXPECT_TRUE(fire->dynamic);
    EXPECT_EQ(fire->atlasPage->path(), "data/a/_a_dynamic_03.dds");
}
