// World transforms, attachment vertices, animations and the animation
// state of the fixture skeleton, as numbers worked out by hand.
#include <gtest/gtest.h>

#include "core/skeleton/skeleton_asset.h"
#include "core/skeleton/skeleton_fixture.h"

using namespace mengine;

namespace {

struct PoseSkeleton : ::testing::Test {
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(readSkeletonRecord(record, skeleton_fixture::kAtlas, skeleton_fixture::kSkeleton, reason,
                                       "fixture"))
            << reason;
        skeleton().x = 0;
        skeleton().y = 0;
        updateWorldTransform(skeleton());
    }
    Skeleton& skeleton() { return record.skeleton; }
    const Bone& bone(const char* name) { return skeleton().bones[record.data.findBone(name)]; }
    float rotation(const char* name) { return bone(name).rotation; }
    const Animation& animation(const char* name) { return *record.data.findAnimation(name); }
    SkeletonRecord record;
};

void expectMatrix(const Bone& b, float a, float bb, float c, float d, float x, float y) {
    EXPECT_NEAR(b.a, a, 1e-5);
    EXPECT_NEAR(b.b, bb, 1e-5);
    EXPECT_NEAR(b.c, c, 1e-5);
    EXPECT_NEAR(b.d, d, 1e-5);
    EXPECT_NEAR(b.worldX, x, 1e-4);
    EXPECT_NEAR(b.worldY, y, 1e-4);
}

}  // namespace

// y grows downwards: a bone turned 90° points up the screen, and local y
// (the picture's top) points left.
TEST_F(PoseSkeleton, WorldTransformsWithYDown) {
    expectMatrix(bone("root"), 1, 0, 0, -1, 0, 0);
    expectMatrix(bone("hip"), 0, -1, -1, 0, 10, -20);
    expectMatrix(bone("arm"), 0, -1, -2, 0, 10, -25);
    // Only translation: placed by the hip, turned by nothing but the frame.
    expectMatrix(bone("free"), 1, 0, 0, -1, 10, -20);
}

TEST_F(PoseSkeleton, SkeletonPositionOffsetsEveryVertex) {
    skeleton().x = kSkeletonPositionX;
    skeleton().y = kSkeletonPositionY;
    updateWorldTransform(skeleton());
    float corners[8];
    regionWorldVertices(skeleton(), bone("hip"), *slotAttachment(skeleton(), 0), corners);
    const float expected[8] = {18, 1088, 2, 1088, 2, 1072, 18, 1072};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(corners[i], expected[i], 1e-4) << i;
}

