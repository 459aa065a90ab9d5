// Videos made by ffmpeg at test time: a grey ramp whose brightness names
// the frame (luma 16 + 8 × frame) and whose red follows the row, so both
// frame timing and the chroma layout show in the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "core/files/resource.h"
#include "core/video/video_asset.h"
#include "core/video/video_resource.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

struct VideoFixture : ::testing::Test {
    // The whole test is skipped when ffmpeg is missing. The temporary folder is mounted as an
    // archive so assets load by bare file name. setVideoWaitForFrames is switched on here and off
    // in TearDown, so it does not carry into other tests.
    void SetUp() override {
        if (!testing_support::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        resources().mountArchive(makeFolderArchive(dir.path()));
        setVideoWaitForFrames(true);
    }
    void TearDown() override {
        resources().unmountAll();
        setVideoWaitForFrames(false);
    }
    // Encodes name from a lavfi picture source; extra adds inputs/options.
    std::string make(const std::string& name, const std::string& size, const std::string& format,
                     double seconds = 0.8, const std::string& lum = "16+8*N", const std::string& extra = "") {
        // A lavfi colour source at 25 frames a second is converted to the chosen chroma format.
        // geq sets luma from lum (N is the frame number), Cb to 128 and Cr to 64 + 2 × plane row,
        // and the result is encoded to Theora. extra is placed after the first input, so it can
        // add a second input with audio options.
        const std::string source = "color=c=black:s=" + size + ":r=25:d=" + std::to_string(seconds) + ",format=" +
                                   format + ",geq=lum='" + lum + "':cb=128:cr='64+2*Y'";
        const auto r = testing_support::runCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i " + testing_support::shellQuote(source) + " " +
            extra + " -c:v libtheora -q:v 10 " + testing_support::shellQuote(dir / name));
        // EXPECT rather than ASSERT lets make return the name, and a failed encode then shows up
        // as a failed load.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return name;
    }
    TempDir dir;
};

// Frame number named by a grey pixel (B = 1.164 × 8 × frame).
int frameOfPixel(uint32_t argb) { return static_cast<int>(std::lround((argb & 0xFF) / (1.1643835 * 8))); }

// Plays tick by tick and records the frame shown at each tick.
std::map<int, int64_t> playTicks(VideoResource& v, int ticks) {
    std::map<int, int64_t> shown;
    for (int t = 0; t < ticks; ++t) {
        // The frame is recorded after the update and before the clock moves, so entry t is what
        // tick t shows.
        updateVideo(v, true);
        shown[t] = v.shownFrame;
        advanceVideoClock(v);
    }
    return shown;
}

}  // namespace

TEST(VideoNames, FlagsComeFromTheFileNameOnly) {
    struct Case { const char* path; bool loop, stacked, grey; };
    // "_loop" counts when followed by "_" or the extension but not inside "_looped" or a folder
    // name. "_va" marks stacked alpha and "_ga" grey alpha. A capital extension and a backslash
    // separator still work.
    const Case cases[] = {
        {"a/intro_loop_x.ogv", true, false, false}, {"a/intro_loop.ogv", true, false, false},
        {"a/intro_looped.ogv", false, false, false}, {"a_loop_/intro.ogv", false, false, false},
        {"b/fire_va_1.ogv", false, true, false},    {"b/fire_va.OGV", false, true, false},
        {"c\\smoke_ga.ogv", false, false, true},    {"d/sea_loop_va.ogv", true, true, false},
    };
    for (const Case& c : cases) {
        const VideoNameFlags f = videoFlagsOfName(c.path);
        EXPECT_EQ(f.loop, c.loop) << c.path;
        EXPECT_EQ(f.stackedAlpha, c.stacked) << c.path;
        EXPECT_EQ(f.greyAlpha, c.grey) << c.path;
    }
}

TEST(VideoGeometryRule, SizesComeFromThePictureRectangle) {
    struct Case { int x, y, w, h, frameH; bool stacked; bool ok; int width, height, texW, texH; };
    // Widths round down to even (63 to 62). Height 47 rounds up to 48 only when that row is
    // decoded (y 0, frame height 48), and otherwise down to 46. Stacked video halves the height.
    // In these cases the texture sizes are multiples of 4, for example 62 to 64 and 26 to 28.
    const Case cases[] = {
        {0, 0, 640, 360, 368, false, true, 640, 360, 640, 360},
        {0, 0, 63, 47, 48, false, true, 62, 48, 64, 48},   // the added row is decoded
        {0, 1, 63, 47, 48, false, true, 62, 46, 64, 48},   // it is not: rounded down
        {0, 0, 640, 720, 720, true, true, 640, 360, 640, 360},
        {0, 0, 64, 50, 64, true, true, 64, 26, 64, 28},    // 25 rows each half, 26 fit
        {0, 0, 1, 1, 16, false, false, 0, 0, 0, 0},        // zero width
        {0, 0, 5000, 16, 16, false, false, 0, 0, 0, 0},    // too wide
    };
    for (const Case& c : cases) {
        VideoGeometry g;
        EXPECT_EQ(videoGeometry(c.x, c.y, c.w, c.h, c.frameH, c.stacked, g), c.ok) << c.w << "x" << c.h;
        if (!c.ok) continue;
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(g.textureWidth, c.texW);
        EXPECT_EQ(g.textureHeight, c.texH);
    }
}

