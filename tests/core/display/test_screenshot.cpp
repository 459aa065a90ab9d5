// Which frame a screenshot takes, PNG encoding, and writing the renderer's
// frame; the files are read back with ImageMagick.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "core/pictures/png_write.h"
#include "core/display/screenshot.h"
#include "platform/log.h"
#include "support/test_support.h"

using namespace mengine;
using namespace testing_support;

namespace {

// The table expects a frame request (first field true) to be due only on its own frame, whatever
// the play state, and a tick request to be due only once play has started and at least its tick
// count has passed. For example, tick3 is not due at 2 ticks, is due at 3, and is still due at 10.
// Tick 0 is due on the first frame that reports play started.
TEST(Screenshot, FrameRequestsTakeOneFrameAndTickRequestsTheFirstFrameAfterTheirTick) {
    const ScreenshotRequest frame5{true, 5, "f"};
    const ScreenshotRequest tick3{false, 3, "t"};
    const ScreenshotRequest tick0{false, 0, "t0"};
    // Each row gives the request, the current frame number, whether play has started, the play
    // tick count so far, and the expected verdict.
    struct Case {
        const ScreenshotRequest* request;
        int64_t frame;
        bool playStarted;
        int64_t playTicks;
        bool due;
    };
    const Case cases[] = {
        {&frame5, 4, false, 0, false}, {&frame5, 5, false, 0, true}, {&frame5, 6, true, 9, false},
        {&frame5, 5, true, 100, true},
        // Before play starts no tick request is due, whatever the count.
        {&tick3, 50, false, 7, false},  {&tick3, 51, true, 2, false},  {&tick3, 52, true, 3, true},
        // Several ticks in one frame: the frame after them.
        {&tick3, 52, true, 10, true},
        // Tick 0: the frame in which loading ended.
        {&tick0, 40, false, 0, false},  {&tick0, 41, true, 0, true},
    };
    // The request's file, frame and tick count are streamed into the failure message so a failing
    // row can be told apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(screenshotIsDue(*c.request, c.frame, c.playStarted, c.playTicks), c.due)
            << c.request->file << " frame " << c.frame << " ticks " << c.playTicks;
}

// The raw samples ImageMagick reads from a PNG file.
std::string decodeWithImageMagick(const std::string& file, const char* format) {
    // `-depth 8` with `format:-` makes convert write the raw 8-bit samples to standard output. A
    // bad exit code is only an EXPECT, so the caller still compares whatever output came back.
    CommandResult r = runCommand("convert " + shellQuote(file) + " -depth 8 " + format + ":-");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

TEST(Screenshot, PngEncodingRoundTripsThroughImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    TempDir dir;
    // 3x2 pixels with a stride wider than a row: the padding must not leak.
    const int stride = 12;
    // Each row is 3 pixels × 3 bytes = 9 bytes inside a 12-byte stride. The trailing 99,99,99 are
    // padding, and they must not appear in the expected samples.
    std::vector<uint8_t> rgb = {
        255, 0, 0, 0, 255, 0, 0, 0, 255, 99, 99, 99,   //
        10, 20, 30, 40, 50, 60, 250, 251, 252, 99, 99, 99,
    };
    std::string png;
    // The arguments are the pixels, width 3, height 2, stride 12, no alpha, and the output string
    // that receives the PNG bytes.
    ASSERT_TRUE(encodePng(rgb.data(), 3, 2, stride, false, png));
    writeFile(dir / "rgb.png", png);
    // There are 18 bytes, 3 × 2 × 3, which are the two rows without their padding. Values above
    // 127 are written as hex char escapes.
    const std::string expectedRgb = {'\xff', 0, 0, 0, '\xff', 0, 0, 0, '\xff', 10, 20, 30, 40, 50, 60,
                                     '\xfa', '\xfb', '\xfc'};
    EXPECT_EQ(decodeWithImageMagick(dir / "rgb.png", "rgb"), expectedRgb);
    // identify confirms that the header carries width 3 and height 2.
    EXPECT_EQ(runCommand("identify -format '%w %h' " + shellQuote(dir / "rgb.png")).output, "3 2");

    // Two RGBA pixels with stride 8 = 2 × 4, so there is no padding. The first pixel is fully
    // transparent yet keeps its colour 1,2,3 through the round trip.
    std::vector<uint8_t> rgba = {1, 2, 3, 0, 200, 201, 202, 128};
    ASSERT_TRUE(encodePng(rgba.data(), 2, 1, 8, true, png));
    writeFile(dir / "rgba.png", png);
    EXPECT_EQ(decodeWithImageMagick(dir / "rgba.png", "rgba"),
              std::string(reinterpret_cast<const char*>(rgba.data()), rgba.size()));
}

TEST(Screenshot, BadPicturesAreRefusedWithAReport) {
    LogCapture log;
    // The output is seeded with "old" so the check below shows that a refused call leaves it
    // empty.
    std::string png = "old";
    uint8_t pixel[4] = {};
    // The four refusals are zero width, negative height, null pixels, and a stride of 3 for a
    // 2-pixel row that needs 6 bytes.
    EXPECT_FALSE(encodePng(pixel, 0, 1, 3, false, png));
    EXPECT_FALSE(encodePng(pixel, 1, -1, 3, false, png));
    EXPECT_FALSE(encodePng(nullptr, 1, 1, 3, false, png));
    EXPECT_FALSE(encodePng(pixel, 2, 1, 3, false, png));  // stride shorter than a row
    EXPECT_TRUE(png.empty());
    // Each refused call logs exactly one failure line, four in all.
    EXPECT_EQ(log.count("PNG encoding failed"), 4);
}

TEST(Screenshot, WritesTheRendererOutput) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick not installed";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    // A hidden 4x2 window gives a known output size for the decoded comparison below.
    SDL_Window* window = SDL_CreateWindow("shot", 0, 0, 4, 2, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr);
    // The whole frame is cleared to black, then the left 2x2 half is filled with 255,128,0, so
    // each row reads two orange pixels followed by two black ones.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 128, 0, 255);
    SDL_Rect left{0, 0, 2, 2};
    SDL_RenderFillRect(renderer, &left);

    TempDir dir;
    LogCapture log;
    ASSERT_TRUE(writeScreenshot(renderer, dir / "frame.png"));
    // The success line is logged at level 3 under the Renderer tag and names the written path.
    EXPECT_TRUE(log.contains("3 [Renderer]: screenshot written: " + dir / "frame.png")) << log.all();
    const std::string o = "\xff\x80";
    // One row is orange (3 bytes) twice, then 6 zero bytes for the two black pixels, 12 bytes in
    // all. The frame has two identical rows.
    const std::string row = o + '\0' + o + '\0' + std::string(6, '\0');
    EXPECT_EQ(decodeWithImageMagick(dir / "frame.png", "rgb"), row + row);

    // A folder that does not exist: reported, no file, and no crash.
    EXPECT_FALSE(writeScreenshot(renderer, dir / "missing/frame.png"));
    // A failed write leaves no file behind.
    EXPECT_FALSE(fileExists(dir / "missing/frame.png"));
    EXPECT_FALSE(writeScreenshot(nullptr, dir / "none.png"));
    // This checks only that at least one of the two failing calls above logged the line.
    EXPECT_TRUE(log.contains("cannot take screenshot")) << log.all();

    // Teardown runs in reverse order of creation: renderer, then window, then the video subsystem.
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