TEST_F(PoseSkeleton, MeshVerticesPlainAndWeighted) {
    std::vector<float> world;
    meshWorldVertices(skeleton(), 0, *slotAttachment(skeleton(), 2), world);
    const std::vector<float> plain = {-5, -5, 5, -5, 5, 5, -5, 5};
    ASSERT_EQ(world.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(world[i], plain[i], 1e-4) << i;
    // Hip's origin; half of hip's (2, 0) and half of arm's origin; root's (3, 4).
    meshWorldVertices(skeleton(), 0, *slotAttachment(skeleton(), 3), world);
    const std::vector<float> weighted = {10, -20, 10, -23.5f, 3, -4};
    ASSERT_EQ(world.size(), weighted.size());
    for (size_t i = 0; i < weighted.size(); ++i) EXPECT_NEAR(world[i], weighted[i], 1e-4) << i;
}

TEST_F(PoseSkeleton, RotateKeysThroughEachCurve) {
    struct Case {
        const char* animation;
        double time;
        float rotation;
    } cases[] = {
        {"ed_idle", 0.5, 120},    // stepped: the first key's 30 until the next
        {"ed_idle", 1.5, 135},    // linear from 90 to 0
        {"ed_idle", 2.5, 135},    // symmetric bezier, half way
        {"ed_idle", 3.5, 120},    // looped: 3.5 is 0.5
        {"later_curves", 0.5, 135},  // the curve, c2, c3, c4 form
        {"equal_times", 1.0, 110},   // two keys at one time: the later wins
        {"equal_times", 0.5, 95},
        {"frozen", 7.0, 135},        // length 0
    };
    for (const Case& c : cases) {
        setBonesToSetupPose(skeleton());
        applyAnimation(skeleton(), animation(c.animation), c.time, true, 1);
        EXPECT_NEAR(rotation("hip"), c.rotation, 1e-3) << c.animation << " at " << c.time;
    }
}

TEST_F(PoseSkeleton, TranslateScaleColourAttachmentAndDrawOrder) {
    applyAnimation(skeleton(), animation("ed_walk"), 0.25, false, 1);
    EXPECT_NEAR(bone("hip").x, 12.5f, 1e-4);
    EXPECT_NEAR(bone("hip").y, 19, 1e-4);
    EXPECT_NEAR(bone("arm").scaleX, 3, 1e-4);  // set-up 2 × 1.5
    EXPECT_NEAR(bone("arm").scaleY, 1.25f, 1e-4);
    applyAnimation(skeleton(), animation("ed_walk"), 9, false, 1);  // held at the end
    EXPECT_NEAR(bone("hip").x, 20, 1e-4);

    applyAnimation(skeleton(), animation("colours"), 0.75, false, 1);
    EXPECT_NEAR(skeleton().slots[0].colour.r, 0.25f, 1e-4);
    EXPECT_NEAR(skeleton().slots[0].colour.a, 0.25f, 1e-4);
    EXPECT_EQ(slotAttachment(skeleton(), 1)->name, "tall");
    EXPECT_EQ(skeleton().drawOrder, (std::vector<int>{4, 0, 1, 2, 3}));
    applyAnimation(skeleton(), animation("colours"), 1.75, false, 1);
    EXPECT_EQ(slotAttachment(skeleton(), 1), nullptr);
    EXPECT_EQ(skeleton().drawOrder, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The default set-up: ed_idle, then ed_walk 3 s later mixing over 0.5 s,
// ed_run is missing, ed_walk again 6 s on (a pair without a mix: at once),
// then ed_idle 6 s on, mixing again.
TEST_F(PoseSkeleton, QueueAndMixTimingInTicks) {
    startSkeleton(record);
    const SkeletonState& state = record.state;
    const Animation* idle = &animation("ed_idle");
    const Animation* walk = &animation("ed_walk");
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) advanceSkeleton(record, 0.01f);
    };
    ticks(299);
    EXPECT_EQ(state.current.animation, idle);
    ticks(1);
    EXPECT_EQ(state.current.animation, walk);
    EXPECT_TRUE(state.mixing);
    ticks(25);
    EXPECT_NEAR(mixAlpha(state), 0.5f, 1e-3);
    // Half of walk's translate at 0.25 s (2.5, −1); idle's rotate (30 at
    // 0.25 s looped) fades half way back to the set-up 90.
    EXPECT_NEAR(bone("hip").x, 11.25f, 1e-3);
    EXPECT_NEAR(bone("hip").y, 19.5f, 1e-3);
    EXPECT_NEAR(rotation("hip"), 105, 1e-2);
    ticks(25);
    EXPECT_FALSE(state.mixing);
    EXPECT_NEAR(rotation("hip"), 90, 1e-3);
    ticks(549);  // walk has played 5.99 s
    EXPECT_EQ(state.queue.size(), 2u);
    ticks(1);
    EXPECT_EQ(state.current.animation, walk);
    EXPECT_EQ(state.queue.size(), 1u);
    EXPECT_FALSE(state.mixing);  // walk to walk has no mix: alpha 1
    EXPECT_FLOAT_EQ(mixAlpha(state), 1);
    ticks(600);
    EXPECT_EQ(state.current.animation, idle);
    EXPECT_TRUE(state.mixing);
    EXPECT_TRUE(state.queue.empty());
}

TEST(SkeletonState, NothingToPlayAndZeroLengths) {
    SkeletonState state;
    updateAnimationState(state, 0.01f);
    EXPECT_FALSE(state.playing);
    Animation empty;
    setMix(state, &empty, &empty, 0);
    setAnimation(state, &empty, true);
    addAnimation(state, &empty, false, 0);  // after a length of 0
    updateAnimationState(state, 0.01f);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_FLOAT_EQ(mixAlpha(state), 1);
}