TEST_F(VideoFixture, OpenFaultsAreReportedWithTheFile) {
    make("ramp.ogv", "64x48", "yuv420p");
    // A valid encode gives the broken inputs: its first 120 bytes, and the whole file under an
    // .mp4 name. Noise, an audio-only Ogg and a missing file are added too. For the last two, only
    // the file name in the log is checked.
    const std::string bytes = testing_support::readFile(dir / "ramp.ogv");
    testing_support::writeFile(dir / "short.ogv", bytes.substr(0, 120));
    testing_support::writeFile(dir / "noise.ogv", std::string(5000, 'x'));
    testing_support::writeFile(dir / "ramp.mp4", bytes);
    auto r = testing_support::runCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=d=0.5 -c:a libvorbis " +
                                         testing_support::shellQuote(dir / "voice.ogg"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    struct Case { const char* path; const char* message; };
    const Case cases[] = {
        {"short.ogv", "short.ogv: end of file while searching for codec headers, ERROR"},
        {"noise.ogv", "noise.ogv: no video stream found!"},
        {"voice.ogg", "voice.ogg: no video stream found!"},
        {"ramp.mp4", "ramp.mp4"},
        {"missing.ogv", "missing.ogv"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        MVideoAsset asset(c.path);
        EXPECT_FALSE(asset.load()) << c.path;
        EXPECT_FALSE(asset.isLoaded());
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}

TEST_F(VideoFixture, FramesShowAtTheirTicksInEveryChromaLayout) {
    struct Case { const char* format; int yShift; bool audio; bool preload; };
    // yShift 1 marks 4:2:0, where chroma rows are halved, and the other layouts keep a full
    // vertical chroma. The audio case adds a Vorbis sine track, and preload is toggled across the
    // cases.
    const Case cases[] = {
        {"yuv420p", 1, false, true}, {"yuv422p", 0, false, false}, {"yuv444p", 0, true, true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("ramp_") + c.format + ".OGV";
        make(name, "64x48", c.format, 0.8, "16+8*N",
             c.audio ? "-f lavfi -i sine=d=0.8 -c:a libvorbis -shortest" : "");
        LogCapture log;
        MVideoAsset asset(name);
        asset.preload = c.preload;
        ASSERT_TRUE(asset.load()) << log.all();
        VideoResource& v = *asset.resource;
        if (c.audio) {
            EXPECT_TRUE(log.contains("audio stream found, 1 channel, 44100 Hz!")) << log.all();
        }
        EXPECT_EQ(videoWidth(v), 64);
        EXPECT_EQ(videoHeight(v), 48);
        EXPECT_NEAR(videoDuration(v), 0.84, 0.05) << c.format;
        // 25 frames a second: frame n is due from tick 4n on.
        const auto shown = playTicks(v, 60);
        for (const auto& [tick, frame] : shown) {
            EXPECT_EQ(frame, tick / 4) << c.format << " tick " << tick;
            // The loop stops at the first wrong frame, so one timing slip gives one failure and
            // not dozens.
            if (frame != tick / 4) break;
        }
        ASSERT_EQ(v.shownPixels.size(), 64u * 48u);
        // Tick 59 shows frame 59 / 4 = 14, whose luma is 16 + 8 × 14 = 128. The blue value is
        // about 1.164 × 112 ≈ 130.4, and 130.4 / 9.31 rounds to exactly 14.
        EXPECT_NEAR(frameOfPixel(v.shownPixels[10 * 64 + 10] & 0xFF), 14, 0) << c.format;
        // Red follows the chroma row: Cr = 64 + 2 × (chroma row).
        for (int y : {0, 17, 46}) {
            const int luma = 16 + 8 * 14;
            // For y = 46 in 4:2:0, the chroma row is 23 and Cr = 64 + 46 + 1 = 111. Red is then
            // 1.164 × 112 + 1.596 × (111 − 128) ≈ 103, checked within 8.
            const double cr = 64 + 2 * (y >> c.yShift) + (c.yShift ? 1 : 0);
            const double red = std::clamp(1.1643835 * (luma - 16) + 1.596 * (cr - 128), 0.0, 255.0);
            const uint32_t px = v.shownPixels[static_cast<size_t>(y) * 64 + 30];
            EXPECT_NEAR(static_cast<double>((px >> 16) & 0xFF), red, 8.0) << c.format << " row " << y;
        }
        // The last frame stays up; then the video is over.
        for (int t = 0; t < 40; ++t) {
            updateVideo(v, false);
            advanceVideoClock(v);
        }
        EXPECT_TRUE(videoFinished(v)) << c.format;
    }
}

TEST_F(VideoFixture, LoopingStartsOverAndRewindGoesBackToTheStart) {
    make("wave_loop.ogv", "32x32", "yuv420p", 0.32);
    MVideoAsset asset("wave_loop.ogv");
    ASSERT_TRUE(asset.load());
    EXPECT_TRUE(asset.started);
    VideoResource& v = *asset.resource;
    std::map<int64_t, int> loopsSeen;
    for (int t = 0; t < 130; ++t) {
        updateVideo(v, true);
        loopsSeen[v.shownLoop]++;
        if (v.shownLoop >= 1) {
            // From the second pass on, the frame number must still match the brightness, so each
            // loop restarts from frame 0.
            EXPECT_EQ(v.shownFrame, frameOfPixel(v.shownPixels[0])) << "tick " << t;
        }
        advanceVideoClock(v);
    }
    EXPECT_GE(loopsSeen.size(), 3u);
    EXPECT_FALSE(videoFinished(v));

    // Rewinding resets both the loop count and the frame to 0, and the next update shows frame 0's
    // pixels.
    rewindVideo(v);
    updateVideo(v, true);
    EXPECT_EQ(v.shownLoop, 0);
    EXPECT_EQ(v.shownFrame, 0);
    EXPECT_EQ(frameOfPixel(v.shownPixels[0]), 0);
}

TEST_F(VideoFixture, StackedAndGreyAlpha) {
    // Upper half: grey 128; lower half: brightness rising with the column.
    make("fire_va.ogv", "64x96", "yuv420p", 0.2, "if(lt(Y,48),128,16+3*X)");
    make("smoke_ga.ogv", "64x48", "yuv420p", 0.2, "16+3*X");
    {
        MVideoAsset asset("fire_va.ogv");
        ASSERT_TRUE(asset.load());
        VideoResource& v = *asset.resource;
        EXPECT_EQ(videoWidth(v), 64);
        EXPECT_EQ(videoHeight(v), 48);
        updateVideo(v, true);
        for (int x : {2, 30, 60}) {
            const uint32_t px = v.shownPixels[static_cast<size_t>(20) * 64 + x];
            EXPECT_NEAR(static_cast<double>(px >> 24), std::min(255.0, 1.1643835 * 3 * x), 8.0) << x;
            EXPECT_NEAR(static_cast<double>(px & 0xFF), 1.1643835 * (128 - 16), 6.0) << x;
        }
    }
    MVideoAsset asset("smoke_ga.ogv");
    ASSERT_TRUE(asset.load());
    updateVideo(*asset.resource, true);
    // With grey alpha, every pixel's alpha byte equals its blue byte.
    for (uint32_t px : asset.resource->shownPixels) ASSERT_EQ(px >> 24, px & 0xFF);
}

TEST_F(VideoFixture, OddSizesAndTruncatedStreams) {
    make("odd.ogv", "63x47", "yuv420p");
    MVideoAsset odd("odd.ogv");
    ASSERT_TRUE(odd.load());
    // Odd sizes come out as even, non-zero dimensions.
    EXPECT_EQ(videoWidth(*odd.resource) % 2, 0);
    EXPECT_EQ(videoHeight(*odd.resource) % 2, 0);
    EXPECT_GT(videoHeight(*odd.resource), 0);

    make("long.ogv", "64x48", "yuv420p", 2.0, "16+4*N");
    const std::string bytes = testing_support::readFile(dir / "long.ogv");
    // Cut inside the last pages, well past the headers.
    ASSERT_GT(bytes.size(), 4000u);
    // Dropping the last 500 bytes truncates the stream inside its final pages.
    testing_support::writeFile(dir / "cut.ogv", bytes.substr(0, bytes.size() - 500));
    LogCapture log;
    MVideoAsset cut("cut.ogv");
    ASSERT_TRUE(cut.load()) << log.all();
    int ticks = 0;
    // The 1000-tick cap makes a stream that never ends fail instead of hang. More than 5 frames
    // must still play before the end.
    while (!videoFinished(*cut.resource) && ticks < 1000) {
        updateVideo(*cut.resource, true);
        advanceVideoClock(*cut.resource);
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_GT(cut.resource->shownFrame, 5);
}

TEST_F(VideoFixture, AVideoInsideAnArchiveComesWholeEvenWhenStreamed) {
    make("inside.ogv", "32x32", "yuv420p", 0.2);
    TempDir packed;
    const auto r = testing_support::runCommand("tar cf " + testing_support::shellQuote(packed / "videos.tar") +
                                               " -C " + testing_support::shellQuote(dir.path()) + " inside.ogv");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    resources().unmountAll();
    ASSERT_EQ(resources().mount(packed / "videos.tar", false, ""), ResourceOk);
    MVideoAsset asset("inside.ogv");
    // Even with preload off, a video from a packed archive is held as bytes in memory and has no
    // file handle.
    asset.preload = false;
    ASSERT_TRUE(asset.load());
    // The decode thread reads memory, never the archive's shared stream.
    EXPECT_EQ(asset.resource->stream.source.file, nullptr);
    EXPECT_FALSE(asset.resource->stream.source.bytes.empty());
    updateVideo(*asset.resource, true);
    EXPECT_EQ(asset.resource->shownFrame, 0);
}
