// The image reference text of scene and particle descriptions, frame
// selection in sprite sheets, and frame rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/assets/asset_manager.h"
#include "core/assets/image_asset.h"
#include "core/assets/image_reference.h"
#include "core/assets/sprite_frame.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;

TEST(ImageReference, ExampleWithEveryToken) {
    AssetManager manager;
    const ImageReference reference =
        parseImageReference("data/park", "fire.png 1 12 0 0.5 0.25 0.5", false, "fire_element", 0, &manager);
    ASSERT_NE(reference.asset, nullptr);
    const MImageAsset& asset = *reference.asset;
    EXPECT_EQ(asset.path(), "data/park/fire.png");
    EXPECT_EQ(reference.blend, 1);
    EXPECT_EQ(asset.blend, 1);
    EXPECT_FLOAT_EQ(asset.framesPerSecond, 12.0f);
    EXPECT_EQ(asset.startFrame, 0);
    EXPECT_EQ(asset.delay, 50);
    EXPECT_EQ(asset.columns, 4);
    EXPECT_EQ(asset.rows, 2);

    // The 4x2 sheet has 8 frames; at 12 frames per second each frame lasts 100/12, about 8.33
    // ticks.
    const SpriteAnimation animation = spriteAnimationOf(asset);
    EXPECT_EQ(spritePeriod(animation), 117);  // 50 + 8 × 100 / 12 rounded
    EXPECT_EQ(spriteFrameAt(animation, 60), 1);  // 8 × 10 / 67
    // The same name again finds the same asset.
    EXPECT_EQ(parseImageReference("data/park", "fire.png", false, "other", 0, &manager).asset, reference.asset);
}

