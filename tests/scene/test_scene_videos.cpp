// Movie elements stepping their video tick by tick: playing while shown,
// paused while hidden, ended (not restarted) after the last frame until
// reset, and one clock step per tick for copies sharing a video.
#include <gtest/gtest.h>

#include <string>

#include "core/files/resource.h"
#include "core/video/video_asset.h"
#include "scene/element.h"
#include "scene/scene_videos.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

struct MovieFixture : ::testing::Test {
    void SetUp() override {
        if (!testing_support::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        const auto r = testing_support::runCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
            "\"color=c=black:s=32x32:r=25:d=0.4,format=yuv420p,geq=lum='16+8*N':cb=128:cr=128\" "
            "-c:v libtheora -q:v 10 " + testing_support::shellQuote(dir / "movie_intro.ogv"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        resources().mountArchive(makeFolderArchive(dir.path()));
        setVideoWaitForFrames(true);
        ASSERT_TRUE(video.load());
        definition.kindBits |= kKindMovie;
        definition.video = &video;
        for (Element* e : {&first, &copy}) e->definition = &definition;
    }
    void TearDown() override {
        video.freePayload();
        setVideoWaitForFrames(false);
        resources().unmountAll();
    }
    testing_support::TempDir dir;
    MVideoAsset video{"movie_intro.ogv"};
    ElementDefinition definition;
    Element first, copy;
};

}  // namespace

TEST_F(MovieFixture, PlaysWhileShownAndStaysEndedUntilReset) {
    EXPECT_FALSE(movieVideoPlaying(first));  // a video that does not loop waits for its element
    int64_t tick = 0;
    stepMovieVideo(first, true, tick++);
    EXPECT_TRUE(movieVideoPlaying(first));
    EXPECT_NEAR(movieVideoDuration(first), 0.44, 0.05);

    first.flags &= ~kElementVisible;
    const double clockBefore = video.resource->clock;
    for (int i = 0; i < 10; ++i) stepMovieVideo(first, true, tick++);
    EXPECT_FALSE(movieVideoPlaying(first));
    EXPECT_EQ(video.resource->clock, clockBefore);

    first.flags |= kElementVisible;
    int ticks = 0;
    while (!video.ended && ticks < 500) {
        stepMovieVideo(first, true, tick++);
        ++ticks;
    }
    EXPECT_TRUE(video.ended);
    // Ten frames of 0.04 s: over when the clock reaches 0.4 s (one step was
    // taken before the pause).
    EXPECT_EQ(ticks + 1, 40);
    EXPECT_FALSE(movieVideoPlaying(first));
    for (int i = 0; i < 20; ++i) stepMovieVideo(first, true, tick++);
    EXPECT_FALSE(movieVideoPlaying(first));

    restartMovieVideo(first);
    stepMovieVideo(first, true, tick++);
    EXPECT_TRUE(movieVideoPlaying(first));
    EXPECT_NEAR(video.resource->clock, 0.01, 1e-9);
}

TEST_F(MovieFixture, CopiesSharingAVideoStepItsClockOncePerTick) {
    for (int64_t tick = 0; tick < 10; ++tick) {
        stepMovieVideo(first, true, tick);
        stepMovieVideo(copy, true, tick);
    }
    EXPECT_NEAR(video.resource->clock, 0.10, 1e-9);
    float w = 0, h = 0;
    ASSERT_TRUE(movieVideoFrameSize(copy, w, h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
}
