// Viewport mapping, window fitting and the camera transform: pure arithmetic,
// checked against hand-worked sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "core/display/viewport.h"

using namespace mengine;

namespace {

struct ViewportCase {
    const char* name;
    int screenW, screenH, outputW, outputH, mode;
    ViewportFit fit;
    float scaleX, scaleY;
    int x, y, width, height;
    bool scaled;
    float marginX, marginY;  // published game units cut off at left and top
};

const ViewportCase kViewportCases[] = {
    // Bars at the sides.
    {"1024x768 in 1920x1080 fit inside", 1024, 768, 1920, 1080, 1, ViewportFit::FitHeight, 1.40625f, 1.40625f,
     240, 0, 1440, 1080, true, 0, 0},
    // Top and bottom cut off.
    {"1024x768 in 1920x1080 cover", 1024, 768, 1920, 1080, 2, ViewportFit::FitWidth, 1.875f, 1.875f, 0, -180,
     1920, 1440, true, 0, 96},
    {"640x480 in 1280x960", 640, 480, 1280, 960, 1, ViewportFit::Stretch, 2, 2, 0, 0, 1280, 960, true, 0, 0},
    {"640x480 in 640x480", 640, 480, 640, 480, 2, ViewportFit::Stretch, 1, 1, 0, 0, 640, 480, false, 0, 0},
    // 1.3330 against 1.3400: within 0.01, stretched.
    {"aspects within 0.01", 1333, 1000, 1340, 1000, 1, ViewportFit::Stretch, 1340.0f / 1333.0f, 1, 0, 0, 1340,
     1000, true, 0, 0},
    // Just outside 0.01: corrected.
    {"aspects 0.011 apart", 1000, 1000, 1011, 1000, 1, ViewportFit::FitHeight, 1, 1, 5, 0, 1000, 1000, true, 0,
     0},
    {"mode 0 stretches any aspect", 1024, 768, 1920, 1080, 0, ViewportFit::Stretch, 1.875f, 1.40625f, 0, 0, 1920,
     1080, true, 0, 0},
    {"fit inside, narrow window", 1024, 768, 1000, 1000, 1, ViewportFit::FitWidth, 0.9765625f, 0.9765625f, 0,
     125, 1000, 750, true, 0, 0},
    {"cover, narrow window", 1024, 768, 1000, 1000, 2, ViewportFit::FitHeight, 1000.0f / 768, 1000.0f / 768,
     -166, 0, 1333, 1000, true, 166 * 768.0f / 1000, 0},
    {"mode 3 always fits the height", 1024, 768, 800, 1000, 3, ViewportFit::FitHeight, 1000.0f / 768,
     1000.0f / 768, -266, 0, 1333, 1000, true, 266 * 768.0f / 1000, 0},
    {"other modes fit the width", 1024, 768, 1920, 1080, 7, ViewportFit::FitWidth, 1.875f, 1.875f, 0, -180, 1920,
     1440, true, 0, 96},
    {"negative mode fits the width", 640, 480, 640, 240, -1, ViewportFit::FitWidth, 1, 1, 0, -120, 640, 480, true,
     0, 120},
    // A minimised window measures 0x0: nothing divides by zero.
    {"empty output", 1024, 768, 0, 0, 1, ViewportFit::FitWidth, 0, 0, 0, 0, 0, 0, true, 0, 0},
    // Unusable game screen sizes count as 1x1.
    {"zero game screen", 0, 0, 640, 480, 1, ViewportFit::FitHeight, 480, 480, 80, 0, 480, 480, true, 0, 0},
    {"negative game screen", -5, -5, 640, 480, 0, ViewportFit::Stretch, 640, 480, 0, 0, 640, 480, true, 0, 0},
};

TEST(Viewport, MapsTheGameScreenIntoTheOutput) {
    for (const ViewportCase& c : kViewportCases) {
        SCOPED_TRACE(c.name);
        Viewport v = computeViewport(c.screenW, c.screenH, c.outputW, c.outputH, c.mode);
        EXPECT_EQ(v.fit, c.fit);
        EXPECT_FLOAT_EQ(v.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(v.scaleY, c.scaleY);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.scaled, c.scaled);
        EXPECT_EQ(v.outputWidth, c.outputW);
        EXPECT_EQ(v.outputHeight, c.outputH);
        EXPECT_NEAR(hiddenMarginX(v), c.marginX, 0.01);
        EXPECT_NEAR(hiddenMarginY(v), c.marginY, 0.01);
    }
}

TEST(Viewport, ConvertsBetweenGameUnitsAndPixels) {
    Viewport bars = computeViewport(1024, 768, 1920, 1080, 1);
    EXPECT_FLOAT_EQ(gameToPixelX(bars, 0), 240);
    EXPECT_FLOAT_EQ(gameToPixelY(bars, 0), 0);
    EXPECT_FLOAT_EQ(gameToPixelX(bars, 1024), 1680);
    EXPECT_FLOAT_EQ(gameToPixelY(bars, 768), 1080);
    EXPECT_FLOAT_EQ(pixelToGameX(bars, 240), 0);
    EXPECT_FLOAT_EQ(pixelToGameX(bars, 1680), 1024);
    EXPECT_LT(pixelToGameX(bars, 0), 0);  // the bar lies outside the game screen

    Viewport cut = computeViewport(1024, 768, 1920, 1080, 2);
    EXPECT_FLOAT_EQ(pixelToGameY(cut, 0), 96);  // the top row shows game row 96
    EXPECT_FLOAT_EQ(gameToPixelY(cut, 96), 0);

    // A scale of 0 converts back as if it were 1.
    Viewport empty = computeViewport(1024, 768, 0, 0, 1);
    EXPECT_FLOAT_EQ(pixelToGameX(empty, 10), 10);
    EXPECT_FLOAT_EQ(pixelToGameY(empty, 10), 10);
    EXPECT_TRUE(std::isfinite(pixelToGameX(computeViewport(0, 0, 0, 0, 2), 5)));
}

struct FitCase {
    const char* name;
    int screenW, screenH, desktopW, desktopH;
    bool desktopKnown;
    int width, height;
    bool fits;
};

const FitCase kFitCases[] = {
    {"fits as it is", 1024, 768, 1920, 1080, true, 1024, 768, true},
    // 768, 736, 704 and 672 are too high; 640 x 7 = 4480 <= 768 x 6 = 4608.
    {"1366x768 desktop", 1024, 768, 1366, 768, true, 853, 640, true},
    {"exactly 7/6", 600, 600, 700, 700, true, 600, 600, true},
    {"one pixel short of 7/6", 600, 600, 700, 699, true, 576, 576, true},
    // Nothing down to 400 high fits (768 - 32k stops at 416): the last size
    // tried stays.
    {"desktop too small", 1024, 768, 640, 400, true, 554, 416, false},
    {"desktop unknown", 1024, 768, 0, 0, false, 554, 416, false},
    // Below 400 there is nothing to try but the screen size.
    {"small screen on a tiny desktop", 320, 240, 300, 200, true, 320, 240, false},
    {"wide screen", 3000, 480, 1024, 768, true, 2600, 416, false},
    {"zero screen", 0, 0, 1024, 768, true, 1, 1, true},
};

TEST(WindowFitting, FollowsTheSevenSixthsRule) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.name);
        WindowFit fit = fitWindowToDesktop(c.screenW, c.screenH, c.desktopW, c.desktopH, c.desktopKnown);
        EXPECT_EQ(fit.width, c.width);
        EXPECT_EQ(fit.height, c.height);
        EXPECT_EQ(fit.fits, c.fits);
    }
    EXPECT_TRUE(sizeFitsDesktop(6, 6, 7, 7));
    EXPECT_FALSE(sizeFitsDesktop(6, 6, 7, 6));
    EXPECT_FALSE(sizeFitsDesktop(6, 6, 6, 7));
    // Sizes whose sevenfold overflows 32 bits.
    EXPECT_FALSE(sizeFitsDesktop(400000000, 10, 400000000, 100));
}

TEST(Camera, OffsetZoomAndPanAroundTheScreenCentre) {
    struct Case {
        CameraTransform camera;
        float x, y, expectedX, expectedY;
    };
    const Case cases[] = {
        {{}, 10, 20, 10, 20},                             // identity
        {{0, 0, 2, 2, 0, 0}, 320, 240, 320, 240},         // the centre stays
        {{0, 0, 2, 2, 0, 0}, 0, 0, -320, -240},           // corners move out
        {{0, 0, 0.5f, 0.5f, 0, 0}, 640, 480, 480, 360},
        {{10, -20, 1, 1, 0, 0}, 0, 0, 10, -20},           // offset before the zoom
        {{10, 0, 2, 1, 0, 0}, 320, 240, 340, 240},
        {{0, 0, 2, 2, 5, 7}, 320, 240, 325, 247},         // pan after it
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        applyCamera(c.camera, 640, 480, x, y);
        EXPECT_FLOAT_EQ(x, c.expectedX);
        EXPECT_FLOAT_EQ(y, c.expectedY);
    }
}

}  // namespace