// Without allowPaths, any folder in the text is dropped with a warning and the file is put in the
// scene's folder. With allowPaths, the text's own path is used. In both cases backslashes become
// slashes, surrounding whitespace and extra tokens are ignored, and a trailing slash on the folder
// is not doubled.
TEST(ImageReference, FileNameAndPath) {
    struct Case {
        const char* folder;
        const char* text;
        bool allowPaths;
        const char* path;
        bool warns;
    };
    const Case cases[] = {
        {"data/park", "tree.png", false, "data/park/tree.png", false},
        {"data/park/", "tree.png", false, "data/park/tree.png", false},
        {"", "tree.png", false, "tree.png", false},
        {"data/park", "  tree.png\t", false, "data/park/tree.png", false},
        {"data/park", "other/tree.png", false, "data/park/tree.png", true},
        {"data/park", "other\\tree.png", false, "data/park/tree.png", true},
        {"data\\park", "tree.png", false, "data/park/tree.png", false},
        {"data/park", "data/other/tree.png 2", true, "data/other/tree.png", false},
        {"data/park", "data\\other\\tree.png", true, "data/other/tree.png", false},
        {"data/park", "tree.png", true, "data/park/tree.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AssetManager manager;
        LogCapture log;
        const ImageReference reference = parseImageReference(c.folder, c.text, c.allowPaths, "owner", 0, &manager);
        ASSERT_NE(reference.asset, nullptr);
        EXPECT_EQ(reference.asset->path(), c.path);
        EXPECT_EQ(log.contains("2 [Assets]: [owner] image filename cannot be absolute: "), c.warns) << log.all();
    }

    AssetManager manager;
    // Empty or blank text names no file, so no asset is made.
    EXPECT_EQ(parseImageReference("data", "", false, "owner", 0, &manager).asset, nullptr);
    EXPECT_EQ(parseImageReference("data", " \t ", false, "owner", 0, &manager).asset, nullptr);
    LogCapture log;
    // A name ending in a slash has no file part; the capture keeps the message this logs.
    EXPECT_EQ(parseImageReference("data", "folder/", false, "owner", 0, &manager).asset, nullptr);
}

TEST(ImageReference, NumbersAreReadAndHeldInRange) {
    struct Case {
        const char* text;
        int blend;
        float framesPerSecond;
        int startFrame;
        int delay;
        int columns;
        int rows;
    };
    // Blend keeps only 0 to 2, anything else becomes 0. The start frame is capped at 127 but may
    // go negative. The delay is in seconds, rounded to the nearest hundredth and held within
    // ±32767 (0.014 gives 1, -0.016 gives -2). Each fraction gives round(1 / fraction) cells: 0.3
    // gives 3.33, so 3. A fraction that is not positive, or above 1, gives 1, and 0.0001 would
    // give 10000 but is capped at 127.
    const Case cases[] = {
        {"a.png", 0, 0, 0, 0, 1, 1},
        {"a.png 2", 2, 0, 0, 0, 1, 1},
        {"a.png 3", 0, 0, 0, 0, 1, 1},
        {"a.png -1 2.5", 0, 2.5f, 0, 0, 1, 1},
        {"a.png 0 0 300", 0, 0, 127, 0, 1, 1},
        {"a.png 0 0 -5", 0, 0, -5, 0, 1, 1},
        {"a.png 0 0 0 1000", 0, 0, 0, 32767, 1, 1},
        {"a.png 0 0 0 -1000", 0, 0, 0, -32767, 1, 1},
        {"a.png 0 0 0 0.014", 0, 0, 0, 1, 1, 1},  // nearest tick
        {"a.png 0 0 0 -0.016", 0, 0, 0, -2, 1, 1},
        {"a.png 0 0 0 0 0 -0.5", 0, 0, 0, 0, 1, 1},  // not positive: one
        {"a.png 0 0 0 0 0.2 0.3", 0, 0, 0, 0, 5, 3},  // nearest count
        {"a.png 0 0 0 0 3 0.0001", 0, 0, 0, 0, 1, 127},  // more than the whole: one; at most 127
        {"a.png 1 8 2 -0.25 0.5 1", 1, 8, 2, -25, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AssetManager manager;
        const ImageReference reference = parseImageReference("d", c.text, false, "owner", 0, &manager);
        ASSERT_NE(reference.asset, nullptr);
        const MImageAsset& asset = *reference.asset;
        EXPECT_EQ(reference.blend, c.blend);
        EXPECT_FLOAT_EQ(asset.framesPerSecond, c.framesPerSecond);
        EXPECT_EQ(asset.startFrame, c.startFrame);
        EXPECT_EQ(asset.delay, c.delay);
        EXPECT_EQ(asset.columns, c.columns);
        EXPECT_EQ(asset.rows, c.rows);
    }
}

// Parsing the same name again changes only the tokens it gives: blend and frame rate here, while
// start frame, delay and grid stay as before. The caller flag 1 is stored and marks the asset on
// demand.
TEST(ImageReference, MissingTokensKeepPreviousValuesAndTheCallerFlagMarksOnDemand) {
    AssetManager manager;
    MImageAsset* asset = parseImageReference("d", "a.png 1 12 3 0.5 0.25 0.5", false, "x", 0, &manager).asset;
    ASSERT_NE(asset, nullptr);
    EXPECT_FALSE(asset->onDemand);
    const ImageReference again = parseImageReference("d", "a.png 2 6", false, "x", 1, &manager);
    ASSERT_EQ(again.asset, asset);
    EXPECT_EQ(again.blend, 2);
    EXPECT_FLOAT_EQ(asset->framesPerSecond, 6.0f);
    EXPECT_EQ(asset->startFrame, 3);
    EXPECT_EQ(asset->delay, 50);
    EXPECT_EQ(asset->columns, 4);
    EXPECT_EQ(asset->rows, 2);
    EXPECT_EQ(asset->callerFlag, 1);
    EXPECT_TRUE(asset->onDemand);
    EXPECT_EQ(asset->useCount, 0);  // registered, not acquired
}

TEST(ImageReference, UsesTheRunningEnginesManagerByDefault) {
    // With no current manager, no asset is made.
    EXPECT_EQ(parseImageReference("d", "a.png", false, "x", 0).asset, nullptr);  // no engine
    AssetManager manager;
    setCurrentAssetManager(&manager);
    MImageAsset* asset = parseImageReference("d", "a.png", false, "x", 0).asset;
    // The manager is cleared again so later tests see no engine.
    setCurrentAssetManager(nullptr);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(manager.find(AssetImage, "d/a.png"), asset);
}

TEST(SpriteFrame, FrameAtEachPointInTime) {
    struct Case {
        const char* what;
        SpriteAnimation animation;  // columns, rows, start, fps, delay
        int64_t ticks;
        int frame;
    };
    const SpriteAnimation example{4, 2, 0, 12, 50};
    const SpriteAnimation plain{4, 1, 0, 10, 0};  // period 40
    const SpriteAnimation holdLast{4, 1, 0, 10, -20};  // period 60, frames over the first 40
    // The example's period is 117. A time before 0 wraps forward: -57 + 117 = 60 gives frame 1. In
    // plain, each frame lasts 10 ticks and the period is 40, so -4000000001 leaves 39 (frame 3)
    // and 4000000000010 leaves 10 (frame 1). In holdLast, the frames run for 40 ticks and the last
    // one is held for 20. The start frame shifts the count modulo the frame count, so start 2 at
    // 20 ticks gives 4 mod 4, which is frame 0.
    const Case cases[] = {
        {"example, first frame held", example, 0, 0},
        {"example, end of the hold", example, 49, 0},
        {"example, hold over", example, 50, 0},
        {"example", example, 60, 1},
        {"example, last tick", example, 116, 7},
        {"example, wraps", example, 117, 0},
        {"example, before time 0", example, -57, 1},
        {"plain", plain, 0, 0},
        {"plain", plain, 9, 0},
        {"plain", plain, 10, 1},
        {"plain", plain, 39, 3},
        {"plain, wraps", plain, 40, 0},
        {"plain, far before 0", plain, -4000000001LL, 3},
        {"plain, far future", plain, 4000000000010LL, 1},
        {"last frame held", holdLast, 35, 3},
        {"last frame held", holdLast, 45, 3},
        {"last frame held", holdLast, 59, 3},
        {"last frame held, wraps", holdLast, 60, 0},
        {"start frame", {4, 1, 2, 10, 0}, 10, 3},
        {"start frame wraps", {4, 1, 2, 10, 0}, 20, 0},
        {"negative start frame", {4, 1, -1, 10, 0}, 0, 3},
        {"no frame rate: start frame", {4, 1, 2, 0, 0}, 500, 2},
        {"no frame rate, positive delay: start frame", {4, 1, 2, 0, 30}, 10, 2},
        {"no frame rate, negative delay: start frame", {4, 1, 2, 0, -30}, 10, 2},
        {"negative frame rate, negative delay: start frame", {4, 1, 1, -5, -10}, 7, 1},
        {"one frame", {1, 1, 5, 10, 0}, 33, 0},
        {"tiny frame rate", {2, 1, 0, 1e-30f, 0}, 1000000, 0},
        {"columns below one count as one", {0, 3, 0, 10, 0}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.ticks));
        EXPECT_EQ(spriteFrameAt(c.animation, c.ticks), c.frame);
    }
}

TEST(SpriteFrame, RectanglesOfFrames) {
    struct Case {
        SpriteAnimation animation;
        float width, height;
        int64_t ticks;
        float left, top, right, bottom;
    };
    // A frame n sits at column n mod columns and row n / columns, in cells of width/columns by
    // height/rows. For example, frame 5 of the 4x2 grid spans 50 to 100 both ways; with fps 0, the
    // last case stays on start frame 3, which is column 1, row 1.
    const Case cases[] = {
        {{1, 1, 0, 0, 0}, 200, 100, 77, 0, 0, 200, 100},              // one frame: the whole image
        {{4, 2, 0, 12, 50}, 200, 100, 60, 50, 0, 100, 50},            // frame 1
        {{4, 2, 5, 12, 50}, 200, 100, 0, 50, 50, 100, 100},           // frame 5: column 1, row 1
        {{3, 1, 0, 10, 0}, 100, 30, 15, 33.333332f, 0, 66.666664f, 30},  // frames need not be whole pixels
        {{2, 2, 3, 0, 0}, 64, 32, 0, 32, 16, 64, 32},                 // last cell
    };
    for (const Case& c : cases) {
        const FrameRectangle r = frameRectangle(c.animation, c.width, c.height, c.ticks);
        // The corners go top-left, top-right, bottom-right, bottom-left.
        const float xs[4] = {c.left, c.right, c.right, c.left};
        const float ys[4] = {c.top, c.top, c.bottom, c.bottom};
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_FLOAT_EQ(r.x[corner], xs[corner]) << "corner " << corner;
            EXPECT_FLOAT_EQ(r.y[corner], ys[corner]) << "corner " << corner;
        }
    }
}

TEST(SpriteFrame, AtlasRegionUsesTheRegionSize) {
    MImageAsset page("data/atlas.png");
    MImageAsset region("data/fire.png");
    region.atlasPage = &page;
    region.regionX = 300;
    region.regionWidth = 64;
    region.regionHeight = 32;
    region.columns = 2;
    region.rows = 1;
    region.framesPerSecond = 10;
    // At 10 fps, tick 10 is frame 1 of the 2x1 region. Cells are 32 wide from regionWidth 64, not
    // from the page, and regionX does not move the rectangle, which spans 32 to 64.
    const FrameRectangle r = frameRectangle(region, 10);  // frame 1
    EXPECT_FLOAT_EQ(r.x[0], 32);
    EXPECT_FLOAT_EQ(r.x[1], 64);
    EXPECT_FLOAT_EQ(r.y[2], 32);
}
