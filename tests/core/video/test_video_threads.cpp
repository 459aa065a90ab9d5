// The decode thread against the main thread's rewinds, clock steps, frame
// pick-ups and close, in a loop; run under ThreadSanitizer by CI.
#include <gtest/gtest.h>

#include <string>

#include "core/files/resource.h"
#include "core/video/video_asset.h"
#include "core/video/video_resource.h"
#include "support/test_support.h"

using namespace mengine;

TEST(VideoThreads, RewindsAndClosesWhileDecoding) {
    if (!testing_support::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    testing_support::TempDir dir;
    const auto made = testing_support::runCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "\"color=c=black:s=32x32:r=25:d=0.4,format=yuv420p,geq=lum='16+8*N':cb=128:cr=128\" "
        "-c:v libtheora -q:v 10 " + testing_support::shellQuote(dir / "spin_loop.ogv"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    resources().mountArchive(makeFolderArchive(dir.path()));
    for (bool preload : {true, false}) {
        for (int round = 0; round < 20; ++round) {
            // Half the rounds wait for due frames as headless runs do.
            setVideoWaitForFrames(round % 2 == 0);
            MVideoAsset asset("spin_loop.ogv");
            asset.preload = preload;
            ASSERT_TRUE(asset.load());
            VideoResource& v = *asset.resource;
            for (int t = 0; t < 40 + round; ++t) {
                advanceVideoClock(v);
                updateVideo(v, t % 3 != 0);
                if (t % (7 + round % 5) == 0) rewindVideo(v);
                (void)videoFinished(v);
            }
            // Closing joins the thread wherever it is.
        }
    }
    setVideoWaitForFrames(false);
    resources().unmountAll();
}
